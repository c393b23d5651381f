// What the home screen does to a person and to the direct chat with them: deleting a friend,
// blacklisting and unblacklisting from the chat, clearing a chat's history, deleting a chat from
// the list (direct chat, group, channel) and starting a call. Wiping, sealing, leaving a
// blacklisted peer's chat and opening a hidden one are with the info pages' results
// (home_session_info.cpp), which run them too.

#include "home_session.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/call_session.h"
#include "chat/call_signal.h"
#include "chat/side_pages.h"

namespace qz {

namespace {
bool isText(const QString& value, const char16_t* source) { return isL(value, QString::fromUtf16(source)); }
} // namespace

// ---- the two questions before removing or blacklisting a person

QCoro::Task<bool> HomeSession::confirmAgain(QString title, QString body, QString action, QString againBody,
                                            QString againAction, bool danger) {
    // Asks two questions and answers true only when both were accepted and the screen is still
    // there. self is tested before mounted() throughout, because calling a member of a destroyed
    // session is invalid.
    QPointer<HomeSession> self(this);
    if (!co_await confirm(title, body, action, danger)) co_return false;
    if (!self || !mounted()) co_return false;
    const QString againTitle = L(QStringLiteral("再次确认"));
    if (!co_await confirm(againTitle, againBody, againAction, danger)) co_return false;
    co_return self && mounted();
}

// ---- deleting a friend from the chat

QCoro::Task<void> HomeSession::deleteFriendFromChat(Thread chat) {
    // The chat comes by value, so it outlives the waits even when the stored thread is removed by
    // the wipe below.
    QPointer<HomeSession> self(this);
    const QString peer = chat.id;
    if (chat.isGroup || peer.isEmpty() || !mounted()) co_return;
    const QString title = L(QStringLiteral("删除好友"));
    const QString body = L(QStringLiteral("删除后，对方的好友列表里也不会再有你。"));
    const QString action = L(QStringLiteral("删除"));
    const QString again = L(QStringLiteral("本操作会同时清除聊天记录"));
    // The title doubles as the label of the second question's button.
    if (!co_await confirmAgain(title, body, action, again, title, true)) co_return;
    // The local shared_ptr keeps the API object alive through the waits, even if the session is
    // destroyed meanwhile.
    const std::shared_ptr<SocialApi> api = social_;
    try {
        // The note comes first and stays whatever fails later: the peer's client finishes the
        // removal on its side from it.
        co_await api->noteFriendRemoved(peer);
        // Only the session's life is tested between the steps, not mounted(): a removal already
        // begun goes on after the screen is left. A throw from one step skips those after it.
        if (!self) co_return;
        co_await sidePages().wipeDirectChat(chat);
        if (!self) co_return;
        co_await api->deleteFriend(peer);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    } catch (const GatewayException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // The peer is sealed locally before the reload, so the screen does not wait for the server's
    // answer to show the change.
    setState([&] { sidePages().sealPeer(peer); });
    co_await reload();
    if (!self || !mounted()) co_return;
    toast(L(QStringLiteral("已删除好友，聊天记录已清除")));
}

// ---- clearing a chat's history

QCoro::Task<void> HomeSession::historyChoices(Thread chat) {
    // Picks the question by kind of chat: group, saved messages or direct chat. The branches only
    // set sure; the erasing itself is shared at the end.
    QPointer<HomeSession> self(this);
    if (!mounted()) co_return;
    bool sure = false;
    if (chat.isGroup) {
        // The right is asked for before the question, so a member without it is told at once and
        // not after confirming twice.
        const bool may = co_await canClearGroup(chat.id);
        if (!self || !mounted()) co_return;
        if (!may) {
            toast(L(QStringLiteral("只有群主和有权限的管理员可以清理")));
            co_return;
        }
        // Clearing a group empties only my copy on the server; the others keep theirs and see the
        // notice. The question says so, in the words of the auto-delete page.
        const QString body = L(QStringLiteral("这个群在你这边的聊天记录会被清掉。"));
        const QString title = L(QStringLiteral("全部清理"));
        sure = co_await view_->confirmTwice(body, title, title);
    } else if (isSavedThread(chat)) {
        const QString title = L(QStringLiteral("是否清空聊天记录"));
        const QString body = L(QStringLiteral("收藏夹里的消息会全部清掉。"));
        const QString action = L(QStringLiteral("确认"));
        sure = co_await confirm(title, body, action, true);
    } else {
        const QString body = L(QStringLiteral("你和对方两边的全部聊天记录都会删除。"));
        const QString title = L(QStringLiteral("删除聊天记录"));
        const QString action;
        sure = co_await view_->confirmTwice(body, title, action);
    }
    if (!self || !sure || !mounted()) co_return;
    // The erasing goes by key, so it works on the thread as stored now and not on the copy taken
    // before the questions.
    const QString k = chat.key();
    co_await eraseHistory(k);
}

// ---- blacklist

QCoro::Task<void> HomeSession::blockFromChat(Thread chat) {
    // Blacklists the peer on the server first and changes local state only after that succeeded,
    // or after the server said the peer was listed already.
    QPointer<HomeSession> self(this);
    const QString peer = chat.id;
    if (chat.isGroup || peer.isEmpty() || !mounted()) co_return;
    const QString title = L(QStringLiteral("拉入黑名单"));
    const QString body = L(QStringLiteral("双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留，之后只能在黑名单里找到。"));
    const QString action = L(QStringLiteral("确定"));
    const QString again = L(QStringLiteral("确定把「%s」拉入黑名单？"), chat.title);
    if (!co_await confirmAgain(title, body, action, again, action, false)) co_return;
    const std::shared_ptr<SocialApi> api = social_;
    try {
        co_await api->block(peer);
    } catch (const ChatApiException& e) {
        if (!self || !mounted()) co_return;
        const QString text = e.message();
        // These two refusals are told apart by their message text, so a new wording on the server
        // would send them to the plain toast below.
        if (isText(text, u"已经在黑名单里")) {
            // Blacklisted before (another device): done, as far as this one is concerned.
            setState([&] {
                blocked.insert(peer);
                sidePages().leaveBlockedChat(peer);
            });
            remember();
            toast(L(QStringLiteral("对方已被你拉黑")));
        } else if (isText(text, u"你已经被对方拉黑")) {
            toast(L(QStringLiteral("拉黑没有成功")));
        } else {
            toast(text);
        }
        co_return;
    }
    if (!self) co_return;
    // A fallback in case the list cannot be read: 3 known entries become 4. When the read succeeds
    // its size replaces the guess, which also takes in changes made on other devices.
    int count = blockedCount + 1;
    try {
        const QList<Person> list = co_await api->blacklist();
        count = int(list.size());
    } catch (const ChatApiException&) {
        // The list could not be read: the one just added still counts.
    }
    if (!self || !mounted()) co_return;
    // One state change covers the count, the friends, the requests and the chat, so no frame shows
    // the peer blacklisted in one list and still present in another. Requests go in both
    // directions, sent and received.
    setState([&] {
        blockedCount = count;
        blocked.insert(peer);
        friends.removeIf([&](const Person& p) { return p.userID == peer; });
        requests.removeIf([&](const FriendRequest& r) { return r.fromUserID == peer || r.toUserID == peer; });
        sidePages().leaveBlockedChat(peer);
    });
    remember();
    toast(L(QStringLiteral("已拉入黑名单")));
}

// Lifts the block on the server, then locally. A failure leaves the local state as it was.
QCoro::Task<void> HomeSession::unblockFromChat(Thread chat) {
    QPointer<HomeSession> self(this);
    const QString peer = chat.id;
    if (chat.isGroup || peer.isEmpty() || !mounted()) co_return;
    const std::shared_ptr<SocialApi> api = social_;
    try {
        co_await api->unblock(peer);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    const QString k = chat.key();
    setState([&] {
        blocked.remove(peer);
        // Blacklisted chats are hidden, not deleted; clearing the flag lets sortedThreads list
        // this one again. A chat that is not stored needs nothing.
        if (Thread* t = model_.threads.find(k)) t->hidden = false;
    });
    remember();
    toast(L(QStringLiteral("已解除黑名单")));
    co_await reload();
}

// ---- deleting chats from the list

QCoro::Task<void> HomeSession::deleteThread(Thread chat) {
    // Sends each kind of chat its own way: a channel is left, a direct chat goes to
    // deleteDirectThread, and a group is dismissed by its owner or quit by anyone else.
    QPointer<HomeSession> self(this);
    if (!mounted()) co_return;
    if (isChannelThread(chat)) {
        const QString k = chat.key();
        co_await leaveChannelThread(k);
        co_return;
    }
    if (!chat.isGroup) {
        co_await deleteDirectThread(chat);
        co_return;
    }
    const QString groupID = chat.id;
    const GroupRoom* room = groupOf(groupID);
    // A group that groupOf does not find counts as not owned, so the milder path, quitting, is
    // offered.
    const bool owner = room && room->ownerUserID == session_.userID;
    const QString body = owner ? L(QStringLiteral("解散后所有成员都会离开这个群。")) : L(QStringLiteral("退出后需要被重新邀请才能回来。"));
    const QString title = owner ? L(QStringLiteral("解散群组")) : L(QStringLiteral("退出群组"));
    const QString action = owner ? L(QStringLiteral("解散")) : L(QStringLiteral("退出"));
    const bool sure = co_await view_->confirmTwice(body, title, action);
    if (!self || !sure || !mounted()) co_return;
    const std::shared_ptr<SocialApi> api = social_;
    try {
        if (owner) co_await api->dismissGroup(groupID);
        else co_await api->quitGroup(groupID);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // The group leaves this device only after the server accepted; on a refusal the chat stays in
    // the list.
    co_await leaveGroupLocal(groupID);
    if (!self || !mounted()) co_return;
    co_await reload();
}

// Deletes the conversation, or the friend along with it. friendOnly skips the menu, but only for
// someone who is a friend now; otherwise the menu appears with the chat entry alone.
QCoro::Task<void> HomeSession::deleteDirectThread(Thread chat, bool friendOnly) {
    QPointer<HomeSession> self(this);
    const QString peer = chat.id;
    if (chat.isGroup || peer.isEmpty() || !mounted()) co_return;
    const bool isFriendNow = isFriend(peer);
    QString choice;
    if (friendOnly && isFriendNow) {
        choice = QStringLiteral("friend");
    } else {
        QList<MenuEntry> offered{{QStringLiteral("chat"), L(QStringLiteral("删除对话")), QStringLiteral("delete"), true}};
        if (isFriendNow) offered << MenuEntry{QStringLiteral("friend"), L(QStringLiteral("删除好友")), QStringLiteral("personMinus"), true};
        const QString title = L(QStringLiteral("删除"));
        const QString body = QStringLiteral("「") + chat.title + QStringLiteral("」");
        const std::optional<QString> picked = co_await view_->choices(title, body, offered);
        if (!self || !picked || !mounted()) co_return;
        // An answer outside the two offered stops here, so it cannot pass below as a plain chat
        // deletion.
        if (*picked != u"chat" && *picked != u"friend") co_return;
        choice = *picked;
    }
    const bool dropFriend = choice == u"friend";
    const QString title = L(QStringLiteral("再次确认"));
    const QString body = L(QStringLiteral("本操作会同时清除聊天记录"));
    const QString action = dropFriend ? L(QStringLiteral("删除好友")) : L(QStringLiteral("删除对话"));
    if (!co_await confirm(title, body, action, true)) co_return;
    if (!self || !mounted()) co_return;
    const std::shared_ptr<SocialApi> api = social_;
    try {
        // Both choices wipe the chat. For "chat" that is all the server work; for "friend" the
        // note and the deletion follow, and a failed wipe skips them, leaving the friendship as it
        // was.
        co_await sidePages().wipeDirectChat(chat);
        if (!self) co_return;
        if (dropFriend) {
            co_await api->noteFriendRemoved(peer);
            if (!self) co_return;
            co_await api->deleteFriend(peer);
        }
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    } catch (const GatewayException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // Deleting only the chat leaves the person a friend, so nothing is sealed or reloaded then.
    if (dropFriend) {
        setState([&] { sidePages().sealPeer(peer); });
        co_await reload();
        if (!self || !mounted()) co_return;
    }
    toast(dropFriend ? L(QStringLiteral("已删除好友，聊天记录已清除")) : L(QStringLiteral("已删除对话，聊天记录已清除")));
}

// ---- calls

bool HomeSession::canCall(const Thread& chat) const {
    // Calls exist only between two people, so groups, channels and the saved messages are ruled
    // out before the peer's own state is looked at.
    if (chat.isGroup || isChannelThread(chat) || isSavedThread(chat)) return false;
    return isFriend(chat.id) && !blocked.contains(chat.id) && !isGone(chat.id);
}

// True for a message that parses as a signal, ends a call and names this message's own parties.
// Another message fails at the first test that does not hold.
bool HomeSession::callRecord(const TextMessage& message) {
    const std::optional<CallSignal> signal = CallSignal::tryParse(message);
    // A record naming other parties was made up by its sender: it ends no call of this chat.
    return signal && signal->isTerminal() && signal->partiesOf(message);
}

// True only for a message without a sender ID in a direct chat with a person; saved messages,
// channels and announcements are excluded.
bool HomeSession::withPerson(const Thread& chat, const QString& senderID) const {
    if (!senderID.isEmpty() || chat.isGroup || isSavedThread(chat) || isChannelThread(chat)) return false;
    return !isAnnounceID(chat.id);
}

// Finds the name to show for a moments author. For my own ID it is my current name, then the name
// given, then the ID.
QString HomeSession::momentName(const QString& userID, const QString& name) const {
    if (userID == session_.userID) {
        if (!myName.trimmed().isEmpty()) return myName;
        return shownNickname(name.isEmpty() ? userID : name);
    }
    // For others the friend's title wins, then the name passed in, then a nickname learnt earlier,
    // and the ID last. A user 42 who is no friend and has no name gives shownNickname("42"), so
    // the result rests on the ID and not on an empty name.
    for (const Person& p : friends)
        if (p.userID == userID) return p.title();
    if (const QString carried = name.trimmed(); !carried.isEmpty()) return shownNickname(carried);
    if (const QString learnt = model_.nicknames.value(userID).trimmed(); !learnt.isEmpty()) return shownNickname(learnt);
    return shownNickname(userID);
}

QCoro::Task<void> HomeSession::startCall(QString kind) {
    QPointer<HomeSession> self(this);
    const Thread* open = active();
    if (!open || !mounted() || !canCall(*open)) co_return;
    CallSession& call = callSession();
    // The call session is checked before the user is asked for media, so a busy line is reported
    // at once. The away phase means the call runs on another device and has its own text.
    if (call.phase() != CallPhase::idle) {
        toast(call.phase() == CallPhase::away ? L(QStringLiteral("正在另一台设备通话中，不能再打电话"))
                                              : L(QStringLiteral("您已经在通话中啦！")));
        co_return;
    }
    // The peer's data is copied before the waits, because open points into the stored threads and
    // may be stale after them.
    const QString peer = open->id;
    const QString title = open->title;
    const QString face = open->face.isEmpty() ? faceOf(peer) : open->face;
    // Any kind other than "video" starts a voice call.
    const bool video = kind == u"video";
    const bool allowed = co_await view_->confirmCallMedia(video);
    if (!self || !allowed || !mounted()) co_return;
    // The call session is fetched again after the question and held by a QPointer, so its end
    // during the invitation shows as null and the error is not read from a dead object.
    QPointer<CallSession> now = &callSession();
    const QString callKind = video ? QStringLiteral("video") : QStringLiteral("voice");
    co_await now->invite(callKind, face, peer, title);
    if (self && now && mounted() && !now->error().isEmpty()) toast(now->error());
}

} // namespace qz
