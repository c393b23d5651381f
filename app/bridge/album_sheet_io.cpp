#include "album_sheet.h"

#include "bridge/platform_bridge_io.h"

namespace qz::album_detail {

QCoro::Task<QList<PickedFile>> pickFromDesktopAlbum(int max) {
    // One dialog for several pictures and videos; the pick keeps the app lock from starting meanwhile.
    const QString filter = QStringLiteral("image/*,video/*");
    co_return co_await pickLocalFiles(filter, max);
}

} // namespace qz::album_detail
