// Read state against the backend: marking a chat read on the server with one notice to the other
// devices per burst, group read positions in the profile, read cursors from another device of the
// same account (the chat's banner taken down), a host read notice, the open chat read as it shows, and the other members' read
// positions in a group.

#include <QTest>
#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/read_marks.h"
#include "home_fixture.h"
#include "session_fixture.h"
#include "chat/announcements.h"
#include "chat/inbound.h"
#include "im_gateway.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

TextMessage fromAlice(const QString& id, qint64 seq, const QString& groupID = {}) {
    return TextMessage({.clientMsgID = id, .sendID = kAliceID, .recvID = groupID.isEmpty() ? kBobID : QString(),
                        .text = "t" + id, .sendTime = 1700000000000LL + seq, .groupID = groupID, .seq = seq});
}

int notices(SessionWorld& w) { return w.requestsTo("/svc/push/read"); }

// Stores n texts of alice's (to bob, or to a group) after the seqs there are, each pushed to
// whoever is connected as the gateway pushes a sent message.
void pushFromAlice(SessionWorld& w, int n, const QString& groupID, int& made) {
    dev::ImStore& store = dev::ImStore::of(w.srv.server());
    dev::ImGatewayHub& hub = dev::ImGatewayHub::of(w.srv.server());
    for (int i = 0; i < n; ++i) {
        ++made;
        dev::MsgData m;
        m.sendID = kAliceID;
        m.recvID = groupID.isEmpty() ? kBobID : QString();
        m.groupID = groupID;
        m.clientMsgID = QStringLiteral("burst-%1").arg(made);
        m.senderPlatformID = 5;
        m.sessionType = groupID.isEmpty() ? 1 : 3;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = QStringLiteral("{\"content\":\"b%1\"}").arg(made).toUtf8();
        m.sendTime = 1710000000000LL + made;
        hub.push(store.send(m));
    }
}

// The bodies of the server markings since the log was cleared: (hasReadSeq, seqs).
QList<std::pair<qint64, QList<qint64>>> markings(SessionWorld& w) {
    QList<std::pair<qint64, QList<qint64>>> out;
    for (const dev::LoggedRequest& r : w.srv->requestsTo(QStringLiteral("/api/msg/mark_conversation_as_read"))) {
        const auto j = r.json();
        QList<qint64> seqs;
        for (const auto& s : j["seqs"]) seqs << s.get<qint64>();
        out << std::pair{j["hasReadSeq"].get<qint64>(), seqs};
    }
    return out;
}
} // namespace

class HomeReadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // 2,000 texts after a read position, pushed live while another chat is on screen (each poll
    // numbers only the newest 50 of them), or stored while the app was closed and caught up
    // after a restart: the chat counts every one, whatever it holds, and the badge's sum with
    // it. Read, it counts none, also after the next poll.
    void countsPastWhatIsHeld_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("restart");
        QTest::newRow("direct, pushed live") << false << false;
        QTest::newRow("group, pushed live") << true << false;
        QTest::newRow("direct, after a restart") << false << true;
        QTest::newRow("group, after a restart") << true << true;
    }
    void countsPastWhatIsHeld() {
        QFETCH(bool, group);
        QFETCH(bool, restart);
        SessionWorld w;
        Account* bob = &w.open(demo::kBob);
        bob->session->reads().setOnScreen("u:" + kCarolID);
        QString groupID;
        if (group) groupID = await(bob->session->social().createGroup({kAliceID}, QStringLiteral("读书会"))).groupID;
        const QString key = group ? "g:" + groupID : "u:" + kAliceID;
        seedFromAlice(w, 5, groupID);
        await(bob->session->history().pullHistory(true));
        QVERIFY(chatOf(*bob, key));
        bob->session->setState([&] { bob->session->reads().markSeen(*chatOf(*bob, key)); });
        const qint64 readAt = chatOf(*bob, key)->readSeq();
        QVERIFY(readAt >= 5);
        int made = 0;
        if (restart) {
            bob->session->remember();
            w.closeSession(*bob);
            pushFromAlice(w, 2000, groupID, made);
            bob = &w.open(demo::kBob);
            bob->session->reads().setOnScreen("u:" + kCarolID);
            QCOMPARE(chatOf(*bob, key)->readSeq(), readAt);
            await(bob->session->history().pullHistory(true));
        } else {
            QVERIFY(w.connect(*bob));
            for (int half = 0; half < 2; ++half) {
                pushFromAlice(w, 1000, groupID, made);
                QVERIFY(waitUntil([&] { return ChatModel::indexOfId(*chatOf(*bob, key), QStringLiteral("burst-%1").arg(made)) >= 0; }, 60000));
                await(bob->session->history().pullHistory(true));
            }
        }
        Thread* chat = chatOf(*bob, key);
        QCOMPARE(chat->unread(), 2000);
        QCOMPARE(bob->session->alertCenter().total(), 2000);
        QCOMPARE(bob->session->reads().otherUnread(Thread(kCarolID, false, {})), 2000);

        bob->session->setState([&] { bob->session->reads().markSeen(*chat); });
        QCOMPARE(chat->unread(), 0);
        await(bob->session->history().pullHistory(true));
        QCOMPARE(chatOf(*bob, key)->unread(), 0);
        QCOMPARE(bob->session->alertCenter().total(), 0);
    }

    // What the last pull left unpulled is kept in the box: a restart counts it at once, and goes on
    // counting it while every pull fails (the app started offline), not just what the chat holds.
    void unpulledCountsAfterARestart() {
        SessionWorld w;
        Account* bob = &w.open(demo::kBob);
        const QString key = "u:" + kAliceID;
        seedFromAlice(w, 200);
        await(bob->session->history().pullHistory(true));
        QCOMPARE(chatOf(*bob, key)->unread(), 200);
        bob->session->remember();
        w.closeSession(*bob);
        w.srv->setFault(QStringLiteral("/api/msg/"), dev::Fault::error(dev::Err::Server));
        bob = &w.open(demo::kBob);
        QVERIFY(chatOf(*bob, key)->messages().size() < 200);
        QCOMPARE(chatOf(*bob, key)->unread(), 200);
        await(bob->session->history().pullHistory(true));
        QCOMPARE(chatOf(*bob, key)->unread(), 200);
        QCOMPARE(bob->session->alertCenter().total(), 200);
    }

    // A direct chat read: every loaded seq posted with the highest, then one notice to the other
    // devices 1.5 s later naming the chat; reading again with nothing newer tells nobody.
    void directChatRead() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString key = "u:" + kAliceID;
        const QString conv = seedFromAlice(w, 9);
        const QList<TextMessage> stored = await(s.social().pullSeqRange(conv, 1, 9));
        s.setState([&] {
            for (const TextMessage& m : stored)
                if (m.seq() % 2 == 1 && m.seq() >= 5) s.inbound().stage(m, false);
            // A message not yet confirmed by the server is not posted.
            s.inbound().stage(TextMessage({.clientMsgID = "mine", .sendID = kBobID, .recvID = kAliceID, .text = "x",
                                 .sendTime = 1700000000100LL, .localStatus = "pending"}),
                    false);
        });
        w.srv->clearLog();
        await(s.reads().markSeen(key));
        QCOMPARE(markings(w), (QList<std::pair<qint64, QList<qint64>>>{{9, {5, 7, 9}}}));
        QCOMPARE(notices(w), 0);
        w.clock->advance(1499);
        QCoreApplication::processEvents();
        QCOMPARE(notices(w), 0);
        w.clock->advance(1);
        QVERIFY(waitUntil([&] { return notices(w) == 1; }));
        const auto body = w.srv->requestsTo(QStringLiteral("/svc/push/read")).first().json();
        QCOMPARE(QString::fromStdString(body["thread"].get<std::string>()), key);
        await(s.reads().markSeen(key));
        w.clock->advance(1500);
        QCoreApplication::processEvents();
        QCOMPARE(notices(w), 1);
        QCOMPARE(markings(w).size(), 2);
    }

    // Three reads of a group within a second, each newer: three markings, one notice 1.5 s after
    // the third; a repeated read without a newer seq does not push the notice back. The profile
    // keeps the group's read position for my other devices.
    void groupReadBurst() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString groupID = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        const QString key = "g:" + groupID;
        const QString conv = seedFromAlice(w, 3, groupID);
        const QList<TextMessage> stored = await(s.social().pullSeqRange(conv, 1, 3));
        w.srv->clearLog();
        for (qint64 seq = 1; seq <= 3; ++seq) {
            s.setState([&] { s.inbound().stage(stored[seq - 1], true); });
            await(s.reads().markSeen(key));
            if (seq < 3) w.clock->advance(400);
        }
        QCOMPARE(markings(w).size(), 3);
        w.clock->advance(1000);
        await(s.reads().markSeen(key));
        QCOMPARE(markings(w).size(), 4);
        w.clock->advance(499);
        QCoreApplication::processEvents();
        QCOMPARE(notices(w), 0);
        w.clock->advance(1);
        QVERIFY(waitUntil([&] { return notices(w) == 1; }));
        const auto me = await(s.social().findUser(kBobID));
        QCOMPARE(seqIn(me->reads, groupID), qint64(3));
    }

    // The announcements chat is read here only.
    void announcementsReadLocally() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        s.setState([&] { ReadMarks::takeCount(*ModelEdit::model(s).thread(s.announcements().ensureAnnounce().key()), 2, 0); });
        w.srv->clearLog();
        await(s.reads().markSeen("u:" + kAnnounceSender));
        QCOMPARE(s.model().thread("u:" + kAnnounceSender)->unread(), 0);
        QCOMPARE(markings(w).size(), 0);
    }

    // Bob reads Alice's chat on his second device: the cursor zeroes it here and clears its
    // notifications; the chat on screen is left to read by itself.
    void cursorFromSecondDevice() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        Account& bob2 = w.open(demo::kBob);
        Account& alice = w.open(demo::kAlice);
        ChatSession& s = *bob.session;
        const QString groupID = await(alice.session->social().createGroup({kBobID}, QStringLiteral("读书会"))).groupID;
        QVERIFY(w.connect(alice));
        await(alice.session->gateway().sendText(QStringLiteral("one"), {.recvUserID = kBobID}));
        await(alice.session->gateway().sendText(QStringLiteral("two"), {.recvUserID = kBobID}));
        await(alice.session->gateway().sendText(QStringLiteral("all"), {.groupID = groupID}));
        await(s.history().pullHistory());
        await(bob2.session->history().pullHistory());
        const QString direct = "u:" + kAliceID;
        const QString group = "g:" + groupID;
        QCOMPARE(s.model().thread(direct)->unread(), 2);
        QCOMPARE(s.model().thread(group)->unread(), 1);
        // The group is on screen here with the app behind: shown, not read.
        s.lifeChanged(false);
        bob.session->reads().setOnScreen(group);
        ModelEdit::model(s).setActiveKey(group);
        await(bob2.session->reads().markSeen(direct));
        await(bob2.session->reads().markSeen(group));
        s.alertCenter().setBannerForTest(AlertBanner{QStringLiteral("two"), QStringLiteral("Alice"), {}, direct, QStringLiteral("Alice")});
        QStringList cleared;
        connect(&s, &ChatSession::alertsCleared, &s, [&](const QStringList& keys) { cleared << keys; });
        await(s.reads().applyCursors());
        QCOMPARE(s.model().thread(direct)->unread(), 0);
        QCOMPARE(s.model().thread(group)->unread(), 1);
        QCOMPARE(cleared, QStringList{direct});
        QVERIFY(!s.alertCenter().banner());
    }

    // A message pushed without a seq counts nothing; when the pull gives it its seq it is unread.
    void seqArrivingLaterCounts() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        s.setState([&] { s.inbound().stage(fromAlice("late", 0), true); });
        const Thread* chat = s.model().thread("u:" + kAliceID);
        QCOMPARE(chat->unread(), 0);
        s.setState([&] { s.inbound().stage(fromAlice("late", 4), false); });
        QCOMPARE(chat->unread(), 1);
    }

    // A host read notice: for this account (or naming nobody) the cursors are read again; one
    // naming only other accounts leaves this one alone.
    void remoteRead_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("cursorReads");
        QTest::newRow("nobody named") << QString() << 1;
        QTest::newRow("this account") << QStringLiteral("42,%1").arg(kBobID) << 1;
        QTest::newRow("other accounts only") << QStringLiteral("42,43") << 0;
    }
    void remoteRead() {
        QFETCH(QString, to);
        QFETCH(int, cursorReads);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        w.srv->clearLog();
        bob.session->reads().onRemoteRead("u:" + kAliceID, to);
        QCoreApplication::processEvents();
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/msg/get_conversations_has_read_and_max_seq") == cursorReads; }));
        QCOMPARE(w.requestsTo("/api/msg/get_conversations_has_read_and_max_seq"), cursorReads);
    }

    // The screen says which chat it shows (setOnScreen) and the data side reads only that. A
    // chat that comes on screen with the app in front is read, here and on the server; while it
    // shows, what arrives is read as it comes. With the app behind, a page over it or the window
    // hidden, it counts; so does a chat the record names that is no longer the open one.
    void onScreenChatIsRead() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString key = "u:" + kAliceID;
        const auto arrives = [&](const QString& id, qint64 seq) { s.setState([&] { s.inbound().stage(fromAlice(id, seq), false); }); };
        s.setState([&] {
            s.inbound().stage(fromAlice("a", 3), false);
            s.inbound().stage(TextMessage({.clientMsgID = "c", .sendID = kCarolID, .recvID = kBobID, .text = "c",
                                 .sendTime = 1700000000009LL, .seq = 1}),
                    false);
        });
        ModelEdit::model(s).setActiveKey(key);
        Thread* chat = ModelEdit::model(s).thread(key);
        QCOMPARE(s.reads().otherUnread(*chat), 1);
        // In the background: on screen, not read.
        s.lifeChanged(false);
        s.reads().setOnScreen(key);
        QVERIFY(s.viewing(*chat) && !s.watching(*chat));
        QCOMPARE(chat->unread(), 1);
        // Back in front while a page covers the chat: still not.
        s.reads().setOnScreen({});
        s.lifeChanged(true);
        QCOMPARE(chat->unread(), 1);
        // The page goes and the chat shows again: read.
        w.srv->clearLog();
        s.reads().setOnScreen(key);
        QCOMPARE(chat->unread(), 0);
        QCOMPARE(chat->readSeq(), 3);
        QVERIFY(waitUntil([&] { return markings(w).size() >= 1; }));
        // On screen, what arrives is read as it comes.
        arrives("b", 4);
        QCOMPARE(chat->unread(), 0);
        QCOMPARE(chat->readSeq(), 4);
        // The window hidden: what arrives counts, until the chat shows again.
        s.reads().setOnScreen({});
        arrives("d", 5);
        QCOMPARE(chat->unread(), 1);
        s.reads().setOnScreen(key);
        QCOMPARE(chat->unread(), 0);
        // Another chat opened, the screen not told yet: the one left counts what arrives.
        ModelEdit::model(s).setActiveKey("u:" + kCarolID);
        arrives("e", 6);
        QCOMPARE(chat->unread(), 1);
    }

    // The other members' read positions of a group, from their profiles; mine is left out.
    void groupReaders() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        Account& carol = w.open(demo::kCarol);
        const QString groupID = await(alice.session->social().createGroup({kBobID, kCarolID}, QStringLiteral("读书会"))).groupID;
        await(carol.session->social().rememberGroupRead(groupID, 4));
        await(bob.session->reads().loadSeen(groupID));
        QHash<QString, qint64> seen;
        for (const ReadCursors::Seen& r : bob.session->reads().readers().value(groupID)) seen.insert(r.userID, r.readSeq);
        QCOMPARE(seen, (QHash<QString, qint64>{{kAliceID, 0}, {kCarolID, 4}}));
    }
};
QZ_TEST(HomeReadTest)

#include "home_read_test.moc"
