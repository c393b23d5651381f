// The chats box: its exact bytes, a round trip that changes nothing, the repairs on load, and
// what the 80-message cut keeps.

#include <QFile>
#include <QTest>
#include <nlohmann/json.hpp>

#include "chat/chat_box.h"
#include "chat/read_marks.h"
#include "chat_fixture.h"
#include "server/chat_box_store.h"
#include "../server/server_fixture.h"
#include "qz_test.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;
using Json = nlohmann::ordered_json;

namespace {
// Two chats that use every key of both tables.
ChatModel richModel() {
    // The direct chat is put in before the group, and the golden file and readThenWriteIsIdentical
    // both expect the keys in that order.
    ChatModel m(kMe);
    Thread& d = m.putThread(Thread(kPeer, false, QStringLiteral("Bob")));
    d.setFace(QStringLiteral("https://media.mivora.test/bob.png"));
    d.setPinned(true);
    d.setDismissedAt(0);
    d.setAutoDeleteDays(7);
    d.setDraft(QStringLiteral("半句话"));
    ReadMarks::takeCount(d, 0, 3);
    d.setWipeAt(1000);
    // The text mixes Chinese with quotation marks, so the golden bytes fix both how non-ASCII is
    // written and how quotes are escaped.
    d.mutableMessages() << TextMessage({.clientMsgID = "m1", .sendID = kPeer, .recvID = kMe, .text = "你好 \"quoted\"", .sendTime = 1500,
                               .quoteName = "Ann", .quoteText = "earlier", .quoteMsgID = "m0", .seq = 3, .isRead = true,
                               .senderName = "Bob"});
    // The failed send is a file on purpose: loading drops a failed voice message but keeps a
    // failed file, so this one comes back in the round trip with nothing repaired.
    d.mutableMessages() << TextMessage({.clientMsgID = "m2", .sendID = kMe, .recvID = kPeer, .sendTime = 1600, .mediaKind = "file",
                               .mediaURL = "https://media.mivora.test/p.pdf", .mediaName = "report.pdf", .mediaSize = 2048,
                               .mediaWidth = 640, .mediaHeight = 480, .mediaAlbumID = "al1", .mediaAlbumIndex = 1,
                               .mediaAlbumCount = 3, .localStatus = "failed"});
    d.mutableMessages() << TextMessage({.clientMsgID = "m3", .sendID = kMe, .recvID = kPeer, .text = "[频道]", .sendTime = 1700,
                               .card = R"({"type":"channel","channelID":"c1"})"});
    Thread& g = m.putThread(Thread(QStringLiteral("g7"), true, QStringLiteral("读书会")));
    g.setColor(2);
    g.setMuted(true);
    g.setHidden(true);
    // Hidden is set along with the dismissal because loading turns a dismissed chat with no
    // messages into a hidden one; with both set here, reading the box back has no flag to change.
    g.setDismissedAt(1200);
    ReadMarks::raiseGreeting(g, QString());
    // The id refers to the first group message below, whose own mention map names kMe.
    ReadMarks::setMentions(g, {"g1"});
    g.mutableMessages() << TextMessage({.clientMsgID = "g1", .sendID = kPeer, .text = "@Ann 看这里", .sendTime = 1300, .groupID = "g7",
                               .seq = 5, .serviceKind = "", .mediaSeconds = 0, .senderName = "Bob",
                               .mentions = MentionMap{{kMe, "Ann"}}});
    g.mutableMessages() << TextMessage({.clientMsgID = "g2", .sendID = kPeer, .text = "Bob 加入了群聊", .sendTime = 1400, .groupID = "g7",
                               .seq = 6, .serviceKind = "notice"});
    return m;
}

// Returns an empty array when the file cannot be opened, so a caller that compares against it
// should first check that it is not empty. Trimming lets the file end in a newline that the box
// text does not have.
QByteArray golden() {
    QFile f(sourcePath(QStringLiteral("tests/chat/data/box_golden.json")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().trimmed();
}

// Wraps one chat's JSON in a box with a single key. Both arguments are pasted in unescaped, so the
// key must hold no quotes or backslashes, and malformed JSON throws. The two-argument arg() fills
// both places in one pass, so a percent sign inside the chat is left alone.
Json boxOf(const QString& key, const QString& chatJson) {
    return Json::parse(QStringLiteral("{\"%1\":%2}").arg(key, chatJson).toStdString());
}

// Builds one stored message whose time and seq come from the digits after the id's first letter:
// "m2" gives time 20 and seq 2. A message from kMe is addressed to kPeer, any other to kMe.
QString msg(const QString& id, const QString& extra = {}, const QString& from = kPeer) {
    // The extra fields go in last because the parser keeps the last value of a repeated key, so an
    // extra "text":"" replaces the default "t". They are also substituted last, so no later arg()
    // can touch a percent sign in them.
    return QStringLiteral(R"({"id":"%1","sendID":"%2","recvID":"%3","text":"t","time":%4,"seq":%5%6})")
        .arg(id, from, from == kMe ? kPeer : kMe)
        .arg(id.mid(1).toInt() * 10)
        .arg(id.mid(1).toInt())
        .arg(extra.isEmpty() ? QString() : QLatin1Char(',') + extra);
}
} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests build their own models, so they do not depend on the order they run
// in.
class ChatBoxTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once before the first test, so one language holds for all of them.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void writesTheGoldenBytes() {
        const QByteArray expected = golden();
        // A missing golden file reads as empty; stopping here reports that plainly instead of as a
        // long text difference.
        QVERIFY(!expected.isEmpty());
        // Both writers are held to the same bytes: boxText() goes straight from the model, while
        // box::text() goes through the JSON document.
        QCOMPARE(richModel().boxText().toUtf8(), expected);
        QCOMPARE(box::text(richModel().box()).toUtf8(), expected);
    }

    // The text written straight from the model is the document's text, also for what JSON must
    // escape and for UTF-16 that is not whole; keys that only differ there are one key.
    void directTextIsTheDocumentsText_data() {
        QTest::addColumn<QString>("s");
        // Together these two halves form one emoji; apart, or in reverse order, they are unpaired
        // surrogates.
        const QChar hi(0xD83D), lo(0xDE00);
        QTest::newRow("plain") << QStringLiteral("你好 plain");
        QTest::newRow("escapes") << QStringLiteral("q\"b\\s/\b\f\n\r\t");
        // JSON requires escapes below 0x20 but not for 0x7f or U+2028, so both writers have to
        // choose the same form for characters where either form is legal.
        QTest::newRow("controls") << (QString(QChar(0)) + QChar(1) + QChar(0x1f) + QChar(0x7f) + QChar(0x2028));
        QTest::newRow("pair") << (QString(hi) + lo + QStringLiteral("👍"));
        // One unpaired half is followed by a letter and the other ends the string, so a writer
        // that looks one unit ahead is tested at the end of the text too.
        QTest::newRow("lone high") << (QStringLiteral("a") + hi + QStringLiteral("b") + hi);
        // The string ends with a low half followed by a high half, which must not be taken for a
        // pair.
        QTest::newRow("lone low") << (QString(lo) + QStringLiteral("x") + lo + hi);
        QTest::newRow("empty") << QString();
    }
    void directTextIsTheDocumentsText() {
        QFETCH(QString, s);
        ChatModel m(kMe);
        // The leading "p" gives the chat a non-empty id even in the row where s is empty.
        Thread& d = m.putThread(Thread(QStringLiteral("p") + s, false, s));
        d.setDraft(s);
        d.setFace(s);
        ReadMarks::setMentions(d, {s});
        // The same string goes into ids, texts and both sides of the mention map, so keys and
        // values are escaped alike. The second map key has a "k" in front to stay distinct from
        // the first.
        d.mutableMessages() << TextMessage({.clientMsgID = s, .sendID = s, .text = s, .sendTime = 5, .quoteText = s,
                                   .mediaAlbumID = s, .senderName = s,
                                   .mentions = MentionMap{{s, s}, {QStringLiteral("k") + s, s}}, .card = s});
        // Keys that the document holds as one: the first place, the last value.
        const QChar hi(0xD800), lo(0xDC00);
        m.putThread(Thread(QStringLiteral("dup") + hi, false, QStringLiteral("first")));
        // This chat stands between the two clashing ones so that position matters: the merged key
        // must come before it and carry the title "last".
        m.putThread(Thread(QStringLiteral("other"), true, s));
        m.putThread(Thread(QStringLiteral("dup") + lo, false, QStringLiteral("last")));
        // The same clash inside one message's mention map, with an ordinary key beside the two
        // that differ only in an unpaired surrogate.
        d.mutableMessages() << TextMessage({.clientMsgID = "m2", .text = "t", .sendTime = 6,
                                   .mentions = MentionMap{{QString(hi), "a"}, {"b", "b"}, {QString(lo), "c"}}});
        const QString direct = m.boxText(), doc = box::text(m.box());
        // Finds the first differing character so that a failure shows the 80 characters from there
        // rather than the start of two long texts. If one text is a prefix of the other, the index
        // stops at the shorter one's end and the remainders still differ.
        qsizetype at = 0;
        while (at < direct.size() && at < doc.size() && direct[at] == doc[at]) ++at;
        QCOMPARE(direct.mid(at, 80), doc.mid(at, 80));
        QCOMPARE(direct, doc);
    }

    // Each chat's piece is kept until something it stores changes: then that chat alone is
    // encoded again, and the whole still reads as the document's text.
    void onlyChangedChatsAreEncodedAgain_data() {
        // The number selects the matching case of the switch in the test itself, so a new row
        // needs a new case there.
        QTest::addColumn<int>("change");
        QTest::newRow("draft") << 0;
        QTest::newRow("message appended") << 1;
        QTest::newRow("message replaced") << 2;
        QTest::newRow("flag") << 3;
        QTest::newRow("mention") << 4;
        QTest::newRow("title") << 5;
    }
    void onlyChangedChatsAreEncodedAgain() {
        QFETCH(int, change);
        ChatModel m = richModel();
        // A third chat with no messages, left untouched by every change and then dropped at the
        // end.
        m.putThread(Thread(QStringLiteral("quiet"), false, QStringLiteral("Q")));
        // This list is held to the end of the test, so its buffers cannot be freed and reused; a
        // different address for the changed chat later therefore means a new buffer.
        const QByteArrayList before = m.boxParts();
        QCOMPARE(before.join(), box::text(m.box()).toUtf8());
        const QByteArrayList same = m.boxParts();
        QCOMPARE(same.size(), before.size());
        for (qsizetype i = 0; i < same.size(); ++i) QCOMPARE(same[i].constData(), before[i].constData());

        Thread& d = *m.thread("u:" + kPeer);
        switch (change) {
        case 0: d.setDraft(QStringLiteral("新的半句")); break;
        case 1: d.mutableMessages() << dm("m9", 1800, QStringLiteral("later")); break;
        // The replacement leaves the id and the number of messages as they were, so a cache that
        // watched only the list's length would miss it.
        case 2: d.mutableMessages()[0] = d.messages()[0].copyWith({.text = QStringLiteral("edited")}); break;
        case 3: d.setMuted(true); break;
        case 4: ReadMarks::noteMention(d, QStringLiteral("m1")); break;
        case 5: d.setTitle(QStringLiteral("Robert")); break;
        }
        const QByteArrayList after = m.boxParts();
        QCOMPARE(after.join(), box::text(m.box()).toUtf8());
        // No change adds or removes a chat, so the pieces stay at seven: two braces, three chats
        // and the two commas between them.
        QCOMPARE(after.size(), before.size());
        // "{", the changed chat, ",", the group, ",", the quiet chat, "}".
        QVERIFY(after[1].constData() != before[1].constData());
        QCOMPARE(after[3].constData(), before[3].constData());
        QCOMPARE(after[5].constData(), before[5].constData());
        QCOMPARE(m.boxText(), box::text(m.box()));

        // A chat that leaves the box leaves the text.
        m.dropThread("u:quiet");
        // The comma in front of the dropped chat has to go as well, or the joined pieces would no
        // longer match the document's text.
        QCOMPARE(m.boxParts().join(), box::text(m.box()).toUtf8());
    }

    // The box as the store keeps it: the same bytes in the file, read back by a new process.
    void storedBoxIsTheGoldenBytes() {
        StoreSandbox box;
        saveThreadsParts(kMe, richModel().boxParts());
        QCOMPARE(readThreadsText(kMe).toUtf8(), golden());
        // The read before this may be answered by the store that did the saving; the one after it
        // has to come from what was kept.
        box.reopen();
        QCOMPARE(readThreadsText(kMe).toUtf8(), golden());
    }

    void readThenWriteIsIdentical() {
        const QByteArray text = golden();
        ChatModel m(kMe);
        m.restore(Json::parse(text.toStdString()));
        // The order is that of the text, not an alphabetical one, which would put "g:" before
        // "u:".
        QCOMPARE(m.threads().keys(), (QStringList{"u:" + kPeer, "g:g7"}));
        QCOMPARE(m.boxText().toUtf8(), text);
        const Thread* g = m.thread("g:g7");
        QCOMPARE(g->messages()[0].mentions().value(kMe), QStringLiteral("Ann"));
        QCOMPARE(m.thread("u:" + kPeer)->messages()[1].mediaAlbumCount(), 3);
    }

    // One stored chat and what it reads back as.
    void repairs_data() {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<qint64>("readSeq");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("face");
        const QString m1 = msg("m1"), m2 = msg("m2"), m3 = msg("m3");
        QTest::newRow("plain") << QStringLiteral(R"({"title":"B","readSeq":1,"messages":[%1,%2]})").arg(m1, m2)
                               << QStringList{"m1", "m2"} << false << qint64(1) << qint64(1) << 0 << "";
        // With no readSeq the chat counts as read up to its highest seq, here 2, so an older box
        // does not come back with everything unread.
        QTest::newRow("no readSeq reads the highest")
            << QStringLiteral(R"({"messages":[%1,%2]})").arg(m1, m2) << QStringList{"m1", "m2"} << false << qint64(2) << qint64(0) << 0 << "";
        QTest::newRow("null readSeq") << QStringLiteral(R"({"readSeq":null,"messages":[%1]})").arg(m1) << QStringList{"m1"}
                                      << false << qint64(1) << qint64(0) << 0 << "";
        // Unread counts messages above readSeq that someone else sent: seq 1 and 2 are from the
        // peer and seq 4 is from kMe, so the result is 2, not 3.
        QTest::newRow("readSeq 0 counts") << QStringLiteral(R"({"readSeq":0,"messages":[%1,%2,%3]})").arg(m1, m2, msg("m4", {}, kMe))
                                          << QStringList{"m1", "m2", "m4"} << false << qint64(0) << qint64(2) << 0 << "";
        // A message with neither text nor media is dropped even when it is marked as a notice. The
        // empty text in the extra fields overrides the default one.
        QTest::newRow("no text no media") << QStringLiteral(R"({"readSeq":9,"messages":[%1,%2]})").arg(msg("m1", R"("text":"","serviceKind":"notice")"), m2)
                                          << QStringList{"m2"} << false << qint64(9) << qint64(0) << 0 << "";
        QTest::newRow("duplicate id") << QStringLiteral(R"({"readSeq":9,"messages":[%1,%2]})").arg(m1, msg("m1", R"("text":"again")"))
                                      << QStringList{"m1"} << false << qint64(9) << qint64(0) << 0 << "";
        // A failed picture's bytes are gone; a pending one may be on the server (its copy is
        // looked for after the start), so it stays.
        QTest::newRow("failed picture dropped, pending kept")
            << QStringLiteral(R"({"readSeq":9,"messages":[%1,%2,%3]})")
                   .arg(msg("m1", R"("mediaKind":"image","localStatus":"pending")"), msg("m2", R"("mediaKind":"voice","localStatus":"failed")"),
                        msg("m3", R"("mediaKind":"file","localStatus":"failed")"))
            << QStringList{"m1", "m3"} << false << qint64(9) << qint64(0) << 0 << "";
        // A dismissal time with no messages hides the chat, whatever the stored flag says.
        QTest::newRow("dismissed is hidden") << QStringLiteral(R"({"hidden":false,"dismissedAt":5,"messages":[]})")
                                             << QStringList{} << true << qint64(0) << qint64(0) << 0 << "";
        // A flag must be a real JSON true; the text "true" does not count, although a number
        // stored as text is accepted for the period below.
        QTest::newRow("hidden needs true") << QStringLiteral(R"({"hidden":"true","messages":[%1]})").arg(m1) << QStringList{"m1"}
                                           << false << qint64(1) << qint64(0) << 0 << "";
        QTest::newRow("period 3 is off") << QStringLiteral(R"({"autoDeleteDays":3})") << QStringList{} << false << qint64(0) << qint64(0) << 0 << "";
        QTest::newRow("period as text") << QStringLiteral(R"({"autoDeleteDays":"7"})") << QStringList{} << false << qint64(0) << qint64(0) << 7 << "";
        QTest::newRow("face must be a URL") << QStringLiteral("{\"face\":\"file:///etc/passwd\"}") << QStringList{} << false << qint64(0)
                                            << qint64(0) << 0 << "";
        QTest::newRow("face URL") << QStringLiteral("{\"face\":\"https://x.test/f.png\"}") << QStringList{} << false << qint64(0)
                                  << qint64(0) << 0 << "https://x.test/f.png";
        // A malformed message list costs only the messages; the chat itself and its readSeq of 4
        // are kept.
        QTest::newRow("messages not a list") << QStringLiteral(R"({"readSeq":4,"messages":{"m1":{}}})") << QStringList{} << false
                                             << qint64(4) << qint64(0) << 0 << "";
        // A readSeq that is present but not a number reads as 0, unlike a missing or null one, so
        // m1 with seq 1 is unread. List entries that are not objects are skipped and m1 is still
        // read.
        QTest::newRow("odd values") << QStringLiteral(R"({"title":7,"pinned":1,"readSeq":"x","wipeAt":[1],"messages":[5,"m",%1]})").arg(m1)
                                    << QStringList{"m1"} << false << qint64(0) << qint64(1) << 0 << "";
    }
    void repairs() {
        QFETCH(QString, chat);
        ChatModel m(kMe);
        m.restore(boxOf("u:" + kPeer, chat));
        const Thread* t = m.thread("u:" + kPeer);
        // Each row must yield a chat, even one without messages, and the pointer is used right
        // below.
        QVERIFY(t);
        QTEST(idsOf(t->messages()), "ids");
        QTEST(t->hidden(), "hidden");
        QTEST(t->readSeq(), "readSeq");
        QTEST(t->unread(), "unread");
        QTEST(t->autoDeleteDays(), "days");
        QTEST(t->face(), "face");
    }

    // A send under way when the app stopped stays pending until the session looked for the
    // server's copy; it was not refused.
    void pendingTextComesBackPending() {
        ChatModel m(kMe);
        m.restore(boxOf("u:" + kPeer, QStringLiteral(R"({"messages":[%1]})").arg(msg("m1", R"("localStatus":"pending","refused":true)", kMe))));
        QCOMPARE(m.thread("u:" + kPeer)->messages()[0].localStatus(), QStringLiteral("pending"));
        // The stored "refused":true is overruled by the pending status, since a send without an
        // answer cannot have been refused.
        QVERIFY(!m.thread("u:" + kPeer)->messages()[0].sendRefused());
    }

    // An unsettled send keeps what settles or resends it: whether the server refused it (else
    // the server's copy may settle it), the lowest seq its copy can have, and the picked file with
    // its size and time. Both readers read them, and they are written back only while the send is
    // unsettled; a box without them reads as before.
    void unsettledSendsKeepTheirState_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("written");   // which of the keys are written back
        // A pending send ignores the stored refusal, so only the path is written back.
        QTest::newRow("pending: no answer yet") << R"("localStatus":"pending","refused":true,"localPath":"/home/a/movie.iso")"
                                                << "pending" << false << "/home/a/movie.iso" << QStringList{"localPath"};
        QTest::newRow("where its copy can be, the file's stamp")
            << R"("localStatus":"failed","localPath":"/home/a/movie.iso","copyFrom":4001,"localSize":1024,"localTime":1700000000123)"
            << "failed" << false << "/home/a/movie.iso" << QStringList{"localPath", "copyFrom", "localSize", "localTime"};
        // Values of the wrong type, null and a negative size count as absent, so none of these
        // keys is written back.
        QTest::newRow("odd stamp values") << R"("localStatus":"failed","copyFrom":"x","localSize":-5,"localTime":null)"
                                          << "failed" << false << "" << QStringList{};
        QTest::newRow("refused") << R"("localStatus":"failed","refused":true)" << "failed" << true << "" << QStringList{"refused"};
        QTest::newRow("failed before the key existed") << R"("localStatus":"failed")" << "failed" << false << "" << QStringList{};
        QTest::newRow("refused needs true") << R"("localStatus":"failed","refused":"true")" << "failed" << false << "" << QStringList{};
        // With no localStatus the send is settled: the readers still return the stored refusal and
        // path, but the writer leaves every one of these keys out.
        QTest::newRow("settled keeps none") << R"("refused":true,"localPath":"/home/a/x.txt","copyFrom":9)" << "" << true
                                            << "/home/a/x.txt" << QStringList{};
    }
    void unsettledSendsKeepTheirState() {
        QFETCH(QString, stored);
        QFETCH(QString, status);
        QFETCH(bool, refused);
        QFETCH(QString, path);
        QFETCH(QStringList, written);
        // The kind is a file because a failed send of that kind survives loading, where a failed
        // voice message would be dropped.
        const QString one = msg("m1", stored + R"(,"mediaKind":"file","mediaName":"movie.iso")", kMe);
        const std::optional<QList<box::StoredChat>> streamed =
            box::read(QStringLiteral(R"({"u:%1":{"messages":[%2]}})").arg(kPeer, one).toStdString());
        // The checks are chained so that first() is never reached on an empty list.
        QVERIFY(streamed && streamed->size() == 1 && streamed->first().messages.size() == 1);
        const std::optional<TextMessage> parsed = box::messageFrom(Json::parse(one.toStdString()));
        QVERIFY(parsed);
        for (const TextMessage& m : {streamed->first().messages.first(), *parsed}) {
            QCOMPARE(m.localStatus(), status);
            QCOMPARE(m.sendRefused(), refused);
            QCOMPARE(m.localPath(), path);
            const Json again = box::messageJson(m);
            QStringList keys;
            // The keys are collected in this order and compared as a list, so each row has to name
            // its expected keys in the same order.
            for (const char* key : {"refused", "localPath", "copyFrom", "localSize", "localTime"})
                if (again.contains(key)) keys << QString::fromLatin1(key);
            QCOMPARE(keys, written);
            // The text written straight from the model says the same.
            ChatModel model(kMe);
            model.putThread(Thread(kPeer, false, QStringLiteral("Bob"))).mutableMessages() << m;
            QCOMPARE(model.boxText(), box::text(model.box()));
        }
    }

