// What the open conversation is handed beside its messages: the header by chat kind, who may be
// replied to, the faces of senders, and the small changes the view asks for (the composer's text,
// the reply target, the emoji panel, the selection, the announcements' mute).

#include "front/composer.h"
#include "front/conversation_bindings.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat/channels.h"
#include "front/forwarding.h"
#include "chat/chats.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "chat/home_store.h"
#include "chat/media_sending.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/row_rules.h"
#include "chat/text_sending.h"
#include "server/social_api.h"

namespace qz {

// Sorts the open chat into one kind and derives the header, the message menu and the reply rules
// from it, reading the session's domains without changing them. The requests from the view go the
// other way: they look up the active chat, return quietly when there is none or the change does
// not apply, and otherwise change state through setState. Draft and mute changes are also handed
// on for saving, after the state change, so that what is saved includes it.
ConversationBindings::ConversationBindings(HomeCore& session) : session_(session) {}

ConversationBindings::ChatKind ConversationBindings::chatKind(const Thread& chat) const {
    // In this order: the announcements are never a channel, a channel never a group.
    if (!chat.isGroup() && isAnnounceID(chat.id())) return ChatKind::announce;
    if (session_.isChannelThread(chat)) return ChatKind::channel;
    if (chat.isGroup()) return ChatKind::group;
    if (session_.isSavedThread(chat)) return ChatKind::saved;
    // What is left is a one-to-one chat, whether or not the peer is a friend; callers test
    // friendship separately.
    return ChatKind::direct;
}

QString ConversationBindings::headerTitle(const Thread& chat) const {
    if (chatKind(chat) == ChatKind::announce) return L(QStringLiteral("官方公告"));
    // A title that is blank after shownNickname falls back to the chat id, so the header is not
    // left empty for want of a name.
    const QString shown = shownNickname(chat.title());
    return shown.trimmed().isEmpty() ? chat.id() : shown;
}

QString ConversationBindings::headerSubtitle(const Thread& chat) const {
    switch (chatKind(chat)) {
    case ChatKind::announce: return L(QStringLiteral("频道"));
    case ChatKind::channel: {
        // The channel's kind and subscribers come with its record, which the channels code keeps.
        const ChannelInfo* c = session_.channels().channelOf(chat);
        // Until the channel's record is known the second line is empty.
        return c ? channelKindLabel(c->isPublic) + QStringLiteral(" · ") + channelSubsLine(c->subs) : QString();
    }
    case ChatKind::saved: {
        // Only posted messages count, so the number can be lower than the number of rows shown.
        qsizetype n = 0;
        for (const TextMessage& m : chat.shown())
            if (isPostedMessage(m)) ++n;
        return countL(n, QStringLiteral("1 条消息"), QStringLiteral("%s 条消息"));
    }
    case ChatKind::group: {
        const GroupRoom* room = session_.groups().groupOf(chat.id());
        // A group whose record is missing is counted as one member and gets no muted suffix.
        const int members = room ? room->memberCount : 1;
        const QString muted = room && room->status == 3 ? L(QStringLiteral(" · 禁言")) : QString();
        return countL(members, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员")) + muted;
    }
    case ChatKind::direct: break;
    }
    // Reached by direct chats only, as the other kinds return inside the switch. Presence is asked
    // for friends only; anyone else gets the not-a-friend line.
    return session_.isFriend(chat.id()) ? session_.presence().presenceLine(chat.id()) : L(QStringLiteral("还不是好友"));
}

bool ConversationBindings::replyOff(const Thread& chat) const {
    // In a group, any block note turns replying off. Blacklisting in a direct chat is not tested
    // here; replyWith looks at both lists itself.
    return chat.isGroup() ? session_.sending().blockNote(chat).has_value() : session_.isGone(chat.id());
}

bool ConversationBindings::notFriendChat(const Thread& chat) const {
    const ChatKind kind = chatKind(chat);
    // The announcements are not in this list, so they go on to the friend test as a direct chat
    // does.
    if (kind == ChatKind::group || kind == ChatKind::channel || kind == ChatKind::saved) return false;
    return !session_.isFriend(chat.id());
}

bool ConversationBindings::blockedChat(const Thread& chat) const {
    if (chat.isGroup()) return false;
    return session_.people().blocked().contains(chat.id()) || session_.people().blockers().contains(chat.id()) || session_.isGone(chat.id());
}

QHash<QString, ConversationBindings::SenderFace> ConversationBindings::senderFaces(const Thread& chat) const {
    QHash<QString, SenderFace> out;
    // The order of the inserts decides, since QHash::insert replaces the value of an existing key.
    // A friend who is also among the group's readers ends up with the reader's name and face, not
    // with the friend's title.
    out.insert(session_.session().userID, SenderFace{session_.account().myName(), session_.account().myFace()});
    for (const Person& p : session_.people().friends()) out.insert(p.userID, SenderFace{p.title(), p.faceURL});
    if (chat.isGroup()) {
        // A named copy reads the shared list; a temporary would be walked as a writable one and copied.
        const QList<ReadCursors::Seen> readers = session_.reads().readers().value(chat.id());
        for (const ReadCursors::Seen& s : readers) out.insert(s.userID, SenderFace{s.name, s.faceURL});
    }
    return out;
}

QString ConversationBindings::menuFor(const Thread& chat, const TextMessage& message) const {
    // The chat kind comes first, so every message among the announcements gets the same menu,
    // whatever it contains.
    if (chatKind(chat) == ChatKind::announce) return QStringLiteral("announce");
    // Tested ahead of the service kinds, so an invite gets the full message menu whatever its kind
    // says.
    if (isGroupInvite(message)) return QStringLiteral("message");
    static const QStringList notices{QStringLiteral("notice"), QStringLiteral("ttl"), QStringLiteral("create"),
                                     QStringLiteral("wipe"), QStringLiteral("invite"), QStringLiteral("created")};
    if (notices.contains(message.serviceKind())) return QStringLiteral("notice");
    if (message.serviceKind() == u"call") return isHiddenCall(message) ? QString() : QStringLiteral("notice");
    // A service kind not named above opens no menu; a new kind that needs one has to be added to
    // the list.
    if (!message.serviceKind().isEmpty()) return QString();
    return QStringLiteral("message");
}

// Text equal to the stored draft ends early, so putting a chat's own draft into the composer
// causes neither a state change nor a store write.
void ConversationBindings::draftChanged(const QString& text) {
    const Thread* chat = session_.active();
    // During an edit the composer holds the correction, not the chat's unsent text.
    if (!chat || session_.composer().editing() || chat->draft() == text) return;
    session_.setState([&] { session_.chats().setDraft(chat->key(), text); });
    session_.store().rememberDraft();
}

void ConversationBindings::replyWith(const TextMessage& message) {
    const Thread* chat = session_.active();
    if (!chat) return;
    const ChatKind kind = chatKind(*chat);
    // Each refusal is silent. Service lines, invites and locked cards cannot be quoted, and
    // neither can anything in the announcements, in a channel or in a chat with a blacklisting on
    // either side.
    if (kind == ChatKind::announce || kind == ChatKind::channel || !message.serviceKind().isEmpty() || isGroupInvite(message) ||
        Forwarding::lockedCard(message) || session_.people().blocked().contains(chat->id()) || session_.people().blockers().contains(chat->id()))
        return;
    session_.setState([&] {
        session_.composer().startReply(message);
        // stopEditing runs its own setState inside this one, so setState has to allow nesting.
        session_.composer().stopEditing();
    });
}

void ConversationBindings::clearReply() {
    session_.setState([&] { session_.composer().dropReply(); });
}

void ConversationBindings::toggleEmoji() {
    // Returns without touching the panel, so one that is already open stays as it is.
    if (session_.mediaSending().voiceClip() || session_.mediaSending().recording()) return;
    session_.composer().openEmoji(!session_.composer().emojiOpen());
}

void ConversationBindings::closeEmoji() {
    // Avoids a state change when the panel is already closed.
    if (!session_.composer().emojiOpen()) return;
    session_.composer().openEmoji(false);
}

void ConversationBindings::toggleAnnounceMute() {
    const Thread* chat = session_.active();
    if (!chat || chatKind(*chat) != ChatKind::announce) return;
    session_.setState([&] { session_.chats().setMuted(chat->key(), !chat->muted()); });
    session_.remember();
    // Read after the flip, so the toast names the new state: a chat that was not muted is now
    // muted, and the first text is shown.
    session_.toast(chat->muted() ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

} // namespace qz
