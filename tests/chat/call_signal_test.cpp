// Call signals: the wire form both ways, the record texts every copy shows, the reply form and who
// may speak for a call.

#include <QTest>

#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {
// Builds a voice call from a9 to b7 whose room carries the call's ID, k1. v stays at the type's
// default, which encode() expects to be written as 1. An empty caller means the record doesn't say
// who placed the call, a case the direction rows in lines_data() depend on.
CallSignal signal(const QString& action, qint64 seconds = 0, const QString& caller = {}, const QString& kind = QStringLiteral("voice")) {
    CallSignal s;
    s.action = action;
    s.callID = s.room = QStringLiteral("k1");
    s.kind = kind;
    s.from = QStringLiteral("a9");
    s.to = QStringLiteral("b7");
    s.caller = caller;
    s.seconds = seconds;
    return s;
}
} // namespace

// Qt Test runs a slot once for each row of the function with its name plus _data, and QFETCH finds
// columns by name. A streamed value must have its column's type, so seconds are written as
// qint64(0): a bare 0 is an int and would stop the test on an assertion.
class CallSignalFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void encode_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("tail");  // what follows "to"
        // A zero length is written for a drop but left out for a hangup, where the reader falls
        // back to 0 by itself.
        QTest::newRow("drop of 0 s carries seconds") << "drop" << qint64(0) << "" << ",\"seconds\":0}";
        QTest::newRow("hangup of 0 s carries none") << "hangup" << qint64(0) << "" << "}";
        QTest::newRow("hangup with seconds and caller") << "hangup" << qint64(12) << "a9" << ",\"caller\":\"a9\",\"seconds\":12}";
    }
    void encode() {
        QFETCH(QString, action);
        QFETCH(qint64, seconds);
        QFETCH(QString, caller);
        QFETCH(QString, tail);
        // The text is compared character by character, so key order is part of the tested form: a
        // writer that moved a key would fail here even though JSON readers would see the same
        // object.
        const QString head = "{\"v\":1,\"action\":\"" + action +
                             "\",\"callID\":\"k1\",\"room\":\"k1\",\"kind\":\"voice\",\"from\":\"a9\",\"to\":\"b7\"";
        const CallSignal s = signal(action, seconds, caller);
        QCOMPARE(s.encode(), head + tail);
        const auto back = CallSignal::decode(s.encode());
        QVERIFY(back);
        QCOMPARE(back->encode(), s.encode());
    }

    void decode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("got");  // v|room|kind|caller|seconds, "-" for nothing
        // Leaves out v, room, kind, caller and seconds, so the bare row shows each default: v 1,
        // the callID k as room, voice, no caller and 0 seconds. A row that adds one key to it
        // tests that key alone.
        const QString base = "\"action\":\"hangup\",\"callID\":\"k\",\"from\":\"a\",\"to\":\"b\"";
        QTest::newRow("bare") << "{" + base + "}" << "1|k|voice||0";
        QTest::newRow("audio is voice") << "{" + base + ",\"kind\":\"audio\"}" << "1|k|voice||0";
        QTest::newRow("video") << "{" + base + ",\"kind\":\"video\"}" << "1|k|video||0";
        // A missing room is filled from callID, but a room that is present and empty is kept: the
        // fallback depends on the key, not on the value.
        QTest::newRow("empty room stays") << "{" + base + ",\"room\":\"\"}" << "1||voice||0";
        QTest::newRow("v as text") << "{" + base + ",\"v\":\"2\"}" << "2|k|voice||0";
        QTest::newRow("v not a number") << "{" + base + ",\"v\":\"x\"}" << "1|k|voice||0";
        QTest::newRow("seconds as text") << "{" + base + ",\"seconds\":\"17\"}" << "1|k|voice||17";
        // A fraction counts as unreadable and gives 0; it isn't cut to 17.
        QTest::newRow("fractional seconds") << "{" + base + ",\"seconds\":17.5}" << "1|k|voice||0";
        QTest::newRow("negative seconds") << "{" + base + ",\"seconds\":-40}" << "1|k|voice||0";
        QTest::newRow("huge seconds clamped") << "{" + base + ",\"seconds\":9223372036854775807}"
                                              << "1|k|voice||" + QString::number(CallSignal::kMaxSeconds);
        // Numeric IDs are taken as text, and the room then falls back to the converted callID, 5.
        QTest::newRow("numeric parties") << "{\"action\":\"cancel\",\"callID\":5,\"from\":1,\"to\":2,\"caller\":1}" << "1|5|voice|1|0";
        QTest::newRow("array") << "[" + base + "]" << "-";
        QTest::newRow("no to") << "{\"action\":\"hangup\",\"callID\":\"k\",\"from\":\"a\"}" << "-";
        QTest::newRow("empty action") << "{\"action\":\"\",\"callID\":\"k\",\"from\":\"a\",\"to\":\"b\"}" << "-";
        QTest::newRow("not json") << "{oops" << "-";
    }
    void decode() {
        QFETCH(QString, text);
        QFETCH(QString, got);
        const auto s = CallSignal::decode(text);
        const QString seen = s ? QStringList{QString::number(s->v), s->room, s->kind, s->caller, QString::number(s->seconds)}.join(u'|')
                               : QStringLiteral("-");
        QCOMPARE(seen, got);
    }

    void onlyCallKindIsASignal() {
        // The messages carry the same valid text, so the service kind alone decides. Such JSON
        // typed into an ordinary chat message is shown as it stands, as the last check requires.
        const QString text = callText("hangup", "k", 5);
        QVERIFY(CallSignal::tryParse(dm("m", 1, text, 0, "call")));
        QVERIFY(!CallSignal::tryParse(dm("m", 1, text)));
        QCOMPARE(callPreview(dm("m", 1, text), kMe), text);
    }

    // The record's lines, as the chat list (with a viewer), alerts and bubbles show them, and how
    // strongly each record stands for its call.
    void lines_data() {
        // The score is a base for the action plus the seconds: 50 for hangup and 10 for drop, so
        // 3725 s gives 3775, and a 61 s drop with 71 outranks a hangup of 0 s with 50. The rows
        // without a length show 40 for reject and cancel, 30 for timeout and busy, and 0 for
        // ringing.
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<qint64>("score");
        // Minutes run past the hour: 3725 = 62 * 60 + 5, hence 62:05. The viewer a9 is the sender
        // and no caller is given, so the call counts as outgoing.
        QTest::newRow("hangup over an hour") << "hangup" << qint64(3725) << "" << "a9" << "去电 语音通话 通话结束  通话时间 62:05" << qint64(3775);
        QTest::newRow("hangup of 10 min") << "hangup" << qint64(600) << "" << "" << "语音通话 通话结束  通话时间 10:00" << qint64(650);
        // A hangup without talk time reads as a missed call, while the drop of 0 s below still
        // shows its 0:00.
        QTest::newRow("hangup of 0 s") << "hangup" << qint64(0) << "" << "b7" << "来电 语音通话 未接听" << qint64(50);
        QTest::newRow("drop of 0 s") << "drop" << qint64(0) << "" << "" << "语音通话 通话中断  通话时间 0:00" << qint64(10);
        QTest::newRow("drop 61 s") << "drop" << qint64(61) << "" << "" << "语音通话 通话中断  通话时间 1:01" << qint64(71);
        // A reject is written by the callee: without a caller, its receiver placed the call.
        QTest::newRow("reject seen by its receiver") << "reject" << qint64(0) << "" << "b7" << "去电 语音通话 已拒绝" << qint64(40);
        QTest::newRow("cancel seen by its sender") << "cancel" << qint64(0) << "" << "a9" << "去电 语音通话 已取消" << qint64(40);
        // The caller decides the direction, whoever sent the record.
        QTest::newRow("timeout sent by the callee") << "timeout" << qint64(0) << "b7" << "b7" << "去电 语音通话 未接听" << qint64(30);
        QTest::newRow("busy") << "busy" << qint64(0) << "b7" << "a9" << "来电 语音通话 未接听" << qint64(30);
        // An action that doesn't end the call has no result text, so the call's name stands in its
        // place and appears twice.
        QTest::newRow("not final") << "ringing" << qint64(0) << "" << "" << "语音通话 语音通话" << qint64(0);
    }
    void lines() {
        QFETCH(QString, action);
        QFETCH(qint64, seconds);
        QFETCH(QString, caller);
        QFETCH(QString, viewer);
        QFETCH(QString, preview);
        QFETCH(qint64, score);
        CallSignal s = signal(action, seconds, caller);
        QCOMPARE(s.keepScore(), score);
        // The preview goes through the encoded text, so a caller or length lost on the wire would
        // show here, unlike in keepScore() above, which is asked of the struct directly.
        QCOMPARE(callPreview(TextMessage({.clientMsgID = "c", .sendID = s.from, .recvID = s.to, .text = s.encode(), .serviceKind = "call"}),
                             viewer),
                 preview);
        s.kind = QStringLiteral("video");
        QVERIFY(s.preview().startsWith(QStringLiteral("视频通话 ")));
    }

    // In English the pieces of the one line are set apart, as spaces set them apart in Chinese.
    void linesInEnglish_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("preview");
        QTest::newRow("dropped, my call") << "drop" << qint64(5) << "a9" << "Outgoing call · Voice call · Call dropped, duration 0:05";
        QTest::newRow("ended, their call") << "hangup" << qint64(65) << "b7" << "Incoming call · Voice call · Call ended, duration 1:05";
        QTest::newRow("missed, no viewer") << "timeout" << qint64(0) << "" << "Voice call · Missed";
    }
    void linesInEnglish() {
        QFETCH(QString, action);
        QFETCH(qint64, seconds);
        QFETCH(QString, viewer);
        QFETCH(QString, preview);
        const CallSignal s = signal(action, seconds, QString());
        qzApplyLang(QzLang::en);
        const QString shown =
            callPreview(TextMessage({.clientMsgID = "c", .sendID = s.from, .recvID = s.to, .text = s.encode(), .serviceKind = "call"}), viewer);
        // Switched back before the comparison because a failing QCOMPARE returns from the slot at
        // once, which would leave English on for the slots that follow.
        qzApplyLang(QzLang::zh);
        QCOMPARE(shown, preview);
    }

    void clock_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("59") << qint64(59) << "0:59";
        QTest::newRow("61") << qint64(61) << "1:01";
        QTest::newRow("600") << qint64(600) << "10:00";
        QTest::newRow("3725") << qint64(3725) << "62:05";
        QTest::newRow("negative") << qint64(-5) << "0:00";
    }
    void clock() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(CallSessionClock::format(seconds), text);
    }

    void replyAndIDs() {
        const CallSignal invite = signal("invite", 0, {}, QStringLiteral("video"));
        // The reply keeps the invite's from and to although b7 is the one answering, and the
        // second argument names a9 as caller. This is the reversed form that sentBy() has to
        // allow.
        const CallSignal busy = invite.copyWith(QStringLiteral("busy"), invite.from);
        QCOMPARE(busy.encode(), QStringLiteral("{\"v\":1,\"action\":\"busy\",\"callID\":\"k1\",\"room\":\"k1\",\"kind\":\"video\","
                                               "\"from\":\"a9\",\"to\":\"b7\",\"caller\":\"a9\"}"));
        QCOMPARE(busy.clientMsgID(QStringLiteral("b7")), QStringLiteral("call-busy-k1-b7"));
        // Both parties' drops of one call share an ID.
        QCOMPARE(signal("drop").clientMsgID(QStringLiteral("b7")), QStringLiteral("call-drop-k1"));
        QCOMPARE(signal("drop").clientMsgID(QStringLiteral("a9")), QStringLiteral("call-drop-k1"));
        // The two users are put in a fixed order, so either side gets the same name from the same
        // time: b7, a9 and a9, b7 both start with call-a9-b7-.
        QVERIFY(callRoomName(QStringLiteral("b7"), QStringLiteral("a9"), 1767225600123).startsWith(QStringLiteral("call-a9-b7-")));
        QCOMPARE(callRoomName(QStringLiteral("a9"), QStringLiteral("b7"), 1767225600123), QStringLiteral("call-a9-b7-1767225600123"));
    }

    // Who may speak for a call: the message's sender as from; only ringing and busy replies keep
    // the invite's parties the other way round.
    void sentBy_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<bool>("speaks");
        QTest::newRow("invite by its caller") << "invite" << "a9" << "b7" << true;
        QTest::newRow("busy reply") << "busy" << "b7" << "a9" << true;
        QTest::newRow("ringing reply") << "ringing" << "b7" << "a9" << true;
        // b7 sends a signal whose from says a9. The swap allowed for busy and ringing is refused
        // here, or one party could accept or hang up in the other's name.
        QTest::newRow("accept in the caller's name") << "accept" << "b7" << "a9" << false;
        QTest::newRow("hangup in the caller's name") << "hangup" << "b7" << "a9" << false;
        QTest::newRow("a third party") << "invite" << "c5" << "b7" << false;
    }
    void sentBy() {
        QFETCH(QString, action);
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(bool, speaks);
        const TextMessage m({.clientMsgID = "c", .sendID = sender, .recvID = receiver, .serviceKind = "call"});
        QCOMPARE(signal(action).sentBy(m), speaks);
    }
};

QZ_TEST(CallSignalFormTest)
#include "call_signal_test.moc"
