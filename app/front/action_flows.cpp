// What the account's actions ask on screen before the data side acts: clearing a chat's history,
// deleting a chat from the list (direct chat, group, channel), starting a call, removing a member,
// reporting a group message, and the auto-delete page.

#include "front/action_flows.h"

#include <QPointer>

#include "base/l10n.h"
#include "chat/call_session.h"
#include "chat/channels.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_reload.h"
#include "chat/people.h"
#include "front/channel_pages.h"
#include "front/home_core.h"
#include "front/home_view.h"
#include "front/message_actions.h"

namespace qz {

namespace {

// A free coroutine taking its arguments by value keeps them in its own frame. Written as a
// coroutine lambda, it would read its captures from the closure, which may be destroyed while the
// task is still suspended.
QCoro::Task<bool> eraseOf(QPointer<HomeCore> self, QString key) {
    if (!self) co_return false;
    co_return co_await self->clearing().eraseHistory(key);
}

// Reports false when the session is already gone, so the caller of onPick sees an uncommitted
// choice.
QCoro::Task<bool> commitOf(QPointer<HomeCore> self, QString key, int days) {
    if (!self) co_return false;
    co_return co_await self->clearing().commitAutoDelete(key, days);
}

} // namespace

ActionFlows::ActionFlows(HomeCore& session) : session_(session) {}

QCoro::Task<void> ActionFlows::deleteFriendFromChat(Thread chat) {
    if (chat.isGroup() || chat.id().isEmpty() || !session_.mounted()) co_return;
    const QString title = L(QStringLiteral("删除好友"));
    const QString body = L(QStringLiteral("删除后，对方的好友列表里也不会再有你。"));
    const QString action = L(QStringLiteral("删除"));
    const QString again = L(QStringLiteral("本操作会同时清除聊天记录"));
    if (!co_await session_.confirmAgain(title, body, action, again, title, true)) co_return;
    co_await session_.people().removeFriend(chat);
}

QCoro::Task<void> ActionFlows::blockFromChat(Thread chat) {
    if (chat.isGroup() || chat.id().isEmpty() || !session_.mounted()) co_return;
    const QString title = L(QStringLiteral("拉入黑名单"));
    const QString body = L(QStringLiteral("双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留，之后只能在黑名单里找到。"));
    const QString action = L(QStringLiteral("确定"));
    const QString again = L(QStringLiteral("确定把「%s」拉入黑名单？"), chat.title());
    if (!co_await session_.confirmAgain(title, body, action, again, action, false)) co_return;
    co_await session_.people().block(chat);
}

// Each kind of chat asks its own question and leaves the answer in sure; the erase at the end is
// shared.
QCoro::Task<void> ActionFlows::historyChoices(Thread chat) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    bool sure = false;
    if (chat.isGroup()) {
        // The right is checked before the question, so a member without it gets the toast and is
        // never asked to confirm.
        const bool may = co_await session_.actions().canClearGroup(chat.id());
        if (!self || !session_.mounted()) co_return;
        if (!may) {
            session_.toast(L(QStringLiteral("只有群主和有权限的管理员可以清理")));
            co_return;
        }
        // Clearing a group empties only my copy on the server; the others keep theirs and see the
        // notice. The question says so, in the words of the auto-delete page.
        const QString body = L(QStringLiteral("这个群在你这边的聊天记录会被清掉。"));
        const QString title = L(QStringLiteral("全部清理"));
        sure = co_await session_.view()->confirmTwice(body, title, title);
    } else if (session_.isSavedThread(chat)) {
        const QString title = L(QStringLiteral("是否清空聊天记录"));
        const QString body = L(QStringLiteral("收藏夹里的消息会全部清掉。"));
        const QString action = L(QStringLiteral("确认"));
        sure = co_await session_.confirm(title, body, action, true);
    } else {
        const QString body = L(QStringLiteral("你和对方两边的全部聊天记录都会删除。"));
        const QString title = L(QStringLiteral("删除聊天记录"));
        const QString action;
        sure = co_await session_.view()->confirmTwice(body, title, action);
    }
    // One check serves all three branches. self comes first because session_ is a plain reference,
    // which must not be touched once the session was destroyed during the wait.
    if (!self || !sure || !session_.mounted()) co_return;
    const QString k = chat.key();
    co_await session_.clearing().eraseHistory(k);
}

