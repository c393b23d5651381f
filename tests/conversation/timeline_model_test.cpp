/*
 * Checks what TimelineModel derives from a chat, without any widget. Each test builds a
 * TimelineChat, hands it to setChat and reads back rows, window bounds, search hits, reaction
 * chips or page requests; a later setChat on the same model stands for new data arriving or for a
 * switch of chat. Messages have short IDs, so the expected lists read as the order of rows.
 * Several expected texts are Chinese, so the language is set before each test and reset after it.
 */
#include <QTest>

#include "clock.h"
#include "conversation/timeline_model.h"
#include "qz_test.h"
#include "server/proto_min.h"
#include "base/l10n.h"
#include "timeline_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// Bob's face says "Bob Stone" while his sender label says "Bob", so an expected text shows which
// of the two the model used. Carol has no face on purpose: the reaction test relies on her falling
// back to her ID.
TimelineChat chatOf(QList<TextMessage> ms, bool group = false) {
    TimelineChat c;
    c.threadKey = group ? QStringLiteral("g:team") : QStringLiteral("u:bob");
    c.isGroup = group;
    c.myId = QStringLiteral("me");
    c.messages = std::move(ms);
    c.faces.insert(QStringLiteral("bob"), Face{QStringLiteral("Bob Stone"), {}});
    c.faces.insert(QStringLiteral("me"), Face{QStringLiteral("Me"), {}});
    c.senderLabel = [](const QString& id) { return id == u"me" ? QStringLiteral("Me") : QStringLiteral("Bob"); };
    return c;
}

// A row holds no ID of its own here; messageOf finds the message behind it. The list comes out in
// row order, so comparing it checks order as well as presence.
QStringList rowIds(const TimelineModel& m) {
    QStringList out;
    for (const TimelineRow& r : m.rows()) out << m.messageOf(r).clientMsgID();
    return out;
}

// Messages with these seqs, each at its own second, oldest first.
QList<TextMessage> withSeqs(const QList<std::pair<qint64, qint64>>& ranges) {
    // Odd seqs come from bob and even ones from me. A jump between two ranges, such as 100 to 400,
    // plays the part of messages not loaded yet.
    QList<TextMessage> out;
    for (const auto& [lo, hi] : ranges)
        for (qint64 s = lo; s <= hi; ++s) out << msg(QStringLiteral("s%1").arg(s), s % 2 ? QStringLiteral("bob") : QStringLiteral("me"), s);
    return out;
}

} // namespace

// Qt Test runs a slot once for each row its matching _data slot adds, with init and cleanup around
// every run.
class TimelineModelTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    // Runs after a failed test as well, so a test that stops while English is set does not pass
    // that language on to the next one.
    void cleanup() { qzLangResetForTests(); }

    void rowsLeaveOutWhatChatsHide();
    void callRecordsStandOncePerCallAndOnlyForTheirParties();
    void windowAroundATarget_data();
    void windowAroundATarget();
    void windowWidensAndClosesWhenItMeetsTheNewest();
    void pageRequests_data();
    void pageRequests();
    void olderPagingEndsOnlyForTheChatShown();
    void searchFindsShownMessagesOnly();
    void searchKeepsTheCurrentHitAndStepsToTheEnds();
    void reactionsOnePerUser();
    void editedOnlyByTheirAuthor();
    void albumsGatherBySender();
    void quoteStampsAndForwardNames();
    void dayChipsAndTicksPerRow();
    void arrivalsCountOthersAndFollowMine();
    void newestChangesMatchAFreshModel_data();
    void newestChangesMatchAFreshModel();
};

void TimelineModelTest::rowsLeaveOutWhatChatsHide() {
    TimelineModel m;
    m.setChat(chatOf({service("created", "bob", "created", "x"), msg("a", "bob", 1),
                      service("r", "bob", "react", R"({"target":"a","emoji":"👍"})"), service("e", "bob", "edit", R"({"target":"a"})"),
                      service("p", "me", "pin", "{}"), service("w", "me", "wipe", "x"), service("j", "bob", "group_join", "x"),
                      msg("hide", "bob", 0, R"({"ids":["a"],"seqs":[1]})"), msg("notHide", "bob", 0, R"({"ids":"a","seqs":[1]})"),
                      service("ttl", "me", "ttl", R"({"days":7})"), service("create", "me", "create", "x")}));
    // The hide note vanishes because its ids are an array; notHide has a plain string there, so it
    // counts as ordinary text and keeps its row. Being named in bob's note does not remove "a".
    // The create notice is present, so created gives way to it.
    QCOMPARE(rowIds(m), (QStringList{"a", "notHide", "ttl", "create"}));
    // A "created" notice shows while the chat holds no "create".
    m.setChat(chatOf({service("created", "bob", "created", "x"), msg("a", "bob", 1)}));
    QCOMPARE(rowIds(m), (QStringList{"created", "a"}));
}