    void friendNoticeBecomesNotice() {
        ChatModel m(kMe);
        // The first message is recognised by its text under an ordinary id, the second by its
        // "friend-" id although its text is only "x". Neither stores a serviceKind.
        m.restore(boxOf("u:" + kPeer, QStringLiteral(R"({"messages":[%1,%2]})")
                                          .arg(msg("m1", R"("text":"你们现在已经是好友了")"),
                                               QStringLiteral(R"({"id":"friend-%1-%2-1","sendID":"%2","recvID":"%1","text":"x","time":2})").arg(kMe, kPeer))));
        const Thread* t = m.thread("u:" + kPeer);
        QCOMPARE(t->messages().size(), 2);
        for (const TextMessage& x : t->messages()) QCOMPARE(x.serviceKind(), QStringLiteral("notice"));
    }

    void skipsWhatIsNoChat() {
        ChatModel m(kMe);
        // A key with no id after the prefix and a value that is not an object are skipped. A
        // prefix other than "g:" is read as a direct chat, so "x:9" becomes "u:9".
        m.restore(Json::parse(R"({"u:":{"title":"x"},"g:g1":7,"x:9":{"title":"nine"},"g:g2":{"title":"two"}})"));
        QCOMPARE(m.threads().keys(), (QStringList{"u:9", "g:g2"}));
        QCOMPARE(m.thread("u:9")->title(), QStringLiteral("nine"));
        // An array is not a box, and restoring it must leave the two chats already loaded
        // untouched.
        m.restore(Json::array());
        QCOMPARE(m.threads().size(), 2);
    }

