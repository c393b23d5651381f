// Group actions on the home session: the rights menus ask before offering an entry, role labels
// and muted members, creating and announcing a group, moderation against the backend's own
// checks, a member's page behind the group's privacy, and leaving a group on this device.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "front/action_flows.h"
#include "front/message_menus.h"
#include "front/group_joins.h"
#include "chat/groups.h"
#include "chat/home_history.h"
#include "chat/home_account.h"
#include "chat/home_reload.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "clock.h"
#include "group_view.h"
#include "home_fixture.h"
#include "chat/group_rights.h"
#include "chat/model_edit.h"
#include "server/proto_min.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Stored messages of a conversation as (service kind, text), in seq order.
QList<std::pair<QString, QString>> stored(SessionWorld& w, const QString& conversationID) {
    QList<std::pair<QString, QString>> out;
    dev::ImStore& store = dev::ImStore::of(w.srv.server());
    for (qint64 seq = 1; seq <= store.maxSeq(conversationID); ++seq) {
        const auto m = store.message(conversationID, seq);
        if (!m) continue;
        const auto j = nlohmann::json::parse(m->content.toStdString(), nullptr, false);
        const auto text = [&](const char* k) {
            return j.is_object() && j.contains(k) && j[k].is_string() ? QString::fromStdString(j[k].get<std::string>()) : QString();
        };
        out.append({text("service"), text("content")});
    }
    return out;
}

GroupMember member(const QString& id, int level, qint64 muteEnd = 0) {
    GroupMember m;
    m.userID = id;
    m.nickname = id;
    m.roleLevel = level;
    m.muteEndTime = muteEnd;
    return m;
}

} // namespace

class HomeGroupRightsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Who may remove or mute whom: my role, the group's policies, the target's role, myself, and
    // a mute the service put on.
    void drop_data() {
        QTest::addColumn<int>("myLevel");
        QTest::addColumn<QString>("policy");   // the kick policy for kick rows, else the mute policy
        QTest::addColumn<int>("targetLevel");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("serviceMuted");
        QTest::addColumn<bool>("kick");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner kicks member") << 100 << "owner" << 20 << false << false << true << true;
        QTest::newRow("owner kicks admin") << 100 << "owner" << 60 << false << false << true << true;
        QTest::newRow("owner never himself") << 100 << "owner" << 100 << true << false << true << false;
        QTest::newRow("admin, kick policy owner") << 60 << "owner" << 20 << false << false << true << false;
        QTest::newRow("admin, kick policy admin") << 60 << "admin" << 20 << false << false << true << true;
        QTest::newRow("admin kicks admin") << 60 << "admin" << 60 << false << false << true << false;
        QTest::newRow("admin kicks owner") << 60 << "admin" << 100 << false << false << true << false;
        QTest::newRow("admin never himself") << 60 << "admin" << 60 << true << false << true << false;
        QTest::newRow("member kicks member") << 20 << "admin" << 20 << false << false << true << false;
        QTest::newRow("admin mutes member") << 60 << "admin" << 20 << false << false << false << true;
        QTest::newRow("admin, mute policy owner") << 60 << "owner" << 20 << false << false << false << false;
        QTest::newRow("admin, service mute") << 60 << "admin" << 20 << false << true << false << false;
        QTest::newRow("owner, service mute") << 100 << "owner" << 20 << false << true << false << true;
        QTest::newRow("admin kicks service-muted") << 60 << "admin" << 20 << false << true << true << true;
    }
    void drop() {
        QFETCH(int, myLevel);
        QFETCH(QString, policy);
        QFETCH(int, targetLevel);
        QFETCH(bool, self);
        QFETCH(bool, serviceMuted);
        QFETCH(bool, kick);
        QFETCH(bool, allowed);
        SessionWorld w;
        HomeSession& s = *w.open(demo::kBob).session;
        GroupRoom room;
        room.groupID = QStringLiteral("g1");
        room.ownerUserID = myLevel >= 100 ? kBobID : kAliceID;
        room.kickPolicy = policy;
        room.mutePolicy = policy;
        const QString target = self ? kBobID : kCarolID;
        s.setState([&] {
            s.groups().applyReload({room});
            if (myLevel >= 60) s.groups().setCanPinForTest(room.groupID);
            s.groups().keepRoster(room.groupID, {member(kBobID, myLevel), member(kCarolID, targetLevel)});
            if (serviceMuted) {
                auto mutes = s.groups().groupMutes();
                mutes[room.groupID].insert(kCarolID);
                s.groups().setGroupMutes(mutes);
            }
        });
        QCOMPARE(s.groups().canDrop(room, member(target, self ? myLevel : targetLevel), kick), allowed);
    }

    // Clearing a group for everyone: the owner, or an admin while the clear policy says so.
    void clear_data() {
        QTest::addColumn<int>("myLevel");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner") << 100 << "owner" << true << true;
        QTest::newRow("admin, policy admin") << 60 << "admin" << true << true;
        QTest::newRow("admin, policy owner") << 60 << "owner" << true << false;
        QTest::newRow("member, policy admin") << 20 << "admin" << true << false;
        QTest::newRow("group not listed") << 100 << "owner" << false << false;
    }
    void clear() {
        QFETCH(int, myLevel);
        QFETCH(QString, policy);
        QFETCH(bool, listed);
        QFETCH(bool, allowed);
        SessionWorld w;
        HomeSession& s = *w.open(demo::kBob).session;
        GroupRoom room;
        room.groupID = QStringLiteral("g1");
        room.ownerUserID = myLevel >= 100 ? kBobID : kAliceID;
        room.clearPolicy = policy;
        s.setState([&] {
            if (listed) s.groups().applyReload({room});
            if (myLevel >= 60) s.groups().setCanPinForTest(room.groupID);
        });
        QCOMPARE(s.groups().canClearGroup(Thread(room.groupID, true, QStringLiteral("g"))), allowed);
        QVERIFY(!s.groups().canClearGroup(Thread(kAliceID, false, QStringLiteral("a"))));
    }

    // The owner is labelled from the group's record even when the member entry lags; without a
    // member list only the owner is. A mute end below 10^12 is in seconds; 0 or less never mutes.
    void rolesAndMutes() {
        SessionWorld w;
        HomeSession& s = *w.open(demo::kBob).session;
        const qint64 now = Clock::now();
        GroupRoom room;
        room.groupID = QStringLiteral("g1");
        room.ownerUserID = kAliceID;
        s.setState([&] { s.groups().applyReload({room}); });
        QCOMPARE(s.groups().rolesOf(room.groupID), (QHash<QString, QString>{{kAliceID, QStringLiteral("群主")}}));
        s.setState([&] {
            s.groups().keepRoster(room.groupID, {member(kAliceID, 20), member(kBobID, 60, now / 1000 + 60), member(kCarolID, 20, now + 60000),
                                            member(QStringLiteral("d"), 20, now / 1000 - 1), member(QStringLiteral("e"), 20, -5),
                                            member(QStringLiteral("f"), 20, 0), member(QStringLiteral("o"), 100)});
        });
        const QHash<QString, QString> roles = s.groups().rolesOf(room.groupID);
        QCOMPARE(roles.value(kAliceID), QStringLiteral("群主"));
        QCOMPARE(roles.value(kBobID), QStringLiteral("管理员"));
        QCOMPARE(roles.value(QStringLiteral("o")), QStringLiteral("群主"));
        QVERIFY(!roles.contains(kCarolID));
        QCOMPARE(s.groups().mutedIn(room.groupID), (QSet<QString>{kBobID, kCarolID}));
        w.clock->advance(61000);
        QCOMPARE(s.groups().mutedIn(room.groupID), QSet<QString>());
        QCOMPARE(s.groups().memberOf(room.groupID, kCarolID)->roleLevel, 20);
        QVERIFY(!s.groups().memberOf(room.groupID, QStringLiteral("x")));
    }
};
QZ_TEST(HomeGroupRightsTest)

class HomeGroupActionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The right pane's create-group page closes with the new group: the lists are reloaded, the
    // "create" line goes to the group (naming members in friend order) and the group opens.
    void createdGroupOpensWithItsLine() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        QVERIFY(w.connect(alice));
        await(s.sidePages().createGroup());
        QCOMPARE(s.nav().side(), std::optional(Navigation::SidePage::createGroup));
        const GroupRoom room = await(s.social().createGroup({kCarolID, kBobID}, QStringLiteral("周末爬山")));
        CreatedGroup created{room, {QStringLiteral("Bob"), QStringLiteral("Carol")}};
        s.nav().closeSide(std::any(created.toValue()));
        const QString key = HomeSession::key(room.groupID, true);
        QVERIFY(waitUntil([&] { return s.model().activeKey() == key; }));
        QVERIFY(s.groups().groupOf(room.groupID));
        const auto lines = stored(w, dev::ImStore::groupConversationID(room.groupID));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].first, QStringLiteral("create"));
        QCOMPARE(lines[0].second, groupCreatedLine(QStringLiteral("Alice"), QStringLiteral("周末爬山"), {"Bob", "Carol"}));
        // Without a nickname the creator is named by user ID.
        s.setState([&] { s.account().setMyNameForTest({}); });
        await(s.groups().announceCreated(created.group, created.memberNames));
        QCOMPARE(stored(w, dev::ImStore::groupConversationID(room.groupID)).last().second,
                 groupCreatedLine(kAliceID, QStringLiteral("周末爬山"), {"Bob", "Carol"}));
    }

    // One pane: the create-group page is a pushed route; nothing happens when it closes empty.
    void narrowCreateClosedEmpty() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        alice.view.two = false;
        await(alice.session->sidePages().createGroup());
        QVERIFY(!alice.session->nav().side());
        QVERIFY(!alice.session->model().activeKey());
    }

    // Mute, unmute and remove as the owner (the member list reloaded each time); a plain member
    // is refused by the backend and nothing changes here; the report goes out with its text.
    void moderation() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        GroupView av, bv;
        alice.session->setView(&av);
        bob.session->setView(&bv);
        HomeSession& a = *alice.session;
        const GroupRoom room = await(a.social().createGroup({kBobID, kCarolID}, QStringLiteral("读书会")));
        await(a.reloader().reload(true));
        await(a.groupRights().loadPinRole(room.groupID));
        const GroupMember carol = *a.groups().memberOf(room.groupID, kCarolID);

        await(a.groups().muteMember(room, carol, true));
        QCOMPARE(av.toasts.last(), QStringLiteral("已禁言"));
        QVERIFY(a.groups().mutedIn(room.groupID).contains(kCarolID));
        await(a.groups().muteMember(room, carol, false));
        QCOMPARE(av.toasts.last(), QStringLiteral("已解除禁言"));
        QVERIFY(a.groups().mutedIn(room.groupID).isEmpty());

        // Bob is a plain member: the server refuses and his toast carries its text.
        await(bob.session->reloader().reload(true));
        await(bob.session->groups().muteMember(room, carol, true));
        QCOMPARE(bv.toasts.size(), 1);
        QVERIFY(bv.toasts.last() != QStringLiteral("已禁言"));

        av.twiceAnswer = false;
        await(a.flows().kickMember(room, carol));
        QVERIFY(a.groups().memberOf(room.groupID, kCarolID));
        av.twiceAnswer = true;
        await(a.flows().kickMember(room, carol));
        QCOMPARE(av.toasts.last(), QStringLiteral("已踢出群聊"));
        QVERIFY(!a.groups().memberOf(room.groupID, kCarolID));

        const TextMessage m({.clientMsgID = QStringLiteral("m1"), .sendID = kBobID, .text = QStringLiteral("spam"),
                             .sendTime = Clock::now(), .groupID = room.groupID, .seq = 3});
        await(a.flows().reportMessage(room.groupID, m));
        QCOMPARE(w.requestsTo("/svc/report"), 0);
        av.report = QStringLiteral("广告：  ");
        await(a.flows().reportMessage(room.groupID, m));
        QCOMPARE(av.reportTitles.last(), QStringLiteral("举报这条消息"));
        QCOMPARE(w.requestsTo("/svc/report"), 1);
        QCOMPARE(av.toasts.last(), QStringLiteral("已提交举报，我们会尽快处理"));
    }

    // A group that keeps member profiles closed: a plain member may not open a stranger's page,
    // an admin may, and anyone may open a friend's. The page's result "chat" opens the hidden
    // chat, which here holds nothing yet.
    void memberPrivacy_data() {
        QTest::addColumn<bool>("bobAdmin");
        QTest::addColumn<QString>("whom");
        QTest::addColumn<bool>("opens");
        QTest::newRow("member, stranger") << false << kCarolID << false;
        QTest::newRow("admin, stranger") << true << kCarolID << true;
        QTest::newRow("member, friend") << false << kAliceID << true;
    }
    void memberPrivacy() {
        QFETCH(bool, bobAdmin);
        QFETCH(QString, whom);
        QFETCH(bool, opens);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        GroupView bv;
        bob.session->setView(&bv);
        SocialApi owner(w.sessionOf(demo::kAlice));
        GroupRoom room = await(owner.createGroup({kBobID, kCarolID}, QStringLiteral("私密")));
        room.ownerUserID = kAliceID;
        room.memberPrivacy = QStringLiteral("hideId");
        await(owner.saveGroupPrefs(room));
        if (bobAdmin) await(owner.setMemberRole(room.groupID, kBobID, true));
        HomeSession& b = *bob.session;
        await(b.reloader().reload(true));
        bv.peerAnswer = QStringLiteral("chat");
        await(b.sidePages().openMember(room.groupID, whom));
        QCOMPARE(bv.peers.size(), opens ? 1 : 0);
        if (!opens) {
            QCOMPARE(bv.toasts, QStringList{QStringLiteral("群主已设置禁止访问非好友成员资料")});
            return;
        }
        QCOMPARE(bv.peers[0].person.userID, whom);
        QCOMPARE(bv.peers[0].greeting, QStringLiteral("来自群 私密"));
        QVERIFY(bv.peers[0].social);
        QCOMPARE(bv.toasts.last(), QStringLiteral("没有会话记录"));
        QVERIFY(!b.model().activeKey());
        // Myself and an unknown group open nothing.
        await(b.sidePages().openMember(room.groupID, kBobID));
        await(b.sidePages().openMember(QStringLiteral("nope"), whom));
        QCOMPARE(bv.peers.size(), 1);
    }

    // A friend deleted from a member's page: the direct chat is wiped and the peer sealed, as
    // after the same result on the chat's own page.
    void memberWipe() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        GroupView bv;
        bob.session->setView(&bv);
        SocialApi owner(w.sessionOf(demo::kAlice));
        const GroupRoom room = await(owner.createGroup({kBobID, kCarolID}, QStringLiteral("徒步")));
        HomeSession& b = *bob.session;
        await(b.reloader().reload(true));
        const QString k = HomeSession::key(kAliceID, false);
        b.setState([&] { ModelEdit::model(b).putThread(Thread(kAliceID, false, QStringLiteral("Alice"))); });
        // What the page itself did on the server before it closed with "wipe".
        SocialApi page(w.sessionOf(demo::kBob));
        await(page.noteFriendRemoved(kAliceID));
        await(page.deleteFriend(kAliceID));
        bv.peerAnswer = QStringLiteral("wipe");
        await(b.sidePages().openMember(room.groupID, kAliceID));
        QCOMPARE(bv.peers.size(), 1);
        QVERIFY(b.model().erased().contains(kAliceID));
        QVERIFY(!b.model().thread(k) || b.model().thread(k)->messages().isEmpty());
    }

    // As the real server, the loopback gateway takes no group message from a muted member, nor
    // from anyone below an admin while the whole group is muted; the owner still speaks.
    void gatewayRefusesTheMuted() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        QVERIFY(w.connect(alice));
        QVERIFY(w.connect(bob));
        SocialApi& owner = alice.session->social();
        const GroupRoom room = await(owner.createGroup({kBobID}, QStringLiteral("读书会")));
        const auto refusal = [&](Account& from) {
            try {
                await(from.session->gateway().sendText(QStringLiteral("hi"), {.groupID = room.groupID}));
            } catch (const GatewayException& e) {
                return e.message();
            }
            return QString();
        };
        QCOMPARE(refusal(bob), QString());
        await(owner.muteMember(room.groupID, kBobID));
        QVERIFY(!refusal(bob).isEmpty());
        await(owner.unmuteMember(room.groupID, kBobID));
        QCOMPARE(refusal(bob), QString());
        await(owner.setGroupMuted(room.groupID, true));
        QVERIFY(!refusal(bob).isEmpty());
        QCOMPARE(refusal(alice), QString());
    }

    // A member removed from a group is told by the server (live, or by the pull when offline):
    // the group's chat ends there at once, without waiting for two lists without it, and its
    // messages are ignored from then on; the others' member count follows. The same notice pulled
    // again after the member was invited back ends nothing.
    void removedMemberIsTold_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("online") << true;
        QTest::newRow("pulled") << false;
    }
    void removedMemberIsTold() {
        QFETCH(bool, live);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        Account& carol = w.open(demo::kCarol);
        HomeSession& b = *bob.session;
        const GroupRoom room = await(alice.session->social().createGroup({kBobID, kCarolID}, QStringLiteral("读书会")));
        const QString key = HomeSession::key(room.groupID, true);
        for (Account* a : {&bob, &carol}) {
            await(a->session->reloader().reload(true));
            QVERIFY(w.connect(*a));
        }
        b.nav().openGroup(*b.groups().groupOf(room.groupID));
        QCOMPARE(b.model().activeKey(), std::optional(key));
        QCOMPARE(carol.session->groups().groupOf(room.groupID)->memberCount, 3);
        if (!live) await(b.gateway().close());

        await(alice.session->social().kickMember(room.groupID, kBobID));
        if (!live) await(b.history().pullHistory(true));
        QVERIFY2(waitUntil([&] { return !chatOf(bob, key); }, 3000), "the removed member's group stays");
        QVERIFY(!b.model().activeKey());
        QVERIFY(b.model().leftGroups().contains(room.groupID));
        QVERIFY(waitUntil([&] { return carol.session->groups().groupOf(room.groupID)->memberCount == 2; }, 3000));
        QVERIFY(chatOf(carol, key));

        // Invited back: the old notice, pulled again by a new session, leaves the group alone.
        await(alice.session->social().inviteToGroup(room.groupID, {kBobID}));
        Account& again = w.open(demo::kBob, false, 3);
        await(again.session->reloader().reload(true));
        await(again.session->history().pullHistory(true));
        await(again.session->reloader().reload(true));
        QVERIFY(chatOf(again, key));
        QVERIFY(!again.session->model().leftGroups().contains(room.groupID));
    }

    // After a refusal the rights are read again, so the menus stop offering what was refused (Bob,
    // an admin made a plain member elsewhere, tries to mute Carol); and the message menu says what
    // the member sheet says of a mute set there (straight on the server).
    void rightsFollowTheServer() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        GroupView av, bv;
        alice.session->setView(&av);
        bob.session->setView(&bv);
        HomeSession& a = *alice.session;
        HomeSession& b = *bob.session;
        const GroupRoom room = await(a.social().createGroup({kBobID, kCarolID}, QStringLiteral("读书会")));
        await(a.social().setMemberRole(room.groupID, kBobID, true));
        await(b.reloader().reload(true));
        await(b.groupRights().loadPinRole(room.groupID));
        const auto mayMuteCarol = [&] {
            const GroupRoom* g = b.groups().groupOf(room.groupID);
            const std::optional<GroupMember> carol = b.groups().memberOf(room.groupID, kCarolID);
            return g && carol && b.groups().canDrop(*g, *carol, false);
        };
        QVERIFY(mayMuteCarol());
        await(a.social().setMemberRole(room.groupID, kBobID, false));
        const GroupRoom seen = *b.groups().groupOf(room.groupID);
        const GroupMember carol = *b.groups().memberOf(room.groupID, kCarolID);
        await(b.groups().muteMember(seen, carol, true));
        QCOMPARE(bv.toasts.size(), 1);
        QVERIFY(bv.toasts.last() != QStringLiteral("已禁言"));
        QVERIFY(!b.groups().canPin().contains(room.groupID));
        QVERIFY2(!mayMuteCarol(), "the refused action is still offered");

        await(a.reloader().reload(true));
        await(a.groupRights().loadPinRole(room.groupID));
        await(a.social().muteMember(room.groupID, kCarolID));
        const QString key = HomeSession::key(room.groupID, true);
        const TextMessage carols({.clientMsgID = QStringLiteral("c1"), .sendID = kCarolID, .text = QStringLiteral("hi"),
                                  .sendTime = Clock::now(), .groupID = room.groupID, .seq = 1});
        a.setState([&] {
            Thread t(room.groupID, true, QStringLiteral("读书会"));
            t.setMessages({carols});
            ModelEdit::model(a).putThread(t);
            ModelEdit::model(a).setActiveKey(key);
        });
        const std::optional<MessageMenus::MessageMenu> menu = await(a.menus().messageMenu(carols));
        QVERIFY(menu);
        QString muteLabel;
        for (const MenuEntry& e : menu->entries)
            if (e.id == u"mute") muteLabel = e.label;
        QCOMPARE(muteLabel, QStringLiteral("解除禁言"));
        QVERIFY(a.groups().mutedIn(room.groupID).contains(kCarolID));
    }

    // Leaving on this device forgets the group and closes it; joining it again clears the mark,
    // so its chat opens and its messages are taken again before any reload.
    void leftThenRejoined() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        GroupView bv;
        bob.session->setView(&bv);
        HomeSession& b = *bob.session;
        QVERIFY(w.connect(bob));
        SocialApi owner(w.sessionOf(demo::kAlice));
        const GroupRoom room = await(owner.createGroup({kBobID}, QStringLiteral("读书会")));
        await(b.reloader().reload(true));
        const QString key = HomeSession::key(room.groupID, true);
        b.nav().openGroup(*b.groups().groupOf(room.groupID));
        await(b.groupRights().loadPinRole(room.groupID));
        QCOMPARE(b.model().activeKey(), std::optional(key));
        await(b.groups().leaveGroupLocal(room.groupID));
        QVERIFY(!b.model().activeKey());
        QVERIFY(!chatOf(bob, key));
        QVERIFY(!b.groups().rosters().contains(room.groupID));
        QVERIFY(b.model().leftGroups().contains(room.groupID));
        QCOMPARE(w.requestsTo("/api/msg/clear_conversation_msg"), 1);

        await(b.joins().enterGroup(room.groupID));
        QVERIFY(!b.model().leftGroups().contains(room.groupID));
        QCOMPARE(b.model().activeKey(), std::optional(key));
        seedFromAlice(w, 1, room.groupID);
        await(b.history().pullHistory(true));
        QVERIFY(chatOf(bob, key) && !chatOf(bob, key)->messages().isEmpty());
    }
};
QZ_TEST(HomeGroupActionsTest)

#include "home_groups_test.moc"
