// The info page of each chat and its shared media, what a page's result does on both layouts, and
// the peer actions those results run (wiping, sealing, leaving a blacklisted peer's chat, opening
// a hidden chat).

#include "home_session.h"
#include "chat/people.h"

#include "chat/groups.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat/home_history.h"
#include "chat/text_sending.h"
#include "chat/service_messages.h"
#include "server/channel_api_records.h"
#include "value.h"

namespace qz {

namespace {
// A page closes with a text, true, or nothing; the right pane hands the value on as it came.
QString resultText(const std::any& r) {
    if (const auto* s = std::any_cast<QString>(&r)) return *s;
    if (const auto* v = std::any_cast<Value>(&r); v && v->isString()) return v->toString();
    // An empty result or one of another type gives an empty text, which matches none of the
    // answers afterInfo knows, so a direct chat then only reloads.
    return {};
}
bool resultTrue(const std::any& r) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a page
    // that closed with a text or nothing simply reads as false.
    if (const auto* b = std::any_cast<bool>(&r)) return *b;
    if (const auto* v = std::any_cast<Value>(&r); v && v->isBool()) return v->toBool();
    return false;
}
} // namespace

// The kinds are tested from the special to the general and each branch returns at once, so fields
// a branch does not set keep their defaults. A chat that is neither channel, saved, announce nor
// group ends as a direct peer.
PageChoice HomeSession::infoPage(const Thread& chat) {
    PageChoice c;
    c.myID = session_.userID;
    c.threadKey = chat.key();
    c.shared = sharedTabs(chat);
    if (isChannelThread(chat)) {
        c.kind = PageKind::channelInfo;
        return c;
    }
    if (isSavedThread(chat)) {
        c.kind = PageKind::savedInfo;
        // The bool adds as 0 or 1, so service messages are left out: five shown messages, two of
        // them service ones, count 3.
        for (const TextMessage& m : chat.shown()) c.count += m.serviceKind().isEmpty();
        return c;
    }
    if (!chat.isGroup && isAnnounceID(chat.id)) {
        c.kind = PageKind::announceInfo;
        c.count = int(chat.shown().size());
        c.muted = chat.muted;
        return c;
    }
    if (chat.isGroup) {
        c.kind = PageKind::groupInfo;
        bool found = false;
        for (const GroupRoom& g : groups().groups)
            if (g.groupID == chat.id) {
                c.room = g;
                found = true;
                break;
            }
        if (!found) {
            // A group not (yet) in the list still gets its page, from what the chat knows.
            c.room = GroupRoom{};
            c.room.groupID = chat.id;
            c.room.name = chat.title;
            c.room.memberCount = 1;
        }
        c.mutedMembers = groups().groupMutes.value(chat.id);
        c.friends = people().friends;
        c.muted = chat.muted;
        return c;
    }
    c.kind = PageKind::peer;
    bool found = false;
    for (const Person& p : people().friends)
        if (p.userID == chat.id) {
            c.person = p;
            found = true;
            break;
        }
    if (!found) {
        // A peer outside the friend list still gets a page, built from the chat's ID and title
        // alone.
        c.person = Person{};
        c.person.userID = chat.id;
        c.person.nickname = chat.title;
    }
    c.isFriend = isFriend(chat.id);
    c.blacklisted = people().blocked.contains(chat.id);
    c.openChat = c.blacklisted;
    c.autoDeleteDays = chat.autoDeleteDays;
    c.greeting = QStringLiteral("申请添加您为好友");
    c.withMoments = true;
    return c;
}

// Forwarding starts allowed and the checks below can only withdraw it. Common groups need a direct
// chat that is not the saved one, and no sender to narrow the media to.
SharedTabs HomeSession::sharedTabs(const Thread& chat, const QString& senderID) const {
    SharedTabs t;
    t.threadKey = chat.key();
    t.senderID = senderID;
    const bool channel = isChannelThread(chat);
    const bool direct = !chat.isGroup && !channel && !isAnnounceID(chat.id);
    t.commonGroups = direct && !isSavedThread(chat) && senderID.isEmpty();
    t.forward = true;
    // A blacklist in either direction stops forwarding, mine of the peer as well as the peer's of
    // me.
    if (direct && (people().blocked.contains(chat.id) || people().blockers.contains(chat.id))) t.forward = false;
    if (channel && routeHooks.channelOf) {
        const std::optional<ChannelRights> info = routeHooks.channelOf(chat.id);
        // An owner keeps forwarding even where the channel's forward right is off. A channel whose
        // rights are unknown keeps it too, while mayDeleteShared refuses in that case.
        if (info && !info->owner && !info->forward) t.forward = false;
    }
    return t;
}

