/*
 * Checks the message rules as plain functions: a message or number goes in, and a tick count,
 * label, width or meter state comes out, with no window built. Table-driven checks come in pairs:
 * a _data slot fills a table, and the slot it is named after runs once per row and fetches the
 * columns by name, so names and types must match on both sides. Messages come from fixture
 * helpers, with "me" as the reader's own ID. The language is shared state, set to Chinese before a
 * row runs and reset after it, because the expected labels are Chinese.
 */
#include <QDateTime>
#include <QTest>

#include "clock.h"
#include "conversation/message_rules.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "timeline_fixture.h"

using namespace qz;
using namespace qz::test;

class MessageRulesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    void cleanup() { qzLangResetForTests(); }

    void deliveryTicks_data();
    void deliveryTicks();
    void readersGiveTheSeenSeq();
    void callRecords_data();
    void callRecords();
    void quoteLabels_data();
    void quoteLabels();
    void dayLabels();
    void serviceNotices();
    void reactions_data();
    void reactions();
    void voiceWidths_data();
    void voiceWidths();
    void pinMeter_data();
    void pinMeter();
};

// "seen" is the highest seq another reader has reached, "later" the messages searched for an
// answer, and "checks" the expected ticks: 0 for a message that gets none, 1 for sent, 2 for read
// or answered.
void MessageRulesTest::deliveryTicks_data() {
    QTest::addColumn<TextMessage>("m");
    QTest::addColumn<qint64>("seen");
    QTest::addColumn<QList<TextMessage>>("later");
    QTest::addColumn<int>("checks");
    const TextMessage mine = msg(QStringLiteral("a"), QStringLiteral("me"), 10);
    const TextMessage peerAfter = msg(QStringLiteral("b"), QStringLiteral("bob"), 11);
    const TextMessage peerBefore = msg(QStringLiteral("c"), QStringLiteral("bob"), 9);
    QTest::newRow("not mine") << peerAfter << qint64(0) << QList<TextMessage>{} << 0;
    QTest::newRow("mine, nothing known") << mine << qint64(0) << QList<TextMessage>{} << 1;
    QTest::newRow("read flag") << TextMessage([&] { auto f = mine.fields(); f.isRead = true; return f; }()) << qint64(0)
                               << QList<TextMessage>{} << 2;
    // The bound is inclusive: seen 10 covers seq 10 and gives two ticks, while 9 in the next row
    // leaves one.
    QTest::newRow("group reader got there") << mine << qint64(10) << QList<TextMessage>{} << 2;
    QTest::newRow("reader behind") << mine << qint64(9) << QList<TextMessage>{} << 1;
    // The list may hold the message itself and older ones. Against seq 10, bob's 11 counts as an
    // answer and his 9 does not.
    QTest::newRow("peer wrote since") << mine << qint64(0) << QList<TextMessage>{peerBefore, mine, peerAfter} << 2;
    QTest::newRow("peer wrote only before") << mine << qint64(0) << QList<TextMessage>{peerBefore, mine} << 1;
    // Bob's 11 is above 0, so a bare comparison would give two ticks; a text with seq 0 has to be
    // held at one.
    QTest::newRow("seq 0 stays one tick") << msg(QStringLiteral("p"), QStringLiteral("me"), 0) << qint64(0)
                                          << QList<TextMessage>{peerAfter} << 1;
    // Bob's seq 12 is past 10, but a reaction is no answer, so the kind matters as well as the
    // seq.
    QTest::newRow("peer's later service message does not count")
        << mine << qint64(0) << QList<TextMessage>{service(QStringLiteral("r"), QStringLiteral("bob"), QStringLiteral("react"), "{}", 12)}
        << 1;
    QTest::newRow("service message of mine") << service(QStringLiteral("n"), QStringLiteral("me"), QStringLiteral("notice"), "x", 3)
                                             << qint64(9) << QList<TextMessage>{} << 0;
    const QString me = QStringLiteral("me"), bob = QStringLiteral("bob");
    // The owner of a rejected call is not the sender of the record. Bob's reject closes my call
    // and gives 2; my reject, in row c6 below, closes his call and gives 0.
    QTest::newRow("my call rejected") << call("c1", bob, me, "reject", "k1", bob, me) << qint64(0) << QList<TextMessage>{} << 2;
    QTest::newRow("my cancelled call alone") << call("c2", me, bob, "cancel", "k2", me, bob) << qint64(0) << QList<TextMessage>{} << 1;
    // Twelve seconds of talk show that the other side answered, so two ticks need no reader and no
    // later message.
    QTest::newRow("connected hangup") << call("c3", me, bob, "hangup", "k3", me, bob, 12) << qint64(0) << QList<TextMessage>{} << 2;
    // Unlike the seq 0 text above, a call record without a seq does rise to two ticks when bob has
    // a later call, or a friendship notice as in the next row.
    QTest::newRow("seq-less record, peer's call since")
        << call("c4", me, bob, "cancel", "k4", me, bob) << qint64(0)
        << QList<TextMessage>{call("c5", bob, me, "timeout", "k5", bob, me, 0, 1)} << 2;
    QTest::newRow("seq-less record, friend notice since")
        << call("c4", me, bob, "cancel", "k4", me, bob) << qint64(0)
        << QList<TextMessage>{service("friend-me-bob-1", bob, "notice", "x", 1)} << 2;
    QTest::newRow("peer's call I rejected is not mine") << call("c6", me, bob, "reject", "k6", me, bob) << qint64(0)
                                                         << QList<TextMessage>{} << 0;
    QTest::newRow("record of other parties counts as nothing")
        << call("c7", me, bob, "reject", "k7", QStringLiteral("carol"), bob) << qint64(0) << QList<TextMessage>{} << 0;
}

