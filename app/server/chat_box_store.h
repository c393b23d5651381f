#pragma once
// The chats box of an account as the preferences store keeps it: one JSON text under
// "mivora.box." + user ID, written whole. The home core owns its content.

#include <QByteArrayList>
#include <QString>
#include <functional>
#include <optional>

namespace qz {

// The box text as stored, "" when there is none.
QString readThreadsText(const QString& uid);
// The same box as the UTF-8 bytes it is stored as (empty when there is none).
QByteArray readThreadsUtf8(const QString& uid);
// The same bytes as a job for a worker thread, which waits there for a box still being read.
std::function<std::optional<QByteArray>()> threadsUtf8Job(const QString& uid);
// Replaces the box with text in one write.
void saveThreadsText(const QString& uid, const QString& text);
// The same with the text as UTF-8 pieces, joined by the store's writer.
void saveThreadsParts(const QString& uid, const QByteArrayList& utf8Parts);
// Pieces that join to the box as it was read, held for its reads instead of those bytes.
void holdThreadsParts(const QString& uid, const QByteArrayList& utf8Parts);
// Keeps a box that no longer reads under "mivora.box.bad." + uid before it is replaced.
void keepBadThreads(const QString& uid, const QString& text);

} // namespace qz