bool HomeSession::mayDeleteShared(const Thread& chat, const TextMessage& message) const {
    if (isChannelThread(chat)) {
        const std::optional<ChannelRights> info = routeHooks.channelOf ? routeHooks.channelOf(chat.id) : std::nullopt;
        return info && info->owner;
    }
    if (!chat.isGroup) return true;
    // In a group one's own messages can be deleted without any right; those of others need the
    // right to clear the group.
    return message.sendID() == session_.userID || groups().canClearGroup(chat);
}

void HomeSession::setMuted(const QString& key, bool muted) {
    Thread* chat = model_.threads.find(key);
    if (!chat) return;
    setState([&] { chat->muted = muted; });
    remember();
    toast(muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

void HomeSession::setGroupPublic(const GroupRoom& room) {
    if (!mounted()) return;
    setState([&] {
        // Only the public flag is taken over from the given room; name, member count and the rest
        // of the held entry stay as they are.
        for (GroupRoom& g : groups().groups)
            if (g.groupID == room.groupID) g.isPublic = room.isPublic;
    });
}

// The chat is taken by value because the coroutine suspends while the page is open, and a
// reference into the model could be invalid by the time it resumes.
QCoro::Task<void> HomeSession::openInfo(Thread chat) {
    if (!mounted()) co_return;
    if (!chat.isGroup && !isChannelThread(chat) && isGone(chat.id)) {
        toast(L(QStringLiteral("该账号已注销")));
        co_return;
    }
    // The wide layout only records which chat the side pane shows and returns, so no result is
    // awaited here; the narrow one pushes a page and handles its result below.
    if (wideNow()) {
        setState([&] {
            infoKey = chat.key();
            side = SidePage::info;
        });
        co_return;
    }
    QPointer<HomeSession> self(this);
    const PageChoice page = infoPage(chat);
    ++infoRoutes_;
    const std::any result = co_await view_->pushPage(page);
    // The session may be destroyed while the page is open, so self has to be tested before any
    // member is touched, the route counter included.
    if (!self) co_return;
    --infoRoutes_;
    co_await afterInfo(chat, result);
}

QCoro::Task<void> HomeSession::afterInfo(Thread chat, std::any result) {
    if (!mounted()) co_return;
    // A forward that closed this page opened its target chat: the page's result is stale.
    if (revealed) {
        // The flag counts for one result only; left set, it would swallow the answer of the next
        // page as well.
        revealed = false;
        co_return;
    }
    QPointer<HomeSession> self(this);
    if (isChannelThread(chat)) {
        if (routeHooks.afterChannelInfo) co_await routeHooks.afterChannelInfo(chat, result);
        co_return;
    }
    if (chat.isGroup) {
        const bool left = resultTrue(result);
        if (left) {
            co_await groups().leaveGroupLocal(chat.id);
            if (!self || !mounted()) co_return;
        }
        co_await reloader().reload();
        // After leaving, the reload is enough; history is pulled only when the group was kept.
        if (!self || !mounted() || left) co_return;
        co_await history().pullHistory();
        co_return;
    }
    const QString answer = resultText(result);
    const QString peer = chat.id;
    if (answer == u"chat") {
        openHiddenPeer(peer);
        co_return;
    }
    if (answer == u"wipe") {
        // The friend is gone already: a refused clear is shown, and the peer is sealed and the
        // contacts reloaded all the same.
        try {
            // A failed wipe message is caught inside wipeDirectChat, so what arrives here as a
            // ChatApiException comes from the clearing step.
            co_await wipeDirectChat(chat);
        } catch (const ChatApiException& e) {
            toastFailure(self, e);
        }
        if (!self) co_return;
        if (mounted()) setState([&] { sealPeer(peer); });
    } else if (answer == u"block") {
        setState([&] { leaveBlockedChat(peer); });
    }
    // Every direct answer except "chat" ends in a reload, an empty one included. The guard is
    // needed because the wipe branch may have suspended.
    if (!self || !mounted()) co_return;
    co_await reloader().reload();
}

// ---- peer actions

QCoro::Task<void> HomeSession::wipeDirectChat(Thread chat) {
    QPointer<HomeSession> self(this);
    // The shared pointer is copied so that the service object stays alive across the awaits,
    // whatever happens to the session's own member.
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const SendTextOptions to = ServiceMessages::addressed(chat, QStringLiteral("wipe"));
        const QString body = ServiceMessages::wipeBody();
        co_await gateway_->sendText(body, to);
    } catch (const GatewayException& e) {
        const QString text = blockedText(e.message());
        // A peer who blacklisted me hears nothing, and I am not told so here.
        if (self && text != L(QStringLiteral("你已经被对方拉黑"))) toast(text);
    }
    const QString conversation = conversationOf(chat);
    co_await api->clearConversation(conversation);
    if (!self || !mounted()) co_return;
    const QString k = chat.key();
    setState([&] {
        // The chat parameter is a copy, and the model may have changed during the awaits, so the
        // stored thread is looked up again by key. It is emptied and hidden, not removed.
        if (Thread* t = model_.threads.find(k)) {
            t->messages.clear();
            t->hidden = true;
        }
        if (model_.activeKey == k) {
            model_.activeKey.reset();
            chatShown = false;
        }
    });
    remember();
}

void HomeSession::sealPeer(const QString& userID) {
    // An empty ID or my own is refused, since sealing would otherwise erase the chat with myself.
    if (userID.isEmpty() || userID == session_.userID) return;
    people().dropped.insert(userID);
    model_.erased.insert(userID);
    people().revived.remove(userID);
    // Each seal takes the next number, so sealing one peer and then another stores 1 and 2, and
    // sealing the first again raises its number to 3.
    people().sealedAt.insert(userID, ++people().seals);
    // The whole set is written, so this has to follow the insert above or the new peer would be
    // missing from the store.
    LocalStore::saveErasedPeers(session_.userID, QStringList(model_.erased.begin(), model_.erased.end()));
    const QString k = key(userID, false);
    if (Thread* t = model_.threads.find(k)) {
        t->messages.clear();
        t->hidden = true;
    }
    people().friends.removeIf([&](const Person& p) { return p.userID == userID; });
    if (model_.activeKey == k) {
        model_.activeKey.reset();
        chatShown = false;
    }
}

// Unlike sealPeer this keeps the messages, so openHiddenPeer can show the chat again later. Reply,
// edit and selection are dropped whether or not this chat is the open one; the side pane closes
// only if it is.
void HomeSession::leaveBlockedChat(const QString& userID) {
    const QString k = key(userID, false);
    if (Thread* t = model_.threads.find(k)) t->hidden = true;
    sending().replyTo.reset();
    editing.reset();
    picked.clear();
    if (model_.activeKey == k) {
        model_.activeKey.reset();
        chatShown = false;
        side.reset();
    }
}

void HomeSession::openHiddenPeer(const QString& userID) {
    const QString k = key(userID, false);
    const Thread* chat = model_.threads.find(k);
    bool any = false;
    if (chat)
        for (const TextMessage& m : chat->messages) {
            const auto call = CallSignal::tryParse(m);
            // Something worth opening is an ordinary message, a call signal that is terminal and
            // whose parties can be told, or a group invite. Other service messages alone leave the
            // chat without a record to show.
            if (m.serviceKind().isEmpty() || (call && call->isTerminal() && call->partiesOf(m)) || isGroupInvite(m)) {
                any = true;
                break;
            }
        }
    if (!any) {
        toast(L(QStringLiteral("没有会话记录")));
        return;
    }
    // A missing chat leaves the flag false and has returned above, so the pointer is valid here.
    // The copy spares openThread from depending on a thread inside the model it may change.
    const Thread open = *chat;
    openThread(open, true);
    // The conversation opens while the chat stays out of the chat list.
    setState([&] {
        tab = 0;
        side.reset();
        section.reset();
        chatShown = true;
        if (Thread* t = model_.threads.find(k)) t->hidden = true;
    });
    remember();
}

} // namespace qz