void TimelineModelTest::callRecordsStandOncePerCallAndOnlyForTheirParties() {
    const QString me = QStringLiteral("me"), bob = QStringLiteral("bob"), carol = QStringLiteral("carol");
    TimelineModel m;
    m.setChat(chatOf({call("inv", me, bob, "invite", "k1", me, bob), call("h", me, bob, "hangup", "k1", me, bob, 30),
                      call("d", bob, me, "drop", "k1", me, bob, 30),
                      // A record B made up that names C: never drawn, and it cannot outrank the real one.
                      call("forged", bob, me, "hangup", "k2", carol, me, 999), call("real", bob, me, "cancel", "k2", bob, me),
                      call("forged2", bob, me, "hangup", "k2", me, carol, 999), service("bad", bob, "call", "{not json"),
                      call("c", me, bob, "cancel", "k3", me, bob), call("r", bob, me, "reject", "k3", me, bob)}));
    // One row is left for each call ID: k1 shows my hangup, not the invite or bob's drop; k2 shows
    // the real cancel, since both records naming carol are dropped whatever their 999 seconds; k3
    // shows my cancel, not bob's reject. The record that is not JSON gives no row.
    QCOMPARE(rowIds(m), (QStringList{"h", "real", "c"}));
    QVERIFY(m.rows()[0].finalCall);
    QVERIFY(m.rows()[0].mine);
    QVERIFY(!m.rows()[1].mine);   // bob started it
}

void TimelineModelTest::windowAroundATarget_data() {
    QTest::addColumn<QList<TextMessage>>("messages");
    QTest::addColumn<QString>("target");
    // The bounds are seqs, both included. 0 in both columns means that no window may open.
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    // The window reaches 30 seqs to each side of the target and never below 1: 25 gives -5, raised
    // to 1, and 55.
    QTest::newRow("seq 25") << withSeqs({{25, 25}, {600, 610}}) << QStringLiteral("s25") << qint64(1) << qint64(55);
    QTest::newRow("seq 31") << withSeqs({{31, 31}, {600, 610}}) << QStringLiteral("s31") << qint64(1) << qint64(61);
    // 500 - 30 = 470 and 500 + 30 = 530. Both lie past the loaded run 490..510, so the bounds may
    // name seqs that are not loaded, and 530 stays short of the newest block at 640.
    QTest::newRow("seq 500, newest block from 640") << withSeqs({{490, 510}, {640, 700}}) << QStringLiteral("s500") << qint64(470)
                                                    << qint64(530);
    // Nothing is missing between s20 and the newest message, so the whole chat can stay shown and
    // a jump needs no window.
    QTest::newRow("inside the newest block") << withSeqs({{1, 50}}) << QStringLiteral("s20") << qint64(0) << qint64(0);
    QTest::newRow("unknown message") << withSeqs({{1, 5}, {9, 9}}) << QStringLiteral("nope") << qint64(0) << qint64(0);
    // Without seqs there is no range to cut, so the chat stays whole.
    QTest::newRow("all seqs 0") << QList<TextMessage>{msg("a", "bob"), msg("b", "me")} << QStringLiteral("a") << qint64(0) << qint64(0);
}

void TimelineModelTest::windowAroundATarget() {
    QFETCH(QList<TextMessage>, messages);
    QFETCH(QString, target);
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    TimelineModel m;
    m.setChat(chatOf(messages));
    m.armSlice(target);
    QCOMPARE(m.windowOpen(), lo > 0);
    if (lo > 0) {
        QCOMPARE(*m.sliceLo(), lo);
        QCOMPARE(*m.sliceHi(), hi);
        // Rows are the window's loaded seqs only.
        for (const TimelineRow& r : m.rows()) QVERIFY(m.messageOf(r).seq() >= lo && m.messageOf(r).seq() <= hi);
    } else {
        // The messages in these data rows are all plain texts, so with no window each one has its
        // row.
        QCOMPARE(m.rows().size(), messages.size());
    }
}

