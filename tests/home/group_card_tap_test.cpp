// A group card tapped in a conversation: Alice sends Bob the card of a public group he is not in;
// in Bob's app a click on the card shows the join sheet, and only its button joins him; the group
// then opens in his app. The sheet here is a plain page registered under the sheet's route name.
// Also the other taps of a group conversation that open pages: a member and the auto-delete badge.

#include <QTest>

#include "base/l10n.h"
#include "chat/home_reload.h"
#include "front/group_pages.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "conversation/timeline.h"
#include "conversation/timeline_rows.h"
#include "home/home_panes.h"
#include "home/open_chat.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_views.h"
#include "kit/page_routes.h"
#include "server/invite_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// What the sheet was shown with, and the page standing for it.
struct SheetLog {
    QList<JoinSheetArgs> shown;
    QPointer<QWidget> page;
};

QCoro::Task<void> pressJoin(JoinSheetArgs args, QPointer<QWidget> page) {
    co_await args.join();
    if (!page) co_return;
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) {
            nav->pop(Value(true));
            co_return;
        }
}

} // namespace

class GroupCardTapTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void cleanup() {
        QzRoutes::resetForTests();
        QzRail::instance().resetForTests();
    }

    void tapJoinsThroughTheSheet() {
        TwoApps apps;
        QVERIFY(apps.start());
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        SheetLog log;
        QzRoutes::set(routes::kJoinSheet, [&log](const std::any& args) -> QWidget* {
            log.shown << std::any_cast<const JoinSheetArgs&>(args);
            log.page = new QWidget;
            return log.page;
        });

        HomeSession* a = apps.alice->homeSession();
        const GroupRoom room = await(a->social().createGroup({}, QStringLiteral("山野俱乐部")));
        InviteApi invites(a->session());
        const QString code = await(invites.groupMode(room.groupID, true)).code;
        GroupCard card;
        card.groupID = room.groupID;
        card.name = room.name;
        card.members = 1;
        card.isPublic = true;
        card.code = code;
        const QString kind = QStringLiteral("group_invite");
        const TextMessage sent = await(a->groups().sendServiceTo(QString::fromLatin1(demo::kBobID), false, kind, card.toText()));

        HomePage& bob = *apps.bob;
        const QString key = HomeSession::key(QString::fromLatin1(demo::kAliceID), false);
        const std::optional<QPointF> at = openChatAt(bob, key, sent.clientMsgID(), RowHit::Kind::Invite);
        QVERIFY(at);
        Timeline* timeline = bob.openChatView()->timeline();
        saveGrab(&bob, QStringLiteral("group_card_in_chat"));
        QzRail::setNavigator(&nav);
        QTest::mouseClick(timeline, Qt::LeftButton, {}, at->toPoint());
        QVERIFY(waitUntil([&] { return log.shown.size() == 1; }));
        QCOMPARE(log.shown[0].title, QStringLiteral("山野俱乐部"));
        QCOMPARE(log.shown[0].line, QStringLiteral("公开群 · 1 位成员"));
        // Shown, not joined.
        QCOMPARE(apps.srv->requestsTo(QStringLiteral("/svc/group/public/join")).size(), 0);

        pressJoin(log.shown[0], log.page);
        const QString groupKey = HomeSession::key(room.groupID, true);
        QVERIFY(waitUntil([&] { return bob.homeSession()->model().activeKey() == groupKey; }));
        QVERIFY(bob.homeSession()->groups().groupOf(room.groupID));
    }

    // Alice's private invitation to Bob waits for him until Carol, the group's owner, dismisses the
    // group: Alice's list then loses it, and her open chat's card says the group no longer exists.
    void dismissedGroupsCardStopsWaiting() {
        TwoApps apps;
        QVERIFY(apps.start());
        HomeSession* a = apps.alice->homeSession();
        const QString carolEmail = QString::fromLatin1(demo::kCarol);
        SocialApi carol(Session{apps.srv.userID(carolEmail), apps.srv.signInToken(carolEmail), {}, carolEmail});
        const GroupRoom room = await(carol.createGroup({QString::fromLatin1(demo::kAliceID)}, QStringLiteral("读书会")));
        await(a->reloader().reload(true));
        QVERIFY(a->groups().groupOf(room.groupID));
        GroupCard card;
        card.groupID = room.groupID;
        card.name = room.name;
        card.members = 2;
        card.ticket = await(InviteApi(a->session()).ticket(room.groupID, QStringLiteral("group"), apps.bobKey));
        const QString kind = QStringLiteral("group_invite");
        const TextMessage sent = await(a->groups().sendServiceTo(QString::fromLatin1(demo::kBobID), false, kind, card.toText()));
        QVERIFY(openChatAt(*apps.alice, apps.bobKey, sent.clientMsgID(), RowHit::Kind::Invite));
        Timeline* timeline = apps.alice->openChatView()->timeline();
        QVERIFY(!timeline->inputs().goneGroups.contains(room.groupID));

        await(carol.dismissGroup(room.groupID));
        // The list misses the group twice before its chat goes.
        await(a->reloader().reload());
        await(a->reloader().reload());
        QVERIFY(!a->groups().groupOf(room.groupID));
        QVERIFY2(waitUntil([&] { return timeline->inputs().goneGroups.contains(room.groupID); }),
                 "the card does not learn that its group was dismissed");
        saveGrab(apps.alice.get(), QStringLiteral("dismissed_group_card"));
    }

    // In Alice's group, a click on Bob's avatar opens his person page as a member of that group,
    // and a click on the header's auto-delete badge opens the period page: editable for the
    // owner, with its clear entry and the page's own note.
    void memberAndBadgeTaps() {
        TwoApps apps;
        QVERIFY(apps.start());
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        QList<PeerPageArgs> people;
        QList<AutoDeleteArgs> periods;
        QzRoutes::set(routes::kPeer, [&people](const std::any& args) -> QWidget* {
            people << std::any_cast<const PeerPageArgs&>(args);
            return new QWidget;
        });
        QzRoutes::set(routes::kAutoDelete, [&periods](const std::any& args) -> QWidget* {
            periods << std::any_cast<const AutoDeleteArgs&>(args);
            return new QWidget;
        });
        HomeSession* a = apps.alice->homeSession();
        const QString bobID = QString::fromLatin1(demo::kBobID);
        await(a->reloader().reload(true));
        await(a->clearing().commitAutoDelete(apps.key, 7));
        const TextMessage said =
            await(apps.bob->homeSession()->gateway().sendText(QStringLiteral("hi all"), {.groupID = apps.groupID}));
        QVERIFY(apps.openAtAlice());
        Timeline* timeline = apps.chat()->timeline();
        std::optional<QPointF> at;
        QVERIFY(waitUntil([&] {
            return !apps.alice->rightPane()->animating() &&
                   (at = timeline->findPart(said.clientMsgID(), int(RowHit::Kind::Avatar))).has_value() && at->y() >= 0;
        }));
        QzRail::setNavigator(&nav);
        QTest::mouseClick(timeline, Qt::LeftButton, {}, at->toPoint());
        QVERIFY(waitUntil([&] { return people.size() == 1; }));
        QCOMPARE(people[0].person.userID, bobID);
        QCOMPARE(people[0].groupID, apps.groupID);
        QCOMPARE(people[0].greeting, QStringLiteral("来自群 Weekend hikers"));
        nav.pop(Value());

        AutoDeleteBadge* badge = nullptr;
        QVERIFY(waitUntil([&] {
            badge = apps.chat()->view()->findChild<AutoDeleteBadge*>();
            return badge && badge->isVisible();
        }));
        QTest::mouseClick(badge->parentWidget(), Qt::LeftButton, {}, badge->geometry().center());
        QVERIFY(waitUntil([&] { return periods.size() == 1; }));
        QCOMPARE(periods[0].days, 7);
        QVERIFY(periods[0].editable);
        QVERIFY(bool(periods[0].onClear));
        QVERIFY(periods[0].note.isEmpty());
        QCOMPARE(people.size(), 1);
    }
};
QZ_TEST(GroupCardTapTest)

#include "group_card_tap_test.moc"
