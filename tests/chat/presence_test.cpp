// Typing and presence between the seeded accounts' sessions over the backend's real gateway, on a
// fake clock: the typing line's life (4 s marks, 2 s of quiet after a real message, the sweep
// stopping when nothing is left), whose typing counts at all, "here" and "left" as the viewed
// friend changes, the answer to a friend who opens our chat, last-seen times and the presence line.

#include <QTest>

#include "base/l10n.h"
#include "chat/call_session.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/groups.h"
#include "chat/inbound.h"
#include "chat/presence_tracker.h"
#include "dev_db.h"
#include "chat_fixture.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "server/chat_api.h"
#include "server/endpoints.h"
#include "server/json_util.h"
#include "server/net_client.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const QString kPresenceGroup = QStringLiteral("g-hikers");

Person presencePerson(const QString& id, const char* name) {
    Person p;
    p.userID = id;
    p.nickname = QString::fromUtf8(name);
    return p;
}

TextMessage signal(const QString& from, const QString& to, const QString& group, const QString& kind, const QString& text,
                   qint64 at) {
    TextMessageFields f;
    f.clientMsgID = QStringLiteral("s%1").arg(at);
    f.sendID = from;
    f.recvID = to;
    f.groupID = group;
    f.serviceKind = kind;
    f.text = text;
    f.sendTime = at;
    return TextMessage(f);
}

// Makes peer a friend of the session and its direct chat the one on screen (or none).
void view(Account& a, const QString& peer) {
    ChatSession& s = *a.session;
    s.setState([&] {
        if (!peer.isEmpty() && !ModelEdit::model(s).threads().contains("u:" + peer)) ModelEdit::model(s).putThread(Thread(peer, false, peer));
        if (peer.isEmpty()) ModelEdit::model(s).setActiveKey(std::nullopt);
        else ModelEdit::model(s).setActiveKey("u:" + peer);
    });
    a.session->reads().setOnScreen(peer.isEmpty() ? QString() : "u:" + peer);
}

// Alice and Bob on one backend, both linked, Bob on Alice's friend list.
struct AliceAndBob {
    SessionWorld w;
    Account& alice = w.open(demo::kAlice);
    Account& bob = w.open(demo::kBob);

    bool start() {
        if (!w.connect(alice) || !w.connect(bob)) return false;
        alice.session->setState([&] { alice.session->people().setFriendsForTest(alice.session->people().friends() + QList<Person>{presencePerson(kBobID, "Bob")}); });
        return true;
    }
    // Bob, with Alice on his friend list, looks at her chat.
    ChatSession& bobViewsAlice() {
        ChatSession& s = *bob.session;
        s.setState([&] { s.people().setFriendsForTest(s.people().friends() + QList<Person>{presencePerson(kAliceID, "Alice")}); });
        view(bob, kAliceID);
        return s;
    }
    // Alice looks at Bob's chat and says so; true once Bob's session counts her present.
    bool aliceHere() {
        view(alice, kBobID);
        alice.session->presence().tickPresence(false);
        return waitUntil([&] { return bob.session->presence().present(kAliceID); });
    }
};

// What arrived at an account's link from one sender, by kind.
struct Heard {
    QStringList presence;
    int typing = 0;
    Heard(Account& a, const QString& from) {
        QObject::connect(&a.session->gateway(), &ImGateway::messages, a.session.get(), [this, from](const TextMessage& m) {
            if (m.sendID() != from) return;
            if (m.serviceKind() == u"presence") presence << m.text();
            if (m.serviceKind() == u"typing") ++typing;
        });
    }
};

// Marker for what the sessions asked the backend: once the app's HTTP client holds no request in
// flight, every request started before has had its answer, so the backend has counted it.
bool requestsSettled() {
    return waitUntil([] { return qzHttp().inFlight() == 0; });
}
} // namespace

class PresenceTrackerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Bob types in his app; Alice's session shows him for 4 s after the signal; his message hides
    // him at once, a signal in the next 2 s is kept but not shown, and he shows again when the
    // quiet time ends while his mark lasts.
    void typingTravelsAndExpires() {
        AliceAndBob f;
        QVERIFY(f.start());
        SessionWorld& w = f.w;
        Account& alice = f.alice;
        Account& bob = f.bob;
        PresenceTracker& p = alice.session->presence();
        const QString key = "u:" + kBobID;

        bob.session->gateway().sendTyping(kAliceID);
        QVERIFY(waitUntil([&] { return p.typingNames(key) == QStringList{"Bob"}; }));
        QVERIFY(p.sweeping());
        w.clock->advance(3999);
        QCOMPARE(p.typingNames(key), QStringList{"Bob"});
        w.clock->advance(1001);
        QVERIFY(p.typingNames(key).isEmpty());
        QVERIFY(!p.typers().contains(key));
        QVERIFY(!p.sweeping());  // nothing left: no ticking until the next signal

        // The rest on Alice's side alone (clock jumps would outrun the link's heartbeat): his
        // next signal, then his message, which hides him at once.
        ChatSession& s = *alice.session;
        w.clock->advance(10);
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, "typing", "Bob", Clock::now()));
        QCOMPARE(p.typingNames(key), QStringList{"Bob"});
        QVERIFY(p.sweeping());
        w.clock->advance(10);
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, {}, "hello", Clock::now()));
        QVERIFY(p.typingNames(key).isEmpty());
        // A signal in the next 2 s is kept but not shown; he shows again when the quiet ends.
        w.clock->advance(500);
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, "typing", "Bob", Clock::now()));
        QVERIFY(p.typers().contains(key));
        QVERIFY(p.typingNames(key).isEmpty());
        w.clock->advance(1500);
        QCOMPARE(p.typingNames(key), QStringList{"Bob"});
    }

    // Who may show in a typing line at all.
    void typingThatCounts_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("at");  // relative to now; 0 = no time
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a friend") << kBobID << "" << "Bobby" << qint64(-1) << "" << QStringList{"Bobby"};
        QTest::newRow("no name: the display name") << kBobID << "" << "" << qint64(-1) << "" << QStringList{"Bob"};
        QTest::newRow("mine") << kAliceID << "" << "Alice" << qint64(-1) << "" << QStringList{};
        QTest::newRow("typed before his last message") << kBobID << "" << "Bob" << qint64(-10) << "spoke" << QStringList{};
        QTest::newRow("no time: always taken") << kBobID << "" << "Bob" << qint64(0) << "spoke" << QStringList{"Bob"};
        QTest::newRow("blocked peer") << kBobID << "" << "Bob" << qint64(-1) << "blocked" << QStringList{};
        QTest::newRow("erased peer") << kBobID << "" << "Bob" << qint64(-1) << "erased" << QStringList{};
        QTest::newRow("group member") << kCarolID << kPresenceGroup << "Carol" << qint64(-1) << "roster" << QStringList{"Carol"};
        QTest::newRow("group, members not known yet") << kCarolID << kPresenceGroup << "Carol" << qint64(-1) << "" << QStringList{"Carol"};
        QTest::newRow("group, not a member") << QString("1000000099") << kPresenceGroup << "Mallory" << qint64(-1) << "roster" << QStringList{};
        QTest::newRow("group I left") << kCarolID << kPresenceGroup << "Carol" << qint64(-1) << "left" << QStringList{};
        QTest::newRow("group I am not in") << kCarolID << QString("g-other") << "Carol" << qint64(-1) << "" << QStringList{};
    }
    void typingThatCounts() {
        QFETCH(QString, from);
        QFETCH(QString, group);
        QFETCH(QString, text);
        QFETCH(qint64, at);
        QFETCH(QString, setup);
        QFETCH(QStringList, names);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        ChatSession& s = *alice.session;
        const qint64 now = Clock::now();
        s.setState([&] {
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{presencePerson(kBobID, "Bob")});
            ModelEdit::model(s).putThread(Thread(kPresenceGroup, true, QStringLiteral("Hikers")));
            if (setup == u"blocked") s.people().setBlockedForTest(s.people().blocked() + QSet<QString>{kBobID});
            if (setup == u"erased") ModelEdit::model(s).markErased(kBobID);
            if (setup == u"left") ModelEdit::model(s).leaveGroup(kPresenceGroup);
            if (setup == u"roster") {
                GroupMember carol;
                carol.userID = kCarolID;
                s.groups().keepRoster(kPresenceGroup, {carol});
            }
        });
        const QString key = group.isEmpty() ? "u:" + from : "g:" + group;
        if (setup == u"spoke") s.presence().setLastSpokeForTest(key, from, now - 5);
        s.inbound().onGatewayMessage(signal(from, group.isEmpty() ? kAliceID : QString(), group, "typing", text, at == 0 ? 0 : now + at));
        QCOMPARE(s.presence().typingNames(key), names);
        if (text == u"Bobby") QCOMPARE(s.model().nicknames().value(kBobID), QStringLiteral("Bobby"));
    }

    // Alice looks at friend Bob's chat: "here" goes to Bob. She moves to friend Carol: in the same
    // tick Bob hears "left" and Carol "here".
    void hereAndLeftFollowTheViewedFriend() {
        AliceAndBob f;
        QVERIFY(f.start());
        SessionWorld& w = f.w;
        Account& alice = f.alice;
        Account& bob = f.bob;
        Account& carol = w.open(demo::kCarol);
        QVERIFY(w.connect(carol));
        Heard atBob(bob, kAliceID);
        Heard atCarol(carol, kAliceID);
        alice.session->setState([&] { alice.session->people().setFriendsForTest(alice.session->people().friends() + QList<Person>{presencePerson(kCarolID, "Carol")}); });
        QVERIFY(f.aliceHere());
        QCOMPARE(atBob.presence, QStringList{"here"});

        view(alice, kCarolID);
        alice.session->presence().tickPresence(false);
        QVERIFY(waitUntil([&] { return atBob.presence.size() == 2 && atCarol.presence.size() == 1; }));
        QCOMPARE(atBob.presence, (QStringList{"here", "left"}));
        QCOMPARE(atCarol.presence, QStringList{"here"});
        QVERIFY(!bob.session->presence().present(kAliceID));
        QCOMPARE(bob.session->presence().lastSeen().value(kAliceID), Clock::now());
        QCOMPARE(bob.session->presence().presenceLine(kAliceID), QStringLiteral("最近曾上线"));
        QCOMPARE(carol.session->presence().presenceLine(kAliceID), QStringLiteral("在线"));

        // Renewed after 20 s, not before.
        PresenceTracker& p = alice.session->presence();
        const qint64 said = p.hereAt();
        w.clock->advance(19999);
        alice.session->presence().tickPresence(false);
        QCOMPARE(p.hereAt(), said);
        w.clock->advance(1);
        alice.session->presence().tickPresence(false);
        QCOMPARE(p.hereAt(), Clock::now());
        QCOMPARE(p.herePeer(), std::optional<QString>(kCarolID));
    }

    // Bob looks at Alice's chat while she is connected but on another chat: the server reports
    // her online, so his header says so (she sends "here" only from his chat). Gone from the
    // gateway, she is last seen at the next ask.
    void onlineAsTheServerReports() {
        AliceAndBob f;
        QVERIFY(f.start());
        ChatSession& bob = f.bobViewsAlice();
        bob.presence().tickPresence(true);
        QVERIFY(waitUntil([&] { return bob.presence().presenceLine(kAliceID) == QStringLiteral("在线"); }));
        QVERIFY(!bob.presence().present(kAliceID));   // no "here" came: she is not in his chat

        // She leaves his chat: "left", and still online.
        QVERIFY(f.aliceHere());
        view(f.alice, {});
        f.alice.session->presence().tickPresence(false);
        QVERIFY(waitUntil([&] { return !bob.presence().present(kAliceID); }));
        // Marker: her typing signal, sent after the "left" on the same link, reaches him after
        // anything the "left" set off there.
        f.alice.session->gateway().sendTyping(kBobID);
        QVERIFY(waitUntil([&] { return !bob.presence().typingNames("u:" + kAliceID).isEmpty(); }));
        QCOMPARE(bob.presence().presenceLine(kAliceID), QStringLiteral("在线"));

        f.w.closeSession(f.alice);
        QVERIFY(waitUntil([&] { return dev::ImGatewayHub::of(f.w.srv.server()).connections(kAliceID).isEmpty(); }));
        f.w.clock->advance(PresenceTracker::kOnlineEveryMs);
        bob.presence().tickPresence(false);
        QVERIFY(waitUntil([&] { return bob.presence().presenceLine(kAliceID) == QStringLiteral("最近曾上线"); }));
        QCOMPARE(bob.presence().lastSeen().value(kAliceID), Clock::now());
    }

    // The server tells a user whether a mutual friend is connected, and nothing of someone who
    // removed or blacklisted them; the app manager's status request is not the user's to make.
    void onlineToldOnlyToMutualFriends_data() {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<bool>("told");
        QTest::newRow("mutual friends") << "mutual" << true;
        QTest::newRow("she removed him") << "removed" << false;
        QTest::newRow("she removed and blacklisted him") << "blacklisted" << false;
    }
    void onlineToldOnlyToMutualFriends() {
        QFETCH(QString, relation);
        QFETCH(bool, told);
        AliceAndBob f;
        QVERIFY(f.start());
        dev::Db& db = f.w.srv.server().db();
        if (relation != u"mutual") db.exec("DELETE FROM im_friends WHERE owner_id = ? AND friend_id = ?", {kAliceID, kBobID});
        if (relation == u"blacklisted")
            db.exec("INSERT INTO im_blacks (owner_id, black_id, create_time, ex) VALUES (?, ?, 0, '')", {kAliceID, kBobID});
        ChatSession& bob = f.bobViewsAlice();
        await(bob.presence().refreshOnline(kAliceID));
        QCOMPARE(bob.presence().onlineNow().contains(kAliceID), told);
        QCOMPARE(bob.presence().presenceLine(kAliceID) == QStringLiteral("在线"), told);

        Json body = Json::object();
        body["userIDs"] = Json::array({kAliceID.toStdString()});
        const QUrl manager = Endpoints::im(QStringLiteral("/user/get_users_online_status"));
        const Json refused = await(ChatApi::post(manager, body, bob.session().token));
        QCOMPARE(jsonInt(refused, "errCode", 0), 1002);
        QCOMPARE(jsonText(refused, "errMsg"), QStringLiteral("NoPermissionError"));
        QCOMPARE(jsonText(refused, "errDlt"), QStringLiteral("only app manager"));
    }

    // However often a friend leaves and comes back to our chat, the server is asked about them
    // at most once in 5 s.
    void leavingAsksOncePerFiveSeconds() {
        AliceAndBob f;
        QVERIFY(f.start());
        ChatSession& bob = f.bobViewsAlice();
        const auto asked = [&] { return f.w.requestsTo("/api/user/get_users_status"); };
        bob.presence().tickPresence(true);
        QVERIFY(waitUntil([&] { return asked() == 1; }));
        for (int i = 0; i < 6; ++i) {
            bob.inbound().onGatewayMessage(signal(kAliceID, kBobID, {}, "presence", "here", Clock::now()));
            bob.inbound().onGatewayMessage(signal(kAliceID, kBobID, {}, "presence", "left", Clock::now()));
            f.w.clock->advance(PresenceTracker::kOnlineAgainMs / 6);
        }
        QVERIFY(requestsSettled());
        QCOMPARE(asked(), 1);
        f.w.clock->advance(PresenceTracker::kOnlineAgainMs);
        bob.inbound().onGatewayMessage(signal(kAliceID, kBobID, {}, "presence", "left", Clock::now()));
        QVERIFY(waitUntil([&] { return asked() == 2; }));
        bob.inbound().onGatewayMessage(signal(kAliceID, kBobID, {}, "presence", "left", Clock::now()));
        bob.presence().tickPresence(true);
        QVERIFY(requestsSettled());
        QCOMPARE(asked(), 2);
    }

    // A refresh that fails leaves no "online" standing from the answer before it: the line falls
    // back to the signals and last-seen time.
    void failedRefreshForgetsOnline() {
        AliceAndBob f;
        QVERIFY(f.start());
        ChatSession& bob = f.bobViewsAlice();
        bob.presence().tickPresence(true);
        QVERIFY(waitUntil([&] { return bob.presence().presenceLine(kAliceID) == QStringLiteral("在线"); }));
        f.w.srv->setFault(QStringLiteral("/api/user/get_users_status"), dev::Fault::error(500));
        f.w.clock->advance(PresenceTracker::kOnlineEveryMs);
        bob.presence().tickPresence(false);
        QVERIFY(waitUntil([&] { return !bob.presence().onlineNow().contains(kAliceID); }));
        QVERIFY(bob.presence().presenceLine(kAliceID) != QStringLiteral("在线"));
    }

    // Alice's screen ends (sign-out, a switch of account) while she looks at Bob's chat: he hears
    // "left" at once instead of seeing her there for another 50 s.
    void endOfTheScreenSaysLeft() {
        AliceAndBob f;
        QVERIFY(f.start());
        Heard atBob(f.bob, kAliceID);
        QVERIFY(f.aliceHere());
        f.w.closeSession(f.alice);
        QVERIFY(waitUntil([&] { return atBob.presence.size() == 2; }));
        QCOMPARE(atBob.presence, (QStringList{"here", "left"}));
        QVERIFY(!f.bob.session->presence().present(kAliceID));
    }

    // A friend whose chat is open and who says "here" for the first time is answered at once; a
    // second "here" within 50 s is not. Silent for 51 s, they are absent, last seen 50 s ago.
    // The session's own 5 s tick runs on the same clock, at a time set by how long the links
    // took to come up: the shift moves it (on an idle machine) to 50.5 s after the last "here",
    // where it expires the mark before the test's own tick.
    void answeringAFriendWhoArrives_data() {
        QTest::addColumn<qint64>("shift");
        QTest::newRow("tick after the test's") << qint64(0);
        QTest::newRow("tick inside the last second") << qint64(1500);
    }
    void answeringAFriendWhoArrives() {
        QFETCH(qint64, shift);
        AliceAndBob f;
        QVERIFY(f.start());
        SessionWorld& w = f.w;
        w.clock->advance(shift);
        Account& alice = f.alice;
        Heard atBob(f.bob, kAliceID);
        ChatSession& s = *alice.session;
        view(alice, kBobID);
        s.presence().setHereForTest(kBobID, Clock::now());  // as if the last tick had said "here" already
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, "presence", "here", Clock::now()));
        QVERIFY(waitUntil([&] { return atBob.presence.size() == 1; }));
        w.clock->advance(10000);
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, "presence", "here", Clock::now()));
        // Marker: a typing signal sent after the second "here" reaches Bob after any answer to it.
        s.gateway().sendTyping(kBobID);
        QVERIFY(waitUntil([&] { return atBob.typing == 1; }));
        QCOMPARE(atBob.presence.size(), 1);

        const qint64 lastHere = Clock::now();
        view(alice, {});
        s.presence().tickPresence(false);
        w.clock->advance(51000);
        // Whichever of the session's ticks came past 50 s left a last-seen time no later than the
        // expected one; the mark put back makes this tick, 51 s on, the one that expires it.
        s.presence().setPresentSinceForTest(kBobID, lastHere);
        s.presence().tickPresence(false);
        QVERIFY(!s.presence().present(kBobID));
        QCOMPARE(s.presence().lastSeen().value(kBobID), Clock::now() - 50000);
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, "presence", "here", Clock::now()));
        QVERIFY(s.presence().present(kBobID));
        s.inbound().onGatewayMessage(signal(kBobID, kAliceID, {}, "presence", "left", Clock::now()));
        QCOMPARE(s.presence().lastSeen().value(kBobID), Clock::now());
    }

    // The viewed friend's last-seen time is fetched at most once a minute.
    void lastSeenAskedOncePerMinute() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        ChatSession& s = *alice.session;
        s.setState([&] { s.people().setFriendsForTest(s.people().friends() + QList<Person>{presencePerson(kBobID, "Bob")}); });
        view(alice, kBobID);
        const auto asked = [&] { return w.requestsTo("/api/user/get_users_info"); };
        const int before = asked();
        s.presence().tickPresence(false);
        QVERIFY(waitUntil([&] { return s.presence().seenKnown().contains(kBobID); }));
        s.presence().tickPresence(true);
        w.clock->advance(60000);
        s.presence().tickPresence(false);
        QVERIFY(requestsSettled());
        QCOMPARE(asked(), before + 1);
        w.clock->advance(1);
        s.presence().tickPresence(false);
        QVERIFY(waitUntil([&] { return asked() == before + 2; }));
    }

    // Groups, the chat with myself and people who are not friends hear nothing.
    void noPresenceOutsideFriendsChats_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("group") << "g:" + kPresenceGroup;
        QTest::newRow("saved messages") << "u:" + kAliceID;
        QTest::newRow("not a friend") << "u:" + kCarolID;
    }
    void noPresenceOutsideFriendsChats() {
        QFETCH(QString, key);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        QVERIFY(w.connect(alice));
        QVERIFY(w.connect(carol));
        Heard atCarol(carol, kAliceID);
        ChatSession& s = *alice.session;
        s.setState([&] {
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{presencePerson(kBobID, "Bob")});
            const bool group = key.startsWith(u"g:");
            ModelEdit::model(s).putThread(Thread(key.mid(2), group, key));
            ModelEdit::model(s).setActiveKey(key);
        });
        alice.session->reads().setOnScreen(key);
        s.presence().tickPresence(true);
        QVERIFY(!s.presence().viewingPeer());
        QVERIFY(!s.presence().herePeer());
        // Markers: a typing signal to Carol comes after any "here" the tick sent her, and the
        // requests settle after any last-seen lookup it began.
        s.gateway().sendTyping(kCarolID);
        QVERIFY(waitUntil([&] { return atCarol.typing == 1; }));
        QVERIFY(requestsSettled());
        QVERIFY(atCarol.presence.isEmpty());
        QCOMPARE(w.requestsTo("/api/user/get_users_info"), 0);
    }

    void presenceLine_data() {
        QTest::addColumn<qint64>("presentAgo");  // -1: no mark
        QTest::addColumn<qint64>("seenAgo");     // -1: no last-seen time
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("line");
        QTest::newRow("said here 49 s ago") << qint64(49000) << qint64(-1) << false << "在线";
        QTest::newRow("said here 50 s ago") << qint64(50000) << qint64(-1) << false << "最近曾上线";
        QTest::newRow("seen an hour ago") << qint64(-1) << qint64(3600000) << true << "最近曾上线";
        QTest::newRow("seen just over a day ago") << qint64(-1) << qint64(86400000) << true << "已很久不上线";
        QTest::newRow("fetched, never seen") << qint64(-1) << qint64(-1) << true << "已很久不上线";
        QTest::newRow("nothing known") << qint64(-1) << qint64(-1) << false << "最近曾上线";
    }
    void presenceLine() {
        QFETCH(qint64, presentAgo);
        QFETCH(qint64, seenAgo);
        QFETCH(bool, known);
        QFETCH(QString, line);
        SessionWorld w;
        PresenceTracker& p = w.open(demo::kAlice).session->presence();
        const qint64 now = Clock::now();
        if (presentAgo >= 0) p.setPresentSinceForTest(kBobID, now - presentAgo);
        if (seenAgo >= 0) p.setLastSeenForTest(kBobID, now - seenAgo);
        if (known) p.setSeenKnownForTest(kBobID);
        QCOMPARE(p.presenceLine(kBobID), line);
    }

    // The 5 s tick settles a call that runs on another device of the account once the peer's
    // chat holds that call's final record among its 40 newest messages.
    void awayCallSettles_data() {
        QTest::addColumn<QString>("phase");     // "away" or "active"
        QTest::addColumn<QString>("record");    // the final record's call ID ("" for none)
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("from");      // the record's caller: "me" or "stranger"
        QTest::addColumn<int>("after");         // plain messages after the record
        QTest::addColumn<bool>("settled");
        QTest::newRow("hangup among the last 40") << "away" << "k" << "hangup" << "me" << 39 << true;
        QTest::newRow("timeout as the newest") << "away" << "k" << "timeout" << "me" << 0 << true;
        QTest::newRow("older than the last 40") << "away" << "k" << "hangup" << "me" << 40 << false;
        QTest::newRow("another call's record") << "away" << "z" << "hangup" << "me" << 0 << false;
        QTest::newRow("only an invite") << "away" << "k" << "invite" << "me" << 0 << false;
        QTest::newRow("a record naming others") << "away" << "k" << "hangup" << "stranger" << 0 << false;
        QTest::newRow("a call on this device") << "active" << "k" << "hangup" << "me" << 0 << false;
    }
    void awayCallSettles() {
        QFETCH(QString, phase);
        QFETCH(QString, record);
        QFETCH(QString, action);
        QFETCH(QString, from);
        QFETCH(int, after);
        QFETCH(bool, settled);
        SessionWorld w;
        ChatSession& s = *w.open(demo::kAlice).session;
        const QString me = s.session().userID;
        const QString caller = from == u"me" ? me : kStranger;
        Thread chat(kBobID, false, QStringLiteral("Bob"));
        qint64 t = 1000;
        for (int i = 0; i < 5; ++i) {
            ++t;
            chat.mutableMessages() << dm(QStringLiteral("a%1").arg(i), t, "earlier", t, {}, kBobID);
        }
        const QString text = callText(action, record, action == u"hangup" ? 30 : 0, caller, kBobID);
        // Always my device's record to Bob; a signal naming anyone else is made up.
        TextMessage call({.clientMsgID = "call", .sendID = me, .recvID = kBobID, .text = text, .sendTime = ++t,
                          .seq = t, .serviceKind = "call"});
        chat.mutableMessages() << call;
        for (int i = 0; i < after; ++i) {
            ++t;
            chat.mutableMessages() << dm(QStringLiteral("b%1").arg(i), t, "later", t, {}, kBobID);
        }
        s.setState([&] { ModelEdit::model(s).putThread(chat); });
        // Watching a call placed on my other device, or ringing here for Bob's.
        const bool away = phase == u"away";
        const CallPhase start = away ? CallPhase::away : CallPhase::incoming;
        CallSignal invite;
        invite.action = QStringLiteral("invite");
        invite.callID = invite.room = QStringLiteral("k");
        invite.from = away ? me : kBobID;
        invite.to = away ? kBobID : me;
        s.callSession().handle(invite, {}, QStringLiteral("Bob"));
        QCOMPARE(s.callSession().phase(), start);
        s.tick();
        QCOMPARE(s.callSession().phase(), settled ? CallPhase::idle : start);
        QCOMPARE(s.callSession().peerID(), settled ? QString() : kBobID);
    }
};

QZ_TEST(PresenceTrackerTest)
#include "presence_test.moc"