void TimelineModelTest::windowWidensAndClosesWhenItMeetsTheNewest() {
    TimelineModel m;
    m.setChat(chatOf(withSeqs({{1, 100}, {400, 450}})));
    m.armSlice(QStringLiteral("s50"));
    // 50 - 30 and 50 + 30 would give 20..80, but the loaded run around s50 goes from 1 to 100
    // without a gap and the window widens to take in all of it.
    QCOMPARE(*m.sliceLo(), 1);
    QCOMPARE(*m.sliceHi(), 100);
    QCOMPARE(m.rows().size(), 100);
    QCOMPARE(m.newestBlockStart(), 400);
    // The search shows every row, window or not.
    m.openSearch();
    // 100 messages of the older run and 51 of the newest block, 400..450. Closing the search
    // brings the window's 100 back, so the search must leave the window's bounds alone.
    QCOMPARE(m.rows().size(), 151);
    m.closeSearch();
    QCOMPARE(m.rows().size(), 100);
    // A newer page fills the gap: the next input set closes the window.
    m.setChat(chatOf(withSeqs({{1, 450}})));
    // With 101..399 loaded the newest block reaches down to 1 and covers the window, which then
    // has nothing left to separate.
    QVERIFY(!m.windowOpen());
    QCOMPARE(m.rows().size(), 450);
}

void TimelineModelTest::pageRequests_data() {
    QTest::addColumn<bool>("window");
    // The offset counts up from the newest end: 0 is the bottom, and an offset equal to the extent
    // is the oldest edge.
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("extent");
    QTest::addColumn<qint64>("seq");   // 0: none
    QTest::addColumn<bool>("older");
    QTest::newRow("near the oldest edge") << false << 900.0 << 1000.0 << qint64(1) << true;
    QTest::newRow("middle") << false << 500.0 << 1000.0 << qint64(0) << false;
    // Everything fits nearly on one screen, so both edges are close at once; without this case a
    // short chat would ask for pages without being scrolled.
    QTest::newRow("short chat never pages") << false << 48.0 << 48.0 << qint64(0) << false;
    QTest::newRow("overscrolled") << false << 1010.0 << 1000.0 << qint64(0) << false;
    QTest::newRow("bottom without window") << false << 0.0 << 1000.0 << qint64(0) << false;
    // The newer page is asked from 100, the last loaded seq inside the window, and not from 450,
    // the newest of the chat: the gap to fill starts at 100.
    QTest::newRow("bottom of a window") << true << 50.0 << 1000.0 << qint64(100) << false;
    // The offset is 50 from the bottom and 250 from the oldest edge, and both count as near. Only
    // one request can come back, and it is the older one.
    QTest::newRow("both edges: older wins") << true << 50.0 << 300.0 << qint64(1) << true;
}

void TimelineModelTest::pageRequests() {
    QFETCH(bool, window);
    QFETCH(qreal, offset);
    QFETCH(qreal, extent);
    QFETCH(qint64, seq);
    QFETCH(bool, older);
    TimelineModel m;
    m.setChat(chatOf(withSeqs({{1, 100}, {400, 450}})));
    if (window) m.armSlice(QStringLiteral("s50"));
    const auto ask = m.pageRequest(offset, extent);
    // At most one request comes back, and none is an empty optional, so its members are read only
    // after this check.
    QCOMPARE(ask.has_value(), seq > 0);
    if (ask) {
        QCOMPARE(ask->seq, seq);
        QCOMPARE(ask->older, older);
    }
}

