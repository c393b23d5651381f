#pragma once
// The chats box of an account as the preferences store keeps it: one JSON text under
// "mivora.box." + user ID, written whole. The home core owns its content.

#include <QString>

namespace qz {

// The box text as stored, "" when there is none.
QString readThreadsText(const QString& uid);
// Replaces the box with text in one write.
void saveThreadsText(const QString& uid, const QString& text);
// Keeps a box that no longer reads under "mivora.box.bad." + uid before it is replaced.
void keepBadThreads(const QString& uid, const QString& text);

} // namespace qz
