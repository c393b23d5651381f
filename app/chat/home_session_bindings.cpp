// What the open conversation is handed beside its messages: the header by chat kind, who may be
// replied to, the faces of senders, and the small changes the view asks for (the composer's text,
// the reply target, the emoji panel, the selection, the announcements' mute).

#include "home_session.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/home_store.h"
#include "chat/mention_draft.h"
#include "chat/call_signal.h"
#include "chat/navigation.h"
#include "server/social_api.h"

namespace qz {

// The header, menu and reply rules below all branch on this result, so changing the order of the
// tests changes them together. A chat that matches no test is a direct one.
HomeSession::ChatKind HomeSession::chatKind(const Thread& chat) const {
    // In this order: the announcements are never a channel, a channel never a group.
    if (!chat.isGroup && isAnnounceID(chat.id)) return ChatKind::announce;
    if (isChannelThread(chat)) return ChatKind::channel;
    if (chat.isGroup) return ChatKind::group;
    if (isSavedThread(chat)) return ChatKind::saved;
    return ChatKind::direct;
}

// The announcements have a fixed translated title. Elsewhere a title that is blank after
// shownNickname falls back to the chat's ID, so the header is never left empty.
QString HomeSession::headerTitle(const Thread& chat) const {
    if (chatKind(chat) == ChatKind::announce) return L(QStringLiteral("官方公告"));
    const QString shown = shownNickname(chat.title);
    return shown.trimmed().isEmpty() ? chat.id : shown;
}

// Only a direct chat leaves the switch. It then shows the presence line for a friend, or a note
// that the person is not a friend yet.
QString HomeSession::headerSubtitle(const Thread& chat) const {
    switch (chatKind(chat)) {
    case ChatKind::announce: return L(QStringLiteral("频道"));
    case ChatKind::channel:
        // The channel's kind and subscribers come with its record, which the channels code keeps.
        return channelSubtitle ? channelSubtitle(chat.id) : QString();
    case ChatKind::saved: {
        // Service messages are shown in the chat but not counted: three texts and one notice give
        // 3.
        qsizetype n = 0;
        for (const TextMessage& m : chat.shown())
            if (m.serviceKind().isEmpty()) ++n;
        return countL(n, QStringLiteral("1 条消息"), QStringLiteral("%s 条消息"));
    }
    case ChatKind::group: {
        const GroupRoom* room = groupOf(chat.id);
        // A group not in the list yet counts as one member. A known room with 12 members and
        // status 3 shows 12 plus the muted suffix.
        const int members = room ? room->memberCount : 1;
        const QString muted = room && room->status == 3 ? L(QStringLiteral(" · 禁言")) : QString();
        return countL(members, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员")) + muted;
    }
    case ChatKind::direct: break;
    }
    return isFriend(chat.id) ? presenceLine(chat.id) : L(QStringLiteral("还不是好友"));
}

// In a group any block note turns replies off; elsewhere only a peer whose account is gone does.
// Blacklisting is not looked at here but in blockedChat and replyWith.
bool HomeSession::replyOff(const Thread& chat) const {
    return chat.isGroup ? blockNote(chat).has_value() : isGone(chat.id);
}

bool HomeSession::notFriendChat(const Thread& chat) const {
    const ChatKind kind = chatKind(chat);
    if (kind == ChatKind::group || kind == ChatKind::channel || kind == ChatKind::saved) return false;
    return !isFriend(chat.id);
}

bool HomeSession::blockedChat(const Thread& chat) const {
    if (chat.isGroup) return false;
    return blocked.contains(chat.id) || blockers.contains(chat.id) || isGone(chat.id);
}

// QHash::insert replaces an existing entry, so later sources win. In a group, a friend who is also
// among the readers appears with the reader entry's name and face.
QHash<QString, HomeSession::SenderFace> HomeSession::senderFaces(const Thread& chat) const {
    QHash<QString, SenderFace> out;
    out.insert(session_.userID, SenderFace{myName, myFace});
    for (const Person& p : friends) out.insert(p.userID, SenderFace{p.title(), p.faceURL});
    if (chat.isGroup)
        for (const Seen& s : readers.value(chat.id)) out.insert(s.userID, SenderFace{s.name, s.faceURL});
    return out;
}

// Returns the name of the menu to open; an empty string means none.
QString HomeSession::menuFor(const Thread& chat, const TextMessage& message) const {
    if (chatKind(chat) == ChatKind::announce) return QStringLiteral("announce");
    // Tested before the service kinds, so an invitation gets the full message menu even if it
    // carries one of them.
    if (isGroupInvite(message)) return QStringLiteral("message");
    // The same six kinds that HomeReload::cleanedWithHistory lets go with the history.
    static const QStringList notices{QStringLiteral("notice"), QStringLiteral("ttl"), QStringLiteral("create"),
                                     QStringLiteral("wipe"), QStringLiteral("invite"), QStringLiteral("created")};
    if (notices.contains(message.serviceKind())) return QStringLiteral("notice");
    if (message.serviceKind() == u"call") return isHiddenCall(message) ? QString() : QStringLiteral("notice");
    if (!message.serviceKind().isEmpty()) return QString();
    return QStringLiteral("message");
}

// Text equal to the stored draft returns early, which saves a state change and a draft save.
void HomeSession::draftChanged(const QString& text) {
    Thread* chat = active();
    // During an edit the composer holds the correction, not the chat's unsent text.
    if (!chat || nav().editing || chat->draft == text) return;
    setState([&] { chat->draft = text; });
    store_->rememberDraft();
}

// Silently does nothing for service messages, invitations and locked cards, and in chats where
// replying makes no sense or either side has blocked the other.
void HomeSession::replyWith(const TextMessage& message) {
    const Thread* chat = active();
    if (!chat) return;
    const ChatKind kind = chatKind(*chat);
    if (kind == ChatKind::announce || kind == ChatKind::channel || !message.serviceKind().isEmpty() || isGroupInvite(message) ||
        lockedCard(message) || blocked.contains(chat->id) || blockers.contains(chat->id))
        return;
    // Replying and editing share the composer, so starting a reply ends an edit in the same state
    // change.
    setState([&] {
        replyTo = message;
        nav().editing.reset();
    });
}

void HomeSession::clearReply() {
    setState([&] { replyTo.reset(); });
}

// The panel stays as it is while a voice clip is being recorded or is held.
void HomeSession::toggleEmoji() {
    if (voiceClip() || recording) return;
    setState([&] { nav().emojiOpen = !nav().emojiOpen; });
}

void HomeSession::closeEmoji() {
    if (!nav().emojiOpen) return;
    setState([&] { nav().emojiOpen = false; });
}

void HomeSession::toggleAnnounceMute() {
    Thread* chat = active();
    if (!chat || chatKind(*chat) != ChatKind::announce) return;
    setState([&] { chat->muted = !chat->muted; });
    remember();
    // Read after the flip, so the toast names the new state: a chat that was not muted reports
    // that muting is now on.
    toast(chat->muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

} // namespace qz