void TimelineModelTest::olderPagingEndsOnlyForTheChatShown() {
    TimelineModel m;
    TimelineChat bob = chatOf(withSeqs({{1, 20}}));
    m.setChat(bob);
    // A refused or busy page leaves paging on.
    m.pageDone(bob.threadKey, true, 2);
    // Only a result of 0, nothing found, ends older paging; 2 leaves the next scroll free to ask
    // again.
    QVERIFY(m.pageRequest(900, 1000));
    // An older page of the previous chat that found nothing arrives after the switch.
    TimelineChat team = chatOf(withSeqs({{5, 30}}), true);
    m.setChat(team);
    // The thread key tells whose page this was. Bob's late 0 must not switch off paging in the
    // team chat, which has not been asked for anything yet.
    m.pageDone(bob.threadKey, true, 0);
    QVERIFY(!m.noOlder());
    QVERIFY(m.pageRequest(900, 1000));
    m.pageDone(team.threadKey, true, 0);
    QVERIFY(m.noOlder());
    QVERIFY(!m.pageRequest(900, 1000));
    m.setChat(bob);
    // Neither bob's late answer nor the team's end of history sticks to bob: shown again, his chat
    // starts with paging on.
    QVERIFY(!m.noOlder());
}

void TimelineModelTest::searchFindsShownMessagesOnly() {
    TimelineModel m;
    m.setChat(chatOf({msg("a", "me", 1, "abc first"), media("pic", "bob", "image", {}, 2),
                      service("edit", "me", "edit", R"({"target":"a","text":"ABC edited"})"), msg("b", "me", 3, "xyz"),
                      service("r", "bob", "react", R"({"target":"a","emoji":"👍"})"), msg("c", "me", 4, "Abc again")}));
    m.openSearch();
    // The query is trimmed and compared without regard to case, so this finds both "abc first" and
    // "Abc again". Hits come newest first, which puts c before a.
    m.setQuery(QStringLiteral("  ABC "));
    QCOMPARE(m.hits(), (QStringList{"c", "a"}));   // the edit's JSON is not a hit
    // The picture has no caption; it is found by the word the timeline shows for its kind, in the
    // language set by init.
    m.setQuery(QStringLiteral("图片"));
    QCOMPARE(m.hits(), QStringList{"pic"});
    m.setQuery(QStringLiteral("stone"));
    QCOMPARE(m.hits(), QStringList{"pic"});   // the sender's name
    // An empty text is contained in every message, so a blank query has to give no hits instead of
    // all of them.
    m.setQuery(QStringLiteral("   "));
    QVERIFY(m.hits().isEmpty());

    // A picture whose body names its file is found by that name.
    const auto named = messageFromPayload({.clientMsgID = QStringLiteral("named"), .contentType = 102,
                                           .content = QStringLiteral(R"({"sourcePath":"D:\\相册\\beach-2026.jpg","sourcePicture":{"url":"u","type":"jpg"}})"),
                                           .sendID = QStringLiteral("bob"), .seq = 5});
    // The result may be empty, so this has to pass before *named is read below.
    QVERIFY(named);
    m.setChat(chatOf({msg("a", "me", 1, "abc first"), media("pic", "bob", "image", {}, 2), *named}));
    m.openSearch();
    m.setQuery(QStringLiteral("BEACH-2026"));
    QCOMPARE(m.hits(), QStringList{"named"});
}

void TimelineModelTest::searchKeepsTheCurrentHitAndStepsToTheEnds() {
    TimelineModel m;
    m.setChat(chatOf({msg("a", "me", 1, "tea time"), msg("b", "bob", 2, "team"), msg("c", "me", 3, "tea"), msg("d", "bob", 4, "steam")}));
    m.openSearch();
    m.setQuery(QStringLiteral("te"));
    // All four texts contain "te", "steam" included. The list runs from newest to oldest, so +1
    // steps towards older messages and -1 towards newer ones.
    QCOMPARE(m.hits(), (QStringList{"d", "c", "b", "a"}));
    QVERIFY(!m.stepHit(-1));   // the newest is current
    QCOMPARE(*m.stepHit(+1), QStringLiteral("c"));
    QCOMPARE(*m.stepHit(+1), QStringLiteral("b"));
    m.setQuery(QStringLiteral("tea"));   // b "team" still matches
    QCOMPARE(m.currentHit(), QStringLiteral("b"));
    m.setQuery(QStringLiteral("tea "));   // trimmed: the same
    QCOMPARE(m.currentHit(), QStringLiteral("b"));
    m.setQuery(QStringLiteral("tea t"));   // only "tea time"
    // b no longer matches, so the current hit has to move to one that does. As the only hit, a is
    // also the last, and stepping on from it returns nothing instead of wrapping round.
    QCOMPARE(m.currentHit(), QStringLiteral("a"));
    QVERIFY(!m.stepHit(+1));
    // New messages enter the hits; the current one stays.
    TimelineChat more = m.chat();
    more.messages << msg("e", "bob", 5, "tea tonight");
    m.setChat(more);
    // "tea tonight" also contains "tea t" and enters in front, so a moves from position 0 to 1.
    // The current hit must follow the message and not the position.
    QCOMPARE(m.hits(), (QStringList{"e", "a"}));
    QCOMPARE(m.currentHit(), QStringLiteral("a"));
    m.closeSearch();
    QVERIFY(m.hits().isEmpty());
    QVERIFY(m.query().isEmpty());
}

