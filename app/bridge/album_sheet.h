#pragma once
// The album pick of a chat's attach sheet and of the moments editor: pictures or videos the user
// chooses, as picked files.

#include <QList>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"

namespace qz {

// Up to max pictures or videos; empty when the user cancels. A pick the user must hear about
// raises PickException with its message.
QCoro::Task<QList<PickedFile>> pickFromAlbum(int max = 9);

namespace album_detail {
// The desktop body: the files chosen in one system dialog, the first max of them.
QCoro::Task<QList<PickedFile>> pickFromDesktopAlbum(int max);
} // namespace album_detail

} // namespace qz
