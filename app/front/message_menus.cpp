// The menus of a pressed message: which rows a message, a notice or an announcement offers for the
// chat and my role, and what each row starts. A menu keeps the chat it opened in: after its waits
// it opens only while that chat is still the open one and still holds the message, and its rows
// never act on a chat opened meanwhile.

#include "front/action_flows.h"
#include "front/composer.h"
#include "front/message_menus.h"

#include <algorithm>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/chat_pins.h"
#include "front/conversation_bindings.h"
#include "front/forwarding.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "front/home_view.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/text_sending.h"
#include "server/social_api.h"

namespace qz {

namespace {

// Pins are matched by message ID alone. Group pins and a direct chat's pins share the GroupPin
// type, so menuOf() can ask this for both.
bool hasPinOf(const QList<GroupPin>& pins, const QString& id) {
    return std::any_of(pins.cbegin(), pins.cend(), [&](const GroupPin& p) { return p.id == id; });
}

// A picture or video without a URL has nothing to fetch yet, so it does not bring up the save row
// by itself; another item of the same album still can.
bool menuSaveable(const TextMessage& m) {
    return (m.mediaKind() == u"image" || m.mediaKind() == u"video") && !m.mediaURL().isEmpty();
}

// The message and the other pictures and videos of its album in that chat.
QList<TextMessage> albumIn(const Thread& chat, const TextMessage& message) {
    // An empty album ID means the message stands alone. Without this return, the comparison below
    // would gather every picture and video that has no album.
    if (message.mediaAlbumID().isEmpty()) return {message};
    QList<TextMessage> out;
    for (const TextMessage& m : chat.messages())
        if (m.mediaAlbumID() == message.mediaAlbumID() && (m.mediaKind() == u"image" || m.mediaKind() == u"video")) out << m;
    // If the chat holds no picture or video with this album ID, the message itself is returned, so
    // the caller gets at least one item.
    return out.isEmpty() ? QList<TextMessage>{message} : out;
}

// The ID and icon are read as Latin-1 and must stay plain ASCII. The label is used as given, so
// the caller passes it through L() first.
MessageMenus::MenuEntry entry(const char* id, const QString& label, const char* icon, bool danger = false, bool divider = false) {
    return MessageMenus::MenuEntry{QString::fromLatin1(id), label, QString::fromLatin1(icon), danger, divider};
}

// The divider is asked for where delete closes the full list of rows, and left off in the short
// menus.
MessageMenus::MenuEntry deleteEntry(bool divider = false) {
    return entry("delete", L(QStringLiteral("删除")), "delete", true, divider);
}

} // namespace

MessageMenus::MessageMenus(HomeCore& session) : session_(session) {}

// runMenuEntry() asks this first, so a row that was not offered cannot be started by its ID.
bool MessageMenus::MessageMenu::has(const QString& id) const {
    return std::any_of(entries.cbegin(), entries.cend(), [&](const MenuEntry& e) { return e.id == id; });
}

// The row is split once, on the first call, and shared afterwards. The two literals join into one
// string, so the space ending the first is what keeps its last emoji apart from the next one.
const QStringList& MessageMenus::quickReactions() {
    static const QStringList row = QString::fromUtf8(
        "👍 ❤️ 😂 😮 😢 🙏 🔥 🎉 👏 😍 🥰 😊 😭 😡 🤔 👀 💯 ✨ 🤝 💪 😎 🤗 😅 🤣 😘 🥺 😱 😴 🤮 💔 😁 😉 😜 🤩 😏 😌 😔 😤 🤯 🙄 "
        "👋 ✌️ 👌 🫶 🫡 🌹 ⭐ ☀️ 🌙 🎂 🍻 🍀 ✅ ❌ 💡 📌 🎶 🎁").split(u' ', Qt::SkipEmptyParts);
    return row;
}

// Matches on the service kind alone; an ordinary message, whose kind is not in the list, gives
// false.
bool MessageMenus::serviceNotice(const TextMessage& message) {
    static const QStringList kinds{QStringLiteral("notice"), QStringLiteral("ttl"),    QStringLiteral("create"),
                                   QStringLiteral("wipe"),   QStringLiteral("invite"), QStringLiteral("created")};
    return kinds.contains(message.serviceKind());
}

// The tests run from the broadest to the narrowest: the screen, then an open chat with the menu's
// key, then the message in that chat. The optional key is read only after it is known to be set.
// It has to be asked again after each wait, since any of the three may have changed.
bool MessageMenus::menuLive(const MessageMenu& menu) const {
    if (!session_.mounted() || !session_.model().activeKey() || *session_.model().activeKey() != menu.key) return false;
    const Thread* chat = session_.model().thread(menu.key);
    return chat && ChatModel::indexOfId(*chat, menu.message.clientMsgID()) >= 0;
}

// Builds the rows in the order they are shown, with early returns for the cases that offer fewer:
// failed, channel, restricted or locked, and a group sender whose account is gone. The order of
// these returns matters, since the first that fits decides the menu. It waits for nothing, so
// roles and readers are as fresh as messageMenu() has made them.
MessageMenus::MessageMenu MessageMenus::menuOf(const Thread& chat, const TextMessage& message) const {
    MessageMenu menu;
    menu.key = chat.key();
    menu.message = message;
    // A failed message offers its resend in every chat, a channel's included.
    if (message.localStatus() == u"failed") {
        menu.entries = {entry("resend", L(QStringLiteral("重新发送")), "refresh"), deleteEntry()};
        return menu;
    }
    // A channel post gets no rows here; the flag tells the caller to show the channel's own post
    // menu instead.
    if (session_.isChannelThread(chat)) {
        menu.channel = true;
        return menu;
    }
    const bool restricted = !chat.isGroup() && (session_.people().blocked().contains(chat.id()) || session_.people().blockers().contains(chat.id()) || session_.isGone(chat.id()));
    if (restricted || session_.forwarding().lockedCard(message)) {
        menu.entries = {deleteEntry()};
        return menu;
    }

    const QString me = session_.session().userID;
    const bool group = chat.isGroup();
    const QString groupId = group ? chat.id() : QString();
    const QString id = message.clientMsgID();
    menu.groupId = groupId;
    // The room stays null in a direct chat and for a group not found in the list. The pinned
    // state, mute and kick below all allow for that.
    const GroupRoom* room = group ? session_.groups().groupOf(groupId) : nullptr;
    const bool mayPin = !group || session_.groups().canPin().contains(groupId);
    if (mayPin) menu.pinned = group ? (room && hasPinOf(room->pins, id)) : hasPinOf(chat.pins(), id);
    const bool mine = message.sendID() == me;
    // Readers are offered for my own group messages once they have a seq, because a read cursor
    // can be compared with nothing else.
    const bool showReaders = group && mine && message.seq() >= 1;
    if (showReaders) {
        // A cursor marks the last seq a member has read, so it covers everything before it. For a
        // message with seq 40, a member at 42 or 40 has read it and one at 39 has not.
        const QList<ReadCursors::Seen> readers = session_.reads().readers().value(groupId);
        for (const auto& s : readers)
            if (s.readSeq >= message.seq()) menu.readers << s;
    }
    if (room) menu.room = *room;
    // The member is looked up for other people's messages alone. With it unset, mayRemove and
    // mayMute are both false, so my own messages never offer kick or mute.
    if (group && !mine) menu.member = session_.groups().memberOf(groupId, message.sendID());
    // The last argument of canDrop() tells the two rights apart: true for removing the member,
    // false for muting. One may be held without the other.
    const bool mayRemove = menu.room && menu.member && session_.groups().canDrop(*menu.room, *menu.member, true);
    const bool mayMute = menu.room && menu.member && session_.groups().canDrop(*menu.room, *menu.member, false);

    // A sender whose account is gone can still be removed from the group, but reply, forward and
    // the other rows are left out.
    if (group && session_.isGone(message.sendID())) {
        if (mayRemove) menu.entries << entry("kick", L(QStringLiteral("踢出群聊")), "kick", true);
        menu.entries << deleteEntry();
        return menu;
    }

    const bool noReply = session_.bindings().replyOff(chat);
    const bool invite = isGroupInvite(message);
    // The text is taken now, so the copy row later gives what was shown when the menu opened even
    // if the message changes.
    menu.copyText = session_.forwarding().copyTextOf(message);
    // Reactions need the group's consent, a chat that accepts replies, and a message that is no
    // invite card. reactFromMenu() relies on this flag.
    menu.reactions = session_.actions().reactionsOpen(groupId) && !noReply && !invite;
    if (!noReply && !invite) menu.entries << entry("reply", L(QStringLiteral("回复")), "reply");
    menu.entries << entry("forward", L(QStringLiteral("转发")), "forward");
    if (!menu.copyText.trimmed().isEmpty()) menu.entries << entry("copy", L(QStringLiteral("复制")), "copy");
    const QList<TextMessage> album = albumIn(chat, message);
    // One saveable item is enough for the row, and the whole album is kept with the menu, since
    // saving works on all of it.
    if (std::any_of(album.cbegin(), album.cend(), menuSaveable)) {
        menu.album = album;
        menu.entries << entry("save", session_.actions().saveAlbumLabel(album), "download");
    }
    // The platform decides which kinds can go onto the clipboard. Anything it accepts other than a
    // video is labelled as a picture.
    if (!message.mediaURL().isEmpty() && bridgeCanCopyMedia(message.mediaKind()))
        menu.entries << entry("copyMedia", message.mediaKind() == u"video" ? L(QStringLiteral("复制视频")) : L(QStringLiteral("复制图片")),
                              "copy");
    if (session_.sending().canCorrect(message)) menu.entries << entry("edit", L(QStringLiteral("修改")), "edit");
    if (showReaders) menu.entries << entry("readers", L(QStringLiteral("谁看过")), "readers", false, true);
    // The label follows the state at opening: unpin when pinned, otherwise a wording for the group
    // or for a direct chat. runMenuEntry() goes by the same pinned flag, so label and action
    // agree.
    if (mayPin && !invite) {
        const QString label = menu.pinned ? L(QStringLiteral("取消置顶"))
                              : group     ? L(QStringLiteral("在群里置顶"))
                                          : L(QStringLiteral("置顶"));
        menu.entries << entry("pin", label, "pin");
    }
    // A message without a seq has not been numbered by the server yet, so it cannot be selected;
    // reporting below has the same condition.
    if (message.seq() > 0 && !invite) menu.entries << entry("select", L(QStringLiteral("选择")), "select");
    if (mayRemove) menu.entries << entry("kick", L(QStringLiteral("踢出群聊")), "kick", true);
    if (mayMute) {
        // The member is set here because mayMute requires it. A muted member gets the row that
        // lifts the mute, under the same "mute" ID.
        const bool muted = menu.member->isMuted();
        menu.entries << entry("mute", muted ? L(QStringLiteral("解除禁言")) : L(QStringLiteral("独立禁言")), muted ? "unmute" : "mute");
    }
    if (group && !mine && message.seq() > 0) menu.entries << entry("report", L(QStringLiteral("举报")), "flag");
    menu.entries << deleteEntry(true);
    return menu;
}

// The message is taken by value, since the caller's copy may be gone by the time the waits end. A
// group may need two waits, one for rights and one for readers, and the chat is looked up anew
// after each.
QCoro::Task<std::optional<MessageMenus::MessageMenu>> MessageMenus::messageMenu(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.active();
    if (!chat || ChatModel::indexOfId(*chat, message.clientMsgID()) < 0) co_return std::nullopt;
    const QString key = chat->key();
    const QString id = message.clientMsgID();
    // What the chat holds once the waits are over: it may be gone, another chat may be open, or
    // the message may have been deleted or received its seq meanwhile.
    const auto current = [&]() -> const Thread* {
        if (!self || !session_.mounted() || !session_.model().activeKey() || *session_.model().activeKey() != key) return nullptr;
        const Thread* c = session_.model().thread(key);
        return c && ChatModel::indexOfId(*c, id) >= 0 ? c : nullptr;
    };
    // A failed message, a channel post and a locked card need nothing from the server.
    if (chat->isGroup() && message.localStatus() != u"failed" && !session_.forwarding().lockedCard(message)) {
        const QString groupId = chat->id();
        // Whom I may mute or remove, and whether they are muted now, come from the member list as
        // the server has it: the member sheet or another device may have changed it meanwhile.
        const GroupRoom* room = session_.groups().groupOf(groupId);
        const bool moderates = room && message.sendID() != session_.session().userID &&
                               (session_.groups().canModerate(*room, true) || session_.groups().canModerate(*room, false));
        co_await session_.groupRights().loadPinRole(groupId, moderates);
        const Thread* c = current();
        if (!c) co_return std::nullopt;
        // The chat's own copy is read, not the one passed in: a message pressed while still at seq
        // 0 may have its number by now, and its readers can then be loaded.
        const TextMessage& held = c->messages()[ChatModel::indexOfId(*c, id)];
        if (held.sendID() == session_.session().userID && held.seq() >= 1) {
            co_await session_.reads().loadSeen(groupId);
            // The second wait needs its own check; the result of the earlier one says nothing
            // about the chat after it.
            if (!current()) co_return std::nullopt;
        }
    }
    const Thread* c = current();
    if (!c) co_return std::nullopt;
    // There is no wait between current() and this lookup, so the index is still valid. The menu is
    // built from the held message.
    co_return menuOf(*c, c->messages()[ChatModel::indexOfId(*c, id)]);
}

// A direct chat opens the menu without waiting. In a group the right to clear it is asked first,
// so the menu is filled with the key and message before the wait for menuLive() to compare
// against.
QCoro::Task<std::optional<MessageMenus::MessageMenu>> MessageMenus::noticeMenu(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.active();
    if (!chat || ChatModel::indexOfId(*chat, message.clientMsgID()) < 0) co_return std::nullopt;
    MessageMenu menu;
    menu.key = chat->key();
    menu.message = message;
    if (chat->isGroup()) {
        menu.groupId = chat->id();
        const bool may = co_await session_.actions().canClearGroup(menu.groupId);
        // The session pointer is tested first, because menuLive() reads the session.
        if (!self || !may || !menuLive(menu)) co_return std::nullopt;
    }
    menu.notice = true;
    menu.entries = {deleteEntry()};
    co_return menu;
}

// The key stays empty when no chat is open. That does no harm to these two rows, as runMenuEntry()
// handles forward and copy before it looks at the open chat.
MessageMenus::MessageMenu MessageMenus::announceMenu(const TextMessage& message) const {
    MessageMenu menu;
    if (session_.model().activeKey()) menu.key = *session_.model().activeKey();
    menu.message = message;
    menu.entries << entry("forward", L(QStringLiteral("转发")), "forward");
    menu.copyText = message.text();
    if (!message.text().trimmed().isEmpty()) menu.entries << entry("copy", L(QStringLiteral("复制")), "copy");
    return menu;
}

// Rows fall into two groups, split by the menuLive() test in the middle. A new row that touches
// the composer or the open chat belongs below that test. An ID without a branch, such as
// "readers", does nothing.
void MessageMenus::runMenuEntry(const MessageMenu& menu, const QString& id) {
    if (!session_.mounted() || !menu.has(id)) return;
    const TextMessage& m = menu.message;
    // Rows that need nothing of the open chat act on what the menu took when it opened.
    if (id == u"forward") return detachTask(session_.forwarding().forward(m));
    if (id == u"copy") {
        session_.view()->copyText(menu.copyText);
        session_.toast(L(QStringLiteral("已复制")));
        return;
    }
    if (id == u"save") return detachTask(session_.actions().saveAlbum(menu.album));
    if (id == u"copyMedia") return detachTask(copyMenuMedia(menu));
    if (id == u"kick") {
        if (menu.room && menu.member) detachTask(session_.flows().kickMember(*menu.room, *menu.member));
        return;
    }
    if (id == u"mute") {
        // The new state is the opposite of the one the menu showed: a muted member is passed
        // false, an unmuted one true.
        if (menu.room && menu.member) detachTask(session_.groups().muteMember(*menu.room, *menu.member, !menu.member->isMuted()));
        return;
    }
    if (id == u"report") return detachTask(session_.flows().reportMessage(menu.groupId, m));
    // The rest are actions of the open chat: never on one opened after the menu.
    if (!menuLive(menu)) return;
    if (id == u"resend") return detachTask(session_.actions().retrySend(m));
    if (id == u"delete") {
        // A notice takes its own path because in a group its deletion is put to a question first.
        if (menu.notice) return detachTask(runNoticeDelete(menu));
        return detachTask(session_.actions().deleteMessages({m}));
    }
    if (id == u"reply") return session_.bindings().replyWith(m);
    if (id == u"edit") return session_.composer().beginEdit(m);
    if (id == u"select") {
        session_.composer().pickOnly(m.clientMsgID());
        return;
    }
    if (id == u"pin") {
        // The state at opening decides between pin and unpin, matching the label the user tapped.
        if (!menu.pinned) return detachTask(session_.pins().pinMessage(m));
        const Thread* chat = session_.model().thread(menu.key);
        const GroupRoom* room = menu.groupId.isEmpty() ? nullptr : session_.groups().groupOf(menu.groupId);
        // Unpinning needs the current pin object, so the list is read again: the room's for a
        // group, the thread's for a direct chat. If the pin has been removed meanwhile, the loop
        // finds nothing and nothing is sent.
        const QList<GroupPin> pins = room ? room->pins : chat && !chat->isGroup() ? chat->pins() : QList<GroupPin>();
        for (const GroupPin& p : pins)
            if (p.id == m.clientMsgID()) return detachTask(session_.pins().unpin(p));
    }
}

QCoro::Task<void> MessageMenus::runNoticeDelete(MessageMenu menu) {
    QPointer<HomeCore> self(&session_);
    // An empty group ID means a direct chat: the notice is deleted without a question, provided
    // the chat is still open.
    if (menu.groupId.isEmpty()) {
        const QList<TextMessage> one{menu.message};
        if (menuLive(menu)) co_await session_.actions().deleteMessages(one);
        co_return;
    }
    const QString title = L(QStringLiteral("删除这条提示？"));
    const QString text = L(QStringLiteral("群里的人都会看不到这条提示。"));
    const QString action = L(QStringLiteral("删除"));
    const bool sure = co_await session_.confirm(title, text, action, true);
    // The question may stay open for long, so the session, the answer and the screen are all
    // checked before the model is read.
    if (!self || !sure || !session_.mounted()) co_return;
    const Thread* chat = session_.model().thread(menu.key);
    if (!chat) co_return;
    // The notice is deleted in the chat it was pressed in, whatever is open now.
    const Thread thread = *chat;
    // A copy of the thread is passed, since the model may drop or replace its own while the
    // deletion is awaited.
    co_await session_.actions().deleteNotice(thread, menu.message);
}

QCoro::Task<void> MessageMenus::copyMenuMedia(MessageMenu menu) {
    QPointer<HomeCore> self(&session_);
    const QString url = menu.message.mediaURL();
    const QString kind = menu.message.mediaKind();
    const QString name = menu.message.mediaName();
    // An empty optional means the copy succeeded; otherwise it holds the text to show.
    const std::optional<QString> failed = co_await copyMedia(url, kind, name);
    if (!self || !session_.mounted()) co_return;
    if (failed) session_.toast(*failed);
    else
        session_.toast(kind == u"video" ? L(QStringLiteral("视频已复制，可以粘贴到任何会话")) : L(QStringLiteral("图片已复制，可以粘贴到任何会话")));
}

void MessageMenus::reactFromMenu(const MessageMenu& menu, const QString& emoji) {
    // The menu may stay on screen while the chat changes, so both the flag from opening and the
    // present state are checked.
    if (!menu.reactions || !menuLive(menu)) return;
    detachTask(session_.actions().toggleReaction(menu.message, emoji));
}

} // namespace qz
