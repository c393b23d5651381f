#include "album_sheet.h"

#include "bridge/platform_bridge_io.h"

namespace qz::album_detail {

QCoro::Task<QList<PickedFile>> pickFromDesktopAlbum(int max) {
    Q_UNUSED(max);
    // The system chooser picks one file; the pick keeps the app lock from starting meanwhile.
    const QString filter = QStringLiteral("image/*,video/*");
    const std::optional<PickedFile> file = co_await pickLocalFile(filter);
    QList<PickedFile> out;
    if (file) out << *file;
    co_return out;
}

} // namespace qz::album_detail
