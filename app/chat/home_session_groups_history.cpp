// A chat's auto-delete period (who may set it, its page, committing a new one) and clearing a
// chat's whole history on every side.

#include "home_session.h"

#include "chat/group_roles.h"

#include "base/l10n.h"
#include "chat/home_history.h"

namespace qz {

namespace {

// Folds an unlisted day count to 0: a request for 10 days is committed as 0.
int knownPeriod(int days) { return days == 1 || days == 7 || days == 15 || days == 30 ? days : 0; }

// A free coroutine with its arguments by value: they live in its own frame, so the page's callback
// may be destroyed while the erasing is still suspended. A session that has gone answers false.
QCoro::Task<bool> eraseOf(QPointer<HomeSession> self, QString key) {
    if (!self) co_return false;
    co_return co_await self->eraseHistory(key);
}

QCoro::Task<bool> commitOf(QPointer<HomeSession> self, QString key, int days) {
    if (!self) co_return false;
    co_return co_await self->commitAutoDelete(key, days);
}

} // namespace

bool HomeSession::canSetGroupAutoDelete(const Thread& chat) const {
    if (!chat.isGroup) return false;
    const GroupRoom* g = groupOf(chat.id);
    // A group missing from the list can't prove ownership; canPin then decides alone.
    const bool owner = g && groupOwner(*g, {}, session_.userID);
    // Setting the period is an administrator's right: the owner, or anyone the pins role allows.
    return owner || canPin.contains(chat.id);
}

QCoro::Task<void> HomeSession::openAutoDelete(QString key) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    if (!chat || !mounted() || isSavedThread(*chat)) co_return;
    const bool group = chat->isGroup;
    if (group) {
        const QString groupID = chat->id;
        // Both rights asked below depend on the role, so it is loaded before the page is built.
        // The thread may vanish during the wait and is looked up again.
        co_await loadPinRole(groupID);
        if (!self || !mounted()) co_return;
        chat = model_.threads.find(key);
        if (!chat) co_return;
    }
    AutoDeleteArgs args;
    args.days = autoDeleteOf(*chat);
    args.editable = !group || canSetGroupAutoDelete(*chat);
    args.onPick = [self, key](int days) { return commitOf(self, key, days); };
    // Left unset for a direct chat and for a group whose clear policy doesn't allow this user.
    if (group && canClearGroup(*chat)) args.onClear = [self, key] { return eraseOf(self, key); };
    if (!group) args.note = L(QStringLiteral("两个人共用这个时间，到期后消息和小提示都会清掉"));
    co_await view_->autoDeletePage(args);
}

QCoro::Task<bool> HomeSession::commitAutoDelete(QString key, int days) {
    QPointer<HomeSession> self(this);
    // Done before anything is sent, so the server, the notice and the local thread all get the
    // same folded value.
    days = knownPeriod(days);
    const Thread* chat = model_.threads.find(key);
    if (!chat || !mounted() || isSavedThread(*chat)) co_return false;
    if (chat->isGroup) {
        const QString groupID = chat->id;
        if (!groupOf(groupID)) {
            toast(L(QStringLiteral("群信息还在同步")));
            co_return false;
        }
        // The settings travel as one record: written onto the copy kept here, a change another
        // admin made since the last reload would be undone. The server's current record is read
        // first.
        const std::shared_ptr<SocialApi> api = social_;
        GroupRoom changed;
        try {
            const QList<GroupRoom> fresh = co_await api->groups();
            const GroupRoom* now = nullptr;
            for (const GroupRoom& g : fresh)
                if (g.groupID == groupID) now = &g;
            if (!now) {
                if (self && mounted()) toast(L(QStringLiteral("群信息还在同步")));
                co_return false;
            }
            // One field is set in the changes; the other settings come from the record just read.
            GroupRoom::Changes c;
            c.autoDeleteDays = days;
            changed = now->copyWith(c);
            co_await api->saveGroupPrefs(changed);
        } catch (const ChatApiException& e) {
            toastFailure(self, e);
            co_return false;
        }
        // The server has already saved the period, so the answer is true even though the closed
        // view gets neither the update nor the notice.
        if (!self || !mounted()) co_return true;
        setState([&] {
            // Searched by ID again, because the list may have been replaced during the awaits.
            for (GroupRoom& g : groups)
                if (g.groupID == groupID) g = changed;
        });
        const QString notice = autoDeleteNotice(myName, days);
        co_await postNotice(groupID, notice);
        co_return true;
    }
    const QString peer = chat->id;
    // In a direct chat the period travels to the peer as a "ttl" service message. The local value
    // is set after the send succeeds, so a failed send leaves the old period and returns false.
    const QString body = ttlBody(days, myName.trimmed(), session_.userID);
    SendTextOptions o;
    o.recvUserID = peer;
    o.serviceKind = QStringLiteral("ttl");
    try {
        const TextMessage sent = co_await gateway_->sendText(body, o);
        if (!self || !mounted()) co_return true;
        setState([&] {
            if (Thread* t = model_.threads.find(key)) t->autoDeleteDays = days;
            stage(sent, false);
        });
        remember();
        co_return true;
    } catch (const GatewayException& e) {
        toastFailure(self, e);
    }
    co_return false;
}

QCoro::Task<bool> HomeSession::eraseHistory(QString key) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    if (!chat || !mounted()) co_return false;
    // The dust effect plays for the chat on screen, before anything is erased; closing the view
    // during it returns false with the history untouched.
    if (model_.activeKey == key) {
        QStringList ids;
        for (const TextMessage& m : chat->messages) ids << m.clientMsgID();
        co_await dust_.play(ids);
        if (!self || !mounted()) co_return false;
        chat = model_.threads.find(key);
        if (!chat) co_return false;
    }
    const bool group = chat->isGroup;
    // Copied out now, since the thread pointer may not outlast the awaits below.
    const QString id = chat->id;
    const QString conversation = conversationOf(*chat);
    // A group has no single peer to tell and the saved chat has no other side, so both skip the
    // wipe message.
    if (!group && !isSavedThread(*chat)) {
        try {
            const QString kind = QStringLiteral("wipe");
            const QString body = wipeBody();
            co_await writeService(key, kind, body);
        } catch (const GatewayException& e) {
            // Only the peer keeps a copy then; the clearing here goes on.
            toastFailure(self, e);
        }
        if (!self || !mounted()) co_return false;
    }
    const std::shared_ptr<SocialApi> api = social_;
    try {
        co_await api->clearConversation(conversation);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        // The local messages stay too, so this device doesn't look cleared while the server still
        // holds the history.
        co_return false;
    }
    // The server's copy is gone: the history counts as cleared even if this view has closed.
    if (!self || !mounted()) co_return true;
    setState([&] {
        if (Thread* t = model_.threads.find(key)) {
            t->messages.clear();
            t->mentions.clear();
            t->unread = 0;
            history().bumpRevision();
        }
    });
    remember();
    // Posted after the local clearing; sent earlier, the notice would be swept away with the old
    // messages.
    if (group) {
        const QString notice = clearedNotice(myName);
        co_await postNotice(id, notice);
    }
    co_return true;
}

} // namespace qz
