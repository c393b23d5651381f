// A chat's auto-delete period (who may set it, committing a new one) and clearing a
// chat's whole history on every side.

#include "chat/history_clearing.h"

#include "base/l10n.h"
#include "chat/group_rights.h"
#include "chat/group_roles.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/read_marks.h"
#include "chat/service_messages.h"

namespace qz {

namespace {

// Sets a chat's auto-delete period and clears its history, on the server first and in the local
// model after. A group's period is written into its settings record and announced by a notice; a
// direct chat's travels as a service message to the peer. Once a server call returns, the session
// is checked again and the thread is looked up by key, because either may have gone during the
// wait. Local changes run inside setState and are followed by remember(), except for a group's new
// period. Days outside 1, 7, 15 and 30 become 0, so 10 is committed as 0.
int knownPeriod(int days) { return days == 1 || days == 7 || days == 15 || days == 30 ? days : 0; }

} // namespace

HistoryClearing::HistoryClearing(ChatCore& session) : session_(session) {}

int HistoryClearing::autoDeleteOf(const Thread& chat) const { return session_.reloader().autoDeleteDaysOf(chat); }

// A group that is not in the list gives a null record, which rules out ownership; the pin right
// can still answer yes then.
bool HistoryClearing::canSetGroupAutoDelete(const Thread& chat) const {
    if (!chat.isGroup()) return false;
    const GroupRoom* g = session_.groups().groupOf(chat.id());
    const bool owner = g && groupOwner(*g, {}, session_.session().userID);
    // Setting the period is an administrator's right: the owner, or anyone the pins role allows.
    return owner || session_.groups().canPin().contains(chat.id());
}


// True means the server took the new period, even when the session closed before the local copy
// could follow. False covers a missing chat, the saved-messages chat, a group not yet listed and a
// refused request.
QCoro::Task<bool> HistoryClearing::commitAutoDelete(QString key, int days) {
    QPointer<ChatCore> self(&session_);
    days = knownPeriod(days);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.mounted() || session_.isSavedThread(*chat)) co_return false;
    if (chat->isGroup()) {
        const QString groupID = chat->id();
        if (!session_.groups().groupOf(groupID)) {
            session_.toast(L(QStringLiteral("群信息还在同步")));
            co_return false;
        }
        // The settings travel as one record: written onto the copy kept here, a change another
        // admin made since the last reload would be undone. The server's current record is read
        // first.
        const std::shared_ptr<SocialApi> api = session_.socialApi();
        GroupRoom changed;
        try {
            const QList<GroupRoom> fresh = co_await api->groups();
            const GroupRoom* now = nullptr;
            // The pointer leads into fresh, so it is used only while that list lives, inside this
            // try block.
            for (const GroupRoom& g : fresh)
                if (g.groupID == groupID) now = &g;
            if (!now) {
                if (self && session_.mounted()) session_.toast(L(QStringLiteral("群信息还在同步")));
                co_return false;
            }
            // Only the period is named in the changes; copyWith keeps the other values as the
            // server just sent them, and the whole record is then saved.
            GroupRoom::Changes c;
            c.autoDeleteDays = days;
            changed = now->copyWith(c);
            co_await api->saveGroupPrefs(changed);
        } catch (const ChatApiException& e) {
            ChatCore::toastFailure(self, e);
            co_return false;
        }
        // The save has already succeeded here, so a closed session still answers true and only the
        // local update and the notice are skipped.
        if (!self || !session_.mounted()) co_return true;
        // serverValues() leaves out whether the group is public, so a group marked public here
        // keeps that mark.
        session_.setState([&] { session_.groups().changeGroup(groupID, Groups::serverValues(changed)); });
        const QString notice = ServiceMessages::autoDeleteNotice(session_.account().myName(), days);
        co_await session_.groups().postNotice(groupID, notice);
        co_return true;
    }
    const QString peer = chat->id();
    const QString body = ServiceMessages::ttlBody(days, session_.account().myName().trimmed(), session_.session().userID);
    SendTextOptions o;
    o.recvUserID = peer;
    o.serviceKind = QStringLiteral("ttl");
    try {
        const TextMessage sent = co_await session_.gateway().sendText(body, o);
        if (!self || !session_.mounted()) co_return true;
        // The thread may have left the model during the send; the period is then not stored, but
        // the sent message is staged all the same, without an alert.
        session_.setState([&] {
            if (Thread* t = ModelEdit::model(session_).thread(key)) t->setAutoDeleteDays(days);
            session_.inbound().stage(sent, false);
        });
        session_.remember();
        co_return true;
    } catch (const GatewayException& e) {
        ChatCore::toastFailure(self, e);
    }
    co_return false;
}

