// Message history and read state over HTTP, against messages stored in the backend's message store.

#include <QTest>

#include <nlohmann/json.hpp>

#include "im_store.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "social_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Stores n text messages from alice to bob; returns the conversation ID.
QString seedChat(dev::DevServer& server, int n, int firstIndex = 1) {
    // Messages go straight into the backend's store and not through the client, so seeding leaves
    // no send requests of alice's behind.
    dev::ImStore& store = dev::ImStore::of(server);
    for (int i = firstIndex; i < firstIndex + n; ++i) {
        dev::MsgData m;
        m.sendID = demo::kAliceID;
        m.recvID = demo::kBobID;
        // The index goes into the client ID, the text and the send time, so a result can be traced
        // to its message: i = 12 gives "c12", "hello 12" and a time 12 ms past the base. A second
        // batch needs a firstIndex past the first one, or the IDs repeat.
        m.clientMsgID = QString("c%1").arg(i);
        m.senderPlatformID = 5;
        m.senderNickname = "Alice";
        m.sessionType = 1;
        m.msgFrom = 100;
        m.contentType = 101;
        // The content is itself JSON text with the words inside, and the client unwraps it: text()
        // gives back plain "hello 60".
        m.content = QStringLiteral(R"({"content":"hello %1"})").arg(i).toUtf8();
        m.sendTime = 1700000000000LL + i;
        store.send(m);
    }
    return dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID);
}

// Keeps the order of the list, so comparing the result checks sorting and gaps as well as which
// messages came.
QList<qint64> historySeqsOf(const QList<TextMessage>& list) {
    QList<qint64> out;
    for (const auto& m : list) out.append(m.seq());
    return out;
}

} // namespace

