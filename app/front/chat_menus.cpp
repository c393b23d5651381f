// The menus of the chat header, of a chat row and of a friend row as plain entries, what a tapped
// entry or a swipe button does, the list's own changes (pin, mute, hide) and opening a friend's
// chat.

#include "front/chat_menus.h"

#include "front/action_flows.h"

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "front/channel_pages.h"
#include "chat/channels.h"
#include "chat/chats.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "front/side_pages.h"
#include "clock.h"

namespace qz {

namespace {

// The limit is checked in listChange only when a chat is about to be pinned: with nine counted the
// tenth goes through, with ten the tap ends in a toast. Unpinning is not held back by it.
constexpr int kMaxPinned = 10;

// The id is the string that the run functions below compare with, so renaming one here means
// renaming it there too. The id and the icon name are read as Latin-1; the label arrives already
// translated.
MenuEntry chatMenuEntry(const char* id, const QString& label, const char* icon, bool danger = false, bool divider = false) {
    return MenuEntry{QString::fromLatin1(id), label, QString::fromLatin1(icon), danger, divider};
}

// The label names what a tap will do, not the present state: a muted chat reads "打开通知". The "bell"
// icon comes up in one case alone, a muted chat with listIcon false.
MenuEntry muteEntry(bool muted, bool listIcon) {
    // The list menu shows the crossed-out bell for both labels; the header shows what a tap turns on.
    const char* icon = listIcon || !muted ? "bellOff" : "bell";
    return chatMenuEntry("mute", muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")), icon);
}

} // namespace

ChatMenus::ChatMenus(HomeCore& session) : session_(session) {}

// ---- the entries

QList<MenuEntry> ChatMenus::chatMenu(const Thread& chat) const {
    // A channel has a header menu of its own.
    if (session_.isChannelThread(chat)) return session_.channelPages().channelHeaderMenu(chat);
    QList<MenuEntry> rows;
    // The group test comes first, so a group whose ID happens to match is not taken for the
    // announcements chat.
    const bool announce = !chat.isGroup() && isAnnounceID(chat.id());
    const bool saved = session_.isSavedThread(chat);
    rows << chatMenuEntry("search", L(QStringLiteral("搜索")), "search");
    if (announce || saved) {
        rows << chatMenuEntry("info", L(QStringLiteral("查看资料")), "info");
        // The two special chats differ in their last entry: announcements can be muted but not
        // cleared here, saved messages can be cleared but not muted. Clear is the sole red entry
        // then, so it carries the divider itself.
        if (announce) rows << muteEntry(chat.muted(), false);
        else rows << chatMenuEntry("clear", L(QStringLiteral("删除聊天记录")), "delete", true, true);
        return rows;
    }
    const bool group = chat.isGroup();
    const QString peer = chat.id();
    // A gone peer loses the info and block entries, while unblock, clear and delete friend do not
    // depend on this flag.
    const bool gone = !group && session_.isGone(peer);
    if (group || !gone) rows << chatMenuEntry("info", group ? L(QStringLiteral("查看群资料")) : L(QStringLiteral("查看资料")), "info");
    if (session_.people().canCall(chat)) {
        rows << chatMenuEntry("voice", L(QStringLiteral("语音通话")), "phone");
        rows << chatMenuEntry("video", L(QStringLiteral("视频通话")), "video");
    }
    if (!group) {
        // The peer's place in the blocked list is tested first, so unblock stays on offer even
        // when the peer is gone or has blocked this account too. Block needs all three to be
        // false.
        if (session_.people().blocked().contains(peer)) rows << chatMenuEntry("unblock", L(QStringLiteral("解除黑名单")), "block");
        else if (!session_.people().blockers().contains(peer) && !gone) rows << chatMenuEntry("block", L(QStringLiteral("拉入黑名单")), "block");
    }
    // The divider goes above the first red entry; a group without the clear right has none.
    bool divided = false;
    // The right to clear is asked for groups only; a one-to-one chat passes on the first half of
    // the test.
    if (!group || session_.groups().canClearGroup(chat)) {
        rows << chatMenuEntry("clear", group ? L(QStringLiteral("全部清理")) : L(QStringLiteral("删除聊天记录")), "delete", true, true);
        divided = true;
    }
    // Only one-to-one chats get here with an entry to add, and those have already received clear,
    // so divided is true and both red entries sit under one divider.
    if (!group && session_.isFriend(peer)) rows << chatMenuEntry("deleteFriend", L(QStringLiteral("删除好友")), "personMinus", true, !divided);
    return rows;
}

QList<MenuEntry> ChatMenus::threadMenu(const Thread& chat) const {
    QList<MenuEntry> rows;
    // Saved messages and announcements keep their place in the list: no pin entry and no delete,
    // just mute and hide.
    const bool fixed = session_.isSavedThread(chat) || (!chat.isGroup() && isAnnounceID(chat.id()));
    if (!fixed) rows << chatMenuEntry("pin", chat.pinned() ? L(QStringLiteral("取消置顶")) : L(QStringLiteral("置顶")), "pin");
    rows << muteEntry(chat.muted(), true);
    rows << chatMenuEntry("hide", L(QStringLiteral("从列表移除")), "eyeOff");
    if (fixed) return rows;
    const ChannelInfo* channel = session_.channels().channelOf(chat);
    // The three variants share the id "delete" and differ in label and icon, so runThreadEntry
    // sends them all to the same deleteThread flow. The null test has to precede mine().
    if (!channel) rows << chatMenuEntry("delete", L(QStringLiteral("删除")), "delete", true, true);
    else if (channel->mine()) rows << chatMenuEntry("delete", L(QStringLiteral("删除频道")), "delete", true, true);
    else rows << chatMenuEntry("delete", L(QStringLiteral("退订频道")), "exit", true, true);
    return rows;
}

QList<MenuEntry> ChatMenus::friendMenu(const Person&) {
    return {chatMenuEntry("chat", L(QStringLiteral("发消息")), "chat"), chatMenuEntry("info", L(QStringLiteral("查看资料")), "info")};
}

// ---- what a tapped entry does

void ChatMenus::runChatEntry(const QString& key, const QString& id) {
    // The menu belongs to the chat it was opened for: once another chat is open it does nothing.
    if (!session_.mounted() || !session_.model().activeKey() || *session_.model().activeKey() != key) return;
    const Thread* found = session_.model().thread(key);
    if (!found) return;
    // Works on a copy, because the flows started below are coroutines and a pointer into the model
    // may not outlive a change of it.
    const Thread chat = *found;
    if (session_.isChannelThread(chat)) {
        session_.channelPages().runChannelHeaderEntry(key, id);
        return;
    }
    if (id == u"search") {
        session_.nav().askSearch();
    } else if (id == u"info") {
        detachTask(session_.sidePages().openInfo(chat));
    } else if (id == u"mute") {
        session_.sidePages().setMuted(key, !chat.muted());
    } else if (id == u"clear") {
        detachTask(session_.flows().historyChoices(chat));
    } else if (id == u"voice" || id == u"video") {
        detachTask(session_.flows().startCall(id));
    } else if (id == u"unblock") {
        detachTask(session_.people().unblockFromChat(chat));
    } else if (id == u"block") {
        detachTask(session_.flows().blockFromChat(chat));
    } else if (id == u"deleteFriend") {
        detachTask(session_.flows().deleteFriendFromChat(chat));
    }
}

// The strings are taken by value: a coroutine's frame keeps its own copies, whereas references
// could dangle once it suspends.
QCoro::Task<void> ChatMenus::runThreadEntry(QString key, QString id) {
    if (!session_.mounted()) co_return;
    const Thread* found = session_.model().thread(key);
    if (!found) co_return;
    const Thread chat = *found;
    // Delete is handled ahead of the channel test, since deleteThread takes channels as well as
    // other chats.
    if (id == u"delete") {
        co_await session_.flows().deleteThread(chat);
        co_return;
    }
    // A channel's mute is the channel's own (a subscription's lives on the server).
    if (id == u"mute" && session_.channels().channelOf(chat)) {
        co_await session_.channels().toggleChannelMute(key);
        co_return;
    }
    if (id == u"pin" || id == u"mute" || id == u"hide") listChange(key, id);
}

// Swipe buttons follow the same split as the row menu, but this function checks for the fixed
// chats itself: pin or delete on one of them does nothing.
QCoro::Task<void> ChatMenus::threadAction(QString key, QString action) {
    if (!session_.mounted()) co_return;
    const Thread* found = session_.model().thread(key);
    if (!found) co_return;
    const Thread chat = *found;
    const bool fixed = session_.isSavedThread(chat) || (!chat.isGroup() && isAnnounceID(chat.id()));
    if (fixed) {
        if (action == u"mute" || action == u"hide") listChange(key, action);
        co_return;
    }
    // Pin and hide of a channel are not caught here and reach listChange at the end, like those of
    // any other chat.
    if (session_.isChannelThread(chat) && (action == u"delete" || action == u"mute")) {
        if (action == u"delete") co_await session_.flows().deleteThread(chat);
        else co_await session_.channels().toggleChannelMute(key);
        co_return;
    }
    if (action == u"delete") {
        // A friend's swiped chat goes straight to deleting the friend; the row menu's "删除" asks.
        const bool friendOnly = session_.isFriend(chat.id());
        // Channels have returned above by now, so the else branch serves groups.
        if (!chat.isGroup() && !session_.isChannelThread(chat)) co_await session_.flows().deleteDirectThread(chat, friendOnly);
        else co_await session_.flows().deleteThread(chat);
        co_return;
    }
    if (action == u"pin" || action == u"mute" || action == u"hide") listChange(key, action);
}

// Both the row menu and the swipe buttons end here for pin, mute and hide. The chat is looked up
// again by key, so one that has left the model is ignored.
void ChatMenus::listChange(const QString& key, const QString& action) {
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.mounted()) return;
    if (action == u"pin" && !chat->pinned()) {
        // Hidden chats keep their pin but take no place among the ten.
        int pinned = 0;
        // Each bool adds 0 or 1: ten pinned chats with two of them hidden count as 8, and another
        // pin is accepted.
        session_.model().forEachThread([&](const Thread& t) { pinned += t.pinned() && !t.hidden(); });
        if (pinned >= kMaxPinned) {
            session_.toast(L(QStringLiteral("最多只能置顶10条")));
            return;
        }
    }
    // The list change and, for hide, leaving the chat happen inside one setState call.
    session_.setState([&] {
        if (action == u"pin") session_.chats().togglePinned(key);
        else if (action == u"mute") session_.chats().setMuted(key, !chat->muted());
        else if (action == u"hide") {
            session_.chats().hide(key, Clock::now());
            session_.nav().leaveChat(key, ChatGone::hidden);
        }
    });
    session_.remember();
    // Read after the change, so the toast tells the new state: a chat that was not muted now is,
    // and "已开启免打扰" shows. This relies on setMuted changing the record in place, with the pointer
    // still valid.
    if (action == u"mute") session_.toast(chat->muted() ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

void ChatMenus::runFriendEntry(const Person& person, const QString& id) {
    if (!session_.mounted() || person.userID.isEmpty()) return;
    if (id == u"chat") {
        openFriend(person);
    } else if (id == u"info") {
        // A friend without a chat gets the page of a chat that is not listed.
        const Thread* kept = session_.model().thread(session_.key(person.userID, false));
        const Thread chat = kept ? *kept : Thread(person.userID, false, person.title());
        detachTask(session_.sidePages().openInfo(chat));
    }
}

void ChatMenus::openFriend(const Person& person) {
    if (!session_.mounted() || person.userID.isEmpty()) return;
    const QString k = session_.key(person.userID, false);
    const QString title = person.title();
    // Keep comes before retitle because retitle finds the chat by its key; the chat then carries
    // the person's present title.
    session_.setState([&] {
        session_.chats().keep(Thread(person.userID, false, title));
        session_.chats().retitle(k, title);
    });
    // Looked up afresh after the change, so navigation gets the model's own record rather than the
    // temporary passed to keep; if there is none, nothing opens.
    if (const Thread* t = session_.model().thread(k)) session_.nav().openThread(*t);
}

} // namespace qz
