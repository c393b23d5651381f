#pragma once
// A person's colour, the same wherever the person shows (the chat list and a group row's sender
// mark, a chat's header, member lists, the friends list): one taken from the user ID, which
// neither a remark nor a new nickname changes, unless the chat keeps a chosen one.

#include <QColor>
#include <QString>

#include "base/kx_palette.h"

namespace qz {

inline int personColorIndex(int chosen, const QString& userID) { return Kx::groupColorIndex(chosen, userID); }
inline QColor personColor(const QString& userID) { return Kx::avatarColors().at(personColorIndex(-1, userID)); }

} // namespace qz
