// The pages the session's openers ask for, one maker for each page kind; pushed over the home
// screen on a narrow window (and for the viewer and the file page on any window), their results
// handed back as plain values.

#include "home_page.h"

#include <QPointer>

#include "accountviews/auth_parts.h"
#include "base/detached_task.h"
#include "front/conversation_bindings.h"
#include "front/forwarding.h"
#include "front/group_joins.h"
#include "front/group_pages.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_account.h"
#include "chat/home_reload.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "front/side_pages.h"
#include "create_group_page.h"
#include "kit/fold_layout.h"
#include "kit/media_origin.h"
#include "media/files.h"
#include "media/media_view.h"
#include "moments/moments_page.h"
#include "pages/info_pages_group.h"
#include "pages/social_pages.h"
#include "pages/social_pages_lists.h"
#include "server/invite_api.h"
#include "shared_tabs.h"

namespace qz {

namespace {
HomePage::PageMaker& pageMaker() {
    static HomePage::PageMaker maker;
    return maker;
}

QCoro::Task<bool> commitPeriod(QPointer<HomeCore> session, QString key, int days) {
    if (!session) co_return false;
    co_return co_await session->clearing().commitAutoDelete(key, days);
}

// The group page's callbacks run the session's own actions; each holds the session weakly and
// takes its values by copy, so a closed page or a signed-out session ends them quietly.
QCoro::Task<void> shareGroupOf(QPointer<HomeCore> session, GroupRoom room) {
    if (session) co_await session->joins().shareGroup(room);
}
QCoro::Task<void> noticeOf(QPointer<HomeCore> session, QString groupID, QString text) {
    if (session) co_await session->groups().postNotice(groupID, text);
}
QCoro::Task<bool> eraseGroupOf(QPointer<HomeCore> session, QString key) {
    if (!session) co_return false;
    co_return co_await session->clearing().eraseHistory(key);
}
QCoro::Task<void> inviteOf(QPointer<HomeCore> session, GroupRoom room, QStringList ids) {
    if (session) co_await session->joins().inviteFriendsToGroup(room, ids);
}

QCoro::Task<void> rereadGroupOf(QPointer<HomeCore> session, QString groupID) {
    if (session) co_await session->groupRights().loadPinRole(groupID, true);
}

QWidget* groupInfoPageOf(HomeCore* home, const Session& account, const PageChoice& choice) {
    QPointer<HomeCore> session(home);
    GroupInfoArgs a;
    a.social = home->socialApi();
    a.group = choice.room;
    a.invites = std::make_shared<InviteApi>(account);
    a.share = [session](GroupRoom room) { return shareGroupOf(session, room); };
    a.changed = [session](GroupRoom room) {
        if (session) session->sidePages().setGroupPublic(room);
    };
    a.mutedMembers = choice.mutedMembers;
    a.shared = choice.shared;
    a.friends = choice.friends;
    a.myUserID = choice.myID.isEmpty() ? account.userID : choice.myID;
    a.myName = home->account().myName();
    const QString groupID = choice.room.groupID;
    a.postNotice = [session, groupID](QString text) { return noticeOf(session, groupID, text); };
    a.muted = choice.muted;
    const QString key = choice.threadKey;
    a.setMuted = [session, key](bool on) {
        if (session) session->sidePages().setMuted(key, on);
    };
    a.clearHistory = [session, key] { return eraseGroupOf(session, key); };
    a.jump = [session](QString id) {
        if (session) session->nav().askJump(id);
    };
    const GroupRoom room = choice.room;
    a.invite = [session, room](QStringList ids) { return inviteOf(session, room, ids); };
    a.follow = [session, groupID](QObject* context, std::function<void(int)> news) {
        if (!session) return;
        QObject::connect(session.data(), &ChatCore::changed, context, [session, groupID, news] {
            if (!session) return;
            if (const GroupRoom* g = session->groups().groupOf(groupID)) news(g->memberCount);
        });
    };
    a.reread = [session, groupID] { return rereadGroupOf(session, groupID); };
    auto* page = new GroupInfoPage(a);
    page->setProperty("pageKind", pageKindName(choice.kind));
    page->setProperty("threadKey", choice.threadKey);
    return page;
}

// The requests page's answer: the session answers, shows the outcome and reloads the contacts.
QCoro::Task<void> answerRequest(QPointer<HomeCore> session, FriendRequest request, bool accept) {
    if (!session) co_return;
    co_await session->reloader().respond(request, accept);
}

std::any anyOf(const Value& v) {
    if (v.isBool()) return v.toBool();
    if (v.isString()) return v.toString();
    if (v.isNull()) return {};
    return v;
}
} // namespace

void HomePage::setPageMaker(PageMaker maker) { pageMaker() = std::move(maker); }

QWidget* HomePage::makePage(const PageChoice& choice) {
    if (QWidget* made = pageMaker() ? pageMaker()(*home_, choice) : nullptr) return made;
    // One case for every kind and no default: a kind added without its page is a compile warning,
    // and the test that opens every kind fails.
    switch (choice.kind) {
    case PageKind::none: {
        // The info page of a chat that is gone: an empty box of no size.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("EmptyPage"));
        box->setMaximumSize(0, 0);
        return box;
    }
    case PageKind::channelList:
    case PageKind::channelInfo: return channelPage(choice);
    case PageKind::addFriend: return addFriendView(choice.prefill);
    case PageKind::createGroup: return new CreateGroupPage(home_->socialApi(), choice.friends);
    case PageKind::moments: return new MomentsPage(&home_->moments(), choice.myBio);
    case PageKind::userMoments:
        return new UserMomentsPage(UserMomentsArgs{&home_->moments(), choice.person.userID, choice.person.nickname,
                                                   choice.person.faceURL, choice.myBio, choice.fromPerson});
    case PageKind::file: {
        auto* page = new FilePage(FilePage::Args{choice.url, choice.name, choice.size, choice.sender, choice.when, choice.caption}, nullptr);
        // The link closes the page asking for the list; the opener shows it.
        page->setOnList([p = QPointer<FilePage>(page)] {
            if (p) closeRoute(p, Value(QStringLiteral("downloads")));
        });
        return page;
    }
    case PageKind::viewer: return viewerOf(choice);
    case PageKind::downloads: return new DownloadsPage;
    case PageKind::friendApplies:
    case PageKind::groupList: {
        const QString me = choice.myID.isEmpty() ? session_.userID : choice.myID;
        QPointer<HomeCore> session(home_);
        QWidget* page = nullptr;
        if (choice.kind == PageKind::friendApplies)
            page = new FriendAppliesPage(home_->socialApi(), me, [session](FriendRequest r, bool accept) { return answerRequest(session, r, accept); });
        // A tap closes the page with the group's ID; the side pane's close hands the group on.
        else page = new GroupListPage(choice.groups, me);
        page->setProperty("pageKind", pageKindName(choice.kind));
        return page;
    }
    case PageKind::peer: return peerPageOf(choice);
    case PageKind::groupInfo: return groupInfoPageOf(home_, session_, choice);
    case PageKind::savedInfo:
    case PageKind::announceInfo: return makeSharedInfoPage(*home_, choice);
    }
    qCritical("HomePage: no page is made for the page kind %d", int(choice.kind));
    return nullptr;
}

QWidget* HomePage::viewerOf(const PageChoice& choice) {
    MediaViewerArgs a;
    a.items = choice.gallery;
    a.index = choice.start;
    QPointer<HomeCore> session(home_);
    a.nameOf = [session](const TextMessage& m) { return session ? session->people().nameOf(m.sendID()) : m.senderName(); };
    a.timeOf = [session](qint64 ms) { return session ? session->sidePages().when(ms) : QString(); };
    // The tapped thumbnail, wherever it stands in this window now.
    if (!a.items.isEmpty()) {
        const TextMessage& tapped = a.items[std::clamp(a.index, 0, int(a.items.size()) - 1)];
        const QWidget* shown = window();
        a.origin = peekMediaOrigin(tapped.clientMsgID(), QRectF(QPointF(shown->mapToGlobal(QPoint(0, 0))), QSizeF(shown->size())));
    }
    if (choice.canForward)
        a.onForward = [session](const TextMessage& m) {
            if (session) detachTask(session->forwarding().forward(m));
        };
    if (choice.canReply)
        a.onReply = [session](const TextMessage& m) {
            if (session) session->bindings().replyWith(m);
        };
    a.protect = choice.protect;
    auto* viewer = new MediaViewer(a);
    viewer->setProperty("pageKind", pageKindName(choice.kind));
    viewer->setProperty("threadKey", choice.threadKey);
    return viewer;
}

QWidget* HomePage::peerPageOf(const PageChoice& choice) {
    PeerPageArgs a;
    a.social = home_->socialApi();
    a.person = choice.person;
    a.isFriend = choice.isFriend;
    a.blocked = choice.blacklisted;
    a.myUserID = choice.myID.isEmpty() ? session_.userID : choice.myID;
    a.greeting = choice.greeting.isEmpty() ? QStringLiteral("申请添加您为好友") : choice.greeting;
    a.autoDeleteDays = choice.autoDeleteDays;
    a.shared = choice.shared;
    if (choice.withMoments) a.moments = &home_->moments();
    // Only a direct chat's own page sets the chat's period.
    const QString key = choice.threadKey;
    if (!key.isEmpty() && key == HomeCore::key(choice.person.userID, false)) {
        QPointer<HomeCore> session(home_);
        a.onAutoDelete = [session, key](int days) { return commitPeriod(session, key, days); };
    }
    auto* page = new PeerPage(a);
    page->setProperty("pageKind", pageKindName(choice.kind));
    page->setProperty("threadKey", choice.threadKey);
    return page;
}

QCoro::Task<std::any> HomePage::pushPage(PageChoice choice) {
    QzNavigator* nav = QzRail::navigator();
    if (!nav) co_return std::any();
    QWidget* page = makePage(choice);
    if (!page) co_return std::any();
    // The viewer lies over the page it came from and animates itself.
    const bool opaque = choice.kind != PageKind::viewer;
    const QString name = choice.routeName;
    const Value result = co_await nav->push(page, name, opaque);
    co_return anyOf(result);
}

} // namespace qz
