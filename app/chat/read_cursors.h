#pragma once
// Read state kept in line between this device, the IM server and the account's other devices:
// marking a chat read (with one notice to the other devices per burst), the server's read cursors,
// the open chat read as it shows, and the other members' read positions in a group. The session
// owns one (reads()).

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

namespace qz {

class ChatCore;
class Thread;
struct ReadCursor;
class TextMessage;

class ReadCursors : public QObject {
public:
    explicit ReadCursors(ChatCore& session);

    // One member's read position in a group.
    struct Seen {
        QString userID;
        QString name;
        QString faceURL;
        qint64 readSeq = 0;
    };
    // Reads the chat here (read position up, unread and greeting mark cleared; the @me list stays
    // for its own navigation) and starts the server marking.
    void markSeen(const Thread& chat);
    // The open chat, when it is on screen, is read here and on the server and its unread counted
    // again (the app came back to the front, the lock went).
    void readOpenChat();
    // Marks the chat read on the server (every loaded seq, the highest as read position), then
    // tells the account's other devices (once per burst, 1.5 s after the last raise) and, for a
    // group, keeps the position in the profile. The announcements chat is read here only.
    QCoro::Task<void> markSeen(QString key);
    void tellRead(const QString& key, qint64 seq);
    bool readNoticePending(const QString& key) const;
    // The host's notice that a chat was read on another device; "to" lists the user IDs it is for.
    void onRemoteRead(const QString& key, const QString& to);
    // The server's read positions of every conversation, taken over where they are ahead here
    // (the chat on screen reads by itself).
    QCoro::Task<void> applyCursors();
    // Its local half: the positions taken over, the alerts of chats now read taken down.
    void takeCursors(const QHash<QString, ReadCursor>& cursors);

    // ---- the chat on screen: the screen says which one it shows; the data side reads only this
    // record, never the screen, so no write waits on a widget.
    // The chat with that key is on screen now, "" when none is: the open chat, not covered by a
    // page, in a shown window, the app not locked. The screen says it whenever any of that may
    // have changed. A chat on screen with unread messages while the app is in front is read.
    void setOnScreen(const QString& key);
    // The chat with that key is the open one and the screen last said it shows it.
    bool onScreen(const QString& key) const;
    // Whether a chat's unread count adds to the totals: listed (neither hidden nor a channel
    // preview) and not muted. The badge, the tray, the Chats tab and the rail all count by it.
    bool countsInTotal(const Thread& chat) const;
    // The unread total of the chats that count, other than that one.
    qint64 otherUnread(const Thread& chat) const;
    // The unread total of the chats that count (but the one named): the one number the badge, the
    // tray, the Chats tab and the rail show.
    qint64 unreadTotal(const QString& leaveOut = {}) const;
    // The same sum over some chats only (those a search of the list finds).
    qint64 unreadAmong(const QList<const Thread*>& chats) const;
    // The other members' read positions of a group, from their profiles.
    QCoro::Task<void> loadSeen(QString groupID);
    // Group ID -> the other members' read positions (call the changes inside setState).
    const QHash<QString, QList<Seen>>& readers() const { return readers_; }
    void setReaders(const QString& groupID, const QList<Seen>& seen) { readers_.insert(groupID, seen); }
    void forgetReaders(const QString& groupID) { readers_.remove(groupID); }

    // ---- the read state of the session's chats (unread, read seq, greeting alert, unpulled range,
    // @me list): the data side changes it through these and ReadMarks alone; call inside setState.
    // The count by the rule; a chat on screen with the app in front is read instead.
    void recount(Thread& chat) const;
    // The same after one message was put at the chat's end (a burst costs a constant time each).
    void recountAppended(Thread& chat, const TextMessage& added) const;

    // The chat of a server conversation ("si_" or "sg_" ID), or null.
    const Thread* threadForConversation(const QString& conversationID) const;

private:
    // Another saved account's chat was read elsewhere: recount its background inbox.
    void refreshShadow(const QString& userID);
    // The open chat, unread and watched: read here and on the server.
    void seeShownChat();

    ChatCore& session_;
    // The key of the chat the screen last said it shows ("" for none).
    QString onScreen_;
    QHash<QString, QList<Seen>> readers_;
    // thread key -> the highest read seq told to the other devices
    QHash<QString, qint64> toldRead_;
    // thread key -> generation of its pending read notice (a newer raise supersedes it)
    QHash<QString, quint64> readNoticeGen_;
};

} // namespace qz
