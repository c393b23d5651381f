// What the home screen does to a person and to the direct chat with them: deleting a friend,
// blacklisting and unblacklisting from the chat, and who can be called. Clearing a history,
// deleting a chat from the list and starting a call ask first on screen (front/action_flows.cpp)
// and come back here for what they change. Sealing a peer is People's own
// (people.cpp); wiping, leaving a blacklisted peer's chat and opening a hidden one are with the
// info pages' results (side_pages_info.cpp), which run them too.

#include "chat/model_edit.h"
#include "chat/people.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/call_session.h"
#include "chat/call_signal.h"
#include "chat/channels.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_reload.h"

namespace qz {

namespace {
bool isText(const QString& value, const char16_t* source) { return isL(value, QString::fromUtf16(source)); }
} // namespace

// ---- deleting a friend from the chat

QCoro::Task<void> People::removeFriend(Thread chat) {
    QPointer<ChatCore> self(&session_);
    const QString peer = chat.id();
    if (chat.isGroup() || peer.isEmpty() || !session_.mounted()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        // The note comes first and stays whatever fails later: the peer's client finishes the
        // removal on its side from it.
        co_await api->noteFriendRemoved(peer);
        if (!self) co_return;
        co_await session_.clearing().wipeDirectChat(chat);
        if (!self) co_return;
        co_await api->deleteFriend(peer);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    } catch (const GatewayException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] { session_.people().sealPeer(peer); });
    co_await session_.reloader().reload();
    if (!self || !session_.mounted()) co_return;
    session_.toast(L(QStringLiteral("已删除好友，聊天记录已清除")));
}

// ---- clearing a chat's history


// ---- blacklist

QCoro::Task<void> People::block(Thread chat) {
    QPointer<ChatCore> self(&session_);
    const QString peer = chat.id();
    if (chat.isGroup() || peer.isEmpty() || !session_.mounted()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        co_await api->block(peer);
    } catch (const ChatApiException& e) {
        if (!self || !session_.mounted()) co_return;
        const QString text = e.message();
        if (isText(text, u"已经在黑名单里")) {
            // Blacklisted before (another device): done, as far as this one is concerned.
            session_.setState([&] {
                blocked_.insert(peer);
                leaveBlockedChat(peer);
            });
            session_.remember();
            session_.toast(L(QStringLiteral("对方已被你拉黑")));
        } else if (isText(text, u"你已经被对方拉黑")) {
            session_.toast(L(QStringLiteral("拉黑没有成功")));
        } else {
            session_.toast(text);
        }
        co_return;
    }
    if (!self) co_return;
    int count = blockedCount_ + 1;
    try {
        const QList<Person> list = co_await api->blacklist();
        count = int(list.size());
    } catch (const ChatApiException&) {
        // The list could not be read: the one just added still counts.
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] {
        blockedCount_ = count;
        blocked_.insert(peer);
        friends_.removeIf([&](const Person& p) { return p.userID == peer; });
        requests_.removeIf([&](const FriendRequest& r) { return r.fromUserID == peer || r.toUserID == peer; });
        leaveBlockedChat(peer);
    });
    session_.remember();
    session_.toast(L(QStringLiteral("已拉入黑名单")));
}

QCoro::Task<void> People::unblockFromChat(Thread chat) {
    QPointer<ChatCore> self(&session_);
    const QString peer = chat.id();
    if (chat.isGroup() || peer.isEmpty() || !session_.mounted()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        co_await api->unblock(peer);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    const QString k = chat.key();
    unblocked(peer);
    // Unblocked from its own chat: that chat is back in the list whatever held it back.
    session_.setState([&] {
        if (Thread* t = ModelEdit::model(session_).thread(k)) t->setHidden(false);
    });
    session_.remember();
    session_.toast(L(QStringLiteral("已解除黑名单")));
    co_await session_.reloader().reload();
}

void People::unblocked(const QString& peer) {
    if (!session_.mounted()) return;
    session_.setState([&] {
        if (blocked_.remove(peer)) blockedCount_ = std::max(0, blockedCount_ - 1);
        // As a reload shows an unblocked peer's chat again.
        if (Thread* t = ModelEdit::model(session_).thread(ChatCore::key(peer, false));
            t && !dropped_.contains(peer) && t->dismissedAt() <= 0)
            t->setHidden(false);
    });
    session_.remember();
}

void People::remarked(const QString& peer, const QString& remark) {
    if (!session_.mounted()) return;
    session_.setState([&] {
        for (Person& p : friends_) {
            if (p.userID != peer) continue;
            p.remark = remark.trimmed();
            if (Thread* t = ModelEdit::model(session_).thread(ChatCore::key(peer, false))) t->setTitle(p.title());
            break;
        }
    });
    session_.remember();
}

// ---- deleting chats from the list



// ---- deleting a direct chat, once asked (front/action_flows.cpp)

QCoro::Task<void> People::deleteDirectChat(Thread chat, bool dropFriend) {
    QPointer<ChatCore> self(&session_);
    const QString peer = chat.id();
    if (chat.isGroup() || peer.isEmpty() || !session_.mounted()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        co_await session_.clearing().wipeDirectChat(chat);
        if (!self) co_return;
        if (dropFriend) {
            co_await api->noteFriendRemoved(peer);
            if (!self) co_return;
            co_await api->deleteFriend(peer);
        }
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    } catch (const GatewayException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    if (dropFriend) {
        session_.setState([&] { sealPeer(peer); });
        co_await session_.reloader().reload();
        if (!self || !session_.mounted()) co_return;
    }
    session_.toast(dropFriend ? L(QStringLiteral("已删除好友，聊天记录已清除")) : L(QStringLiteral("已删除对话，聊天记录已清除")));
}

// ---- calls

bool People::canCall(const Thread& chat) const {
    if (chat.isGroup() || session_.isChannelThread(chat) || session_.isSavedThread(chat)) return false;
    return session_.isFriend(chat.id()) && !blocked_.contains(chat.id()) && !session_.isGone(chat.id());
}

bool People::callRecord(const TextMessage& message) {
    const std::optional<CallSignal> signal = CallSignal::tryParse(message);
    // A record naming other parties was made up by its sender: it ends no call of this chat.
    return signal && signal->isTerminal() && signal->partiesOf(message);
}

bool People::withPerson(const Thread& chat, const QString& senderID) const {
    if (!senderID.isEmpty() || chat.isGroup() || session_.isSavedThread(chat) || session_.isChannelThread(chat)) return false;
    return !isAnnounceID(chat.id());
}

QString People::momentName(const QString& userID, const QString& name) const {
    if (userID == session_.session().userID) {
        if (!session_.account().myName().trimmed().isEmpty()) return session_.account().myName();
        return shownNickname(name.isEmpty() ? userID : name);
    }
    for (const Person& p : friends_)
        if (p.userID == userID) return p.title();
    if (const QString carried = name.trimmed(); !carried.isEmpty()) return shownNickname(carried);
    if (const QString learnt = session_.model().nicknames().value(userID).trimmed(); !learnt.isEmpty()) return shownNickname(learnt);
    return shownNickname(userID);
}


void People::leaveBlockedChat(const QString& userID) {
    const QString k = session_.key(userID, false);
    if (Thread* t = ModelEdit::model(session_).thread(k)) t->setHidden(true);
    Q_EMIT chatGone(k, ChatGone::blocked);
}

} // namespace qz