void MessageRulesTest::deliveryTicks() {
    QFETCH(TextMessage, m);
    QFETCH(qint64, seen);
    QFETCH(QList<TextMessage>, later);
    QFETCH(int, checks);
    QCOMPARE(deliveryChecks(m, seen, QStringLiteral("me"), later), checks);
}

void MessageRulesTest::readersGiveTheSeenSeq() {
    // maxSeenSeq has to be a template for this to build, since an ordinary function could not name
    // a type local to this test. An empty list yields 0, the tick table's value for nothing known.
    struct Seen {
        QString userID;
        qint64 readSeq;
    };
    QCOMPARE(maxSeenSeq(QList<Seen>{}), 0);
    QCOMPARE(maxSeenSeq(QList<Seen>{{"a", 4}, {"b", 17}, {"c", 9}}), 17);
}

// "final" and "line" are separate because a record can be readable without closing a call: the
// invite, carol's record and the group's are not final but still give a line.
void MessageRulesTest::callRecords_data() {
    QTest::addColumn<TextMessage>("m");
    QTest::addColumn<bool>("final");
    QTest::addColumn<QString>("line");
    const QString me = QStringLiteral("me"), bob = QStringLiteral("bob");
    // A hangup without talk time reads as missed, the same line as a busy reply. In the next row
    // 75 seconds become 1:15.
    QTest::newRow("hangup 0 s is missed") << call("a", me, bob, "hangup", "k", me, bob) << true << QStringLiteral("未接听");
    QTest::newRow("hangup 75 s") << call("a", me, bob, "hangup", "k", me, bob, 75) << true << QStringLiteral("通话结束  通话时间 1:15");
    // The reply goes from bob to me while the record lists me first, so the two parties must match
    // the message in either order.
    QTest::newRow("busy reply keeps the invite's parties") << call("a", bob, me, "busy", "k", me, bob) << true << QStringLiteral("未接听");
    QTest::newRow("invite is not final") << call("a", me, bob, "invite", "k", me, bob) << false << QStringLiteral("语音通话");
    QTest::newRow("a record naming someone else") << call("a", bob, me, "hangup", "k", QStringLiteral("carol"), me, 30) << false
                                                  << QStringLiteral("通话结束  通话时间 0:30");
    QTest::newRow("a group's call message names no receiver")
        << call("a", bob, QString(), "hangup", "k", bob, me, 30) << false << QStringLiteral("通话结束  通话时间 0:30");
}