    // A chat already in the model keeps its face and colour, takes the stored flags and title,
    // gains the stored messages it lacks and keeps the later wipe.
    void mergesIntoExistingChats() {
        ChatModel m(kMe);
        // The reference is used again after restore(), so the merge has to update this chat in
        // place rather than replace it.
        Thread& t = m.putThread(Thread(kPeer, false, QStringLiteral("old")));
        t.setFace(QStringLiteral("https://x.test/mine.png"));
        t.setColor(1);
        t.setWipeAt(5);
        t.mutableMessages() << dm("m1", 10, "kept", 1);
        m.restore(boxOf("u:" + kPeer, QStringLiteral("{\"title\":\"new\",\"face\":\"https://x.test/other.png\",\"color\":4,\"pinned\":true,\"wipeAt\":3,\"messages\":[%1,%2]}")
                                          .arg(msg("m1", R"("text":"stored")"), msg("m2"))));
        QCOMPARE(t.title(), QStringLiteral("new"));
        QCOMPARE(t.face(), QStringLiteral("https://x.test/mine.png"));
        QCOMPARE(t.color(), 1);
        QVERIFY(t.pinned());
        // The model's wipe at 5 is later than the stored 3, so the stored one does not move it
        // back.
        QCOMPARE(t.wipeAt(), 5);
        QCOMPARE(idsOf(t.messages()), (QStringList{"m1", "m2"}));
        // Both sides have m1 and the model's copy wins; only m2 was added from the box.
        QCOMPARE(t.messages()[0].text(), QStringLiteral("kept"));
    }

