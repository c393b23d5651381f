/*
 * Opens the picture and video tools as pages by route name and turns what each closes with into a
 * typed answer. The three picture tools share one helper that expects bytes, while the trim page
 * answers with a map that is converted back to a clip. A missing navigator, a missing page or an
 * answer of another shape all end as nullopt.
 */
#include "media_pages.h"

#include <any>

#include "fold_layout.h"
#include "page_routes.h"

namespace qz {

namespace {
// The name and arguments are taken by value, so they live in the coroutine's frame while it is
// suspended on the page.
QCoro::Task<std::optional<QByteArray>> pushForBytes(QString name, std::any args) {
    QzNavigator* nav = QzRail::navigator();
    QWidget* page = nav ? QzRoutes::make(name, args) : nullptr;
    if (!page) co_return std::nullopt;
    const Value result = co_await nav->push(page, name);
    // Empty bytes count as no answer, so a caller that gets a value has at least one byte.
    if (!result.isBytes() || result.toBytes().isEmpty()) co_return std::nullopt;
    co_return result.toBytes();
}
} // namespace

QCoro::Task<std::optional<QByteArray>> openCropPage(CropPageArgs args) {
    const QString name = routes::kCrop;
    std::any held(std::move(args));
    co_return co_await pushForBytes(name, std::move(held));
}

QCoro::Task<std::optional<QByteArray>> openFrameCropPage(FrameCropPageArgs args) {
    const QString name = routes::kFrameCrop;
    std::any held(std::move(args));
    co_return co_await pushForBytes(name, std::move(held));
}

QCoro::Task<std::optional<QByteArray>> openMarkupPage(MarkupPageArgs args) {
    const QString name = routes::kMarkup;
    std::any held(std::move(args));
    co_return co_await pushForBytes(name, std::move(held));
}

// The keys written here must match those clipOfValue reads.
Value clipValue(const TrimmedClip& clip) {
    return Value::map({{"bytes", clip.bytes},
                       {"mime", clip.mime},
                       {"name", clip.name},
                       {"seconds", clip.seconds},
                       {"path", clip.path},
                       {"mute", clip.mute},
                       {"quality", clip.quality}});
}

std::optional<TrimmedClip> clipOfValue(const Value& value) {
    // A string path is what marks a map as a clip; the other entries may be missing.
    if (!value.isMap() || !value["path"].isString()) return std::nullopt;
    TrimmedClip clip;
    clip.bytes = value["bytes"].toBytes();
    // The clip's own default is passed as the fallback for a missing mime, and likewise for the
    // name.
    clip.mime = value["mime"].toString(clip.mime);
    clip.name = value["name"].toString(clip.name);
    clip.seconds = int(value["seconds"].toInt());
    clip.path = value["path"].toString();
    clip.mute = value["mute"].toBool();
    clip.quality = value["quality"].toString();
    return clip;
}

QCoro::Task<std::optional<TrimmedClip>> openVideoTrimPage(VideoTrimPageArgs args) {
    const QString name = routes::kVideoTrim;
    QzNavigator* nav = QzRail::navigator();
    std::any held(std::move(args));
    QWidget* page = nav ? QzRoutes::make(name, held) : nullptr;
    if (!page) co_return std::nullopt;
    const Value result = co_await nav->push(page, name);
    co_return clipOfValue(result);
}

} // namespace qz
