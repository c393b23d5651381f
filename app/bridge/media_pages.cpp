/*
 * Opens a tool page by route name and suspends the caller until the page closes, then reduces its
 * untyped result to non-empty bytes or none.
 */
#include "media_pages.h"

#include <any>

#include "kit/fold_layout.h"
#include "kit/page_routes.h"

namespace qz {

namespace {
QCoro::Task<std::optional<QByteArray>> pushForBytes(QString name, std::any args) {
    QzNavigator* nav = QzRail::navigator();
    // Without a navigator no page is made, so no widget is left without an owner.
    QWidget* page = nav ? QzRoutes::make(name, args) : nullptr;
    if (!page) co_return std::nullopt;
    const Value result = co_await nav->push(page, name);
    if (!result.isBytes() || result.toBytes().isEmpty()) co_return std::nullopt;
    co_return result.toBytes();
}
} // namespace

QCoro::Task<std::optional<QByteArray>> openCropPage(CropPageArgs args) {
    const QString name = routes::kCrop;
    // The any holds exactly CropPageArgs; an any_cast to another type would fail.
    std::any held(std::move(args));
    co_return co_await pushForBytes(name, std::move(held));
}

QCoro::Task<std::optional<QByteArray>> openFrameCropPage(FrameCropPageArgs args) {
    const QString name = routes::kFrameCrop;
    std::any held(std::move(args));
    co_return co_await pushForBytes(name, std::move(held));
}

} // namespace qz