void TimelineModelTest::reactionsOnePerUser() {
    TimelineChat c = chatOf({msg("a", "bob", 1), react("1", "bob", "a", "👍"), react("2", "me", "a", "👍"), react("3", "carol", "a", "❤️"),
                             react("4", "bob", "a", "❤️"),   // bob moves, keeping his place before carol
                             react("5", "me", "a", "👍"),    // again: withdrawn
                             react("6", "bob", "a", "thumbs up"), react("7", "bob", "a", QString(3000, u'x')),
                             service("8", "bob", "react", "{bad json")},
                            true);
    TimelineModel m;
    m.setChat(c);
    const QList<ReactionChip>* chips = m.reactions(QStringLiteral("a"));
    QVERIFY(chips);
    // Only the heart is left: bob's thumb moved to it and mine was withdrawn, so the thumb has no
    // reactors and its chip goes. The words "thumbs up", the 3000 letters and the broken JSON
    // change nothing, and bob keeps his heart from reaction 4.
    QCOMPARE(chips->size(), 1);
    QCOMPARE(chips->first().emoji, QStringLiteral("❤️"));
    QCOMPARE(chips->first().reactors.size(), 2);
    QCOMPARE(chips->first().reactors[0].name, QStringLiteral("Bob Stone"));
    QCOMPARE(chips->first().reactors[1].name, QStringLiteral("carol"));   // no face: the user ID
    QVERIFY(!chips->first().mine);
    c.reactionsAllowed = false;
    m.setChat(c);
    QVERIFY(!m.reactions(QStringLiteral("a")));
    // Ready-made channel chips are shown although reactionsAllowed is still false. Their count of
    // 3 stands on its own and is not worked out from messages in the chat.
    c.channelChips = QHash<QString, QList<ReactionChip>>{{QStringLiteral("a"), {ReactionChip{QStringLiteral("🔥"), {}, true, 3}}}};
    m.setChat(c);
    QCOMPARE(m.reactions(QStringLiteral("a"))->first().count, 3);
}

void TimelineModelTest::editedOnlyByTheirAuthor() {
    TimelineModel m;
    m.setChat(chatOf({msg("a", "bob", 1), msg("b", "me", 2), service("e1", "bob", "edit", R"({"target":"a","text":"x"})"),
                      service("e2", "bob", "edit", R"({"target":"b","text":"x"})"), service("e3", "me", "edit", "not json")}));
    QVERIFY(m.edited(QStringLiteral("a")));
    // e2 comes from bob but targets my message, so it is ignored; e1 counts because bob wrote a
    // himself. The payload of e3 is not JSON and marks nothing.
    QVERIFY(!m.edited(QStringLiteral("b")));
    QVERIFY(m.rows()[0].edited);
}