// Steps run in a fixed order: the animation for the open chat, the wipe note to a direct peer, the
// server's clear, the local clear, the group's notice. A false answer means the server's copy was
// not cleared by this call.
QCoro::Task<bool> HistoryClearing::eraseHistory(QString key) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.mounted()) co_return false;
    if (session_.model().activeKey() == key) {
        QStringList ids;
        for (const TextMessage& m : chat->messages()) ids << m.clientMsgID();
        co_await session_.dust().play(ids);
        if (!self || !session_.mounted()) co_return false;
        // The pointer from before the animation may be stale after the wait, so the thread is
        // fetched again.
        chat = session_.model().thread(key);
        if (!chat) co_return false;
    }
    const bool group = chat->isGroup();
    // The ID and conversation are copied out now because chat must not be read after the next
    // wait.
    const QString id = chat->id();
    const QString conversation = session_.conversationOf(*chat);
    if (!group && !session_.isSavedThread(*chat)) {
        try {
            const QString kind = QStringLiteral("wipe");
            const QString body = ServiceMessages::wipeBody();
            co_await session_.serviceMessages().writeService(key, kind, body);
        } catch (const GatewayException& e) {
            // Only the peer keeps a copy then; the clearing here goes on.
            ChatCore::toastFailure(self, e);
        }
        // Nothing has been cleared on the server yet, so closing at this point answers false,
        // unlike the same check after the clear.
        if (!self || !session_.mounted()) co_return false;
    }
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        co_await api->clearConversation(conversation);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        // Returning before setState keeps the local messages when the server refuses.
        co_return false;
    }
    // The server's copy is gone: the history counts as cleared even if this view has closed.
    if (!self || !session_.mounted()) co_return true;
    session_.setState([&] {
        if (Thread* t = ModelEdit::model(session_).thread(key)) {
            t->mutableMessages().clear();
            // Unread counts and pins go together with the messages, or they would refer to lines
            // that are no longer there.
            ReadMarks::clearCounts(*t);
            t->mutablePins().clear();
            session_.history().bumpRevision();
        }
    });
    session_.remember();
    // The notice follows the clear, as one posted earlier would be wiped with the rest.
    if (group) {
        const QString notice = ServiceMessages::clearedNotice(session_.account().myName());
        co_await session_.groups().postNotice(id, notice);
    }
    co_return true;
}

// The chat is taken by value, so its key and address stay valid through the waits even if the
// model drops the thread.
QCoro::Task<void> HistoryClearing::wipeDirectChat(Thread chat) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        const SendTextOptions to = session_.serviceMessages().addressed(chat, QStringLiteral("wipe"));
        const QString body = session_.serviceMessages().wipeBody();
        co_await session_.gateway().sendText(body, to);
    } catch (const GatewayException& e) {
        // Both sides of the comparison below are translated texts, so blockedText() and L() have
        // to yield the same wording for the blacklist case to stay silent.
        const QString text = ChatCore::blockedText(e.message());
        // A peer who blacklisted me hears nothing, and I am not told so here.
        if (self && text != L(QStringLiteral("你已经被对方拉黑"))) session_.toast(text);
    }
    const QString conversation = session_.conversationOf(chat);
    co_await api->clearConversation(conversation);
    if (!self || !session_.mounted()) co_return;
    const QString k = chat.key();
    session_.setState([&] {
        if (Thread* t = ModelEdit::model(session_).thread(k)) {
            t->mutableMessages().clear();
            t->setHidden(true);
        }
        // The signal is sent even when the model no longer holds the thread, so an open view still
        // leaves the chat.
        Q_EMIT chatGone(k, ChatGone::hidden);
    });
    session_.remember();
}

} // namespace qz
