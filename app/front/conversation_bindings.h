#pragma once
// What the open conversation is handed beside its messages: the header by chat kind, who may be
// replied to, the faces of senders, and the small changes the view asks for (the composer's text,
// the reply target, the emoji panel, the announcements' mute). The session owns one (bindings()).

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace qz {

class HomeCore;
class TextMessage;
class Thread;

class ConversationBindings : public QObject {
public:
    explicit ConversationBindings(HomeCore& session);

    // The kinds of open chat the conversation tells apart, tested in this order.
    enum class ChatKind { announce, channel, group, saved, direct };
    ChatKind chatKind(const Thread& chat) const;
    // The conversation header: its title and its second line by chat kind.
    QString headerTitle(const Thread& chat) const;
    QString headerSubtitle(const Thread& chat) const;
    // Replying is off: a group I may not write to, a direct chat whose peer is gone.
    bool replyOff(const Thread& chat) const;
    // The peer is not a friend (never for groups, channels and the saved messages).
    bool notFriendChat(const Thread& chat) const;
    // Blacklisted either way, or the peer is gone (never a group).
    bool blockedChat(const Thread& chat) const;
    struct SenderFace {
        QString name;
        QString face;
    };
    // My name and face, then every friend's, then a group's readers' (a later one wins).
    QHash<QString, SenderFace> senderFaces(const Thread& chat) const;
    // The menu a pressed message opens: "announce", "notice", "message", or "" for none.
    QString menuFor(const Thread& chat, const TextMessage& message) const;
    // The composer's text became this: the open chat's unsent text, unless an edit runs.
    void draftChanged(const QString& text);
    // Replies to the message when it may be replied to (ends an edit); clears the reply target.
    void replyWith(const TextMessage& message);
    void clearReply();
    // The emoji panel: not while a clip waits or a recording runs.
    void toggleEmoji();
    void closeEmoji();
    // The announcements' header action: mute flips, is saved and said.
    void toggleAnnounceMute();

private:
    HomeCore& session_;
};

} // namespace qz
