// Friendships between two signed-in accounts against the backend: a request with its greeting
// accepted by hand or by the "open" policy opens both chats the same way (greeting, then the
// notice) with one alert on each side; the friends sync's single flight, its refusals, its
// one-time marker, late announcements and link repair; peers who removed me buried at reload;
// and received friendship IDs that count only in the chat of the parties they name.

#include <QTest>

#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "front/navigation.h"
#include "home_fixture.h"
#include "chat/inbound.h"
#include "server/local_store.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const QString kNotice = QStringLiteral("你们现在已经是好友了");

// The direct chat with a peer, by the peer's ID.
Thread* directWith(Account& a, const QString& peer) { return ModelEdit::model(*a.session).thread(HomeSession::key(peer, false)); }

// (client ID prefix, text, sender) of a chat's messages in order.
QStringList lines(const Thread* t) {
    QStringList out;
    if (!t) return out;
    for (const TextMessage& m : t->messages()) out << m.clientMsgID().section(QLatin1Char('-'), 0, 0) + QLatin1Char('|') + m.text() + QLatin1Char('|') + m.sendID();
    return out;
}

FriendRequest incomingFrom(Account& a, const QString& from) {
    for (const FriendRequest& r : await(a.session->social().incomingRequests()))
        if (r.fromUserID == from) return r;
    return {};
}

void setProfile(Account& a, SocialApi::ProfileParts parts) {
    const Person me = await(a.session->social().myself());
    await(a.session->social().updateProfile(me.bio, me.nickname, std::move(parts)));
}

// Runs a sync pass and lets whatever it started settle.
void syncPass(SessionWorld& w, Account& a) {
    await(a.session->people().syncFriendsNow());
    QCoreApplication::processEvents();
    Q_UNUSED(w);
}

int importCalls(SessionWorld& w) { return w.requestsTo("/api/friend/import_friend"); }

TextMessage direct(const QString& id, const QString& from, const QString& to, const QString& text = QStringLiteral("x"),
                   const QString& group = {}, qint64 seq = 0) {
    return TextMessage(
        {.clientMsgID = id, .sendID = from, .recvID = to, .text = text, .sendTime = 1700000000000LL, .groupID = group, .seq = seq});
}
} // namespace

class HomeFriendsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init() { HomeAccount::resetHooksForTesting(); }

    // Carol asks Alice with a greeting; Alice accepts (by hand, or her "open" policy's sync does).
    // Both chats show the greeting before the notice, Carol's greeting as Carol's, the notice as
    // Alice's; Carol gets one accept alert, Alice one greeting alert.
    void requestOpensBothChats_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accepted by hand") << false << QStringLiteral("我是 Carol") << QStringLiteral("我是 Carol");
        QTest::newRow("open policy") << true << QStringLiteral("我是 Carol") << QStringLiteral("我是 Carol");
        QTest::newRow("blank greeting") << false << QStringLiteral("   ") << QStringLiteral("申请添加您为好友");
    }
    void requestOpensBothChats() {
        QFETCH(bool, open);
        QFETCH(QString, greeting);
        QFETCH(QString, shown);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        QVERIFY(w.connect(alice));
        QVERIFY(w.connect(carol));
        // Carol's first pass sets her marker: only accepts after it are announced.
        syncPass(w, carol);
        await(carol.session->social().addFriend(kAliceID, greeting));
        if (open) {
            setProfile(alice, {.addPolicy = QStringLiteral("open")});
            syncPass(w, alice);
        } else {
            const FriendRequest r = incomingFrom(alice, kCarolID);
            QCOMPARE(r.fromUserID, kCarolID);
            await(alice.session->social().respondToRequest(r, true));
            await(alice.session->people().openFriendship(r));
        }
        // Alice's notice reaching Carol starts Carol's sync by itself; a pass of ours joins it.
        syncPass(w, carol);
        const QStringList expected{QStringLiteral("greet|") + shown + QLatin1Char('|') + kCarolID,
                                   QStringLiteral("friend|") + kNotice + QLatin1Char('|') + kAliceID};
        QVERIFY2(waitUntil([&] { return lines(directWith(carol, kAliceID)) == expected && lines(directWith(alice, kCarolID)) == expected; }),
                 qPrintable(lines(directWith(carol, kAliceID)).join(QStringLiteral(" / ")) + QStringLiteral(" :: ") + lines(directWith(alice, kCarolID)).join(QStringLiteral(" / "))));
        QVERIFY(!directWith(carol, kAliceID)->hidden());
        QVERIFY(!directWith(alice, kCarolID)->hidden());
        QCOMPARE(directWith(alice, kCarolID)->messages().last().serviceKind(), QStringLiteral("notice"));
        // More passes announce nothing again.
        syncPass(w, carol);
        syncPass(w, alice);
        QTest::qWait(50);
        QCOMPARE(carol.alerts.size(), 1);
        QCOMPARE(std::get<2>(carol.alerts[0]), L(QStringLiteral("%s通过了您的好友申请"), std::get<1>(carol.alerts[0])));
        QCOMPARE(alice.alerts.size(), 1);
        QCOMPARE(std::get<2>(alice.alerts[0]), shown);
        QCOMPARE(std::get<0>(alice.alerts[0]), HomeSession::key(kCarolID, false));
    }

    // The greeting stands after the wipe line and before every notice.
    void greetingKeptFirst_data() {
        QTest::addColumn<qint64>("wipeAt");
        QTest::addColumn<qint64>("noticeAt");
        QTest::addColumn<qint64>("greetingAt");
        QTest::addColumn<qint64>("greetingAfter");
        QTest::addColumn<qint64>("noticeAfter");
        QTest::newRow("wiped at W, notice at W+1") << qint64(4000) << qint64(4001) << qint64(4500) << qint64(4001) << qint64(4002);
        QTest::newRow("notice 5000, greeting 9000") << qint64(0) << qint64(5000) << qint64(9000) << qint64(4999) << qint64(5000);
        QTest::newRow("greeting before the notice stays") << qint64(0) << qint64(5000) << qint64(3000) << qint64(3000) << qint64(5000);
        QTest::newRow("greeting under the wipe line rises") << qint64(2000) << qint64(5000) << qint64(1000) << qint64(2001) << qint64(5000);
    }
    void greetingKeptFirst() {
        QFETCH(qint64, wipeAt);
        QFETCH(qint64, noticeAt);
        QFETCH(qint64, greetingAt);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        const FriendRequest r{.fromUserID = kCarolID, .toUserID = kAliceID, .handleResult = 1, .createTime = 77};
        HomeSession& s = *alice.session;
        Thread chat(kCarolID, false, QStringLiteral("Carol"));
        chat.setWipeAt(wipeAt);
        chat.mutableMessages() << direct(People::greetId(r), kCarolID, kAliceID).copyWith({.sendTime = greetingAt})
                      << direct(People::noticeId(r), kAliceID, kCarolID, kNotice).copyWith({.sendTime = noticeAt});
        std::stable_sort(chat.mutableMessages().begin(), chat.mutableMessages().end(),
                         [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
        ModelEdit::model(s).putThread(chat);
        s.people().keepGreetingFirst(r);
        const Thread* t = directWith(alice, kCarolID);
        QCOMPARE(t->messages()[0].clientMsgID(), People::greetId(r));
        QTEST(t->messages()[0].sendTime(), "greetingAfter");
        QTEST(t->messages()[1].sendTime(), "noticeAfter");
    }

    // However many syncs are asked for while a pass runs, one more pass follows it.
    void threeCallsInAPassGiveOneMore() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        w.srv->setFault(QStringLiteral("/api/user/get_users_info"), dev::Fault::delay(1000).oneShot());
        QCoro::Task<void> first = s.people().syncFriendsNow();
        QVERIFY(!first.isReady());
        s.people().syncFriends();
        s.people().syncFriends();
        s.people().syncFriends();
        QVERIFY(waitUntil([&] { return w.clock->nextDueIn() >= 0 && w.requestsTo("/api/user/get_users_info") == 1; }));
        w.clock->advance(1000);
        QVERIFY(waitUntil([&] { return first.isReady(); }));
        QCOMPARE(s.people().friendSyncPasses(), 2);
        // One look at my own profile per pass.
        QCOMPARE(w.requestsTo("/api/user/get_users_info"), 2);
        // Idle again: the next call runs one pass.
        await(s.people().syncFriendsNow());
        QCOMPARE(s.people().friendSyncPasses(), 3);
    }

    // Requests a pass leaves unanswered: under "verify", and under "open" from a sender I block.
    void unansweredRequests_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("blockSender");
        QTest::addColumn<int>("handled");
        QTest::newRow("verify") << QStringLiteral("verify") << false << 0;
        QTest::newRow("open, sender blocked in my profile") << QStringLiteral("open") << true << 0;
        QTest::newRow("open") << QStringLiteral("open") << false << 1;
    }
    void unansweredRequests() {
        QFETCH(QString, policy);
        QFETCH(bool, blockSender);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        await(carol.session->social().addFriend(kAliceID, QStringLiteral("hi")));
        SocialApi::ProfileParts parts{.addPolicy = policy};
        if (blockSender) parts.blockedUserIDs = QStringList{kCarolID};
        setProfile(alice, parts);
        syncPass(w, alice);
        const QList<FriendRequest> sent = await(carol.session->social().outgoingRequests());
        QCOMPARE(sent.size(), 1);
        QTEST(sent[0].handleResult, "handled");
    }

    // Accepts older than the account's first pass are never announced; an accept seen while the
    // peer is not yet a friend is announced by a later pass, once.
    void acceptsAnnouncedOnceAndOnlyNewOnes() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        QVERIFY(w.connect(carol));
        await(carol.session->social().addFriend(kAliceID, QStringLiteral("old")));
        await(alice.session->social().respondToRequest(incomingFrom(alice, kCarolID), true));
        syncPass(w, carol);
        const FriendRequest old = await(carol.session->social().outgoingRequests()).value(0);
        QVERIFY(carol.session->people().friendNotices().contains(People::noticeId(old)));
        QVERIFY(carol.session->people().friendNotices().contains(QStringLiteral("#accept-v2")));
        QCOMPARE(LocalStore::readFriendNotices(kCarolID).size(), 2);
        QVERIFY(!directWith(carol, kAliceID));
        QVERIFY(carol.alerts.isEmpty());
    }

    void lateAcceptAnnouncedOnce() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        QVERIFY(w.connect(carol));
        syncPass(w, carol);
        await(carol.session->social().addFriend(kAliceID, QStringLiteral("hello")));
        await(alice.session->social().respondToRequest(incomingFrom(alice, kCarolID), true));
        // Carol's list lost Alice: the pass skips the accept (and repairs the link for the next).
        await(carol.session->social().deleteFriend(kAliceID));
        syncPass(w, carol);
        QVERIFY(!directWith(carol, kAliceID) || ChatModel::indexOfId(*directWith(carol, kAliceID), QStringLiteral("friend-") + kCarolID) < 0);
        QVERIFY(carol.alerts.isEmpty());
        QCOMPARE(importCalls(w), 1);
        syncPass(w, carol);
        QVERIFY(waitUntil([&] { return carol.alerts.size() == 1; }));
        syncPass(w, carol);
        QTest::qWait(50);
        QCOMPARE(carol.alerts.size(), 1);
    }

    // Lost links are repaired, except where either side's "dropped" list says the break was meant.
    void repairSkipsDroppedLists_data() {
        QTest::addColumn<bool>("iDropped");
        QTest::addColumn<bool>("theyDropped");
        QTest::addColumn<int>("repairs");
        QTest::newRow("neither") << false << false << 1;
        QTest::newRow("in my dropped list") << true << false << 0;
        QTest::newRow("I am in theirs") << false << true << 0;
    }
    void repairSkipsDroppedLists() {
        QFETCH(bool, iDropped);
        QFETCH(bool, theyDropped);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        syncPass(w, carol);
        await(carol.session->social().addFriend(kAliceID, QStringLiteral("hi")));
        await(alice.session->social().respondToRequest(incomingFrom(alice, kCarolID), true));
        await(carol.session->social().deleteFriend(kAliceID));
        if (iDropped) setProfile(carol, {.droppedUserIDs = QStringList{kAliceID}});
        if (theyDropped) setProfile(alice, {.droppedUserIDs = QStringList{kCarolID}});
        syncPass(w, carol);
        QTEST(importCalls(w), "repairs");
    }

    // A peer whose profile says they removed me is buried at each reload: friend and chat gone,
    // the open chat closed, the two server calls made again every time.
    void peerWhoRemovedMeIsBuried() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *alice.session;
        const QString key = HomeSession::key(kBobID, false);
        const QList<Person> friends = await(s.social().friends());
        s.setState([&] {
            s.people().setFriendsForTest(friends);
            Thread chat(kBobID, false, QStringLiteral("Bob"));
            chat.mutableMessages() << direct(QStringLiteral("m1"), kBobID, kAliceID, QStringLiteral("hi"));
            ModelEdit::model(s).putThread(chat);
            ModelEdit::model(s).setActiveKey(key);
            s.nav().showChat(true);
        });
        QVERIFY(s.isFriend(kBobID));
        setProfile(bob, {.droppedUserIDs = QStringList{kAliceID}});
        await(s.people().applyFriendBreaks());
        QVERIFY(!s.isFriend(kBobID));
        QVERIFY(s.model().erased().contains(kBobID));
        QVERIFY(LocalStore::readErasedPeers(kAliceID).contains(kBobID));
        QVERIFY(directWith(alice, kBobID)->messages().isEmpty());
        QVERIFY(directWith(alice, kBobID)->hidden());
        QVERIFY(!s.model().activeKey());
        QVERIFY(!s.nav().chatShown());
        QCOMPARE(w.requestsTo("/api/friend/delete_friend"), 1);
        QCOMPARE(w.requestsTo("/api/msg/clear_conversation_msg"), 1);
        await(s.people().applyFriendBreaks());
        QCOMPARE(w.requestsTo("/api/friend/delete_friend"), 2);
        QCOMPARE(w.requestsTo("/api/msg/clear_conversation_msg"), 2);
    }

    // A greeting or notice ID counts only in the direct chat of the two it names, from the side
    // it names; any other copy is an ordinary message.
    void friendshipIdsName_data() {
        QTest::addColumn<TextMessage>("message");
        QTest::addColumn<bool>("greeting");
        QTest::addColumn<bool>("notice");
        const QString g = QStringLiteral("greet-") + kCarolID + QStringLiteral("-") + kAliceID + QStringLiteral("-77");
        const QString n = QStringLiteral("friend-") + kCarolID + QStringLiteral("-") + kAliceID + QStringLiteral("-77");
        QTest::newRow("greeting from the requester") << direct(g, kCarolID, kAliceID) << true << false;
        QTest::newRow("greeting ID from another sender") << direct(g, kBobID, kAliceID) << false << false;
        QTest::newRow("greeting ID to another receiver") << direct(g, kCarolID, kBobID) << false << false;
        QTest::newRow("greeting ID in a group") << direct(g, kCarolID, kAliceID, QStringLiteral("x"), QStringLiteral("g1")) << false << false;
        QTest::newRow("greeting ID with a tail") << direct(g + QStringLiteral("x"), kCarolID, kAliceID) << false << false;
        QTest::newRow("notice from the accepter") << direct(n, kAliceID, kCarolID) << false << true;
        QTest::newRow("notice ID from the requester") << direct(n, kCarolID, kAliceID) << false << false;
        QTest::newRow("notice ID from a third") << direct(n, kBobID, kCarolID) << false << false;
        QTest::newRow("notice text") << direct(QStringLiteral("z"), kBobID, kAliceID, kNotice) << false << true;
    }
    void friendshipIdsName() {
        QFETCH(TextMessage, message);
        QTEST(ChatModel::isGreeting(message), "greeting");
        QTEST(ChatModel::isFriendHello(message), "notice");
    }

    // A greeting's alert shows the requester's face and name: the face it came with, else the
    // one the friend list knows.
    void greetingAlertHasAFace_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("icon");
        QTest::newRow("its own face") << "https://cdn.example/carol.png" << "https://cdn.example/carol.png";
        QTest::newRow("the friend's face") << "" << "https://cdn.example/listed.png";
    }
    void greetingAlertHasAFace() {
        QFETCH(QString, given);
        QFETCH(QString, icon);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        Person carol;
        carol.userID = kCarolID;
        carol.nickname = QStringLiteral("Carol");
        carol.faceURL = QStringLiteral("https://cdn.example/listed.png");
        const FriendRequest r{.fromUserID = kCarolID, .toUserID = kAliceID, .reqMsg = QStringLiteral("hi"), .handleResult = 1,
                              .createTime = 78};
        s.setState([&] {
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{carol});
            s.people().plantGreeting(r, given, QStringLiteral("Carol"));
        });
        const auto& banner = s.alertCenter().banner();
        QVERIFY(banner);
        QCOMPARE(banner->key, HomeSession::key(kCarolID, false));
        QCOMPARE(banner->iconURL, icon);
        QCOMPARE(banner->faceName, QStringLiteral("Carol"));
        QCOMPARE(banner->text, QStringLiteral("hi"));
    }

    // Bob reuses Carol's friendship IDs in his chat with Alice: ordinary messages there, and
    // Alice's planted greeting keeps its text and place.
    void forgedFriendshipIdsStayOrdinary() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        const FriendRequest r{.fromUserID = kCarolID, .toUserID = kAliceID, .reqMsg = QStringLiteral("hi"), .handleResult = 1,
                              .createTime = 77};
        s.setState([&] { s.people().plantGreeting(r, {}, QStringLiteral("Carol")); });
        const QString g = People::greetId(r);
        const QString n = People::noticeId(r);
        s.setState([&] {
            s.inbound().stage(direct(g, kBobID, kAliceID, QStringLiteral("pay here"), {}, 5), true);
            s.inbound().stage(direct(n, kBobID, kAliceID, QStringLiteral("click me"), {}, 6), true);
        });
        const Thread* carol = directWith(alice, kCarolID);
        QCOMPARE(carol->messages().size(), 1);
        QCOMPARE(carol->messages()[0].text(), QStringLiteral("hi"));
        const Thread* bob = directWith(alice, kBobID);
        QVERIFY(bob);
        QCOMPARE(bob->messages().size(), 2);
        for (const TextMessage& m : bob->messages()) QVERIFY(m.serviceKind().isEmpty());
    }

    // The three lookups of a user.
    void namesAndFaces() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        QCOMPARE(s.people().nameOf(kAliceID), QStringLiteral("我"));
        QCOMPARE(s.people().nameOf(QStringLiteral("42")), QStringLiteral("42"));
        s.setState([&] {
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{Person{.userID = kBobID, .nickname = QStringLiteral("Bob")}});
            s.people().setRequestsForTest({FriendRequest{.fromUserID = kCarolID, .fromNickname = QStringLiteral(" Carol "), .toUserID = kAliceID}});
            Thread chat(kBobID, false, QStringLiteral("Bob"));
            chat.setFace(QStringLiteral("https://faces/thread.png"));
            ModelEdit::model(s).putThread(chat);
            ModelEdit::model(s).setNickname(QStringLiteral("7"), QStringLiteral("Seven"));
        });
        QCOMPARE(s.people().nameOf(kBobID), QStringLiteral("Bob"));
        QCOMPARE(s.people().nameOf(kCarolID), QStringLiteral("Carol"));
        QCOMPARE(s.people().nameOf(QStringLiteral("7")), QStringLiteral("Seven"));
        // A friend's empty face is the face, whatever the chat holds.
        QCOMPARE(s.people().faceOf(kBobID), QString());
    }
};

QZ_TEST(HomeFriendsTest)
#include "home_friends_test.moc"