    // The box is read straight from its text at start-up; on any text it must agree with the
    // document reader: the same chats, or both refusing.
    void textReaderAgrees_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        const QByteArray m = R"({"id":"m1","sendID":"2","text":"t","time":10,"seq":1})";
        QTest::newRow("golden") << golden() << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("spaces and BOM") << QByteArray("\xEF\xBB\xBF {\n \"u:1\" : { } }\r\n") << true;
        // The second "u:1" comes after another chat, so the readers must agree on its place as
        // well as on its content.
        QTest::newRow("key twice") << QByteArray(R"({"u:1":{"title":"a"},"u:2":{},"u:1":{"title":"b","messages":[)" + m + "]}}") << true;
        // The later 5 replaces the object under the same key, so no chat is left, yet the box
        // itself still reads.
        QTest::newRow("object then not") << QByteArray(R"({"u:1":{"title":"a"},"u:1":5})") << true;
        QTest::newRow("fields twice") << QByteArray(R"({"u:1":{"messages":[)" + m + R"(],"messages":"x","title":1,"title":"t"}})") << true;
        // The chat key is itself partly escaped and decodes to "u:1", and the text holds an
        // escaped NUL that must not end the string early.
        QTest::newRow("escapes and unicode")
            << QByteArray("{\"u:\\u0031\":{\"title\":\"\\ud83d\\ude00 \\\"q\\\" \\\\ \\/ \\b\\f\\n\\r\\t 汉字\","
                          "\"messages\":[{\"id\":\"\\u6c49\",\"text\":\"é\\u0000x\",\"time\":1}]}}")
            << true;
        // The values cover the edges of 64-bit integers: the largest unsigned one, one beyond the
        // unsigned range and one below the smallest signed one, next to fractions, exponents and a
        // number given as text. The readers must convert each in the same way.
        QTest::newRow("numbers")
            << QByteArray(R"({"u:1":{"readSeq":-0,"wipeAt":1e3,"dismissedAt":18446744073709551615,"color":2.5,"messages":[{"id":"a","text":"x","time":99999999999999999999,"seq":-9223372036854775809,"mediaWidth":7.0,"mediaSize":"12","albumId":"b","albumIndex":1E-2}]}})")
            << true;
        QTest::newRow("odd values") << QByteArray(R"({"u:1":{"mentions":["a",1,null,{"b":2}],"messages":[1,[],null,{"id":"x","text":{"a":[1,2]},"at":{"1":"n","":"e","2":null},"isRead":true}]}})")
                                    << true;
        // The box and the chat are two levels and the 126 arrays bring it to 128, the deepest
        // nesting that still reads; the next row adds one more and is refused.
        QTest::newRow("128 deep") << QByteArray(R"({"u:1":{"draft":)") + QByteArray(126, '[') + QByteArray(126, ']') + "}}" << true;
        QTest::newRow("129 deep") << QByteArray(R"({"u:1":{"draft":)") + QByteArray(127, '[') + QByteArray(127, ']') + "}}" << false;
        // Brackets, escaped quotes and runs of backslashes inside strings.
        QTest::newRow("brackets and quotes in strings")
            << QByteArray("{\"u:1\":{\"title\":\"a}\\\"]\\\\\",\"messages\":[{\"id\":\"x\\\\\\\"}\",\"text\":\"{[\",\"sendID\":\"2\"}]},\"u:2\":{\"draft\":\"\\\\\",\"messages\":[{\"id\":\"y\",\"sendID\":\"2\",\"text\":\"}\"}]}}")
            << true;
        // Values met again: plain, escaped, and longer than those shared.
        QTest::newRow("repeated values") << QByteArray("{\"u:1\":{\"messages\":[{\"id\":\"a\",\"sendID\":\"2\",\"text\":\"t\",\"time\":1},{\"id\":\"b\",\"sendID\":\"\\u0032\",\"text\":\"t\",\"time\":2},{\"id\":\"c\",\"sendID\":\"x\\\"y\",\"senderName\":\"名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名\",\"text\":\"t\",\"time\":3},{\"id\":\"d\",\"sendID\":\"x\\\"y\",\"senderName\":\"名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名\",\"text\":\"t\",\"time\":4}]}}") << true;
        // The first two chats are well formed, but one bad number in the last refuses the whole
        // box, also when the chats are read on separate threads.
        QTest::newRow("bad last chat") << QByteArray(R"({"u:1":{"title":"a"},"u:2":{},"u:3":{"readSeq":01}})") << false;
        // The last brace closes the second chat, so the box itself is never closed.
        QTest::newRow("unclosed last chat") << QByteArray(R"({"u:1":{"title":"a"},"u:2":{"title":"b"})") << false;
        QTest::newRow("array") << QByteArray("[]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("trailing comma") << QByteArray(R"({"u:1":{},})") << false;
        QTest::newRow("trailing text") << QByteArray("{} x") << false;
        // The explicit length keeps the NUL bytes in the array. The text ends at the first of
        // them, so the stray ",x" behind it is not read.
        QTest::newRow("NUL ends the text") << QByteArray("{\"u:1\":{}}\0\0,x", 14) << true;
        QTest::newRow("NUL inside") << QByteArray("{\"u:1\":\0{}}", 11) << false;
        QTest::newRow("lone surrogate") << QByteArray(R"({"u:1":{"title":"\ud83d"}})") << false;
        // These two bytes are an overlong encoding of NUL, which is not valid UTF-8.
        QTest::newRow("bad utf-8") << QByteArray("{\"u:1\":{\"title\":\"\xC0\x80\"}}") << false;
        QTest::newRow("control char") << QByteArray("{\"u:1\":{\"title\":\"a\tb\"}}") << false;
        QTest::newRow("leading zero") << QByteArray(R"({"u:1":{"readSeq":01}})") << false;
        QTest::newRow("bare minus") << QByteArray(R"({"u:1":{"readSeq":-}})") << false;
        QTest::newRow("cut short") << QByteArray(R"({"u:1":{"messages":[{"id":"a")") << false;
    }
    void textReaderAgrees() {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        const std::string bytes = text.toStdString();
        const Json doc = parseReceivedJson(bytes);
        // Ties the row's expectation to the document reader first, so the text reader below is
        // measured against it. An array parses but is no object, so it counts as refused.
        QCOMPARE(doc.is_object(), reads);
        const auto chats = box::read(bytes);
        QCOMPARE(chats.has_value(), reads);
        // A large box's chats are read on several threads; forced here on these small ones.
        const auto split = box::read(bytes, 3);
        QCOMPARE(split.has_value(), reads);
        if (!reads) return;
        ChatModel fromDoc(kMe), fromText(kMe), fromSplit(kMe);
        fromDoc.restore(doc);
        fromText.restore(*chats);
        fromSplit.restore(*split);
        QCOMPARE(fromText.threads().keys(), fromDoc.threads().keys());
        QCOMPARE(box::text(fromText.box()), box::text(fromDoc.box()));
        QCOMPARE(box::text(fromSplit.box()), box::text(fromDoc.box()));
        QCOMPARE(split->size(), chats->size());
        for (qsizetype i = 0; i < chats->size(); ++i) {
            QCOMPARE(split->at(i).key, chats->at(i).key);
            // Where a chat was stored must come out the same however the work was divided, so
            // these values cannot be relative to one thread's share.
            QCOMPARE(split->at(i).storedAt, chats->at(i).storedAt);
            QCOMPARE(split->at(i).storedSize, chats->at(i).storedSize);
        }
    }