void TimelineModelTest::albumsGatherBySender() {
    TimelineModel m;
    m.setChat(chatOf({media("p1", "me", "image", "alb", 1), media("p2", "me", "video", "alb", 2),
                      media("slip", "bob", "image", "alb", 3),   // B's picture claiming my album
                      media("p3", "me", "image", "alb", 4), media("f", "me", "file", "alb", 5)}));
    const QList<TimelineRow>& rows = m.rows();
    QCOMPARE(rows.size(), 5);
    // The gathered positions skip 2, bob's picture: sender and album ID together make an album.
    // Row 0 draws all three, and rows 1 and 3 stay in the list as folded, so positions still match
    // the messages.
    QCOMPARE(rows[0].album, (QList<int>{0, 1, 3}));
    QVERIFY(rows[1].folded && rows[3].folded);
    QVERIFY(!rows[2].folded);
    QCOMPARE(rows[2].album, QList<int>{2});   // an album of its own
    // A file with the album's ID is no album item and keeps a plain row.
    QVERIFY(!rows[4].folded && rows[4].album.isEmpty());
    // p3 is folded into row 0, so a jump to it has to land on the row that draws it.
    QCOMPARE(m.jumpRowOf(QStringLiteral("p3")), 0);
    QCOMPARE(m.jumpRowOf(QStringLiteral("slip")), 2);
    // The first loaded item draws the album when its first item lies outside the window.
    TimelineModel w;
    QList<TextMessage> ms = withSeqs({{1, 60}, {700, 720}});
    ms.insert(45, media("q1", "me", "image", "alb2", 45));
    ms.insert(46, media("q2", "me", "image", "alb2", 95));   // seq beyond [20, 80]
    w.setChat(chatOf(ms));
    w.armSlice(QStringLiteral("s50"));
    QVERIFY(w.windowOpen());
    const int head = w.rowOf(QStringLiteral("q1"));
    QVERIFY(head >= 0);
    // q2 stands right after q1 in the list, but the window picks by seq: 95 is past 50 + 30 = 80,
    // so q1 draws an album of one.
    QCOMPARE(w.rows()[head].album.size(), 1);
}

void TimelineModelTest::quoteStampsAndForwardNames() {
    auto quoting = [](const QString& id, const QString& qid, const QString& qname, const QString& qtext) {
        TextMessageFields f = msg(id, "bob", 0, "re").fields();
        f.quoteMsgID = qid;
        f.quoteName = qname;
        f.quoteText = qtext;
        return TextMessage(f);
    };
    TimelineModel m;
    m.setChat(chatOf({msg("orig", "me", 1, "original"), quoting("q1", "orig", "Me", "original"), quoting("q2", "gone", "Me", "old"),
                      quoting("q3", "ann:7", "x", "y"), quoting("q4", "chp:ch-0123456789ab:4", "x", "y"), quoting("q5", "", "", ""),
                      quoting("q6", "", "转发自 Origin Co", ""), quoting("q7", "", "转发自 ", "")},
                     true));
    // rowOf gives -1 for a message without a row, so this helper may only be asked for messages
    // that have one.
    const auto stamp = [&](const char* id) { return m.rows()[m.rowOf(QString::fromUtf8(id))].quoteStamp; };
    QCOMPARE(stamp("q1"), QStringLiteral("original"));
    // A quote whose target is not in the chat does not repeat the text it carried ("old"). The
    // "ann:" and "chp:" IDs below are not looked up as messages; they get a link text instead.
    QCOMPARE(stamp("q2"), QStringLiteral("原消息已删除"));
    QCOMPARE(stamp("q3"), QStringLiteral("查看详情"));
    QCOMPARE(stamp("q4"), QStringLiteral("查看频道"));
    QCOMPARE(stamp("q5"), QString());
    // No quoted ID and a name that starts with the forward wording mark a forward, shown with the
    // forwarder's label in front. q7 has nothing after that wording and is left as it came.
    QCOMPARE(m.rows()[m.rowOf("q6")].shownQuote, QStringLiteral("Bob：转发自 Origin Co"));
    QCOMPARE(m.rows()[m.rowOf("q7")].shownQuote, QStringLiteral("转发自 "));
    // A forward of an announcement reads in the reader's language, whether its copy carries the
    // texts in the source language or, from an older sender, in English.
    const QList<TextMessage> forwards{quoting("f1", "", "转发自 官方公告", "查看详情"),
                                      quoting("f2", "", "Forwarded from Official Announcements", "View details")};
    TimelineModel zh;
    zh.setChat(chatOf(forwards, true));
    for (const char* id : {"f1", "f2"}) {
        QCOMPARE(zh.rows()[zh.rowOf(id)].shownQuote, QStringLiteral("Bob：转发自 官方公告"));
        QCOMPARE(zh.rows()[zh.rowOf(id)].quoteStamp, QStringLiteral("查看详情"));
    }
    qzApplyLang(QzLang::en);
    TimelineModel en;
    en.setChat(chatOf(forwards, true));
    // Both texts are copied out and the language put back before they are compared, because a
    // failed QCOMPARE leaves the function at once. f1 carries Chinese texts, so English here
    // proves that they were translated.
    const QString enName = en.rows()[en.rowOf("f1")].shownQuote;
    const QString enStamp = en.rows()[en.rowOf("f1")].quoteStamp;
    qzApplyLang(QzLang::zh);
    QCOMPARE(enName, QStringLiteral("Bob：Forwarded from Official Announcements"));
    QCOMPARE(enStamp, QStringLiteral("View details"));
}

