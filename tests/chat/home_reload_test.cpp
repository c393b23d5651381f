// The contact reload against the backend: group chats titled from the group list and their read
// positions from the profile, groups that leave and come back (never marked left by the list, only
// by my own leaving), friend request alerts once per pair, the blacklist (kept when its request
// fails, written back to the profile when it differs), the failure report, the device check, and
// whether the answers changed anything.

#include <QTest>

#include "base/l10n.h"
#include "chat/home_history.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "chat/groups.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/home_reload.h"
#include "home_fixture.h"
#include "session_fixture.h"
#include "../server/seeded_texts.h"
#include "chat/inbound.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

TextMessage groupText(const QString& groupID, const QString& id, qint64 seq) {
    return TextMessage({.clientMsgID = id, .sendID = kAliceID, .text = "t" + id, .sendTime = 1700000000000LL + seq,
                        .groupID = groupID, .seq = seq});
}

int alertsOf(const Account& a, const QString& key) {
    int n = 0;
    for (const auto& [k, title, text] : a.alerts) n += k == key;
    return n;
}
} // namespace

class HomeReloadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A group the pull made (titled with its ID) gets its name; the read position kept in the
    // profile lowers its unread count; my profile and the friends' chat titles are taken.
    void groupsAndProfile() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        const QString groupID = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        ChatSession& s = *bob.session;
        s.setState([&] {
            s.history().ensureThreadFromConversation("sg_" + groupID);
            for (int i = 1; i <= 8; ++i) s.inbound().stage(groupText(groupID, QString::number(i), i), false);
        });
        const QString key = "g:" + groupID;
        QCOMPARE(s.model().thread(key)->title(), groupID);
        QCOMPARE(s.model().thread(key)->unread(), 8);
        await(s.social().rememberGroupRead(groupID, 5));
        await(s.reloader().reload());
        const Thread* chat = s.model().thread(key);
        QCOMPARE(chat->title(), QStringLiteral("读书会"));
        QCOMPARE(chat->readSeq(), 5);
        QCOMPARE(chat->unread(), 3);
        QVERIFY(!s.loading());
        QVERIFY(s.isFriend(kAliceID));
        QVERIFY(!s.account().myName().isEmpty());
        QCOMPARE(s.gateway().nickname(), s.account().myName());
    }

    // Whether a reload's answers changed anything, as the people, the groups and my account each
    // tell it: the same answers again change nothing (the reload repaints nothing), any one value
    // that differs does, and a group this device knows to be public is not changed by a list that
    // never says so.
    void answersTellWhetherTheyChanged_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("moved");
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("a public group listed as not") << QStringLiteral("not public") << false;
        for (const char* what : {"nickname", "bio", "face", "public ID", "devices", "findable", "add policy", "invite policy",
                                 "friend", "request", "blocked", "blocker", "dropped", "revived", "group"})
            QTest::newRow(what) << QString::fromLatin1(what) << true;
    }
    void answersTellWhetherTheyChanged() {
        QFETCH(QString, what);
        QFETCH(bool, moved);
        FakeClock clock;
        StoreSandbox box;
        FakeScreen view;
        ScreenedSession s(Session{kAliceID, QStringLiteral("t"), {}, QStringLiteral("a@x")}, view);
        Person profile{.userID = kAliceID, .nickname = QStringLiteral("Alice")};
        QList<Person> friends{Person{.userID = kBobID, .nickname = QStringLiteral("Bob")}};
        QList<FriendRequest> requests;
        QList<Person> blacklist;
        QSet<QString> blockers;
        GroupRoom room;
        room.groupID = QStringLiteral("g1");
        room.name = QStringLiteral("Hikers");
        room.isPublic = true;
        QList<GroupRoom> groups{room};
        const auto apply = [&] {
            QSet<QString> blocked;
            for (const Person& p : blacklist) blocked.insert(p.userID);
            const bool people = s.people().applyReload(friends, requests, profile, blacklist, blocked, blockers, 0);
            const bool listed = s.groups().applyReload(groups);
            const bool mine = s.account().applyProfile(profile);
            return people || listed || mine;
        };
        QVERIFY(apply());
        QVERIFY(!apply());

        const Person carol{.userID = kCarolID, .nickname = QStringLiteral("Carol")};
        if (what == u"nickname") profile.nickname = QStringLiteral("Ally");
        if (what == u"bio") profile.bio = QStringLiteral("hi");
        if (what == u"face") profile.faceURL = QStringLiteral("https://x/f.png");
        if (what == u"public ID") profile.customID = QStringLiteral("ally");
        if (what == u"devices") profile.devices = {LoginDevice{.id = QStringLiteral("d1")}};
        if (what == u"findable") profile.findable = false;
        if (what == u"add policy") profile.addPolicy = QStringLiteral("open");
        if (what == u"invite policy") profile.groupInvite = QStringLiteral("friends");
        if (what == u"friend") friends << carol;
        if (what == u"request") requests << FriendRequest{.fromUserID = kCarolID, .toUserID = kAliceID};
        if (what == u"blocked") blacklist << carol;
        if (what == u"blocker") blockers << kCarolID;
        if (what == u"dropped") profile.dropped << kCarolID;
        // Bob's chat was erased here; the answer lists him as a friend again.
        if (what == u"revived") ModelEdit::model(s).markErased(kBobID);
        if (what == u"group") groups[0].name = QStringLiteral("Walkers");
        if (what == u"not public") groups[0].isPublic = false;
        QCOMPARE(apply(), moved);
        QVERIFY(!apply());
    }

    // Every message of a group the list does not name yet asks for a reload. The asks made while
    // one reload is out share the one run that starts when it ends (the first run may have read
    // before what an ask follows), so a burst reads the lists twice, not once a message, and the
    // group is named as soon as the answer comes.
    void aBurstOfAnUnknownGroupSharesTheReloads() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString groupID = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        w.srv->clearLog();
        const int burst = 200;
        for (int i = 1; i <= burst; ++i) s.inbound().onGatewayMessage(groupText(groupID, QString::number(i), i));
        // Asked while the first is out: it shares the run the burst's later asks queued.
        await(s.reloader().reload());
        const Thread* chat = s.model().thread("g:" + groupID);
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("读书会"));
        QCOMPARE(chat->messages().size(), burst);
        QCOMPARE(w.requestsTo("/api/group/get_joined_group_list"), 2);
        QCOMPARE(w.requestsTo("/api/friend/get_friend_list"), 2);
    }

    // Two reloads that share one answer (overlapping polls under shareReads) read the list once:
    // a group that answer misses is missed once, not twice, and stays; a list read later that
    // names it keeps it, marked nothing.
    void oneSharedAnswerMissesOnce() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString groupID = await(alice.session->social().createGroup({kCarolID}, QStringLiteral("读书会"))).groupID;
        const QString key = "g:" + groupID;
        // Bob's chat of the group came before the list names him (a message of a group just joined).
        s.setState([&] { s.inbound().stage(groupText(groupID, "a", 1), false); });
        const std::shared_ptr<void> sharing = s.social().shareReads();
        await(s.reloader().reload());
        await(alice.session->social().inviteToGroup(groupID, {kBobID}));
        await(s.reloader().reload());
        QVERIFY2(s.model().thread(key), "a group missed by one answer read twice was dropped");
        QVERIFY(!s.model().leftGroups().contains(groupID));
    }

    // Groups that leave the server's list. One missing answer changes nothing; a second one in a
    // row ends the chat with a left mark, so that the conversation the server still lists makes it
    // no more, neither by the pull nor by its messages; the list showing the group again (I was
    // invited back) takes the mark away. My own leaving keeps the group out while the server
    // still lists it, and after it stopped.
    void groupsLeavingTheList() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString groupID = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        const QString key = "g:" + groupID;
        int said = 0;
        const auto aliceSays = [&] {
            ++said;
            seedTexts(w.srv.server(), {.from = kAliceID, .groupID = groupID, .count = 1,
                                       .id = QStringLiteral("said-%1-").arg(said) + QStringLiteral("%1"),
                                       .text = QStringLiteral("t"), .base = 1700000000000LL + said * 1000});
        };
        await(s.reloader().reload());
        s.setState([&] { s.inbound().stage(groupText(groupID, "a", 1), false); });

        await(s.social().quitGroup(groupID));
        await(s.reloader().reload());
        QVERIFY2(s.model().thread(key), "one list without the group keeps its chat");
        QVERIFY(!s.model().leftGroups().contains(groupID));
        // Back in the list at the next answer: nothing was lost.
        await(alice.session->social().inviteToGroup(groupID, {kBobID}));
        await(s.reloader().reload());
        QCOMPARE(s.model().thread(key)->messages().size(), 1);

        await(s.social().quitGroup(groupID));
        await(s.reloader().reload());
        await(s.reloader().reload());
        QVERIFY(!s.model().thread(key));
        QVERIFY(s.model().leftGroups().contains(groupID));
        aliceSays();
        for (int i = 0; i < 2; ++i) {
            await(s.history().pullHistory());
            QVERIFY2(!s.model().thread(key), "the conversation the server still lists makes the chat again");
            await(s.reloader().reload());
        }
        s.setState([&] { s.inbound().stage(groupText(groupID, "b", 9), true); });
        QVERIFY(!s.model().thread(key));
        await(alice.session->social().inviteToGroup(groupID, {kBobID}));
        await(s.reloader().reload());
        QVERIFY(!s.model().leftGroups().contains(groupID));
        QVERIFY(s.model().thread(key));

        // My own leaving, while the server still lists the group and after it stopped.
        s.setState([&] { ModelEdit::model(s).leaveGroup(groupID); });
        await(s.reloader().reload());
        QVERIFY(!s.model().thread(key));
        QVERIFY(s.model().leftGroups().contains(groupID));
        await(s.social().quitGroup(groupID));
        aliceSays();
        for (int i = 0; i < 3; ++i) {
            await(s.reloader().reload());
            QVERIFY2(s.model().leftGroups().contains(groupID), "the left mark goes once the server no longer lists the group");
            await(s.history().pullHistory());
            QVERIFY2(!s.model().thread(key), "a group I left comes back titled by its ID");
        }
        await(alice.session->social().inviteToGroup(groupID, {kBobID}));
        await(s.reloader().reload());
        QVERIFY(!s.model().leftGroups().contains(groupID));
        QCOMPARE(s.model().thread(key)->title(), QStringLiteral("读书会"));
    }

    // Groups that leave the list: the server's entry of each tells a dismissed group (kept as gone,
    // also after a restart) from one I left or was removed from, which still exists.
    void dismissedGroupsAreKeptAsGone() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString dismissed = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        const QString left = await(alice.session->social().createGroup({kBobID}, QStringLiteral("登山队"))).groupID;
        await(s.reloader().reload());
        QVERIFY(s.model().thread("g:" + dismissed) && s.model().thread("g:" + left));
        await(alice.session->social().dismissGroup(dismissed));
        await(s.social().quitGroup(left));
        await(s.reloader().reload());
        await(s.reloader().reload());
        QVERIFY(!s.model().thread("g:" + dismissed) && !s.model().thread("g:" + left));
        QVERIFY2(waitUntil([&] { return s.groups().goneGroups().contains(dismissed); }), "a dismissed group is not known as gone");
        QCOMPARE(w.requestsTo("/api/group/get_groups_info"), 1);
        QVERIFY(!s.groups().goneGroups().contains(left));
        // Asked once: later reloads ask nothing more.
        await(s.reloader().reload());
        QCOMPARE(w.requestsTo("/api/group/get_groups_info"), 1);

        // Kept for the next start.
        QCOMPARE(LocalStore::readGoneGroups(kBobID), QStringList{dismissed});
    }

    // A group Bob left here, left on another device or was removed from, while his session ran
    // (it ended after one list without the group, which alone ends nothing): what is said there
    // afterwards (the server keeps the conversation in his pulls) must not bring it back when his
    // account starts again (a restart, a switch back to him). No turn of that start counts it in
    // the group or the badge; once the start read the list, the group is gone.
    void leftGroupStaysGoneAtTheNextStart_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("left here") << QStringLiteral("here");
        QTest::newRow("left on another device") << QStringLiteral("elsewhere");
        QTest::newRow("removed by the owner") << QStringLiteral("removed");
    }
    void leftGroupStaysGoneAtTheNextStart() {
        QFETCH(QString, how);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account* bob = &w.open(demo::kBob, false);
        const QString groupID = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        const QString key = "g:" + groupID;
        int said = 0;
        const auto aliceSays = [&](int n) {
            ++said;
            seedTexts(w.srv.server(), {.from = kAliceID, .groupID = groupID, .count = n,
                                       .id = QStringLiteral("said-%1-").arg(said) + QStringLiteral("%1"),
                                       .text = QStringLiteral("t%1"), .base = 1700000000000LL + said * 1000});
        };
        aliceSays(2);
        await(bob->session->boot());
        QVERIFY(driveUntil(*w.clock, [&] {
            const Thread* t = bob->session->model().thread(key);
            return t && t->unread() == 2;
        }));
        ChatSession& s = *bob->session;
        if (how == u"here") {
            await(s.groups().leaveOrDismiss(groupID, false));
        } else {
            if (how == u"elsewhere") await(s.social().quitGroup(groupID));
            else await(alice.session->social().kickMember(groupID, kBobID));
            // One list without the group before the session ends: a poll's worth.
            await(s.reloader().reload());
        }
        w.closeSession(*bob);
        aliceSays(3);

        bob = &w.open(demo::kBob, false);
        ChatSession& again = *bob->session;
        // What the last run showed (its 2 unread) may show until the start's list comes.
        QStringList seen;
        QObject::connect(&again, &ChatCore::changed, &again, [&] {
            const Thread* t = again.model().thread(key);
            if (t && !t->hidden() && t->unread() > 2) seen << QStringLiteral("listed with %1 unread").arg(t->unread());
            if (again.alertCenter().total() > 2) seen << QStringLiteral("badge %1").arg(again.alertCenter().total());
        });
        await(again.boot());
        // The start's catch-up pulled, then two polls asked for what is new.
        QVERIFY(driveUntil(*w.clock, [&] { return w.requestsTo("/api/msg/pull_msg_by_seq") > 0 && !again.syncing(); }));
        const int asked = w.requestsTo("/api/msg/newest_seq");
        QVERIFY(driveUntil(*w.clock, [&] { return w.requestsTo("/api/msg/newest_seq") > asked + 1; }));
        // What those polls queued is handled before looking.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(u", ")));
        const Thread* t = again.model().thread(key);
        QVERIFY2(!t || t->hidden(), "the group is listed after the start");
        QCOMPARE(again.alertCenter().total(), 0);
    }

    // Requests waiting at the first reload never alert; a new pair alerts once; a request answered
    // and sent again by the same person does not alert again.
    void requestAlerts() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        Account& carol = w.open(demo::kCarol);
        ChatSession& s = *bob.session;
        await(carol.session->social().addFriend(kBobID, QStringLiteral("你好")));
        await(s.reloader().reload());
        QCOMPARE(s.people().requests().size(), 1);
        QCOMPARE(alertsOf(bob, "applies"), 0);

        await(s.reloader().respond(s.people().requests().first(), false));
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("已拒绝"));
        QCOMPARE(s.people().requests().size(), 0);
        await(carol.session->social().addFriend(kBobID, QStringLiteral("再试一次")));
        await(alice.session->social().deleteFriend(kBobID));
        await(alice.session->social().addFriend(kBobID, QStringLiteral("还是我")));
        await(s.reloader().reload());
        await(s.reloader().reload());
        QCOMPARE(s.people().requests().size(), 2);
        QCOMPARE(alertsOf(bob, "applies"), 1);
        const auto& [k, title, text] = bob.alerts.last();
        QCOMPARE(title, QStringLiteral("新的朋友"));
        QCOMPARE(text, QStringLiteral("有人申请加您好友"));
    }

    // My blacklist: the peer's chat hidden; my profile's copy written back when it differs; a
    // failing blacklist request keeps what was known and writes nothing.
    void blacklist_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("answered") << false;
        QTest::newRow("failing") << true;
    }
    void blacklist() {
        QFETCH(bool, failing);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        s.setState([&] {
            s.inbound().stage(TextMessage({.clientMsgID = "c1", .sendID = kCarolID, .recvID = kBobID, .text = "hi",
                                 .sendTime = 1700000000000LL, .seq = 1}),
                    false);
        });
        await(s.social().block(kCarolID));
        await(s.reloader().reload());
        QCOMPARE(s.people().blocked(), QSet<QString>{kCarolID});
        QCOMPARE(s.people().blockedCount(), 1);
        QVERIFY(s.model().thread("u:" + kCarolID)->hidden());
        // The profile's copy lost (written by an older app): the reload writes it again.
        await(s.social().updateProfile(QString(), QString(), {.blockedUserIDs = QStringList{}}));
        if (failing) w.srv->setFault(QStringLiteral("/api/friend/get_black_list"), dev::Fault::error(500, QStringLiteral("boom")));
        w.srv->clearLog();
        await(s.reloader().reload());
        QCOMPARE(s.people().blocked(), QSet<QString>{kCarolID});
        QCOMPARE(s.people().blockedCount(), 1);
        QCOMPARE(w.requestsTo("/api/user/update_user_info") > 0, !failing);
        const auto me = await(s.social().findUser(kBobID));
        QCOMPARE(me->blocked, failing ? QStringList{} : QStringList{kCarolID});
    }

    // A failed reload: nothing when quiet; else the network hint (once in 12 s) for a network-like
    // text and the text itself otherwise. The model is left as it was.
    void failures_data() {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("quiet") << true << QStringLiteral("connection refused") << QStringList{};
        QTest::newRow("network-like") << false << QStringLiteral("connection refused") << QStringList{QStringLiteral("网络异常")};
        QTest::newRow("network-like in Chinese") << false << QStringLiteral("请求超时") << QStringList{QStringLiteral("网络异常")};
        QTest::newRow("other") << false << QStringLiteral("群组不存在") << QStringList{QStringLiteral("群组不存在"), QStringLiteral("群组不存在")};
    }
    void failures() {
        QFETCH(bool, quiet);
        QFETCH(QString, error);
        QFETCH(QStringList, toasts);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        w.srv->setFault(QStringLiteral("/api/group/get_joined_group_list"), dev::Fault::error(1001, error));
        await(s.reloader().reload(quiet));
        await(s.reloader().reload(quiet));
        QCOMPARE(bob.view.toasts, toasts);
        QVERIFY(!s.loading());
        QVERIFY(s.people().friends().isEmpty());
        w.clock->advance(12000);
        await(s.reloader().reload(quiet));
        QCOMPARE(bob.view.toasts.size(), toasts.size() + (quiet ? 0 : 1));
    }

    // This device missing from the profile's device list ends the reload (the session is signed
    // out there), unless the device has only just joined.
    void deviceCheck_data() {
        QTest::addColumn<bool>("justJoined");
        QTest::newRow("signed out elsewhere") << false;
        QTest::newRow("just joined") << true;
    }
    void deviceCheck() {
        QFETCH(bool, justJoined);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        s.account().setDeviceSyncedForTest(true);
        s.setDeviceIdForTest(QStringLiteral("this-device"));
        s.account().setDeviceJoinedAtForTest(justJoined ? Clock::now() - 1000 : 0);
        SavedAccount saved;
        saved.email = QString::fromLatin1(demo::kBob);
        saved.userID = kBobID;
        saved.password = QString::fromLatin1(demo::kBobPassword);
        await(LocalStore::saveAccount(saved));
        await(s.reloader().reload());
        QVERIFY(!s.loading());
        // The saved accounts are read again only when the reload went on past the check.
        QCOMPARE(s.account().accounts().size(), justJoined ? 1 : 0);
    }
};
QZ_TEST(HomeReloadTest)

#include "home_reload_test.moc"
