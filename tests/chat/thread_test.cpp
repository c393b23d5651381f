// The chat record: which kept messages a chat shows, the readers of control texts, and the call
// records a chat keeps.

#include <QTest>
#include <nlohmann/json.hpp>

#include "chat/call_signal.h"
#include "chat/thread.h"
#include "chat_fixture.h"
#include "qz_test.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;

// Checks which kept messages a chat shows and how the texts behind them are read. Rows of compact
// strings become messages, go into a Thread, and the IDs that come out of shown() are compared in
// order. Reaction payloads and the friend greeting are tested on bare text. The second class takes
// call signals one step at a time: decoding the text, hiding a single message, then choosing one
// record among several of the same call; the call rows of shown() check the combined outcome.
class ThreadTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, so a language set inside one
    // test does not reach the next, even when a failed check returns early.
    void cleanup() { qzApplyLang(QzLang::zh); }

    // Each row: the kept messages as "id:kind:text" and the IDs that are shown.
    void shown_data() {
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("shown");
        const QString hide = QStringLiteral("{\"ids\":[\"a\"],\"seqs\":[3]}");
        const QString idsText = QStringLiteral("{\"ids\":\"a\",\"seqs\":[3]}");
        // A created message gives way when a create message is in the chat too; the next row shows
        // that it stays visible alone.
        QTest::newRow("create hides created") << QStringList{"c1|create|made", "c2|created|server made", "m|| hi"}
                                              << QStringList{"c1", "m"};
        QTest::newRow("created alone shows") << QStringList{"c2|created|server made"} << QStringList{"c2"};
        QTest::newRow("controls never show")
            << QStringList{"r|react|{}", "e|edit|{}", "p|pin|{}", "w|wipe|x", "j|group_join|x", "t|ttl|{\"days\":7}"}
            << QStringList{"t"};
        // A hide note can arrive with an empty kind and is then known by its text. In n the ids
        // field is a string instead of an array, so n counts as ordinary text and shows.
        QTest::newRow("hide note without kind") << QStringList{"h||" + hide, "n||" + idsText} << QStringList{"n"};
        QTest::newRow("hide note with blanks") << QStringList{"h||  " + hide + " "} << QStringList{};
        // Invite, ringing and accept are steps of a call, not its end, so they stay hidden. Hangup
        // and drop both end call k after 30 seconds, and only the hangup remains.
        QTest::newRow("calls: only final ones")
            << QStringList{"i|call|" + callText("invite", "k"), "g|call|" + callText("ringing", "k"),
                           "a|call|" + callText("accept", "k"), "h1|call|" + callText("hangup", "k", 30),
                           "h2|call|" + callText("drop", "k", 30)}
            << QStringList{"h1"};
        // A call message is shown only as a record: one with no signal in it shows nothing.
        QTest::newRow("undecodable call") << QStringList{"x|call|not json", "y|call|{\"action\":"} << QStringList{};
        // The peer's records naming someone else are not call records: not shown, and they do
        // not push the real record of the same call out.
        QTest::newRow("calls: foreign parties") << QStringList{"h|call|" + callText("hangup", "k", 5),
                                                               "f|call|" + callText("hangup", "k", 900, kStranger, kMe),
                                                               "g|call|" + callText("cancel", "j", 0, kPeer, kStranger)}
                                                << QStringList{"h"};
        QTest::newRow("calls: parties either way round") << QStringList{"b|call|" + callText("busy", "k", 0, kPeer, kMe)} << QStringList{"b"};
        QTest::newRow("notices show") << QStringList{"n|notice|x", "g|group_invite|{}", "i|invite|x", "o|other|x"}
                                      << QStringList{"n", "g", "i", "o"};
    }
    void shown() {
        QFETCH(QStringList, kept);
        QFETCH(QStringList, shown);
        Thread t(kPeer, false, QStringLiteral("Bob"));
        qint64 time = 1;
        for (const QString& row : kept) {
            const QStringList parts = row.split(QLatin1Char('|'));
            // Everything after the second bar is joined again, so a text may hold bars itself. The
            // rising time keeps the messages in row order.
            t.mutableMessages() << dm(parts[0], time++, parts.mid(2).join(QLatin1Char('|')), 0, parts[1]);
        }
        QCOMPARE(idsOf(t.shown()), shown);
        QCOMPARE(t.messages().size(), kept.size());  // shown() never changes the chat
    }

    void reactPayloads_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("target");
        QTest::newRow("pair") << R"({"target":"m1","emoji":"👍"})" << "👍" << "m1";
        QTest::newRow("number target") << R"({"target":7,"emoji":"👍"})" << "👍" << "7";
        QTest::newRow("no emoji") << R"({"target":"m1"})" << "" << "";
        QTest::newRow("null emoji") << R"({"target":"m1","emoji":null})" << "" << "";
        QTest::newRow("plain text") << "👍" << "" << "";
        QTest::newRow("array") << R"(["m1","👍"])" << "" << "";
    }
    void reactPayloads() {
        QFETCH(QString, text);
        QFETCH(QString, emoji);
        QFETCH(QString, target);
        const auto p = reactPayload(text);
        // An empty emoji column marks a text that must give no payload at all; a missing target
        // column value is not what decides it.
        QCOMPARE(p.has_value(), !emoji.isEmpty());
        if (p) {
            QCOMPARE(p->first, emoji);
            QCOMPARE(p->second, target);
        }
    }

    // The greeting is produced in each language but always read with Chinese in force, so
    // recognition must not depend on the current language. The whole text has to match: one added
    // exclamation mark makes it an ordinary message. A second Chinese wording is accepted as well,
    // and empty text is not.
    void friendNoticeInAnyLanguage() {
        for (QzLang lang : {QzLang::zh, QzLang::en, QzLang::ja, QzLang::zhHant}) {
            qzApplyLang(lang);
            const QString shown = L(QStringLiteral("你们现在已经是好友了"));
            qzApplyLang(QzLang::zh);  // read while another language is in force
            QVERIFY2(friendHelloText(shown), qPrintable(shown));
            QVERIFY(!friendHelloText(shown + QStringLiteral("!")));
        }
        QVERIFY(friendHelloText(QStringLiteral("你们现在成为了好友")));
        QVERIFY(!friendHelloText(QString()));
    }
};