    void keepsTheLastEighty_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::newRow("80") << 80 << "m1";
        // One message over the limit drops the oldest, so the list then starts at m2.
        QTest::newRow("81") << 81 << "m2";
    }
    void keepsTheLastEighty() {
        QFETCH(int, count);
        ChatModel m(kMe);
        Thread& t = m.putThread(Thread(kPeer, false, {}));
        for (int i = 1; i <= count; ++i) t.mutableMessages() << dm(QStringLiteral("m%1").arg(i), i, "x", i);
        // The list is copied out before the temporary document goes away. A missing key would give
        // null with size 0, which the next check catches.
        const Json list = m.box()[("u:" + kPeer).toStdString()]["messages"];
        QCOMPARE(int(list.size()), 80);
        QTEST(QString::fromStdString(list[0]["id"].get<std::string>()), "first");
    }

    // A direct-chat pin lives only in its "pin" message; the cut keeps that message so the pin
    // survives a restart however long ago it was made.
    void pinsSurviveTheCut() {
        ChatModel m(kMe);
        Thread& t = m.putThread(Thread(kPeer, false, {}));
        t.mutableMessages() << dm("old", 1, "pinned text", 1);
        t.mutableMessages() << dm("pin1", 2, R"({"id":"old","text":"pinned text","name":"Bob","remove":false,"seq":1})", 0, "pin");
        t.mutableMessages() << dm("pin2", 3, R"({"id":"gone","text":"x","name":"Bob","remove":false,"seq":2})", 0, "pin");
        // This takes back the pin set by pin2, so of the two pins only the one made by pin1
        // remains.
        t.mutableMessages() << dm("pin3", 4, R"({"id":"gone","remove":true})", 0, "pin");
        for (int i = 0; i < 100; ++i) t.mutableMessages() << dm(QStringLiteral("n%1").arg(i), 10 + i, "x", 10 + i);
        // The messages were appended straight to the list, so the pins have to be worked out from
        // them here.
        m.replayThread(t);
        QCOMPARE(t.pins().size(), 1);
        const Json stored = m.box();
        // The cut keeps the last 80, n20 to n99, and adds pin1. The pair that cancelled out is not
        // kept.
        QCOMPARE(int(stored[("u:" + kPeer).toStdString()]["messages"].size()), 81);

        ChatModel again(kMe);
        again.restore(stored);
        const Thread* back = again.thread("u:" + kPeer);
        QCOMPARE(back->pins().size(), 1);
        QCOMPARE(back->pins()[0].id, QStringLiteral("old"));
        // The pinned message itself was cut, so this text can only come from the content of pin1.
        QCOMPARE(back->pins()[0].text, QStringLiteral("pinned text"));
        QCOMPARE(back->messages().first().clientMsgID(), QStringLiteral("pin1"));
    }

    void leavesOutLeftGroupsAndUnjoinedChannels() {
        ChatModel m(kMe);
        m.putThread(Thread(QStringLiteral("g1"), true, {}));
        m.putThread(Thread(QStringLiteral("g2"), true, {}));
        m.putThread(Thread(QStringLiteral("ch-0123456789ab"), false, {}));
        // Leaving only marks the group: its chat stays in the model until dropLeftThreads(), but
        // box() already omits it.
        m.leaveGroup(QStringLiteral("g2"));
        // The left group is made the open chat to show that dropping it also clears the active
        // key.
        m.setActiveKey(QStringLiteral("g:g2"));
        const Json b = m.box();
        QVERIFY(b.contains("g:g1"));
        QVERIFY(!b.contains("g:g2"));
        // A channel is keyed with "u:" like a direct chat, so the prefix alone does not decide
        // what is stored.
        QVERIFY(!b.contains("u:ch-0123456789ab"));
        // The dropped keys are returned; g1 and the channel, which were not left, are not among
        // them.
        QCOMPARE(m.dropLeftThreads(), QStringList{"g:g2"});
        QVERIFY(!m.activeKey());
        QVERIFY(!m.threads().contains(QStringLiteral("g:g2")));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// rather than in a header.
QZ_TEST(ChatBoxTest)
#include "chat_box_test.moc"
