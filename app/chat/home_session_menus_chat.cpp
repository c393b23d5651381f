// The menus of the chat header, of a chat row and of a friend row as plain entries, what a tapped
// entry or a swipe button does, the list's own changes (pin, mute, hide) and opening a friend's
// chat.

#include "home_session.h"
#include "chat/people.h"

#include "chat/groups.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "clock.h"

namespace qz {

namespace {

constexpr int kMaxPinned = 10;

MenuEntry chatMenuEntry(const char* id, const QString& label, const char* icon, bool danger = false, bool divider = false) {
    return MenuEntry{QString::fromLatin1(id), label, QString::fromLatin1(icon), danger, divider};
}

MenuEntry muteEntry(bool muted, bool listIcon) {
    // The list menu shows the crossed-out bell for both labels; the header shows what a tap turns on.
    const char* icon = listIcon || !muted ? "bellOff" : "bell";
    return chatMenuEntry("mute", muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")), icon);
}

} // namespace

// ---- the entries

QList<MenuEntry> HomeSession::chatMenu(const Thread& chat) const {
    // A channel has a header menu of its own.
    if (isChannelThread(chat)) return channels().channelHeaderMenu(chat);
    QList<MenuEntry> rows;
    const bool announce = !chat.isGroup && isAnnounceID(chat.id);
    const bool saved = isSavedThread(chat);
    rows << chatMenuEntry("search", L(QStringLiteral("搜索")), "search");
    if (announce || saved) {
        rows << chatMenuEntry("info", L(QStringLiteral("查看资料")), "info");
        if (announce) rows << muteEntry(chat.muted, false);
        else rows << chatMenuEntry("clear", L(QStringLiteral("删除聊天记录")), "delete", true, true);
        return rows;
    }
    const bool group = chat.isGroup;
    const QString peer = chat.id;
    const bool gone = !group && isGone(peer);
    if (group || !gone) rows << chatMenuEntry("info", group ? L(QStringLiteral("查看群资料")) : L(QStringLiteral("查看资料")), "info");
    if (people().canCall(chat)) {
        rows << chatMenuEntry("voice", L(QStringLiteral("语音通话")), "phone");
        rows << chatMenuEntry("video", L(QStringLiteral("视频通话")), "video");
    }
    if (!group) {
        if (people().blocked.contains(peer)) rows << chatMenuEntry("unblock", L(QStringLiteral("解除黑名单")), "block");
        else if (!people().blockers.contains(peer) && !gone) rows << chatMenuEntry("block", L(QStringLiteral("拉入黑名单")), "block");
    }
    // The divider goes above the first red entry; a group without the clear right has none.
    bool divided = false;
    if (!group || groups().canClearGroup(chat)) {
        rows << chatMenuEntry("clear", group ? L(QStringLiteral("全部清理")) : L(QStringLiteral("删除聊天记录")), "delete", true, true);
        divided = true;
    }
    if (!group && isFriend(peer)) rows << chatMenuEntry("deleteFriend", L(QStringLiteral("删除好友")), "personMinus", true, !divided);
    return rows;
}

QList<MenuEntry> HomeSession::threadMenu(const Thread& chat) const {
    QList<MenuEntry> rows;
    const bool fixed = isSavedThread(chat) || (!chat.isGroup && isAnnounceID(chat.id));
    if (!fixed) rows << chatMenuEntry("pin", chat.pinned ? L(QStringLiteral("取消置顶")) : L(QStringLiteral("置顶")), "pin");
    rows << muteEntry(chat.muted, true);
    rows << chatMenuEntry("hide", L(QStringLiteral("从列表移除")), "eyeOff");
    if (fixed) return rows;
    const ChannelInfo* channel = channels().channelOf(chat);
    if (!channel) rows << chatMenuEntry("delete", L(QStringLiteral("删除")), "delete", true, true);
    else if (channel->mine()) rows << chatMenuEntry("delete", L(QStringLiteral("删除频道")), "delete", true, true);
    else rows << chatMenuEntry("delete", L(QStringLiteral("退订频道")), "exit", true, true);
    return rows;
}

QList<MenuEntry> HomeSession::friendMenu(const Person&) {
    return {chatMenuEntry("chat", L(QStringLiteral("发消息")), "chat"), chatMenuEntry("info", L(QStringLiteral("查看资料")), "info")};
}

// ---- what a tapped entry does

void HomeSession::runChatEntry(const QString& key, const QString& id) {
    // The menu belongs to the chat it was opened for: once another chat is open it does nothing.
    if (!mounted() || !model_.activeKey || *model_.activeKey != key) return;
    const Thread* found = model_.threads.find(key);
    if (!found) return;
    const Thread chat = *found;
    if (isChannelThread(chat)) {
        channels().runChannelHeaderEntry(key, id);
        return;
    }
    if (id == u"search") {
        setState([&] { ++searchAsk; });
    } else if (id == u"info") {
        detach(openInfo(chat));
    } else if (id == u"mute") {
        setMuted(key, !chat.muted);
    } else if (id == u"clear") {
        detach(people().historyChoices(chat));
    } else if (id == u"voice" || id == u"video") {
        detach(people().startCall(id));
    } else if (id == u"unblock") {
        detach(people().unblockFromChat(chat));
    } else if (id == u"block") {
        detach(people().blockFromChat(chat));
    } else if (id == u"deleteFriend") {
        detach(people().deleteFriendFromChat(chat));
    }
}

QCoro::Task<void> HomeSession::runThreadEntry(QString key, QString id) {
    if (!mounted()) co_return;
    const Thread* found = model_.threads.find(key);
    if (!found) co_return;
    const Thread chat = *found;
    if (id == u"delete") {
        co_await people().deleteThread(chat);
        co_return;
    }
    // A channel's mute is the channel's own (a subscription's lives on the server).
    if (id == u"mute" && channels().channelOf(chat)) {
        co_await channels().toggleChannelMute(key);
        co_return;
    }
    if (id == u"pin" || id == u"mute" || id == u"hide") listChange(key, id);
}

QCoro::Task<void> HomeSession::threadAction(QString key, QString action) {
    if (!mounted()) co_return;
    const Thread* found = model_.threads.find(key);
    if (!found) co_return;
    const Thread chat = *found;
    const bool fixed = isSavedThread(chat) || (!chat.isGroup && isAnnounceID(chat.id));
    if (fixed) {
        if (action == u"mute" || action == u"hide") listChange(key, action);
        co_return;
    }
    if (isChannelThread(chat) && (action == u"delete" || action == u"mute")) {
        if (action == u"delete") co_await people().deleteThread(chat);
        else co_await channels().toggleChannelMute(key);
        co_return;
    }
    if (action == u"delete") {
        // A friend's swiped chat goes straight to deleting the friend; the row menu's "删除" asks.
        const bool friendOnly = isFriend(chat.id);
        if (!chat.isGroup && !isChannelThread(chat)) co_await people().deleteDirectThread(chat, friendOnly);
        else co_await people().deleteThread(chat);
        co_return;
    }
    if (action == u"pin" || action == u"mute" || action == u"hide") listChange(key, action);
}

void HomeSession::listChange(const QString& key, const QString& action) {
    Thread* chat = model_.threads.find(key);
    if (!chat || !mounted()) return;
    if (action == u"pin" && !chat->pinned) {
        // Hidden chats keep their pin but take no place among the ten.
        int pinned = 0;
        std::as_const(model_.threads).forEach([&](const Thread& t) { pinned += t.pinned && !t.hidden; });
        if (pinned >= kMaxPinned) {
            toast(L(QStringLiteral("最多只能置顶10条")));
            return;
        }
    }
    setState([&] {
        if (action == u"pin") chat->pinned = !chat->pinned;
        else if (action == u"mute") chat->muted = !chat->muted;
        else if (action == u"hide") {
            chat->hidden = true;
            chat->dismissedAt = Clock::now();
            closeIfOpen(key);
        }
    });
    remember();
    if (action == u"mute") toast(chat->muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

void HomeSession::runFriendEntry(const Person& person, const QString& id) {
    if (!mounted() || person.userID.isEmpty()) return;
    if (id == u"chat") {
        openFriend(person);
    } else if (id == u"info") {
        // A friend without a chat gets the page of a chat that is not listed.
        const Thread* kept = model_.threads.find(key(person.userID, false));
        const Thread chat = kept ? *kept : Thread(person.userID, false, person.title());
        detach(openInfo(chat));
    }
}

void HomeSession::openFriend(const Person& person) {
    if (!mounted() || person.userID.isEmpty()) return;
    const QString k = key(person.userID, false);
    const QString title = person.title();
    setState([&] {
        Thread* t = model_.threads.find(k);
        if (!t) t = &model_.threads.put(Thread(person.userID, false, title));
        t->title = title;
    });
    if (const Thread* t = model_.threads.find(k)) openThread(*t);
}

} // namespace qz