class CallSignalTest : public QObject {
    Q_OBJECT
private slots:
    void decode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("v");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("seconds");
        // Only the four required fields are here, so the rows show what fills a gap: v becomes 1,
        // room takes the call ID "c", kind becomes voice and seconds 0.
        const QString base = R"("action":"hangup","callID":"c","from":"a","to":"b")";
        QTest::newRow("plain") << "{" + base + R"(,"room":"r","kind":"video","seconds":17})" << true << 1 << "r" << "video" << qint64(17);
        QTest::newRow("audio is voice") << "{" + base + R"(,"kind":"audio"})" << true << 1 << "c" << "voice" << qint64(0);
        // The call ID replaces a room that is absent, not one that is present and empty.
        QTest::newRow("empty room stays") << "{" + base + R"(,"room":""})" << true << 1 << "" << "voice" << qint64(0);
        QTest::newRow("v as text") << "{" + base + R"(,"v":"2"})" << true << 2 << "c" << "voice" << qint64(0);
        QTest::newRow("v not a number") << "{" + base + R"(,"v":"x"})" << true << 1 << "c" << "voice" << qint64(0);
        QTest::newRow("seconds as text") << "{" + base + R"(,"seconds":"17"})" << true << 1 << "c" << "voice" << qint64(17);
        // A fraction is not cut to 17: the value counts as unreadable and falls back to 0, whereas
        // the text "17" above is converted.
        QTest::newRow("fractional seconds") << "{" + base + R"(,"seconds":17.5})" << true << 1 << "c" << "voice" << qint64(0);
        QTest::newRow("no to") << R"({"action":"hangup","callID":"c","from":"a"})" << false << 0 << "" << "" << qint64(0);
        QTest::newRow("array") << R"(["hangup"])" << false << 0 << "" << "" << qint64(0);
        QTest::newRow("not json") << "hangup" << false << 0 << "" << "" << qint64(0);
    }
    void decode() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto s = CallSignal::decode(text);
        QCOMPARE(s.has_value(), valid);
        // Rows that must not decode stop here, so their remaining columns are only fillers. QTEST
        // compares with the column of the current row that it names.
        if (!s) return;
        QTEST(s->v, "v");
        QTEST(s->room, "room");
        QTEST(s->kind, "kind");
        QTEST(s->seconds, "seconds");
    }

    void onlyCallMessagesCarrySignals() {
        const QString text = callText("invite", "k");
        QVERIFY(CallSignal::tryParse(dm("a", 1, text, 0, "call")));
        // The kind of the message decides first: the same valid signal text under another kind is
        // not parsed as a call.
        QVERIFY(!CallSignal::tryParse(dm("a", 1, text, 0, "notice")));
        QVERIFY(isHiddenCall(dm("a", 1, text, 0, "call")));
        // A call message that carries no signal is no record either: nothing to show or count.
        QVERIFY(isHiddenCall(dm("a", 1, QStringLiteral("garbled"), 0, "call")));
        QVERIFY(!isHiddenCall(dm("a", 1, callText("cancel", "k"), 0, "call")));
    }

    // Records of one call in chat order; the index of the one that is not redundant.
    void redundantRecords_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<int>("kept");
        QTest::newRow("hangup beats drop") << QStringList{"hangup", "drop"} << QList<int>{30, 30} << 0;
        // The longer duration outweighs the kind of ending: a drop at 45 seconds beats a hangup at
        // 0, while at 30 seconds each the hangup wins in the row above.
        QTest::newRow("drop after short hangup") << QStringList{"hangup", "drop"} << QList<int>{0, 45} << 1;
        QTest::newRow("equal scores keep first") << QStringList{"cancel", "reject"} << QList<int>{0, 0} << 0;
        QTest::newRow("alone") << QStringList{"timeout"} << QList<int>{0} << 0;
    }
    void redundantRecords() {
        QFETCH(QStringList, actions);
        QFETCH(QList<int>, seconds);
        QFETCH(int, kept);
        QList<TextMessage> list;
        for (int i = 0; i < actions.size(); ++i)
            list << dm(QStringLiteral("r%1").arg(i), i + 1, callText(actions[i], "k", seconds[i]), 0, "call");
        // This record has another call ID and 99 seconds, more than any row uses. If records were
        // compared across calls, it would push out the one that should stay.
        list << dm("other", 9, callText("hangup", "other-call", 99), 0, "call");
        for (int i = 0; i < actions.size(); ++i) QCOMPARE(isRedundantCall(list[i], list), i != kept);
        QVERIFY(!isRedundantCall(list.last(), list));
    }
};

QZ_TEST(ThreadTest)
QZ_TEST(CallSignalTest)
#include "thread_test.moc"