// Runs SocialApi against a fresh backend per test, so seqs start at 1 and message i has seq i.
// Several checks compare request counts as well as results, because an early return and an empty
// server answer look the same to the caller.
class SocialHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void catchUpAsksForTheLast50() {
        SocialWorld w;
        SocialApi& bob = w.api(demo::kBob);
        QCOMPARE(QZ_AWAIT(bob.recentMessages()).conversationIDs.size(), 0);
        const QString conv = seedChat(w.server(), 60);
        // The catch-up above is already in the log; clearing it leaves the pull count below to the
        // second catch-up alone.
        w.srv()->clearLog();
        const ChatHistory h = QZ_AWAIT(bob.recentMessages());
        QCOMPARE(h.conversationIDs, QStringList{conv});
        QCOMPARE(h.messages.size(), 50);
        // With 60 messages the last 50 begin at 60 - 50 + 1 = 11, and they arrive oldest first.
        QCOMPARE(h.messages.first().seq(), qint64(11));
        QCOMPARE(h.messages.last().text(), QString("hello 60"));
        QCOMPARE(h.messages.last().senderName(), QString("Alice"));
        const auto pull = w.srv()->requestsTo("/api/msg/pull_msg_by_seq");
        QCOMPARE(pull.size(), 1);
        const auto range = pull[0].json()["seqRanges"][0];
        QCOMPARE(range["begin"].get<qint64>(), 11);
        QCOMPARE(range["end"].get<qint64>(), 60);
        QCOMPARE(range["num"].get<qint64>(), 50);
    }

    void rangesRecallsAndDeletes() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& bob = w.api(demo::kBob);
        const QString conv = seedChat(w.server(), 12);
        QCOMPARE(historySeqsOf(QZ_AWAIT(bob.pullSeqRange(conv, 1, 5))), (QList<qint64>{1, 2, 3, 4, 5}));
        // A begin of 0, an end before the begin and an empty conversation ID must give an empty
        // list without asking the server, so the count taken here may not move.
        const int pulls = w.requestsTo("/api/msg/pull_msg_by_seq");
        QVERIFY(QZ_AWAIT(bob.pullSeqRange(conv, 0, 5)).isEmpty());
        QVERIFY(QZ_AWAIT(bob.pullSeqRange(conv, 5, 4)).isEmpty());
        QVERIFY(QZ_AWAIT(bob.pullSeqRange({}, 1, 4)).isEmpty());
        QCOMPARE(w.requestsTo("/api/msg/pull_msg_by_seq"), pulls);

        // Only the sender recalls; the recall shows in the catch-up and vanishes from ranges.
        QCOMPARE(failureOf(bob.revokeMine(conv, 12)), L("没有这个权限"));
        QZ_AWAIT(alice.revokeMine(conv, 12));
        const ChatHistory h = QZ_AWAIT(bob.recentMessages());
        QCOMPARE(h.revokedIDs, QStringList{"c12"});
        // Told with who recalled it and where, which the chat checks against its own message.
        QCOMPARE(h.recalls.size(), 1);
        QCOMPARE(h.recalls[0].clientMsgID, QStringLiteral("c12"));
        QCOMPARE(h.recalls[0].sendID, QString::fromLatin1(demo::kAliceID));
        QCOMPARE(h.recalls[0].recvID, QString::fromLatin1(demo::kBobID));
        QCOMPARE(h.messages.size(), 11);
        // The range may come back shorter than asked: of 10, 11 and 12 the recalled 12 is left
        // out.
        QCOMPARE(QZ_AWAIT(bob.pullSeqRange(conv, 10, 12)).size(), 2);

        // Deleting and clearing work per user. Bob's range gets a gap at 3 and later his history
        // is empty, while alice still reads all five and keeps 11, her 12 less the recalled one.
        QZ_AWAIT(bob.deleteForMe(conv, {3}));
        QCOMPARE(historySeqsOf(QZ_AWAIT(bob.pullSeqRange(conv, 1, 5))), (QList<qint64>{1, 2, 4, 5}));
        QCOMPARE(QZ_AWAIT(alice.pullSeqRange(conv, 1, 5)).size(), 5);
        QZ_AWAIT(bob.clearConversation(conv));
        QVERIFY(QZ_AWAIT(bob.recentMessages()).messages.isEmpty());
        QCOMPARE(QZ_AWAIT(alice.recentMessages()).messages.size(), 11);

        // A stranger can't touch the conversation.
        SocialApi& carol = w.api(demo::kCarol);
        QCOMPARE(failureOf(carol.deleteForMe(conv, {1})), L("没有这个权限"));
        // Reading fails differently from deleting: a stranger's pull gives an empty list and no
        // exception.
        QVERIFY(QZ_AWAIT(carol.pullSeqRange(conv, 1, 5)).isEmpty());
    }

    void jumpToAMessage() {
        SocialWorld w;
        SocialApi& bob = w.api(demo::kBob);
        const QString conv = seedChat(w.server(), 200);
        // Found by walking back in windows of 80: 121-200, 41-120, 1-40.
        w.srv()->clearLog();
        // Seq 0 means the place is unknown, so three windows are searched before c5 turns up, and
        // a fourth pull fetches its surroundings. These reach 30 to either side, cut off at the
        // start: 5 - 30 becomes 1, and 5 + 30 = 35.
        const auto around = QZ_AWAIT(bob.messagesAround(conv, "c5", 0));
        QCOMPARE(around.first().seq(), qint64(1));
        QCOMPARE(around.last().seq(), qint64(35));
        QCOMPARE(w.requestsTo("/api/msg/pull_msg_by_seq"), 4);
        // A stale seq is looked up afresh.
        const auto fixed = QZ_AWAIT(bob.messagesAround(conv, "c150", 10));
        QCOMPARE(fixed.first().seq(), qint64(120));
        QCOMPARE(fixed.last().seq(), qint64(180));
        QVERIFY(QZ_AWAIT(bob.messagesAround(conv, "missing", 0)).isEmpty());
        // Without a client ID the seq alone is the centre: 70 to 130 is 61 messages.
        QCOMPARE(QZ_AWAIT(bob.messagesAround(conv, {}, 100)).size(), 61);
    }

    void readCursorsAndGroupReads() {
        SocialWorld w;
        SocialApi& bob = w.api(demo::kBob);
        const QString conv = seedChat(w.server(), 30);
        QZ_AWAIT(bob.markConversationRead(conv, 20, {18, 19, 20}));
        const auto cursors = QZ_AWAIT(bob.readCursors());
        QCOMPARE(cursors.value(conv).hasReadSeq, qint64(20));
        // An empty seq list or an empty conversation ID must end before the request, even with a
        // valid read position beside it.
        const int marks = w.requestsTo("/api/msg/mark_conversation_as_read");
        QZ_AWAIT(bob.markConversationRead(conv, 25, {}));
        QZ_AWAIT(bob.markConversationRead({}, 25, {25}));
        QCOMPARE(w.requestsTo("/api/msg/mark_conversation_as_read"), marks);

        QZ_AWAIT(bob.rememberGroupRead("g1", 7));
        // Group read positions are kept in the user's own profile, so a write shows up as a
        // profile update. They only move forward: after 7, a 5 is dropped without a request, as
        // are an empty group ID and a 0, while 9 is written and reads back.
        const int writes = w.requestsTo("/api/user/update_user_info");
        QZ_AWAIT(bob.rememberGroupRead("g1", 5));
        QZ_AWAIT(bob.rememberGroupRead("", 9));
        QZ_AWAIT(bob.rememberGroupRead("g1", 0));
        QCOMPARE(w.requestsTo("/api/user/update_user_info"), writes);
        QZ_AWAIT(bob.rememberGroupRead("g1", 9));
        QCOMPARE(seqIn(QZ_AWAIT(bob.myself()).reads, "g1"), qint64(9));
    }
};

QZ_TEST(SocialHistoryTest)
#include "social_history_test.moc"