void TimelineModelTest::dayChipsAndTicksPerRow() {
    const qint64 day = 86400000;
    // Noon UTC, so the minute from a to b stays within one local day, while c, 24 hours after a,
    // opens the next.
    const qint64 t0 = 1767225600000LL + 12 * 3600000;
    TimelineModel m;
    m.setChat(chatOf({msg("a", "me", 1, "x", t0), service("r", "bob", "react", R"({"target":"a","emoji":"👍"})"),
                      msg("b", "me", 2, "x", t0 + 60000), msg("c", "bob", 3, "x", t0 + day), msg("d", "me", 4, "x", t0 + day + 1)}));
    QList<bool> chips;
    QList<int> ticks;
    for (const TimelineRow& r : m.rows()) {
        chips << r.dayChip;
        ticks << r.checks;
    }
    QCOMPARE(chips, (QList<bool>{true, false, true, false}));
    // Only my rows carry ticks, so bob's has 0. d has seq 4, past bob's newest at 3, and stays at
    // 1.
    QCOMPARE(ticks, (QList<int>{2, 2, 0, 1}));   // bob's seq 3 answers my 1 and 2
}

void TimelineModelTest::arrivalsCountOthersAndFollowMine() {
    FakeClock clock;
    TimelineModel m;
    TimelineChat c = chatOf({msg("a", "bob", 1)});
    m.setChat(c);
    // The first call after opening counts nothing: what the chat already held is no arrival.
    QCOMPARE(m.noteArrivals().fromOthers, 0);
    c.messages << msg("b1", "bob", 2, "x", clock.now()) << msg("b2", "bob", 3, "x", clock.now()) << msg("b3", "bob", 4, "x", clock.now())
               << service("r", "bob", "react", R"({"target":"a","emoji":"👍"})");
    m.setChat(c);
    // The reaction arrived in the same change but has no row, so only the three texts count.
    QCOMPARE(m.noteArrivals().fromOthers, 3);
    // One from my other device, sent before the chat was opened: no count, no scroll.
    c.messages << msg("old", "me", 0, "x", clock.now() - 60000);
    m.setChat(c);
    const auto other = m.noteArrivals();
    QVERIFY(!other.goBottom);
    QCOMPARE(other.fromOthers, 0);
    clock.advance(1000);
    c.messages << msg("mine", "me", 0, "x", clock.now()) << msg("bob", "bob", 0, "x", clock.now());
    m.setChat(c);
    const auto sent = m.noteArrivals();
    QVERIFY(sent.goBottom);
    // Going to the newest end brings bob's message into view as well, so it is not counted as
    // unseen even though it came with mine.
    QCOMPARE(sent.fromOthers, 0);
}

