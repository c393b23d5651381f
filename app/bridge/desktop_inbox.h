#pragma once
// Files that reach an open chat by drag-and-drop or paste: the host copies them into its inbox
// folder and tells the app on "mivora/inbox" (hover and files) and "mivora/inbox/pull" (paste).
// One listener at a time; the conversation view that started last owns it.

#include <QList>
#include <functional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "value.h"

class QObject;

namespace qz {

using InboxFiles = std::function<void(const QList<PickedFile>& files)>;
using InboxHover = std::function<void(bool hover)>;

// Replaces any earlier listener.
void listenDesktopInbox(InboxFiles onFiles, InboxHover onHover);
// Cancels the listener when there is one.
void stopDesktopInbox();
// Stops the listener only when owner still owns it, and then clears the owner.
void stopDesktopInbox(const QObject* owner);
// The view that owns the listener; a conversation view sets itself just before it listens.
QObject* desktopInboxOwner();
void setDesktopInboxOwner(QObject* owner);
bool desktopInboxListening();

// The files on the clipboard, as the host copied them; empty on any failure.
QCoro::Task<QList<PickedFile>> pullClipboardFiles();

namespace inbox_detail {
// The host's file maps as records, in the host's order; bytes are never read.
QList<PickedFile> filesOf(const Value& value);
// One event of "mivora/inbox".
void deliver(const Value& event, const InboxFiles& onFiles, const InboxHover& onHover);
} // namespace inbox_detail

} // namespace qz
