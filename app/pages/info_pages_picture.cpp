// The bytes of a picked face or group photo, within the limit of every picture pick; the field
// look of the pages' dialogs.

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "kit/kx_style.h"
#include "info_pages.h"

namespace qz {

namespace {

// Reads a whole file of at most `limit` bytes; empty when it is larger or unreadable. Any thread.
QByteArray readPictureFile(const QString& path, qint64 limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit) return {};
    QByteArray bytes = f.read(limit + 1);
    return bytes.size() > limit ? QByteArray() : bytes;
}

} // namespace

void styleDialogField(QWidget* field) {
    if (!field) return;
    QPointer<QWidget> held(field);
    const auto apply = [held] {
        if (!held) return;
        const bool box = !held->inherits("QLineEdit");
        held->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid transparent;"
                                           " border-radius: %4px; padding: %5; }"
                                           "QLineEdit:focus, QPlainTextEdit:focus { border: 1.4px solid %3; }")
                                .arg(Kx::field(held).name(QColor::HexArgb), Kx::ink(held).name(QColor::HexArgb),
                                     Kx::accent().name(QColor::HexArgb), QString::number(box ? 14 : 20),
                                     box ? QStringLiteral("6px 8px") : QStringLiteral("10px 14px")));
    };
    apply();
    QObject::connect(KxTheme::instance(), &KxTheme::changed, field, apply);
}

QCoro::Task<QByteArray> pickedPictureBytes(PickedFile file) {
    if (!file.bytes.isEmpty()) co_return file.bytes;
    const qint64 limit = PickedFile::kMaxInMemory;
    const QString tooLarge = L(QStringLiteral("图片不能超过 24 MB"));
    if (file.path.isEmpty()) throw PickException(L(QStringLiteral("图片读不出来")));
    if (file.size > limit) throw PickException(tooLarge);
    // The picker leaves larger files on disk; one that grew since, or was never measured, is
    // read here, off the UI thread and never past the limit.
    const QString path = file.path;
    QFuture<QByteArray> reading = QtConcurrent::run([path, limit] { return readPictureFile(path, limit); });
    const QByteArray bytes = co_await reading;
    if (bytes.isEmpty()) {
        if (QFile(path).size() > limit) throw PickException(tooLarge);
        throw PickException(L(QStringLiteral("图片读不出来")));
    }
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> pickFacePicture(QPointer<QWidget> context) {
    try {
        const QString kind = QStringLiteral("image/*");
        const std::optional<PickedFile> picked = co_await pickLocalFile(kind);
        if (!picked || !context) co_return std::nullopt;
        const PickedFile file = *picked;
        const QByteArray bytes = co_await pickedPictureBytes(file);
        if (!context) co_return std::nullopt;
        co_return bytes;
    } catch (const PickException& e) {
        if (context) showCenterToast(context, e.message());
    }
    co_return std::nullopt;
}

} // namespace qz
