/*
 * Answers an empty list without a dialog when max is below 1.
 */
#include "album_sheet.h"

namespace qz {

QCoro::Task<QList<PickedFile>> pickFromAlbum(int max) {
    if (max < 1) co_return QList<PickedFile>();
    co_return co_await album_detail::pickFromDesktopAlbum(max);
}

} // namespace qz