void MessageRulesTest::callRecords() {
    QFETCH(TextMessage, m);
    QFETCH(bool, final);
    QFETCH(QString, line);
    QCOMPARE(isFinalCall(m), final);
    // The parsed record is dereferenced at once, so a row added to the table must hold one that
    // parses.
    QCOMPARE(CallRecord::tryParse(m)->line(), line);
    // Bad JSON or another kind is no record at all.
    QVERIFY(!CallRecord::tryParse(service("x", "bob", "call", "{not json")));
    QVERIFY(!CallRecord::tryParse(service("x", "bob", "notice", m.text())));
}

void MessageRulesTest::quoteLabels_data() {
    QTest::addColumn<TextMessage>("m");
    QTest::addColumn<QString>("label");
    QTest::newRow("text as it is") << msg("a", "bob", 1, "  hello\n") << QStringLiteral("  hello\n");
    QTest::newRow("picture") << media("a", "bob", "image") << QStringLiteral("[图片]");
    // A caption is trimmed and follows the label after one space, unlike plain text, whose spaces
    // and line break stay as typed.
    QTest::newRow("video with caption") << media("a", "bob", "video", {}, 0, " look ") << QStringLiteral("[视频] look");
    QTest::newRow("voice") << media("a", "bob", "voice") << QStringLiteral("[语音]");
    QTest::newRow("any other kind is a file") << media("a", "bob", "pdf") << QStringLiteral("[文件]");
    // The message text is left empty so that the label must come from the card. The card's own
    // text is empty too, so its media kind fills in after the name.
    TextMessageFields f = msg("a", "bob", 1, "").fields();
    f.card = QStringLiteral(R"({"type":"moment","postID":"p","userID":"u1","name":"Ann","text":"","media":"image"})");
    QTest::newRow("shared moment") << TextMessage(f) << QStringLiteral("[朋友圈] Ann：[图片]");
}

void MessageRulesTest::quoteLabels() {
    QFETCH(TextMessage, m);
    QFETCH(QString, label);
    QCOMPARE(quoteLabel(m), label);
}

void MessageRulesTest::dayLabels() {
    // dayLabel takes no current time, so the fake clock supplies it and must live to the end of
    // the test.
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toMSecsSinceEpoch());
    const qint64 now = clock.now();
    QCOMPARE(dayLabel(0), QString());
    QCOMPARE(dayLabel(-5), QString());
    QCOMPARE(dayLabel(now), QStringLiteral("今天"));
    QCOMPARE(dayLabel(now / 1000), QStringLiteral("今天"));   // seconds read as seconds
    QCOMPARE(dayLabel(now - 86400000), QStringLiteral("昨天"));
    // Noon goes in and a bare date is expected, so the hour must not matter. The flag is false
    // within the clock's year, 2026, and true for 2024.
    QCOMPARE(dayLabel(QDateTime(QDate(2026, 1, 5), QTime(12, 0)).toMSecsSinceEpoch()), qzDate(QDateTime(QDate(2026, 1, 5), QTime()), false));
    QCOMPARE(dayLabel(QDateTime(QDate(2024, 1, 5), QTime(12, 0)).toMSecsSinceEpoch()), qzDate(QDateTime(QDate(2024, 1, 5), QTime()), true));
    QVERIFY(sameDay(1700000000, 1700000000000));
    QVERIFY(!sameDay(now, now - 86400000));
}

void MessageRulesTest::serviceNotices() {
    // The ID names me and then the peer, which is enough to select the friendship line; the text
    // is dropped.
    QCOMPARE(serviceNoticeLabel(service("friend-me-a-1", "a", "notice", "whatever")), QStringLiteral("你们现在已经是好友了"));
    // A notice ID that names other parties is no friendship notice.
    QCOMPARE(serviceNoticeLabel(service("friend-a-me-1", "a", "notice", "whatever")), QStringLiteral("whatever"));
    QCOMPARE(serviceNoticeLabel(service("n", "a", "notice", "You're friends now")), QStringLiteral("你们现在已经是好友了"));
    QCOMPARE(serviceNoticeLabel(service("t", "a", "ttl", R"({"days":7,"name":"Ann"})")), ttlLine(R"({"days":7,"name":"Ann"})"));
    QCOMPARE(serviceNoticeLabel(service("n", "a", "notice", "  plain line  ")), QStringLiteral("plain line"));
}

