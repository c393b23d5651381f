// History that is pulled rather than pushed, against messages stored in the backend: the recent
// pull and the chats it makes, paging of the open chat (codes, floors, gaps, the busy answer,
// pages from the view's seq, wiped messages), and back-fill of a group's past. Ranges asked for
// are read from the backend's request log.

#include <QTest>
#include <nlohmann/json.hpp>

#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat_fixture.h"
#include "chat/home_history.h"
#include "home_fixture.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
constexpr qint64 kBase = 1700000000000LL;

// Texts 1..n from one user to another, message i sent at kBase + i s; the conversation ID.
QString seedDirect(SessionWorld& w, const QString& from, const QString& to, int n) {
    return seedTexts(w.srv.server(), {.from = from, .to = to, .count = n, .id = from + u'-' + to + QStringLiteral("-%1"),
                                      .text = QStringLiteral("m%1"), .base = kBase, .stepMs = 1000});
}

QString seedGroup(SessionWorld& w, const QString& groupID, int n) {
    return seedTexts(w.srv.server(), {.from = kAliceID, .groupID = groupID, .count = n, .id = QStringLiteral("g-%1"),
                                      .text = QStringLiteral("g%1"), .base = kBase, .stepMs = 1000});
}

QList<qint64> seqsOf(const Thread& t) {
    QList<qint64> out;
    for (const TextMessage& m : t.messages()) out << m.seq();
    return out;
}

QList<qint64> span(qint64 a, qint64 b) {
    QList<qint64> out;
    for (qint64 s = a; s <= b; ++s) out << s;
    return out;
}

// The chat with seqs [a, b] of each range loaded, open on screen.
Thread& openWith(Account& a, const QString& key, const QString& conv, const QList<std::pair<qint64, qint64>>& ranges) {
    ChatSession& s = *a.session;
    Thread* t = chatOf(a, key);
    if (!t) t = &ModelEdit::model(s).putThread(Thread(key.mid(2), key.startsWith(QLatin1String("g:")), key.mid(2)));
    for (const auto& [from, to] : ranges) s.history().mergeMessages(*t, await(s.social().pullSeqRange(conv, from, to)));
    ModelEdit::model(s).setActiveKey(key);
    return *t;
}

using Range = std::pair<qint64, qint64>;
using Ask = std::tuple<qint64, bool, int>;   // seq passed, older, answer
using Asks = QList<Ask>;
// The seq ranges pulled since the log was last cleared.
QList<Range> pulledRanges(SessionWorld& w) {
    QList<Range> out;
    for (const dev::LoggedRequest& r : w.srv->requestsTo(QStringLiteral("/api/msg/pull_msg_by_seq"))) {
        const auto j = r.json();
        for (const auto& range : j["seqRanges"]) out << Range{range["begin"].get<qint64>(), range["end"].get<qint64>()};
    }
    return out;
}
} // namespace

class HomeHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The recent pull: the last 50 of each conversation, the saved-messages chat for a talk with
    // myself, no shown chat for a blocked peer, a hidden (not dismissed) chat shown again, and a
    // group the model does not know yet named by one reload of the contacts.
    void pullMakesTheChats() {
        SessionWorld w;
        seedDirect(w, kAliceID, kBobID, 60);
        seedDirect(w, kBobID, kBobID, 1);
        Account& bob = w.open(demo::kBob);
        bob.session->people().setBlockedForTest(bob.session->people().blocked() + QSet<QString>{kCarolID});
        await(bob.session->history().pullHistory());
        const Thread* alice = chatOf(bob, "u:" + kAliceID);
        QVERIFY(alice);
        QCOMPARE(seqsOf(*alice), span(11, 60));
        QVERIFY(!alice->hidden());
        // The ten older ones, not pulled, are unread as well.
        QCOMPARE(alice->unread(), 60);
        const Thread* saved = chatOf(bob, "u:" + kBobID);
        QVERIFY(saved);
        QCOMPARE(saved->title(), QStringLiteral("收藏夹"));
        bob.session->history().ensureThreadFromConversation(dev::ImStore::singleConversationID(kCarolID, kBobID));
        QVERIFY(!chatOf(bob, "u:" + kCarolID));

        chatOf(bob, "u:" + kAliceID)->setHidden(true);
        await(bob.session->history().pullHistory());
        QVERIFY(!chatOf(bob, "u:" + kAliceID)->hidden());
        QCOMPARE(chatOf(bob, "u:" + kAliceID)->messages().size(), 50);

        const GroupRoom room = await(bob.session->social().createGroup({kAliceID}, QStringLiteral("读书会")));
        seedGroup(w, room.groupID, 2);
        w.srv->clearLog();
        await(bob.session->history().pullHistory());
        QCOMPARE(w.requestsTo("/api/group/get_joined_group_list"), 1);
        QCOMPARE(chatOf(bob, "g:" + room.groupID)->title(), QStringLiteral("读书会"));
    }

    // The server keeps listing the conversation of a chat deleted here (and of one never made
    // here): the pull lists neither while it holds nothing to show; a new message brings the
    // deleted chat back, and a conversation with one makes its chat listed.
    void emptyConversationsStayOut() {
        SessionWorld w;
        seedDirect(w, kAliceID, kBobID, 3);
        Account& bob = w.open(demo::kBob);
        await(bob.session->history().pullHistory());
        const QString key = "u:" + kAliceID;
        QVERIFY(chatOf(bob, key) && !chatOf(bob, key)->hidden());
        await(bob.session->people().deleteDirectChat(*chatOf(bob, key), false));
        QVERIFY(chatOf(bob, key)->hidden());
        await(bob.session->history().pullHistory());
        QVERIFY(chatOf(bob, key)->messages().isEmpty());
        QVERIFY2(chatOf(bob, key)->hidden(), "a deleted chat comes back empty");
        bob.session->history().ensureThreadFromConversation(dev::ImStore::singleConversationID(kCarolID, kBobID));
        QVERIFY2(chatOf(bob, "u:" + kCarolID)->hidden(), "a conversation without messages makes a listed chat");

        seedTexts(w.srv.server(), {.from = kAliceID, .to = kBobID, .count = 1, .id = QStringLiteral("again-%1"),
                                   .text = QStringLiteral("again"), .base = kBase + 600000});
        await(bob.session->history().pullHistory());
        QCOMPARE(chatOf(bob, key)->messages().size(), 1);
        QVERIFY(!chatOf(bob, key)->hidden());
    }

    // A group dismissed while Alice was away, on her first sign-in on this computer: the server
    // still lists its conversation with the old messages, her group list does not. No pull makes
    // a chat of it (a row titled by its ID, its messages unread), and after the one reload that
    // asked, no later pull asks again; a group she is in comes as ever, also one she joins later.
    void groupOutsideTheListMakesNoChat() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        const GroupRoom gone = await(bob.session->social().createGroup({kAliceID}, QStringLiteral("读书会")));
        const GroupRoom kept = await(bob.session->social().createGroup({kAliceID}, QStringLiteral("登山队")));
        for (const GroupRoom& g : {gone, kept})
            seedTexts(w.srv.server(), {.from = kBobID, .groupID = g.groupID, .count = 2, .id = g.groupID + QStringLiteral("-%1"),
                                       .text = QStringLiteral("g%1"), .base = kBase});
        await(bob.session->social().dismissGroup(gone.groupID));

        Account& alice = w.open(demo::kAlice);
        await(alice.session->reloader().reload(true));
        await(alice.session->history().pullHistory());
        QVERIFY(!chatOf(alice, "g:" + gone.groupID));
        QVERIFY(chatOf(alice, "g:" + kept.groupID));
        QCOMPARE(chatOf(alice, "g:" + kept.groupID)->messages().size(), 2);
        qint64 unread = 0;
        alice.session->model().forEachThread([&](const Thread& t) { unread += t.unread(); });
        QCOMPARE(unread, 2);

        w.srv->clearLog();
        await(alice.session->history().pullHistory());
        await(alice.session->history().pullNewHistory());
        QVERIFY(!chatOf(alice, "g:" + gone.groupID));
        QCOMPARE(w.requestsTo("/api/group/get_joined_group_list"), 0);

        // A group made after the first pull: the pull's reload names it and its messages come.
        const GroupRoom later = await(bob.session->social().createGroup({kAliceID}, QStringLiteral("合唱团")));
        seedTexts(w.srv.server(), {.from = kBobID, .groupID = later.groupID, .count = 3, .id = later.groupID + QStringLiteral("-%1"),
                                   .text = QStringLiteral("l%1"), .base = kBase});
        await(alice.session->history().pullNewHistory());
        QVERIFY(chatOf(alice, "g:" + later.groupID));
        QCOMPARE(chatOf(alice, "g:" + later.groupID)->title(), QStringLiteral("合唱团"));
        QCOMPARE(chatOf(alice, "g:" + later.groupID)->messages().size(), 3);
        QVERIFY(!chatOf(alice, "g:" + gone.groupID));
    }

    // One older or newer page: what is loaded, the seq the view passes, the ranges asked for and
    // the answers. An empty range (seqs deleted for bob) still moves the floor.
    void paging_data() {
        QTest::addColumn<QList<Range>>("loaded");
        QTest::addColumn<QList<qint64>>("deleted");
        QTest::addColumn<Asks>("asks");
        QTest::addColumn<QList<Range>>("asked");
        QTest::newRow("older down to seq 1, then the end without a request")
            << QList<Range>{{41, 60}} << QList<qint64>{} << QList<Ask>{{41, true, 1}, {1, true, 0}}
            << QList<Range>{{1, 40}};
        QTest::newRow("empty older page above seq 1 answers 2 and moves on")
            << QList<Range>{{101, 120}} << span(61, 100) << QList<Ask>{{101, true, 2}, {101, true, 1}}
            << QList<Range>{{61, 100}, {21, 60}};
        QTest::newRow("nothing newer")
            << QList<Range>{{181, 200}} << QList<qint64>{} << QList<Ask>{{200, false, 0}} << QList<Range>{{201, 240}};
        // A jump window: newer pages go up from the view's last seq, not above the newest loaded.
        QTest::newRow("newer from the seq passed")
            << QList<Range>{{100, 120}, {181, 200}} << QList<qint64>{} << QList<Ask>{{120, false, 1}, {120, false, 1}}
            << QList<Range>{{121, 160}, {161, 180}};
        // More than one pull's worth arrived while away: the gap is paged before older seqs.
        QTest::newRow("gap under the newest first")
            << QList<Range>{{1, 60}, {151, 200}} << QList<qint64>{}
            << QList<Ask>{{151, true, 1}, {151, true, 1}, {151, true, 1}, {151, true, 0}}
            << QList<Range>{{111, 150}, {71, 110}, {61, 70}};
        QTest::newRow("seq 0") << QList<Range>{{1, 10}} << QList<qint64>{} << QList<Ask>{{0, true, 0}} << QList<Range>{};
    }
    void paging() {
        QFETCH(QList<Range>, loaded);
        QFETCH(QList<qint64>, deleted);
        QFETCH(Asks, asks);
        QFETCH(QList<Range>, asked);
        SessionWorld w;
        const QString conv = seedDirect(w, kAliceID, kBobID, 200);
        if (!deleted.isEmpty()) dev::ImStore::of(w.srv.server()).deleteForUser(kBobID, conv, deleted);
        Account& bob = w.open(demo::kBob);
        bob.session->reads().setOnScreen("u:" + kAliceID);
        Thread& chat = openWith(bob, "u:" + kAliceID, conv, loaded);
        w.srv->clearLog();
        for (const auto& [seq, older, answer] : asks) QCOMPARE(await(bob.session->history().loadNeighbor(seq, older)), answer);
        QCOMPARE(pulledRanges(w), asked);
        QVERIFY(!bob.session->history().paging());
        // Merged pages keep the chat in time order, each seq once.
        QList<qint64> seqs = seqsOf(chat);
        QVERIFY(std::is_sorted(seqs.begin(), seqs.end()));
        QCOMPARE(QSet<qint64>(seqs.begin(), seqs.end()).size(), seqs.size());
    }

    // A request while a page loads: 2 (ask again later), not 0 (the view would take it for the
    // oldest end), and no request of its own.
    void busyPagingAnswersTwo() {
        SessionWorld w;
        const QString conv = seedDirect(w, kAliceID, kBobID, 100);
        Account& bob = w.open(demo::kBob);
        openWith(bob, "u:" + kAliceID, conv, {{61, 100}});
        w.srv->clearLog();
        auto first = bob.session->history().loadNeighbor(61, true);
        QVERIFY(bob.session->history().paging());
        QCOMPARE(await(bob.session->history().loadNeighbor(100, false)), 2);
        QCOMPARE(await(std::move(first)), 1);
        QCOMPARE(pulledRanges(w), (QList<Range>{{21, 60}}));
    }

    // A direct chat wiped at message 30's time: a page never brings back what the wipe removed.
    void pagesKeepWipedMessagesOut() {
        SessionWorld w;
        const QString conv = seedDirect(w, kAliceID, kBobID, 60);
        Account& bob = w.open(demo::kBob);
        Thread& chat = openWith(bob, "u:" + kAliceID, conv, {{41, 60}});
        chat.setWipeAt(kBase + 30 * 1000);
        QCOMPARE(await(bob.session->history().loadNeighbor(41, true)), 1);
        QCOMPARE(seqsOf(chat), span(30, 60));
        // A message without a time is kept, as the wipe itself keeps it.
        bob.session->history().mergeMessages(chat, {TextMessage({.clientMsgID = "timeless", .sendID = kAliceID, .recvID = kBobID, .text = "t"})});
        QVERIFY(ChatModel::indexOfId(chat, QStringLiteral("timeless")) >= 0);
    }

    // Back-fill: pages of 80 below the newest run, the gap first, down to seq 1; a thread without
    // seqs gets the first 80 only.
    void groupBackFill_data() {
        QTest::addColumn<QList<Range>>("loaded");
        QTest::addColumn<QList<Range>>("asked");
        QTest::addColumn<qint64>("lowest");
        QTest::newRow("down to seq 1") << QList<Range>{{201, 260}} << QList<Range>{{121, 200}, {41, 120}, {1, 40}} << qint64(1);
        QTest::newRow("gap first") << QList<Range>{{1, 20}, {201, 260}}
                                   << QList<Range>{{121, 200}, {41, 120}, {21, 40}} << qint64(1);
        QTest::newRow("no seqs") << QList<Range>{} << QList<Range>{{1, 80}} << qint64(1);
    }
    void groupBackFill() {
        QFETCH(QList<Range>, loaded);
        QFETCH(QList<Range>, asked);
        QFETCH(qint64, lowest);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        const GroupRoom room = await(bob.session->social().createGroup({kAliceID}, QStringLiteral("读书会")));
        const QString conv = seedGroup(w, room.groupID, 260);
        const QString key = "g:" + room.groupID;
        Thread& chat = openWith(bob, key, conv, loaded);
        w.srv->clearLog();
        await(bob.session->history().fillGroupPast(room.groupID));
        QCOMPARE(pulledRanges(w), asked);
        QCOMPARE(seqsOf(chat).first(), lowest);
        QCOMPARE(bob.session->history().pageFloor().value(conv), qint64(1));
        // A second back-fill finds seq 1 and asks for nothing.
        w.srv->clearLog();
        await(bob.session->history().fillGroupPast(room.groupID));
        QCOMPARE(pulledRanges(w).size(), 0);
    }
};
QZ_TEST(HomeHistoryTest)

#include "home_history_test.moc"