QCoro::Task<void> ActionFlows::deleteThread(Thread chat) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    if (session_.isChannelThread(chat)) {
        const QString k = chat.key();
        co_await session_.channelPages().leaveChannelThread(k);
        co_return;
    }
    if (!chat.isGroup()) {
        co_await deleteDirectThread(chat);
        co_return;
    }
    const QString groupID = chat.id();
    // A group that is not found gives null and counts as not owned, so the user is offered
    // leaving, not dismissing. The pointer is read only before the wait below; afterwards just the
    // copied owner flag is used.
    const GroupRoom* room = session_.groups().groupOf(groupID);
    const bool owner = room && room->ownerUserID == session_.session().userID;
    const QString body = owner ? L(QStringLiteral("解散后所有成员都会离开这个群。")) : L(QStringLiteral("退出后需要被重新邀请才能回来。"));
    const QString title = owner ? L(QStringLiteral("解散群组")) : L(QStringLiteral("退出群组"));
    const QString action = owner ? L(QStringLiteral("解散")) : L(QStringLiteral("退出"));
    const bool sure = co_await session_.view()->confirmTwice(body, title, action);
    if (!self || !sure || !session_.mounted()) co_return;
    // The flag that chose the wording also chooses the act, so the user gets what they agreed to
    // even if the ownership changed while the question was open.
    co_await session_.groups().leaveOrDismiss(groupID, owner);
}

// Works in two steps: settle whether the chat or the friend is to go, then ask once more.
// friendOnly skips the menu only while the peer is still a friend; otherwise the menu appears with
// the chat entry alone.
QCoro::Task<void> ActionFlows::deleteDirectThread(Thread chat, bool friendOnly) {
    QPointer<HomeCore> self(&session_);
    const QString peer = chat.id();
    if (chat.isGroup() || peer.isEmpty() || !session_.mounted()) co_return;
    const bool isFriendNow = session_.isFriend(peer);
    QString choice;
    if (friendOnly && isFriendNow) {
        choice = QStringLiteral("friend");
    } else {
        QList<MenuEntry> offered{{QStringLiteral("chat"), L(QStringLiteral("删除对话")), QStringLiteral("delete"), true}};
        if (isFriendNow) offered << MenuEntry{QStringLiteral("friend"), L(QStringLiteral("删除好友")), QStringLiteral("personMinus"), true};
        const QString title = L(QStringLiteral("删除"));
        // The name in the reader's own quotation marks: corner brackets are Chinese.
        const QString body = L(QStringLiteral("「%s」"), chat.title());
        const std::optional<QString> picked = co_await session_.view()->choices(title, body, offered);
        if (!self || !picked || !session_.mounted()) co_return;
        // Any other id has to stop here, because the test below treats whatever is not "friend" as
        // deleting the chat.
        if (*picked != u"chat" && *picked != u"friend") co_return;
        choice = *picked;
    }
    const bool dropFriend = choice == u"friend";
    const QString title = L(QStringLiteral("再次确认"));
    const QString body = L(QStringLiteral("本操作会同时清除聊天记录"));
    const QString action = dropFriend ? L(QStringLiteral("删除好友")) : L(QStringLiteral("删除对话"));
    if (!co_await session_.confirm(title, body, action, true)) co_return;
    if (!self || !session_.mounted()) co_return;
    co_await session_.people().deleteDirectChat(chat, dropFriend);
}

QCoro::Task<void> ActionFlows::startCall(QString kind) {
    QPointer<HomeCore> self(&session_);
    const Thread* open = session_.active();
    if (!open || !session_.mounted() || !session_.people().canCall(*open)) co_return;
    CallSession& call = session_.callSession();
    // Every phase but idle refuses a new call; a call on another device gets its own wording.
    if (call.phase() != CallPhase::idle) {
        session_.toast(call.phase() == CallPhase::away ? L(QStringLiteral("正在另一台设备通话中，不能再打电话"))
                                              : L(QStringLiteral("您已经在通话中啦！")));
        co_return;
    }
    // The peer, title and face are copied before the first wait, because the active thread may
    // change or go while the media question is open. The call then still reaches the person it was
    // started for.
    const QString peer = open->id();
    const QString title = open->title();
    const QString face = open->face().isEmpty() ? session_.people().faceOf(peer) : open->face();
    // Any kind other than "video" becomes a voice call.
    const bool video = kind == u"video";
    const bool allowed = co_await session_.view()->confirmCallMedia(video);
    if (!self || !allowed || !session_.mounted()) co_return;
    // Fetched again after the wait and held weakly, so the check after invite notices a call
    // session destroyed meanwhile.
    QPointer<CallSession> now = &session_.callSession();
    const QString callKind = video ? QStringLiteral("video") : QStringLiteral("voice");
    co_await now->invite(callKind, face, peer, title);
    // invite gives no result here; a failure is read from the error text, and an empty one shows
    // nothing.
    if (self && now && session_.mounted() && !now->error().isEmpty()) session_.toast(now->error());
}