// An empty emoji column marks a text that must be refused.
void MessageRulesTest::reactions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<QString>("target");
    QTest::newRow("thumbs up, numeric target") << QStringLiteral(R"({"target":7,"emoji":"👍"})") << QStringLiteral("👍") << QStringLiteral("7");
    // The family is three emoji held by joiners and counts as one, while the two thumbs below have
    // no joiner and are refused, so counting code points is not enough.
    QTest::newRow("joined family is one emoji") << QStringLiteral(R"({"target":"m","emoji":"👨‍👩‍👧"})") << QStringLiteral("👨‍👩‍👧")
                                                << QStringLiteral("m");
    QTest::newRow("no emoji") << QStringLiteral(R"({"target":"m"})") << QString() << QString();
    QTest::newRow("plain text") << QStringLiteral("👍") << QString() << QString();
    QTest::newRow("two emoji") << QStringLiteral(R"({"target":"m","emoji":"👍👍"})") << QString() << QString();
    QTest::newRow("a long 'emoji'") << QStringLiteral(R"({"target":"m","emoji":"%1"})").arg(QString(2000, u'x')) << QString() << QString();
    QTest::newRow("a letter") << QStringLiteral(R"({"target":"m","emoji":"a"})") << QString() << QString();
}

void MessageRulesTest::reactions() {
    QFETCH(QString, text);
    QFETCH(QString, emoji);
    QFETCH(QString, target);
    const auto r = reactionOf(text);
    QCOMPARE(r.has_value(), !emoji.isEmpty());
    if (r) {
        QCOMPARE(r->emoji, emoji);
        QCOMPARE(r->target, target);
    }
}

void MessageRulesTest::voiceWidths_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QString>("duration");
    QTest::newRow("0 s") << qint64(0) << 148.0 << QStringLiteral("00:00");
    QTest::newRow("1 s") << qint64(1) << 148.0 << QStringLiteral("00:01");
    // Width grows evenly from 148 at 1 second to 208 at 60, which is 60/59 per second; 29 steps
    // give about 177.5. Beyond either end it is held, while the duration text runs on to 01:15.
    QTest::newRow("30 s") << qint64(30) << 148.0 + 29.0 * 60 / 59 << QStringLiteral("00:30");
    QTest::newRow("60 s") << qint64(60) << 208.0 << QStringLiteral("01:00");
    QTest::newRow("75 s") << qint64(75) << 208.0 << QStringLiteral("01:15");
}

void MessageRulesTest::voiceWidths() {
    QFETCH(qint64, seconds);
    QFETCH(qreal, width);
    QFETCH(QString, duration);
    QCOMPARE(voiceBarWidth(seconds), width);
    QCOMPARE(voiceDuration(seconds), duration);
    QCOMPARE(draftDuration(7), QStringLiteral("0:07"));
    QCOMPARE(draftDuration(600), QStringLiteral("10:00"));
}

void MessageRulesTest::pinMeter_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("lit");
    QTest::newRow("one pin") << 1 << 0 << 1 << 0;
    QTest::newRow("three, second") << 3 << 1 << 3 << 1;
    // Ten pins share six segments and lit is a zero-based position: index 6 lands on 3, and the
    // last pin on 5, the final segment.
    QTest::newRow("ten, seventh") << 10 << 6 << 6 << 3;
    QTest::newRow("ten, last") << 10 << 9 << 6 << 5;
    QTest::newRow("index beyond the list") << 3 << 8 << 3 << 2;
}

void MessageRulesTest::pinMeter() {
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, segments);
    QFETCH(int, lit);
    // The qz:: is needed: inside this method the bare name finds the test slot, which takes no
    // arguments.
    const PinMeterState st = qz::pinMeter(count, index);
    QCOMPARE(st.segments, segments);
    QCOMPARE(st.lit, lit);
}

QZ_TEST(MessageRulesTest)
#include "message_rules_test.moc"
