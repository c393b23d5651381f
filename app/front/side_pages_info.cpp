// The info page of each chat and its shared media, what a page's result does on both layouts, and
// the peer actions those results run (wiping, sealing, leaving a blacklisted peer's chat, opening
// a hidden chat).

#include "front/side_pages.h"

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat/channels.h"
#include "front/channel_pages.h"
#include "chat/chats.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "front/home_view.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/row_rules.h"
#include "chat/text_sending.h"
#include "server/channel_api_records.h"
#include "value.h"

namespace qz {

namespace {
// A page closes with a text, true, or nothing; the right pane hands the value on as it came.
QString resultText(const std::any& r) {
    // The pointer form of any_cast gives null on another type instead of throwing, so a page
    // closed with nothing, or with a bool, ends up as the empty string.
    if (const auto* s = std::any_cast<QString>(&r)) return *s;
    if (const auto* v = std::any_cast<Value>(&r); v && v->isString()) return v->toString();
    return {};
}
// Anything that is not a bool counts as false, so afterInfo takes a group page closed without a
// result as "still a member".
bool resultTrue(const std::any& r) {
    if (const auto* b = std::any_cast<bool>(&r)) return *b;
    if (const auto* v = std::any_cast<Value>(&r); v && v->isBool()) return v->toBool();
    return false;
}
} // namespace

// Builds the page's data from what is in memory, without waiting. The kinds are tested from the
// special to the general and the first match returns, so a friend or stranger is simply what is
// left at the end. The fields set before the first test are shared by all the kinds.
PageChoice SidePages::infoPage(const Thread& chat) {
    PageChoice c;
    c.myID = session_.session().userID;
    c.threadKey = chat.key();
    c.shared = sharedTabs(chat);
    if (session_.isChannelThread(chat)) {
        c.kind = PageKind::channelInfo;
        return c;
    }
    if (session_.isSavedThread(chat)) {
        c.kind = PageKind::savedInfo;
        // Adds up the posted messages alone: three shown messages, one of them not posted, give 2.
        // The announcements page below counts everything shown instead.
        for (const TextMessage& m : chat.shown()) c.count += isPostedMessage(m);
        return c;
    }
    if (!chat.isGroup() && isAnnounceID(chat.id())) {
        c.kind = PageKind::announceInfo;
        c.count = int(chat.shown().size());
        c.muted = chat.muted();
        return c;
    }
    if (chat.isGroup()) {
        c.kind = PageKind::groupInfo;
        bool found = false;
        for (const GroupRoom& g : session_.groups().groups())
            if (g.groupID == chat.id()) {
                c.room = g;
                found = true;
                break;
            }
        if (!found) {
            // A group not (yet) in the list still gets its page, from what the chat knows.
            c.room = GroupRoom{};
            c.room.groupID = chat.id();
            c.room.name = chat.title();
            // A placeholder number, not one learnt from the group list.
            c.room.memberCount = 1;
        }
        c.mutedMembers = session_.groups().groupMutes().value(chat.id());
        c.friends = session_.people().friends();
        c.muted = chat.muted();
        return c;
    }
    c.kind = PageKind::peer;
    bool found = false;
    for (const Person& p : session_.people().friends())
        if (p.userID == chat.id()) {
            c.person = p;
            found = true;
            break;
        }
    // Someone missing from the friends list gets a page from the chat's id and title. Whether they
    // count as a friend is asked separately below, not taken from this search.
    if (!found) {
        c.person = Person{};
        c.person.userID = chat.id();
        c.person.nickname = chat.title();
    }
    c.isFriend = session_.isFriend(chat.id());
    c.blacklisted = session_.people().blocked().contains(chat.id());
    // In the pages built here, openChat goes with a blacklisted peer. The "chat" answer of a page
    // leads afterInfo to openHiddenPeer.
    c.openChat = c.blacklisted;
    c.autoDeleteDays = chat.autoDeleteDays();
    c.greeting = QStringLiteral("申请添加您为好友");
    c.withMoments = true;
    return c;
}

// An empty senderID stands for the whole chat, as infoPage asks for it; openMember passes a
// member's id to narrow a group chat's tabs to that person.
SharedTabs SidePages::sharedTabs(const Thread& chat, const QString& senderID) const {
    SharedTabs t;
    t.threadKey = chat.key();
    t.senderID = senderID;
    const bool channel = session_.isChannelThread(chat);
    // The saved chat also passes this test, which is why the next line rules it out again for the
    // common groups.
    const bool direct = !chat.isGroup() && !channel && !isAnnounceID(chat.id());
    t.commonGroups = direct && !session_.isSavedThread(chat) && senderID.isEmpty();
    t.forward = true;
    // A block in either direction is enough to turn forwarding off in a direct chat.
    if (direct && (session_.people().blocked().contains(chat.id()) || session_.people().blockers().contains(chat.id()))) t.forward = false;
    if (channel) {
        const std::optional<ChannelRights> info = session_.channels().channelRights(chat.id());
        if (info && !info->owner && !info->forward) t.forward = false;
    }
    return t;
}

// Three rules by kind of chat: a channel needs its owner, a direct chat has no limit, and a group
// asks for my own message or the right to clear the group. Unlike in sharedTabs, channel rights
// that are not known yet mean no.
bool SidePages::mayDeleteShared(const Thread& chat, const TextMessage& message) const {
    if (session_.isChannelThread(chat)) {
        const std::optional<ChannelRights> info = session_.channels().channelRights(chat.id());
        return info && info->owner;
    }
    if (!chat.isGroup()) return true;
    return message.sendID() == session_.session().userID || session_.groups().canClearGroup(chat);
}

void SidePages::setMuted(const QString& key, bool muted) {
    // A key whose chat has left the model changes nothing and shows no toast.
    if (!session_.model().thread(key)) return;
    session_.setState([&] { session_.chats().setMuted(key, muted); });
    session_.remember();
    session_.toast(muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

void SidePages::setGroupPublic(const GroupRoom& room) {
    if (!session_.mounted()) return;
    // Passes on the public flag alone; the other fields of the room handed in are not used, so an
    // outdated copy cannot overwrite them.
    session_.setState([&] { session_.groups().changeGroup(room.groupID, {.isPublic = room.isPublic}); });
}

// On a wide window this ends as soon as the pane is open. On a narrow one it stays suspended for
// as long as the pushed page is open, and the bookkeeping around that wait is what forwardPopsInfo
// and moveInfoAside rely on.
QCoro::Task<void> SidePages::openInfo(Thread chat) {
    if (!session_.mounted()) co_return;
    // The closed-account test is for people, so groups and channels skip it.
    if (!chat.isGroup() && !session_.isChannelThread(chat) && session_.isGone(chat.id())) {
        session_.toast(L(QStringLiteral("该账号已注销")));
        co_return;
    }
    if (session_.nav().wideNow()) {
        session_.nav().openSide(Navigation::SidePage::info, chat.key());
        co_return;
    }
    // The session owns this object, so once self is null the members here are gone too. That is
    // why self is tested before infoRoutes_ is touched after the wait.
    QPointer<HomeCore> self(&session_);
    PageChoice page = infoPage(chat);
    page.routeName = QString::fromLatin1(kInfoRoute);
    const QString key = chat.key();
    // Raised before the wait, so a forward that pops the page finds a count above zero and marks
    // the result stale.
    ++infoRoutes_;
    pushedInfo_ = key;
    const std::any result = co_await session_.view()->pushPage(page);
    if (!self) co_return;
    --infoRoutes_;
    // Another info page may have been pushed meanwhile and put its own key here; that one must
    // stay.
    if (pushedInfo_ == key) pushedInfo_.reset();
    if (movedInfo_ == key) {
        // The right pane holds the page now; its closing there hands on its result.
        movedInfo_.reset();
        co_return;
    }
    co_await afterInfo(chat, result);
}

// Hands a pushed page over to the right pane. infoRoutes_ is left alone, because openInfo is still
// waiting and lowers it when the pushed page closes.
bool SidePages::moveInfoAside() {
    if (!pushedInfo_ || !session_.mounted()) return false;
    const QString key = *pushedInfo_;
    // Set before the pane opens, so openInfo finds the mark whenever its wait ends and drops the
    // pushed page's result.
    movedInfo_ = key;
    pushedInfo_.reset();
    session_.nav().openSide(Navigation::SidePage::info, key);
    return true;
}

// The chat and the result are taken by value: they live in the coroutine and stay valid across the
// waits, even when a reload replaces the model's threads.
QCoro::Task<void> SidePages::afterInfo(Thread chat, std::any result) {
    if (!session_.mounted()) co_return;
    // A forward that closed this page opened its target chat: the page's result is stale.
    if (revealed_) {
        // The mark is used up by one result, so the next page's answer counts again.
        revealed_ = false;
        co_return;
    }
    QPointer<HomeCore> self(&session_);
    if (session_.isChannelThread(chat)) {
        const QString key = chat.key();
        const std::optional<ChannelPageResult> answer = channelPageResultOf(result);
        co_await session_.channels().afterChannelInfo(key, answer);
        co_return;
    }
    if (chat.isGroup()) {
        // For a group, true means the page ended with leaving it. Any other result still reloads,
        // since the page may have changed the group.
        const bool left = resultTrue(result);
        if (left) {
            co_await session_.groups().leaveGroupLocal(chat.id());
            if (!self || !session_.mounted()) co_return;
        }
        co_await session_.reloader().reload();
        // After leaving there is no roster or history of this group left to refresh.
        if (!self || !session_.mounted() || left) co_return;
        // The page's member actions (roles, mutes, removals) went to the server directly.
        if (session_.groups().rosters().contains(chat.id())) co_await session_.groupRights().loadPinRole(chat.id(), true);
        if (!self || !session_.mounted()) co_return;
        co_await session_.history().pullHistory();
        co_return;
    }
    // An empty or unknown answer matches none of the cases below and goes straight to the reload
    // at the end.
    const QString answer = resultText(result);
    const QString peer = chat.id();
    if (answer == u"chat") {
        openHiddenPeer(peer);
        co_return;
    }
    if (answer == u"wipe") {
        // The friend is gone already: a refused clear is shown, and the peer is sealed and the
        // contacts reloaded all the same.
        try {
            co_await session_.clearing().wipeDirectChat(chat);
        } catch (const ChatApiException& e) {
            session_.toastFailure(self, e);
        }
        // self comes first: session_ is a reference and must not be used once the session has
        // ended during the wipe.
        if (!self) co_return;
        if (session_.mounted()) session_.setState([&] { session_.people().sealPeer(peer); });
    } else if (answer == u"block") {
        session_.setState([&] { session_.people().leaveBlockedChat(peer); });
    } else if (answer == u"unblock") {
        session_.people().unblocked(peer);
    }
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
}

// ---- peer actions

QCoro::Task<void> SidePages::openMember(QString groupID, QString userID) {
    // An empty id or my own opens nothing.
    QPointer<HomeCore> self(&session_);
    if (userID.isEmpty() || userID == session_.session().userID || !session_.mounted()) co_return;
    if (session_.isGone(userID)) {
        session_.toast(L(QStringLiteral("该账号已注销")));
        co_return;
    }
    if (!session_.groups().groupOf(groupID)) co_return;
    // Awaited before the access test below, which reads canPin().
    co_await session_.groupRights().loadPinRole(groupID);
    if (!self || !session_.mounted()) co_return;
    // Looked up after the wait, because the group may have left the list meanwhile and an earlier
    // pointer could be stale.
    const GroupRoom* room = session_.groups().groupOf(groupID);
    if (!room) co_return;
    const bool owner = room->ownerUserID == session_.session().userID;
    const bool isFriendNow = session_.isFriend(userID);
    if (!room->showMemberID() && !owner && !session_.groups().canPin().contains(groupID) && !isFriendNow) {
        session_.toast(L(QStringLiteral("群主已设置禁止访问非好友成员资料")));
        co_return;
    }
    PeerPageArgs args;
    args.moments = &session_.moments();
    args.social = session_.socialApi();
    bool found = false;
    for (const Person& p : session_.people().friends())
        if (p.userID == userID) {
            args.person = p;
            found = true;
            break;
        }
    if (!found) {
        // A stranger's page is pieced together from the known name, the group's member entry for
        // the picture if there is one, and fixed policies.
        args.person.userID = userID;
        args.person.nickname = session_.people().nameOf(userID);
        if (const auto m = session_.groups().memberOf(groupID, userID)) args.person.faceURL = m->faceURL;
        args.person.addPolicy = QStringLiteral("verify");
        args.person.groupInvite = QStringLiteral("open");
    }
    args.isFriend = isFriendNow;
    args.blocked = session_.people().blocked().contains(userID);
    args.myUserID = session_.session().userID;
    args.greeting = storeL(QStringLiteral("来自群 %s"), room->title());
    args.groupID = groupID;
    args.groupTitle = room->title();
    // Without the group's chat in the model, the shared tabs keep their defaults.
    if (const Thread* groupChat = session_.model().thread(HomeCore::key(groupID, true))) args.shared = sharedTabs(*groupChat, userID);
    const std::optional<QString> result = co_await session_.view()->peerPage(args);
    if (!self || !session_.mounted()) co_return;
    // A page closed without an answer gives an empty string, which runs no action but still
    // reloads.
    const QString r = result.value_or(QString());
    // The same follow-up as a direct chat's own page.
    if (r == QLatin1String("chat")) {
        openHiddenPeer(userID);
        co_return;
    }
    if (r == QLatin1String("wipe")) {
        const Thread* kept = session_.model().thread(HomeCore::key(userID, false));
        // The wipe needs a thread even when no chat with this person is in the model, so one is
        // made from the id and name. A kept chat is copied, as its pointer may not outlast the
        // wait.
        const Thread chat = kept ? *kept : Thread(userID, false, session_.people().nameOf(userID));
        try {
            co_await session_.clearing().wipeDirectChat(chat);
        } catch (const ChatApiException& e) {
            HomeCore::toastFailure(self, e);
        }
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] { session_.people().sealPeer(userID); });
    } else if (r == QLatin1String("block")) {
        session_.setState([&] { session_.people().leaveBlockedChat(userID); });
        session_.remember();
    } else if (r == QLatin1String("unblock")) {
        session_.people().unblocked(userID);
    }
    co_await session_.reloader().reload();
}


// Opens the chat if it holds something to show, and otherwise gives a toast.
void SidePages::openHiddenPeer(const QString& userID) {
    const QString k = session_.key(userID, false);
    const Thread* chat = session_.model().thread(k);
    bool any = false;
    if (chat)
        for (const TextMessage& m : chat->messages()) {
            const auto call = CallSignal::tryParse(m);
            // An ordinary message counts, and so does a finished call whose parties fit the
            // message, or a group invite. A chat with nothing but other service messages is
            // treated as having no record.
            if (m.serviceKind().isEmpty() || (call && call->isTerminal() && call->partiesOf(m)) || isGroupInvite(m)) {
                any = true;
                break;
            }
        }
    if (!any) {
        session_.toast(L(QStringLiteral("没有会话记录")));
        return;
    }
    // Copied, because opening and hiding change the state that chat points into.
    const Thread open = *chat;
    session_.nav().openThread(open, true);
    // The conversation opens while the chat stays out of the chat list.
    session_.setState([&] {
        session_.nav().showTab(0);
        session_.nav().closeSection();
        session_.nav().showChat(true);
        session_.chats().hide(k);
    });
    session_.remember();
}

} // namespace qz