// A change at the newest end is taken without deriving the whole chat again; whatever way the
// model takes it, its rows must be those a fresh model makes of the new chat, and the rows it says
// it kept must be the rows it had.
void TimelineModelTest::newestChangesMatchAFreshModel_data() {
    QTest::addColumn<QList<TextMessage>>("before");
    QTest::addColumn<QList<TextMessage>>("after");
    QTest::addColumn<bool>("group");
    // The first row that may differ from before; rows ahead of it were kept. A value equal to the
    // old row count means that no old row changed, and 0 means that the whole chat was derived
    // again.
    QTest::addColumn<int>("changedFrom");

    const qint64 t0 = 1767225600000LL + 12 * 3600000;
    auto pending = [&](const QString& id, qint64 at) {
        TextMessageFields f = msg(id, "me", 0, "on my way", at).fields();
        f.localStatus = QStringLiteral("pending");
        return TextMessage(f);
    };
    auto quoting = [&](const QString& id, const QString& target) {
        TextMessageFields f = msg(id, "bob", 5, "re", t0 + 5000).fields();
        f.quoteMsgID = target;
        f.quoteText = QStringLiteral("late");
        return TextMessage(f);
    };
    const QList<TextMessage> base{msg("a", "me", 1, "x", t0), msg("b", "bob", 2, "x", t0 + 1000), msg("c", "me", 3, "x", t0 + 2000),
                                  pending("p1", t0 + 3000)};
    QList<TextMessage> settled = base;
    TextMessageFields sf = base[3].fields();
    // Same message ID, now with a seq and no status: the way a pending text settles without
    // moving.
    sf.seq = 4;
    sf.localStatus.clear();
    settled[3] = TextMessage(sf);

    QTest::newRow("my pending text appended") << base << (base + QList<TextMessage>{pending("p2", t0 + 4000)}) << false << 4;
    QTest::newRow("pending text settles") << base << settled << false << 3;
    QTest::newRow("pending text taken away") << base << base.first(3) << false << 3;
    // Bob's seq 2 had already answered a, so the first ticks to change are those of c, at row 2:
    // its seq 3 is now below bob's 5.
    QTest::newRow("peer's reply raises my ticks") << base << (base + QList<TextMessage>{msg("e", "bob", 5, "x", t0 + 4000)}) << false << 2;
    QTest::newRow("next day's message gets its chip") << base << (base + QList<TextMessage>{msg("e", "me", 5, "x", t0 + 86400000)}) << false << 4;
    // In a group the same message from bob leaves my ticks alone, so only the new row 4 differs.
    QTest::newRow("group text appended") << base << (base + QList<TextMessage>{msg("e", "bob", 5, "x", t0 + 4000)}) << true << 4;
    QTest::newRow("nothing changed") << base << base << false << 4;
    // Its target c stands at row 2, yet the expected value is 0: a message that acts on other rows
    // makes the model start over instead of searching for the rows it touches.
    QTest::newRow("reaction") << base << (base + QList<TextMessage>{react("r", "bob", "c", "👍")}) << false << 0;
    QTest::newRow("edit") << base << (base + QList<TextMessage>{service("ed", "me", "edit", R"({"target":"c","text":"y"})")}) << false << 0;
    QTest::newRow("album item") << base << (base + QList<TextMessage>{media("al", "bob", "image", "alb1", 5)}) << false << 0;
    QTest::newRow("hide note in a text")
        << base << (base + QList<TextMessage>{msg("h", "bob", 5, R"({"ids":["a"],"seqs":[1]})", t0 + 4000)}) << false << 0;
    QTest::newRow("quoted message arrives after its quote")
        << (base + QList<TextMessage>{quoting("q", "late")}) << (base + QList<TextMessage>{quoting("q", "late"), msg("late", "me", 6, "x", t0 + 6000)})
        << false << 0;
    QList<TextMessage> middle = base;
    middle[1] = msg("b", "bob", 2, "changed", t0 + 1000);
    QTest::newRow("older message changed") << base << middle << false << 1;
}

void TimelineModelTest::newestChangesMatchAFreshModel() {
    QFETCH(QList<TextMessage>, before);
    QFETCH(QList<TextMessage>, after);
    QFETCH(bool, group);
    QFETCH(int, changedFrom);
    TimelineModel m;
    m.setChat(chatOf(before, group));
    // Copied before the next setChat, so the old rows can still be compared after the model has
    // moved on.
    const QList<TimelineRow> was = m.rows();
    const quint64 generation = m.generation();
    m.setChat(chatOf(after, group));
    TimelineModel fresh;
    fresh.setChat(chatOf(after, group));

    QCOMPARE(m.rows(), fresh.rows());
    // The old list is included so that IDs that left are looked up too: a pending text taken away
    // must not leave a stale entry behind in the model's lookups.
    for (const TextMessage& x : after + before) {
        QCOMPARE(m.rowOf(x.clientMsgID()), fresh.rowOf(x.clientMsgID()));
        QCOMPARE(m.indexOf(x.clientMsgID()), fresh.indexOf(x.clientMsgID()));
    }
    QCOMPARE(m.topSeq(), fresh.topSeq());
    QCOMPARE(m.changedFrom(), changedFrom);
    // The generation has to move exactly when the messages differ, so handing in an equal chat
    // leaves it as it was.
    QCOMPARE(m.generation() == generation, after == before);
    // Guards the promise behind changedFrom: a caller may keep what it worked out for these rows,
    // so a value that is too high would leave outdated rows in use.
    QCOMPARE(m.rows().mid(0, m.changedFrom()), was.mid(0, m.changedFrom()));
}

QZ_TEST(TimelineModelTest)
#include "timeline_model_test.moc"
