#pragma once
// The chats as the person changes them from a screen: which one is open, a chat kept in the list
// (made when missing), the title it is listed under, its list flags (pin, mute, hide), its draft
// and voice draft, a message taken out of one chat, my last reaction and a group joined again.
// The view-facing side reads the chats through the model's const reads and changes them only here,
// inside the core's setState like any change.

#include <QObject>
#include <QString>
#include <optional>

namespace qz {

class ChatCore;
class Thread;
struct PickedFile;

class Chats : public QObject {
public:
    explicit Chats(ChatCore& session);

    // The open chat's key (none: no chat is open).
    void setActive(std::optional<QString> key);
    // The chat under its own key, added as given when missing; the kept one.
    const Thread& keep(const Thread& chat);
    // Listed again when it was hidden or dismissed (it was opened; ReadCursors::markSeen reads it).
    void reveal(const QString& key);
    // The title a chat is listed under.
    void retitle(const QString& key, const QString& title);
    void togglePinned(const QString& key);
    void setMuted(const QString& key, bool muted);
    // Out of the list until a message or an opening brings it back; `at` is when it was dismissed
    // (0 leaves that mark as it is).
    void hide(const QString& key, qint64 at = 0);
    void setDraft(const QString& key, const QString& text);
    void clearVoiceDraft(const QString& key);
    // The unread count again from what the chat holds and has read.
    void recountUnread(const QString& key);
    // Removes a message from that chat only (another chat may hold a message under the same
    // client ID) and from its @me list; the history's revision moves when one went.
    bool dropMessage(const QString& key, const QString& clientMsgID);
    // My last reaction ("message ID|emoji") and when it was made.
    void noteReaction(const QString& reaction, qint64 at);
    // I joined a group I had left; false when I had not left it.
    bool rejoinGroup(const QString& groupID);

private:
    ChatCore& session_;
};

} // namespace qz