// The room and member are taken by value, so they stay valid through the question even if the
// group's list is reloaded.
QCoro::Task<void> ActionFlows::kickMember(GroupRoom room, GroupMember member) {
    QPointer<HomeCore> self(&session_);
    if (!session_.view()) co_return;
    const QString body = L(QStringLiteral("「%s」会离开这个群。"), member.title());
    const QString title = L(QStringLiteral("踢出群聊"));
    const QString action = L(QStringLiteral("踢出"));
    const bool sure = co_await session_.view()->confirmTwice(body, title, action);
    if (!self || !session_.mounted() || !sure) co_return;
    co_await session_.groups().removeMember(room, member);
}

QCoro::Task<void> ActionFlows::reportMessage(QString groupID, TextMessage message) {
    QPointer<HomeCore> self(&session_);
    if (!session_.view()) co_return;
    const QString title = L(QStringLiteral("举报这条消息"));
    const std::optional<QString> text = co_await session_.view()->reportDialog(title);
    // A cancelled dialog and a text of blanks both end here, so a report always carries a reason.
    // "  spam " is sent as "spam".
    if (!self || !session_.mounted() || !text || text->trimmed().isEmpty()) co_return;
    co_await session_.groups().reportMessage(groupID, message, text->trimmed());
}

// Collects what the auto-delete page shows and may do. An unknown chat, the saved thread or a
// session that went during the wait gives nullopt, and then no page opens.
QCoro::Task<std::optional<AutoDeleteArgs>> ActionFlows::autoDeleteArgs(QString key) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.mounted() || session_.isSavedThread(*chat)) co_return std::nullopt;
    const bool group = chat->isGroup();
    if (group) {
        const QString groupID = chat->id();
        co_await session_.groupRights().loadPinRole(groupID);
        if (!self || !session_.mounted()) co_return std::nullopt;
        // The model may have changed during the wait, which would leave the earlier pointer
        // dangling, so the thread is looked up again by key.
        chat = session_.model().thread(key);
        if (!chat) co_return std::nullopt;
    }
    AutoDeleteArgs args;
    args.days = session_.clearing().autoDeleteOf(*chat);
    // Either side of a direct chat may change the time; in a group it takes the right to do so.
    args.editable = !group || session_.clearing().canSetGroupAutoDelete(*chat);
    // The callbacks hold a weak session pointer and the key, not this object or the thread, so the
    // page may call them after either is gone.
    args.onPick = [self, key](int days) { return commitOf(self, key, days); };
    // Left unset for direct chats and for members without the right, so onClear must be tested
    // before it is called.
    if (group && session_.groups().canClearGroup(*chat)) args.onClear = [self, key] { return eraseOf(self, key); };
    if (!group) args.note = L(QStringLiteral("两个人共用这个时间，到期后消息和小提示都会清掉"));
    // A chat already out of the list (a friend's, opened from the friends list) goes only when
    // it goes from the model.
    const bool listed = !chat->hidden();
    // Watches the chat for the page and calls gone once when it disappears. The connection ends
    // with context, so the page should pass an object that lives no longer than what gone touches.
    args.follow = [self, key, listed](QObject* context, std::function<void()> gone) {
        if (!self) return;
        // Shared by the later runs of the handler: the connection stays in place after the first
        // report, and this flag keeps it from reporting again.
        auto told = std::make_shared<bool>(false);
        QObject::connect(self.data(), &ChatCore::changed, context, [self, key, listed, gone, told] {
            if (!self || *told) return;
            const Thread* chat = self->model().thread(key);
            // A chat that was listed at opening counts as gone once hidden or removed; one that
            // was already hidden counts only once removed.
            if (chat && !(listed && chat->hidden())) return;
            *told = true;
            // The flag is set before this call, so a change signalled from inside gone does not
            // call it a second time.
            gone();
        });
    };
    co_return args;
}

QCoro::Task<void> ActionFlows::openAutoDelete(QString key) {
    QPointer<HomeCore> self(&session_);
    const std::optional<AutoDeleteArgs> args = co_await autoDeleteArgs(key);
    if (!self || !args || !session_.view()) co_return;
    co_await session_.view()->autoDeletePage(*args);
}

} // namespace qz
