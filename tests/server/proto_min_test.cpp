// The message record, the hand-written codec and push decoding. Encoded bytes are checked byte for
// byte and read back with the backend's own protobuf reader; pushes are made by the backend's
// encoder, so the two implementations check each other.

#include <QTest>

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "server/channel_api_records.h"
#include "server/json_util.h"
#include "server/proto_min.h"
#include "im_store_msg.h"
#include "qz_test.h"

using namespace qz;
using Json = nlohmann::ordered_json;

namespace qz {
// Readable QCOMPARE failures for whole messages.
inline char* toString(const TextMessage& m) {
    // Every field goes into one line of text separated by bars, so a failed QCOMPARE shows which
    // field differs. A field added to the message has to be added here too, or two messages
    // differing only in it print alike.
    const TextMessageFields& f = m.fields();
    QStringList mentions;
    // Mentions are shown as id=name pairs joined by commas, for example u1=Ann,u2=Bo.
    for (const auto& [id, name] : f.mentions) mentions << id + QLatin1Char('=') + name;
    // The position in this list is what identifies a value in the printed line. For the local
    // bytes only their presence is shown, 1 or 0, so messages whose bytes differ in content print
    // the same text while comparing unequal.
    const QStringList parts = {f.clientMsgID, f.sendID, f.recvID, f.text, QString::number(f.sendTime), f.groupID,
                               f.quoteName, f.quoteText, f.quoteMsgID, QString::number(f.seq), QString::number(f.isRead),
                               f.serviceKind, f.mediaKind, f.mediaURL, f.mediaName, QString::number(f.mediaSize),
                               QString::number(f.mediaSeconds), QString::number(f.mediaWidth),
                               QString::number(f.mediaHeight), f.mediaAlbumID, QString::number(f.mediaAlbumIndex),
                               QString::number(f.mediaAlbumCount), f.senderName, f.localStatus,
                               QString::number(f.localBytes.has_value()), mentions.join(QLatin1Char(',')), f.card};
    // QTest releases the returned text with delete[], so it has to be a heap copy made by qstrdup;
    // a pointer into the temporary byte array would dangle.
    return qstrdup(parts.join(QLatin1Char('|')).toUtf8().constData());
}
} // namespace qz

// Lets the struct be the type of a QTest data column, as rareFields needs. The macro has to stand
// at global scope and before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(qz::TextMessageFields)

namespace {

// Every field as its own accessor returns it, to catch an accessor reading the wrong field.
TextMessageFields fromAccessors(const TextMessage& m) {
    // Designated initializers have to follow the declaration order of the struct. A field left out
    // here would silently hold its default, and rareFields would then fail for the row that sets
    // it, so a new field needs its accessor listed here.
    return {.clientMsgID = m.clientMsgID(), .sendID = m.sendID(), .recvID = m.recvID(), .text = m.text(),
            .sendTime = m.sendTime(), .groupID = m.groupID(), .quoteName = m.quoteName(),
            .quoteText = m.quoteText(), .quoteMsgID = m.quoteMsgID(), .seq = m.seq(), .isRead = m.isRead(),
            .serviceKind = m.serviceKind(), .mediaKind = m.mediaKind(), .mediaURL = m.mediaURL(),
            .mediaName = m.mediaName(), .mediaSize = m.mediaSize(), .mediaSeconds = m.mediaSeconds(),
            .mediaWidth = m.mediaWidth(), .mediaHeight = m.mediaHeight(), .mediaAlbumID = m.mediaAlbumID(),
            .mediaAlbumIndex = m.mediaAlbumIndex(), .mediaAlbumCount = m.mediaAlbumCount(),
            .senderName = m.senderName(), .localStatus = m.localStatus(), .localBytes = m.localBytes(),
            .mentions = m.mentions(), .card = m.card()};
}

// A plain text message: only the fields nearly every message has.
TextMessageFields coreOnly() {
    // Each value differs from its type's default, so a field that gets lost or swapped on the way
    // changes the result. The rareFields rows start from this record and change it one field at a
    // time.
    return {.clientMsgID = QStringLiteral("c1"), .sendID = QStringLiteral("u1"), .recvID = QStringLiteral("u2"),
            .text = QStringLiteral("hi"), .sendTime = 1700000000000, .groupID = QStringLiteral("g1"), .seq = 9,
            .isRead = true, .senderName = QStringLiteral("Ann")};
}

// Adjacent string literals are joined before the call, so callers can split the digits by protobuf
// field to keep them readable.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Builds one length-delimited protobuf field: key byte, length byte, bytes. Key and length take a
// single byte each, so it serves field numbers up to 15 and contents up to 127 bytes. The key is
// the field number times 8 plus 2: field 1 gives 0x0A and field 12 gives 0x62.
QByteArray lenField(quint8 key, const QByteArray& b) {
    QByteArray out;
    out.append(char(key));
    out.append(char(b.size()));
    return out + b;
}

// Json is the ordered variant here, so dumping the result gives the keys in the order the encoder
// wrote them, and the tests can compare whole texts.
Json contentOf(const dev::MsgData& m) { return Json::parse(m.content.toStdString()); }

// Builds a message as the server would hold it. The number 7 and the set read flag are there on
// purpose: the push tests check that the first is carried over and the second is dropped.
dev::MsgData pulled(QString sendID, QString recvID, QString clientMsgID, int contentType, QByteArray content,
                    qint64 sendTime = 1700000000000, QString nickname = QStringLiteral("Ann")) {
    dev::MsgData m;
    m.sendID = sendID;
    m.recvID = recvID;
    m.clientMsgID = clientMsgID;
    m.contentType = contentType;
    m.content = content;
    m.sendTime = sendTime;
    m.senderNickname = nickname;
    m.sessionType = 1;
    // Checked by messagesAndRevokesInBodyOrder, which expects this number on the decoded message.
    m.seq = 7;
    // A push must deliver its messages unread even though the flag is set in the encoded record.
    m.isRead = true;
    return m;
}

// Groups messages by sender and receiver, so those sharing a pair land in one map entry in the
// order given: a to b goes under si_a_b. Notices are grouped by group id in the second map, which
// the decoder has to read as well.
QByteArray pushOf(const QList<dev::MsgData>& msgs, const QList<dev::MsgData>& notices = {}) {
    dev::PushMessages p;
    for (const auto& m : msgs) p.msgs[QStringLiteral("si_") + m.sendID + QLatin1Char('_') + m.recvID].msgs << m;
    for (const auto& m : notices) p.notificationMsgs[QStringLiteral("n_") + m.groupID].msgs << m;
    return p.encode();
}

} // namespace

// Checks the message record by itself, without any encoding: its label for lists, copying with
// changes, and the split between common and rarely set fields. The labels are compared with source
// texts, so initTestCase fixes the language first.
class TextMessageTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A caption takes precedence over the label of the media kind. Rows differ in what the label
    // adds to the kind: a voice message its length, a file its name, a picture the GIF mark taken
    // from its file name.
    void mediaLabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        // The caption is trimmed and its line break becomes one blank, so the label fits on a
        // single line.
        QTest::newRow("caption wins") << "  a\nb " << "image" << "" << 0 << "a b";
        // With nothing but blanks and no media there is no label to fall back on, so the text
        // comes back unchanged, line breaks included.
        QTest::newRow("only blanks, no media") << "\n \n" << "" << "" << 0 << "\n \n";
        // The extension is matched without regard to case: X.GIF counts as a GIF.
        QTest::newRow("upper-case gif") << "" << "image" << "X.GIF" << 0 << "[GIF动图]";
        QTest::newRow("picture") << "" << "image" << "" << 0 << "[图片]";
        // A video's name holds its type, mp4 here, and stays out of the label, unlike the name of
        // a file.
        QTest::newRow("video") << "" << "video" << "mp4" << 3 << "[视频]";
        // A length of 0 means unknown and adds nothing; the next row shows 7 seconds being added.
        QTest::newRow("voice 0 s") << "" << "voice" << "" << 0 << "[语音]";
        QTest::newRow("voice 7 s") << "" << "voice" << "" << 7 << QStringLiteral("[语音] 7″");
        QTest::newRow("file with name") << "" << "file" << "a.pdf" << 0 << "[文件] a.pdf";
        QTest::newRow("file without name") << "" << "file" << "" << 0 << "[文件]";
    }
    void mediaLabel() {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, seconds);
        QFETCH(QString, label);
        const TextMessage m({.text = text, .mediaKind = kind, .mediaName = name, .mediaSeconds = seconds});
        QCOMPARE(m.mediaLabel(), label);
        // Whether a message is media follows from its kind alone, not from a caption, name or
        // length.
        QCOMPARE(m.isMedia(), !kind.isEmpty());
    }

    // The label follows the language of the moment it is asked for.
    void mediaLabelIsTranslatedWhenAsked() {
        // One object is asked twice, in two languages. A label worked out when the message was
        // built and kept would give the same text both times and fail.
        const TextMessage voice({.mediaKind = QStringLiteral("voice"), .mediaSeconds = 7});
        qzApplyLang(QzLang::en);
        const QString en = voice.mediaLabel();
        // The language goes back before the comparisons, because a failing QCOMPARE leaves the
        // function at once and would leave English set for the tests that follow.
        qzApplyLang(QzLang::zh);
        QCOMPARE(en, QStringLiteral("[Voice] 7″"));
        QCOMPARE(voice.mediaLabel(), QStringLiteral("[语音] 7″"));
    }

    void copyWithKeepsIdentityAndBytes() {
        // The message sets common fields, rare fields and bytes together, so the copy below has
        // something to lose in each group.
        const TextMessage m({.clientMsgID = QStringLiteral("c1"),
                             .text = QStringLiteral("t"),
                             .seq = 5,
                             .serviceKind = QStringLiteral("edit"),
                             .localBytes = QByteArray("img"),
                             .mentions = {{QStringLiteral("u1"), QStringLiteral("Ann")}},
                             .card = QStringLiteral("{}")});
        // The service kind "edit" is what makes this a service message.
        QVERIFY(m.isService());
        // Only the fields named here change; the others are taken from the message being copied.
        // One of the two, the status, was not set before, so the copy has to add it next to the
        // rare fields already there.
        const TextMessage n = m.copyWith({.text = QStringLiteral("t2"), .localStatus = QStringLiteral("failed")});
        QCOMPARE(n.text(), QStringLiteral("t2"));
        QCOMPARE(n.localStatus(), QStringLiteral("failed"));
        QCOMPARE(n.clientMsgID(), QStringLiteral("c1"));
        QCOMPARE(n.seq(), 5);
        QCOMPARE(n.serviceKind(), QStringLiteral("edit"));
        QCOMPARE(n.mentions().value(QStringLiteral("u1")), QStringLiteral("Ann"));
        QCOMPARE(n.card(), QStringLiteral("{}"));
        // Not giving the bytes (or giving none) keeps them.
        QCOMPARE(n.localBytes().value_or(QByteArray()), QByteArray("img"));
        QCOMPARE(m.text(), QStringLiteral("t"));  // the original is untouched
    }

    // A plain message keeps its rarely set fields apart, made only when one is set: each such
    // field alone must survive, count in equality, and a field given at its default must not.
    void rareFields_data() {
        QTest::addColumn<TextMessageFields>("fields");
        QTest::addColumn<bool>("differs");  // from the core-only message
        // Starts each row from the plain message and lets the row change it, so one field is the
        // sole difference and a failure points straight at it.
        const auto with = [](auto set) {
            TextMessageFields f = coreOnly();
            set(f);
            return f;
        };
        // The baseline: equal to the plain message, so the differs column is false.
        QTest::newRow("core only") << coreOnly() << false;
        // The texts set here are empty but not null, which Qt compares equal to a null string. If
        // giving them counted as setting a field, this message would no longer equal the plain
        // one.
        QTest::newRow("given at defaults") << with([](auto& f) {
            f.quoteName = QStringLiteral("");
            f.mediaKind = QStringLiteral("");
            f.mediaSize = 0;
            f.localBytes = std::nullopt;
            f.mentions = {};
        }) << false;
        QTest::newRow("quoteName") << with([](auto& f) { f.quoteName = QStringLiteral("q"); }) << true;
        QTest::newRow("quoteText") << with([](auto& f) { f.quoteText = QStringLiteral("q"); }) << true;
        QTest::newRow("quoteMsgID") << with([](auto& f) { f.quoteMsgID = QStringLiteral("q"); }) << true;
        QTest::newRow("serviceKind") << with([](auto& f) { f.serviceKind = QStringLiteral("edit"); }) << true;
        QTest::newRow("mediaKind") << with([](auto& f) { f.mediaKind = QStringLiteral("image"); }) << true;
        QTest::newRow("mediaURL") << with([](auto& f) { f.mediaURL = QStringLiteral("u"); }) << true;
        QTest::newRow("mediaName") << with([](auto& f) { f.mediaName = QStringLiteral("n"); }) << true;
        // The numeric rows use the values 1 to 6, so an accessor that returns a neighbouring
        // number shows both as a missing value in one field and a stray one in another.
        QTest::newRow("mediaSize") << with([](auto& f) { f.mediaSize = 1; }) << true;
        QTest::newRow("mediaSeconds") << with([](auto& f) { f.mediaSeconds = 2; }) << true;
        QTest::newRow("mediaWidth") << with([](auto& f) { f.mediaWidth = 3; }) << true;
        QTest::newRow("mediaHeight") << with([](auto& f) { f.mediaHeight = 4; }) << true;
        QTest::newRow("mediaAlbumID") << with([](auto& f) { f.mediaAlbumID = QStringLiteral("a"); }) << true;
        QTest::newRow("mediaAlbumIndex") << with([](auto& f) { f.mediaAlbumIndex = 5; }) << true;
        QTest::newRow("mediaAlbumCount") << with([](auto& f) { f.mediaAlbumCount = 6; }) << true;
        QTest::newRow("localStatus") << with([](auto& f) { f.localStatus = QStringLiteral("failed"); }) << true;
        // Empty bytes are still bytes: they are not the absent value.
        QTest::newRow("localBytes empty") << with([](auto& f) { f.localBytes = QByteArray(); }) << true;
        QTest::newRow("mentions") << with([](auto& f) { f.mentions = {{QStringLiteral("u3"), QStringLiteral("Bo")}}; })
                                  << true;
        QTest::newRow("card") << with([](auto& f) { f.card = QStringLiteral("{}"); }) << true;
    }
    void rareFields() {
        QFETCH(TextMessageFields, fields);
        QFETCH(bool, differs);
        const TextMessage m(fields);
        // Compares each accessor with the value given. The printed message tells on failure which
        // field came back wrong.
        QVERIFY2(fromAccessors(m) == fields, toString(m));
        // The whole record read back in one piece must agree too, since fields() gathers the
        // values by a way of its own, apart from the single accessors.
        QVERIFY(m.fields() == fields);
        // The right side is built separately from the same values, so equality has to compare
        // contents rather than shared storage.
        QVERIFY(m == TextMessage(fields));
        // Compared in both directions on purpose: one side has rare fields and the other has none,
        // and equality must notice this whichever side they are on.
        QCOMPARE(m == TextMessage(coreOnly()), !differs);
        QCOMPARE(TextMessage(coreOnly()) == m, !differs);
    }

    // copyWith gives a plain message rare fields, and setting them back to their defaults makes it
    // plain again.
    void copyWithRareFieldsOnAPlainMessage() {
        const TextMessage plain(coreOnly());
        // The plain message has no rare fields, so the copy has to make them, and without the
        // original seeing any of it.
        const TextMessage media = plain.copyWith(
            {.mediaKind = QStringLiteral("voice"), .mediaSeconds = 7, .localBytes = QByteArray("ogg")});
        // The expected record is built from the plain one field by field, so the common fields are
        // checked as well as the three that were added.
        TextMessageFields want = coreOnly();
        want.mediaKind = QStringLiteral("voice");
        want.mediaSeconds = 7;
        want.localBytes = QByteArray("ogg");
        QVERIFY2(fromAccessors(media) == want, toString(media));
        QVERIFY(media.isMedia());
        QVERIFY(!plain.isMedia());  // the original is untouched
        // An empty text that is given clears the field, while a field left out keeps its value.
        // Both the kind and the length return to their defaults here, and the bytes are not
        // mentioned.
        const TextMessage back = media.copyWith({.mediaKind = QString(), .mediaSeconds = 0});
        QVERIFY(!(back == plain));  // the bytes stay: copyWith only sets
        // Set and then cleared, the single rare field leaves nothing behind, so the result equals
        // the message it started from.
        QCOMPARE(plain.copyWith({.serviceKind = QStringLiteral("edit")}).copyWith({.serviceKind = QString()}), plain);
    }
};
QZ_TEST(TextMessageTest)

class ProtoCodecTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Zero numbers, empty texts and empty bytes write nothing, but a false bool is written. The
    // message options depend on that difference, because an option has to reach the server as an
    // explicit false.
    void writerOmitsZeroValues() {
        ProtoWriter w;
        w.writeInt(1, 0);
        w.writeString(2, QString());
        w.writeBytes(3, QByteArray());
        w.writeBool(4, false);
        // 300 needs two varint bytes: its low seven bits are 0x2c, sent as ac with the
        // continuation bit, and the remaining 2 follows.
        w.writeInt(5, 300);
        // Field 16 is the first whose key needs two bytes: 16 times 8 plus 2 is 130, written as 82
        // 01. The length counts UTF-8 bytes, so the single letter has length 2.
        w.writeString(16, QStringLiteral("é"));
        // Read by field: 20 00 is field 4 with false, 28 ac02 is field 5 with 300, and the rest is
        // field 16. Fields 1 to 3 are absent.
        QCOMPARE(w.toBytes(), hex("2000" "28ac02" "8201" "02c3a9"));
    }

    // Pins the encoding byte by byte, including the order of the fields, which a check through a
    // protobuf reader would not notice.
    void directTextMessageBytes() {
        const QByteArray got = encodeTextMessage({.clientMsgID = QStringLiteral("c"),
                                                  .nickname = QStringLiteral("n"),
                                                  .recvID = QStringLiteral("b"),
                                                  .sendID = QStringLiteral("a"),
                                                  .sendTime = 1,
                                                  .sessionType = 1,
                                                  .text = QStringLiteral("hi")});
        // The thread is named from the receiver's side: a writes to b, so the notification on b's
        // device opens the chat with a.
        const QByteArray ex = "{\"thread\":\"u:a\",\"conversationID\":\"si_a_b\"}";
        // The push record by itself: title, description, extra data, sound, and field 5 with true
        // for the badge. It comes to 62 bytes, so its length still fits in the single byte used
        // below.
        const QByteArray push = lenField(0x0A, "n") + lenField(0x12, "hi") + lenField(0x1A, ex) +
                                lenField(0x22, "default") + hex("2801");
        // The fields come in ascending order. 30 05 is field 6 with 5 for the platform, 50 64 is
        // field 10 with 100, and 58 65 is field 11 with 101, the content type of a text. The
        // session type and the send time are both 1 here, so only the group test tells them apart.
        QByteArray want = lenField(0x0A, "a") + lenField(0x12, "b") + lenField(0x22, "c") + hex("3005") +
                          lenField(0x3A, "n") + hex("4801" "5064" "5865") + lenField(0x62, "{\"content\":\"hi\"}") +
                          hex("7801" "800101") + hex("a201") + QByteArray(1, char(push.size())) + push;
        // Compared as hex digits so that a failure can be read; the raw bytes are not printable.
        QCOMPARE(got.toHex(), want.toHex());
    }

    // Fills nearly every argument at once and reads the result with the backend's reader. The
    // nickname is made of blanks, and the mentions include one with an empty id.
    void groupMessageWithEverything() {
        const QByteArray got = encodeTextMessage({.clientMsgID = QStringLiteral("c"),
                                                  .groupID = QStringLiteral("g1"),
                                                  .nickname = QStringLiteral("  "),
                                                  .sendID = QStringLiteral("a"),
                                                  .sendTime = 1700000000000,
                                                  .sessionType = 3,
                                                  .text = QStringLiteral("x"),
                                                  .card = QStringLiteral("{\"type\":\"group\"}"),
                                                  .faceURL = QStringLiteral("face.png"),
                                                  .mentions = {{QStringLiteral("u2"), QStringLiteral("Bo")}, {QString(), QStringLiteral("none")}},
                                                  .quoteMsgID = QStringLiteral("q1"),
                                                  .quoteName = QStringLiteral("Bo"),
                                                  .quoteText = QStringLiteral("old"),
                                                  .serviceKind = QStringLiteral("react")});
        const auto m = dev::MsgData::decode(got);
        QCOMPARE(m.recvID, QString());
        QCOMPARE(m.groupID, QStringLiteral("g1"));
        QCOMPARE(m.sessionType, 3);
        QCOMPARE(m.senderPlatformID, 5);
        QCOMPARE(m.msgFrom, 100);
        // There is one time argument; the encoder writes it into both fields.
        QCOMPARE(m.createTime, m.sendTime);
        // Compares the content as one text, so the order of the keys counts too. The mention with
        // the empty id stays in this map, and the card is embedded as an object, not as a quoted
        // text.
        QCOMPARE(QString::fromStdString(contentOf(m).dump()),
                 QStringLiteral("{\"content\":\"x\",\"quoteText\":\"old\",\"quoteName\":\"Bo\",\"quoteMsgID\":\"q1\",\"mentions\":{\"u2\":\"Bo\",\"\":\"none\"},\"service\":\"react\",\"card\":{\"type\":\"group\"}}"));
        QCOMPARE(m.atUserIDList, QStringList{QStringLiteral("u2")});   // the empty key is skipped
        // An ordinary message carries no options; they appear for typing signals and for calls
        // that must stay quiet.
        QVERIFY(m.options.empty());
        // A nickname of blanks counts as none, so the title falls back to the name of the app.
        QCOMPARE(m.offlinePushInfo.title, QStringLiteral("Mivora"));
        // For a group the thread and the conversation are named by the group instead of the
        // sender. The one face address is written under three keys.
        QCOMPARE(m.offlinePushInfo.ex.toStdString(),
                 std::string("{\"thread\":\"g:g1\",\"conversationID\":\"sg_g1\",\"faceURL\":\"face.png\",\"largeIcon\":\"face.png\",\"image\":\"face.png\"}"));
        QCOMPARE(m.offlinePushInfo.iOSPushSound, QStringLiteral("default"));
        QVERIFY(m.offlinePushInfo.iOSBadgeCount);
    }

    // The service kind is misspelled on purpose and the card is an array instead of an object.
    // Each is left out of the content, and the text still goes out.
    void unknownServiceAndBadCardTravelAsPlainText() {
        const auto m = dev::MsgData::decode(encodeTextMessage({.clientMsgID = QStringLiteral("c"),
                                                               .recvID = QStringLiteral("b"),
                                                               .sendID = QStringLiteral("a"),
                                                               .text = QStringLiteral("hey"),
                                                               .card = QStringLiteral("[1]"),
                                                               .serviceKind = QStringLiteral("reactt")}));
        QCOMPARE(QString::fromStdString(contentOf(m).dump()), QStringLiteral("{\"content\":\"hey\"}"));
        // With the unknown service dropped, the message is treated as ordinary text and gets its
        // push record.
        QVERIFY(m.hasOfflinePushInfo);
        QCOMPARE(m.offlinePushInfo.desc, QStringLiteral("hey"));
    }

    // A signal marked online-only must not be stored, counted or pushed, so each of the seven
    // options goes out as an explicit false.
    void typingSignalHasSevenZeroOptions() {
        const QByteArray got = encodeTextMessage({.clientMsgID = QStringLiteral("t"),
                                                  .recvID = QStringLiteral("b"),
                                                  .sendID = QStringLiteral("a"),
                                                  .text = QStringLiteral("Ann"),
                                                  .contentType = 113,
                                                  .onlineOnly = true,
                                                  .presence = QStringLiteral("here")});
        // One option entry byte by byte: 9a 01 is field 19, 0b its 11 bytes, 0a 07 the
        // seven-letter name and 10 00 the false value. A writer that dropped false here would send
        // the name without its value.
        QVERIFY(got.contains(hex("9a010b0a07") + "history" + hex("1000")));
        const auto m = dev::MsgData::decode(got);
        QCOMPARE(m.contentType, 113);
        QCOMPARE(int(m.options.size()), 7);
        const QStringList names = {"history", "persistent", "unreadCount", "offlinePush", "conversationUpdate",
                                   "senderSync", "senderConversationUpdate"};
        // The options are compared by position, so the encoder has to write them in this order.
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(m.options[i].first, names[i]);
            QVERIFY(!m.options[i].second);
        }
        QVERIFY(!m.hasOfflinePushInfo);
        // The presence value travels in the content next to the text, and the decoder later tells
        // a presence signal from a typing signal by it.
        QCOMPARE(QString::fromStdString(contentOf(m).dump()), QStringLiteral("{\"content\":\"Ann\",\"presence\":\"here\"}"));
    }

    // Only an invitation notifies the other side, with a text chosen by the kind of call. Any
    // other call signal, including one that can't be read as JSON, is sent with the push switched
    // off.
    void callSignals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("desc");   // empty: no push record, one "offlinePush" = false option
        QTest::newRow("video invite") << "{\"action\":\"invite\",\"kind\":\"video\"}" << "邀请你视频通话";
        QTest::newRow("voice invite") << "{\"action\":\"invite\",\"kind\":\"voice\"}" << "邀请你语音通话";
        QTest::newRow("hang up") << "{\"action\":\"end\"}" << "";
        QTest::newRow("not json") << "invite" << "";
    }
    void callSignals() {
        QFETCH(QString, text);
        QFETCH(QString, desc);
        const QByteArray got = encodeTextMessage({.clientMsgID = QStringLiteral("c"),
                                                  .recvID = QStringLiteral("b"),
                                                  .sendID = QStringLiteral("a"),
                                                  .text = text,
                                                  .mentions = {{QStringLiteral("b"), QStringLiteral("B")}},
                                                  .serviceKind = QStringLiteral("call")});
        const auto m = dev::MsgData::decode(got);
        // The arguments do contain a mention, but a call signal must not put it into the list of
        // mentioned users.
        QVERIFY(m.atUserIDList.isEmpty());
        if (desc.isEmpty()) {
            QVERIFY(!m.hasOfflinePushInfo);
            // The option is the last field here, because the push record that would follow it as
            // field 20 is absent. The entry has 0f, or 15 bytes: 2 before the name, 11 letters,
            // and 2 for the false value.
            QVERIFY(got.endsWith(hex("9a010f0a0b") + "offlinePush" + hex("1000")));
        } else {
            QVERIFY(m.options.empty());
            QCOMPARE(m.offlinePushInfo.desc, desc);
        }
    }

    // The text is trimmed first and then cut, so the blanks around the caption don't count towards
    // the limit of 80 characters.
    void pushDescriptionIsCut() {
        const QString caption = QString(100, QLatin1Char('x'));
        const auto m = dev::MsgData::decode(encodeTextMessage({.clientMsgID = QStringLiteral("c"),
                                                               .recvID = QStringLiteral("b"),
                                                               .sendID = QStringLiteral("a"),
                                                               .text = QStringLiteral("  ") + caption + QStringLiteral("\n")}));
        // 100 letters give the first 80 and an ellipsis, which comes on top of the limit.
        QCOMPARE(m.offlinePushInfo.desc, QString(80, QLatin1Char('x')) + QChar(0x2026));
        QCOMPARE(m.offlinePushInfo.title, QStringLiteral("Mivora"));
        // An emoji across the cut is kept whole.
        const QString emoji = QString(79, QLatin1Char('y')) + QStringLiteral("😀") + QStringLiteral("zz");
        // The emoji takes two UTF-16 units, the 80th and the 81st, so a cut at 80 would leave half
        // of it, which is not valid text. The cut moves back by one instead: 79 letters and the
        // ellipsis, with the emoji left out as a whole.
        const auto e = dev::MsgData::decode(encodeTextMessage(
            {.clientMsgID = QStringLiteral("c"), .recvID = QStringLiteral("b"), .sendID = QStringLiteral("a"), .text = emoji}));
        QCOMPARE(e.offlinePushInfo.desc, QString(79, QLatin1Char('y')) + QChar(0x2026));
    }

    // The content type follows the media kind: 102 picture, 103 voice, 104 video, 105 file. Each
    // has its own JSON shape, while the album fields come last in all four.
    void mediaContent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("contentType");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("desc");
        // A name without a dot gives no extension, so the type falls back to the word image. The
        // caption is blank, so the push describes the picture by its kind.
        QTest::newRow("picture without dot")
            << "image" << "photo" << "  " << 102
            << "{\"sourcePath\":\"\",\"sourcePicture\":{\"uuid\":\"c\",\"type\":\"image\",\"size\":10,\"width\":3,\"height\":4,\"url\":\"url-u\"},\"bigPicture\":{\"uuid\":\"c\",\"type\":\"image\",\"size\":10,\"width\":3,\"height\":4,\"url\":\"url-u\"},\"snapshotPicture\":{\"uuid\":\"c\",\"type\":\"image\",\"size\":10,\"width\":3,\"height\":4,\"url\":\"url-u\"},\"albumId\":\"al\",\"albumIndex\":1,\"albumCount\":3}"
            << "图片";
        // The voice content has no place for a caption: it appears in the push description and
        // nowhere in the JSON.
        QTest::newRow("voice")
            << "voice" << "v.m4a" << "cap" << 103
            << "{\"uuid\":\"c\",\"soundPath\":\"\",\"sourceUrl\":\"url-u\",\"dataSize\":10,\"duration\":5,\"albumId\":\"al\",\"albumIndex\":1,\"albumCount\":3}"
            << "cap";
        // The extension is kept as written, in capitals, and the caption is trimmed both in the
        // content and in the push.
        QTest::newRow("video MOV")
            << "video" << "clip.MOV" << " see " << 104
            << "{\"videoPath\":\"\",\"videoUUID\":\"c\",\"videoUrl\":\"url-u\",\"videoType\":\"MOV\",\"videoSize\":10,\"duration\":5,\"snapshotPath\":\"\",\"snapshotUUID\":\"\",\"snapshotSize\":0,\"snapshotUrl\":\"\",\"snapshotWidth\":3,\"snapshotHeight\":4,\"caption\":\"see\",\"albumId\":\"al\",\"albumIndex\":1,\"albumCount\":3}"
            << "see";
        // A file's caption is written twice, under caption and under text.
        QTest::newRow("file")
            << "file" << "a.pdf" << "doc" << 105
            << "{\"filePath\":\"\",\"uuid\":\"c\",\"sourceUrl\":\"url-u\",\"fileName\":\"a.pdf\",\"fileSize\":10,\"caption\":\"doc\",\"text\":\"doc\",\"albumId\":\"al\",\"albumIndex\":1,\"albumCount\":3}"
            << "doc";
    }
    void mediaContent() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, contentType);
        QFETCH(QString, json);
        QFETCH(QString, desc);
        const QByteArray got = encodeMediaMessage({.clientMsgID = QStringLiteral("c"),
                                                   .sendID = QStringLiteral("a"),
                                                   .recvID = QStringLiteral("b"),
                                                   .sessionType = 1,
                                                   .sendTime = 5,
                                                   .nickname = QStringLiteral("Ann"),
                                                   .mediaKind = kind,
                                                   .url = QStringLiteral("url-u"),
                                                   .fileName = name,
                                                   .size = 10,
                                                   .seconds = 5,
                                                   .width = 3,
                                                   .height = 4,
                                                   .caption = caption,
                                                   .albumId = QStringLiteral("al"),
                                                   .albumIndex = 1,
                                                   .albumCount = 3});
        const auto m = dev::MsgData::decode(got);
        QCOMPARE(m.contentType, contentType);
        // The whole JSON text is compared, so the order of its keys and the empty fields it keeps
        // are part of what is checked.
        QCOMPARE(QString::fromUtf8(m.content), json);
        QCOMPARE(m.offlinePushInfo.desc, desc);
        QVERIFY(m.options.empty());
        // And back: the decoder of received messages reads what the encoder wrote.
        const auto back = messageFromPayload({.clientMsgID = m.clientMsgID, .contentType = m.contentType,
                                              .content = QString::fromUtf8(m.content), .sendID = m.sendID});
        QVERIFY(back.has_value());
        QCOMPARE(back->mediaKind(), kind);
        QCOMPARE(back->mediaURL(), QStringLiteral("url-u"));
        // The picture has its size inside a nested object, while the others have it at the top
        // under names of their own, so this checks that the decoder finds each of them.
        QCOMPARE(back->mediaSize(), 10);
        QCOMPARE(back->mediaAlbumIndex(), 1);
        QCOMPARE(back->mediaAlbumCount(), 3);
    }

    // Each row feeds bytes that end too early or ask for too much, and expects an exception with
    // the given text instead of a value or a read past the end.
    void readerErrors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("op");   // 0 varint, 1 length-delimited, 2 skip wire type 3
        QTest::addColumn<QString>("error");
        // A 64-bit number takes at most ten bytes. Ten bytes with the continuation bit set ask for
        // an eleventh, which is refused.
        QTest::newRow("eleven-byte varint") << hex("ffffffffffffffffffff01") << 0 << "varint 过长";
        // Both bytes announce another one, and then the input ends.
        QTest::newRow("cut varint") << hex("ff80") << 0 << "varint 被截断";
        QTest::newRow("empty") << QByteArray() << 0 << "varint 被截断";
        // The length says 5 but three bytes follow.
        QTest::newRow("length past end") << hex("05616263") << 1 << "字段被截断";
        // Nine bytes give a length of 2 to the power of 63 minus 1. Adding that to the current
        // position could overflow and slip past the check, so the length must be compared with the
        // bytes that remain.
        QTest::newRow("huge length") << hex("ffffffffffffffff7f61") << 1 << "字段被截断";
        QTest::newRow("wire type 3") << QByteArray() << 2 << "不支持的 protobuf 类型 3";
    }
    void readerErrors() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, op);
        QFETCH(QString, error);
        // The skip row passes an empty input: the unsupported wire type is refused by its number,
        // before any byte is needed.
        ProtoReader r(bytes);
        try {
            if (op == 0) r.readVarint();
            else if (op == 1) r.readLengthDelimited();
            else r.skip(3);
            // Reached only when the call above did not throw, so a reader that accepts bad input
            // fails the test.
            QFAIL("no error");
        } catch (const ProtoFormatException& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void readerReadsTenByteVarint() {
        // The longest valid number: nine bytes carry 63 bits and the tenth adds the last one,
        // which gives the largest 64-bit value. Together with the eleven-byte row this fixes the
        // limit from both sides.
        ProtoReader r(hex("ffffffffffffffffff01"));
        QCOMPARE(r.readVarint(), std::numeric_limits<quint64>::max());
        QVERIFY(r.atEnd());
    }
};
QZ_TEST(ProtoCodecTest)

class PushDecodingTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // One body mixes what should be shown with what should not. Two decoders read the same bytes:
    // one returns the messages and notices, the other the ids of revoked messages.
    void messagesAndRevokesInBodyOrder() {
        // The name " Bo " has to be trimmed and the mention with an empty name dropped. The card
        // is an object that comes out as compact text.
        dev::MsgData text = pulled("a", "b", "c1", 101, "{\"content\":\"hi\",\"mentions\":{\"b\":\" Bo \",\"x\":\"\"},\"card\":{\"k\":1}}");
        // A revocation takes its id from the message record, c0, as the content names none. It
        // belongs to the second decoder and must not show up as a message.
        dev::MsgData revoke = pulled("a", "b", "c0", 2101, "{\"x\":1}");
        // A typing signal without an id. The decoder makes one from the sender, typing-a, so
        // repeated signals from one person share an id.
        dev::MsgData typing = pulled("a", "b", "", 113, "{}");
        dev::MsgData presence = pulled("a", "b", "p1", 113, "{\"presence\":\"here\"}");
        // A signal without a sender can't be assigned to anyone and is dropped.
        dev::MsgData noSender = pulled("", "b", "p2", 113, "{}");
        // The notice's detail is a JSON text inside JSON, so it has to be parsed twice. The blanks
        // around the nickname must go.
        dev::MsgData notice = pulled("a", "", "n1", 1510, QByteArray::fromStdString(Json{{"detail", Json{{"entrantUser", {{"nickname", " Cy "}}}}.dump()}}.dump()));
        notice.groupID = QStringLiteral("g1");
        notice.sessionType = 4;
        const QByteArray body = pushOf({text, revoke, typing, presence, noSender}, {notice});

        const auto msgs = decodePushedText(body);
        // Six records go in and four come out: the revocation and the signal without a sender are
        // missing.
        QCOMPARE(msgs.size(), 4);
        QCOMPARE(msgs[0].text(), QStringLiteral("hi"));
        QCOMPARE(msgs[0].seq(), 7);          // the server's number comes with the push; the read flag does not
        QVERIFY(!msgs[0].isRead());
        QCOMPARE(msgs[0].senderName(), QStringLiteral("Ann"));
        QCOMPARE(msgs[0].mentions().keys(), QStringList{QStringLiteral("b")});
        QCOMPARE(msgs[0].mentions().value(QStringLiteral("b")), QStringLiteral("Bo"));
        QCOMPARE(msgs[0].card(), QStringLiteral("{\"k\":1}"));
        QCOMPARE(msgs[1].clientMsgID(), QStringLiteral("typing-a"));
        QCOMPARE(msgs[1].serviceKind(), QStringLiteral("typing"));
        // The content is an empty object, so the text of a typing signal is the sender's nickname.
        QCOMPARE(msgs[1].text(), QStringLiteral("Ann"));
        QCOMPARE(msgs[2].serviceKind(), QStringLiteral("presence"));
        QCOMPARE(msgs[2].text(), QStringLiteral("here"));
        // A presence signal leaves the sender's name empty although the record has one.
        QCOMPARE(msgs[2].senderName(), QString());
        QCOMPARE(msgs[3].serviceKind(), QStringLiteral("invite"));
        QCOMPARE(msgs[3].text(), QStringLiteral("Cy 加入了群组"));
        QCOMPARE(msgs[3].groupID(), QStringLiteral("g1"));

        QCOMPARE(decodeRevokedClientMsgIDs(body), QStringList{QStringLiteral("c0")});
    }

    // A damaged body must throw as a whole. In three rows a complete message comes first, so a
    // decoder that returned what it had read so far would fail.
    void malformedBodiesDeliverNothing_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray good = pushOf({pulled("a", "b", "c1", 101, "plain")});
        // Without its last byte the body is shorter than the length in front of its entry says.
        QTest::newRow("cut at the end") << good.left(good.size() - 1);
        QTest::newRow("entry length past end") << hex("0a7f00");
        // The byte 0f is a key for field 1 with wire type 7, which protobuf does not have.
        QTest::newRow("wire type 7") << (good + hex("0f"));
        // The byte 80 says that the key goes on, but the body ends there.
        QTest::newRow("cut varint key") << (good + hex("80"));
        // The fault lies two levels down: an entry of 4 bytes holds a value of 2 bytes, whose key
        // 0e has wire type 6. The outer lengths are right, so it is found only when the inner
        // message is read.
        QTest::newRow("inner wire type 6") << hex("0a04") + hex("1202") + hex("0e00");
    }
    void malformedBodiesDeliverNothing() {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(ProtoFormatException, decodePushedText(body));
        // The decoder for revocations has to refuse the same bodies, even though none of them
        // contains a revocation.
        QVERIFY_THROWS_EXCEPTION(ProtoFormatException, decodeRevokedClientMsgIDs(body));
    }

    // What the encoders write comes back out of a push body (wrapped by our own writer) as the
    // same message, apart from what a push never carries (read flag, local state; the client's
    // own encoding has no seq).
    void roundTripThroughAPushBody() {
        const EncodeTextArgs text{.clientMsgID = QStringLiteral("c1"),
                                  .groupID = QStringLiteral("g1"),
                                  .nickname = QStringLiteral("小明"),
                                  .sendID = QStringLiteral("a"),
                                  .sendTime = 1767225600123,
                                  .sessionType = 3,
                                  .text = QStringLiteral("第一行\n😀 second"),
                                  .card = QStringLiteral("{\"type\":\"group\",\"id\":\"g2\"}"),
                                  .mentions = {{QStringLiteral("b"), QStringLiteral("Bo")}, {QStringLiteral("c"), QStringLiteral("Cy")}},
                                  .quoteMsgID = QStringLiteral("q1"),
                                  .quoteName = QStringLiteral("Bo"),
                                  .quoteText = QStringLiteral("old"),
                                  .serviceKind = QStringLiteral("edit")};
        // The size lies above the 32-bit range and the caption has blanks around it, so a narrowed
        // number or a missing trim would show after the round trip.
        const EncodeMediaArgs video{.clientMsgID = QStringLiteral("c2"),
                                    .sendID = QStringLiteral("a"),
                                    .recvID = QStringLiteral("b"),
                                    .sessionType = 1,
                                    .sendTime = 1767225600456,
                                    .nickname = QStringLiteral("小明"),
                                    .mediaKind = QStringLiteral("video"),
                                    .url = QStringLiteral("url-v"),
                                    .fileName = QStringLiteral("clip.mov"),
                                    .size = 123456789012,
                                    .seconds = 61,
                                    .width = 1920,
                                    .height = 1080,
                                    .caption = QStringLiteral(" cap "),
                                    .quoteName = QStringLiteral("Bo"),
                                    .quoteText = QStringLiteral("old"),
                                    .quoteMsgID = QStringLiteral("q1"),
                                    .albumId = QStringLiteral("al"),
                                    .albumIndex = 2,
                                    .albumCount = 4};
        // This signal has an id of its own, unlike the typing signal in the test above.
        const EncodeTextArgs typing{.clientMsgID = QStringLiteral("t1"),
                                    .nickname = QStringLiteral("小明"),
                                    .recvID = QStringLiteral("b"),
                                    .sendID = QStringLiteral("a"),
                                    .sendTime = 5,
                                    .text = QStringLiteral("小明"),
                                    .contentType = 113,
                                    .onlineOnly = true};
        // The wrapping is built from the inside out: messages as field 1 of a list, the list as
        // field 2 of a map entry whose key is field 1, and the entry as a field of the body.
        ProtoWriter pull;
        pull.writeBytes(1, encodeTextMessage(text));
        pull.writeBytes(1, encodeMediaMessage(video));
        pull.writeBytes(1, encodeTextMessage(typing));
        pull.writeInt(3, 9);   // endSeq: skipped
        ProtoWriter entry;
        // One key covers all three messages, yet the video expected below has no group. So the
        // group must come from each message and not from the key of its entry.
        entry.writeString(1, QStringLiteral("sg_g1"));
        entry.writeBytes(2, pull.toBytes());
        ProtoWriter body;
        body.writeBytes(2, entry.toBytes());   // notification entries are read alike

        const auto got = decodePushedText(body.toBytes());
        QCOMPARE(got.size(), 3);
        // The receiver is not set because a group message has none. The number and read flag stay
        // at their defaults, so a decoder that set them would break equality.
        QCOMPARE(got[0], TextMessage({.clientMsgID = text.clientMsgID,
                                      .sendID = text.sendID,
                                      .text = text.text,
                                      .sendTime = text.sendTime,
                                      .groupID = text.groupID,
                                      .quoteName = text.quoteName,
                                      .quoteText = text.quoteText,
                                      .quoteMsgID = text.quoteMsgID,
                                      .serviceKind = text.serviceKind,
                                      .senderName = text.nickname,
                                      .mentions = text.mentions,
                                      .card = text.card}));
        // A video's content holds the extension of its name and not the name itself, so clip.mov
        // comes back as mov.
        QCOMPARE(got[1], TextMessage({.clientMsgID = video.clientMsgID,
                                      .sendID = video.sendID,
                                      .recvID = video.recvID,
                                      .text = QStringLiteral("cap"),   // sent trimmed
                                      .sendTime = video.sendTime,
                                      .quoteName = video.quoteName,
                                      .quoteText = video.quoteText,
                                      .quoteMsgID = video.quoteMsgID,
                                      .mediaKind = video.mediaKind,
                                      .mediaURL = video.url,
                                      .mediaName = QStringLiteral("mov"),
                                      .mediaSize = video.size,
                                      .mediaSeconds = video.seconds,
                                      .mediaWidth = video.width,
                                      .mediaHeight = video.height,
                                      .mediaAlbumID = video.albumId,
                                      .mediaAlbumIndex = video.albumIndex,
                                      .mediaAlbumCount = video.albumCount,
                                      .senderName = video.nickname}));
        // The given id is kept, since one is made up only when it is missing. The nickname comes
        // back as text, while the sender's name stays empty.
        QCOMPARE(got[2], TextMessage({.clientMsgID = QStringLiteral("t1"),
                                      .sendID = QStringLiteral("a"),
                                      .recvID = QStringLiteral("b"),
                                      .text = QStringLiteral("小明"),
                                      .sendTime = 5,
                                      .serviceKind = QStringLiteral("typing")}));
        QVERIFY(decodeRevokedClientMsgIDs(body.toBytes()).isEmpty());
    }

    void wrongWireTypesAreSkipped() {
        // Field 1 as a varint at body level and a field 1 varint inside a map entry are not entries.
        QCOMPARE(decodePushedText(hex("0805" "0a02" "0801")).size(), 0);
        // An empty body is no message.
        QCOMPARE(decodePushedText(QByteArray()).size(), 0);
    }

    // The same function reads contents from several clients, so the rows check its fallbacks:
    // other keys for the address, numbers sent as text, and names put together from a type or a
    // path.
    void payloads_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("some");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("albumIndex");
        QTest::newRow("plain text") << 101 << "just text" << true << "just text" << "" << "" << qint64(0) << qint64(0);
        // JSON that has no content field is shown as it was received.
        QTest::newRow("json without content") << 101 << "{\"x\":1}" << true << "{\"x\":1}" << "" << "" << qint64(0) << qint64(0);
        // A content that is present but empty is different: there is nothing to show, so no
        // message results.
        QTest::newRow("empty content text") << 101 << "{\"content\":\"\"}" << false << "" << "" << "" << qint64(0) << qint64(0);
        // The first picture has an empty address, so the one from bigPicture is taken, while type
        // and size still come from the first. The size is the text "12" and is read as a number.
        QTest::newRow("picture from bigPicture")
            << 102 << "{\"sourcePicture\":{\"url\":\"\",\"type\":\"gif\",\"size\":\"12\"},\"bigPicture\":{\"url\":\"url-big\"}}" << true << ""
            << "url-big" << "clip.gif" << qint64(12) << qint64(0);
        // Only the last part of the path becomes the name. The path uses backslashes, which have
        // to be recognised on every platform.
        QTest::newRow("picture named by its source path")
            << 102 << "{\"sourcePath\":\"C:\\\\Users\\\\x\\\\海边 beach.JPG\",\"sourcePicture\":{\"url\":\"u\",\"type\":\"jpg\"}}" << true << ""
            << "u" << "海边 beach.JPG" << qint64(0) << qint64(0);
        // The name in the body goes before the one in the path. The direction mark U+202E is
        // removed, since it can make an extension display in reverse.
        QTest::newRow("picture named in its body, direction marks dropped")
            << 102 << "{\"fileName\":\"a\u202eb.png\",\"sourcePath\":\"/x/y.png\",\"sourcePicture\":{\"url\":\"u\",\"type\":\"png\"}}" << true
            << "" << "u" << "ab.png" << qint64(0) << qint64(0);
        // The label recognises a GIF by its file name, so a name ending in .png would lose the
        // mark. The type decides, and clip.gif stands in.
        QTest::newRow("gif named otherwise keeps the gif mark")
            << 102 << "{\"sourcePath\":\"/p/cat.png\",\"sourcePicture\":{\"url\":\"u\",\"type\":\"gif\"}}" << true << "" << "u" << "clip.gif"
            << qint64(0) << qint64(0);
        // The opposite case: taking cat.gif would label a still picture as a GIF, so the name
        // stays empty.
        QTest::newRow("still picture named .gif takes no name")
            << 102 << "{\"sourcePath\":\"/p/cat.gif\",\"sourcePicture\":{\"url\":\"u\",\"type\":\"png\"}}" << true << "" << "u" << ""
            << qint64(0) << qint64(0);
        QTest::newRow("picture without url") << 102 << "{\"sourcePicture\":\"x\"}" << false << "" << "" << "" << qint64(0) << qint64(0);
        // A file without an address still gives a message, while the picture in the row above does
        // not. The size 12.9 is cut to 12.
        QTest::newRow("file without url, fractional size")
            << 105 << "{\"name\":\"a.txt\",\"fileSize\":12.9,\"text\":\"cap\"}" << true << "cap" << "" << "a.txt" << qint64(12) << qint64(0);
        // Without an address of its own the video takes that of its snapshot. An album index sent
        // as text is accepted.
        QTest::newRow("video name is its type")
            << 104 << "{\"snapshotUrl\":\"url-s\",\"videoType\":\"mp4\",\"albumIndex\":\"2\"}" << true << "" << "url-s" << "mp4"
            << qint64(0) << qint64(2);
        // An album index written as 1.0 counts as 0, although a fractional size is accepted above.
        // A size that is not a number gives 0.
        QTest::newRow("fractional album index")
            << 103 << "{\"sourceUrl\":\"url-v\",\"albumIndex\":1.0,\"dataSize\":\"x\"}" << true << "" << "url-v" << "" << qint64(0)
            << qint64(0);
        QTest::newRow("media content not json") << 103 << "voice" << false << "" << "" << "" << qint64(0) << qint64(0);
        QTest::newRow("unknown type") << 110 << "{\"content\":\"x\"}" << false << "" << "" << "" << qint64(0) << qint64(0);
    }
    void payloads() {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(bool, some);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(qint64, albumIndex);
        const auto m = messageFromPayload({.clientMsgID = QStringLiteral("c"), .contentType = type, .content = content,
                                           .sendID = QStringLiteral("a"), .seq = 9, .isRead = true});
        QCOMPARE(m.has_value(), some);
        // For the rows without a message there is nothing further to compare, and reading through
        // the empty optional would be undefined.
        if (!m) return;
        QCOMPARE(m->text(), text);
        QCOMPARE(m->mediaURL(), url);
        QCOMPARE(m->mediaName(), name);
        QCOMPARE(m->mediaSize(), size);
        QCOMPARE(m->mediaAlbumIndex(), albumIndex);
        // Unlike the push decoder, this function keeps the read flag it is handed, along with the
        // number.
        QCOMPARE(m->seq(), 9);
        QVERIFY(m->isRead());
        QVERIFY(m->serviceKind().isEmpty());
    }

    // Text contents are read without a JSON tree where their shape allows; whatever the text, the
    // message must be the one the tree gives.
    void textContentReadersAgree_data() {
        // The rows go through what the quick reader has to judge by itself: escapes, surrogates,
        // blanks, repeated keys, and values of an unexpected type. No row states a result, since
        // the tree's answer is the expected one.
        QTest::addColumn<QString>("content");
        const auto row = [](const char* name, const QString& c) { QTest::newRow(name) << c; };
        row("plain text", QStringLiteral("just text"));
        row("empty", QString());
        row("blank", QStringLiteral(" \t "));
        row("everything", QStringLiteral(R"( { "content" : "今天 😀", "quoteName":"Bob","quoteText":"几点？","quoteMsgID":"m-1",)"
                                         R"("mentions":{"1000000002":" Bob ","1000000003":"Cy"},"service":"edit" } )"));
        // Covers the short escapes, letters in both cases of hex digits, an emoji written as two
        // surrogates, and an escaped nul that must not end the text.
        row("escapes", QStringLiteral("{\"content\":\"a\\n\\t\\\"\\\\\\/\\b\\f\\r\\u00e9\\u4E2D\\ud83d\\ude00\\u0000z\"}"));
        // This row and the next two hold halves of a surrogate pair written as escapes, which
        // stand for no character on their own.
        row("escaped lone high surrogate", QStringLiteral(R"({"content":"a\ud800b"})"));
        row("escaped high then not low", QStringLiteral(R"({"content":"a\ud800\u0041"})"));
        row("escaped lone low surrogate", QStringLiteral(R"({"content":"a\udc00"})"));
        row("bad escape", QStringLiteral(R"({"content":"a\x"})"));
        row("short unicode escape", QStringLiteral(R"({"content":"a\u12"})"));
        row("raw lone high surrogate", QStringLiteral("{\"content\":\"a") + QChar(0xD800) + QStringLiteral("\"}"));
        row("raw lone low surrogate", QStringLiteral("{\"content\":\"a") + QChar(0xDC00) + QStringLiteral("\"}"));
        row("raw control character", QStringLiteral("{\"content\":\"a\nb\"}"));
        row("raw nul", QStringLiteral("{\"content\":\"a") + QChar(0) + QStringLiteral("\"}"));
        // The nul comes after a complete object. A reader that stops at the terminator would
        // accept the text, while one that goes by its length sees a further character.
        row("nul after the object", QStringLiteral("{\"content\":\"a\"}") + QChar(0));
        row("byte order mark", QChar(0xFEFF) + QStringLiteral("{\"content\":\"a\"}"));
        row("trailing text", QStringLiteral(R"({"content":"a"} x)"));
        row("trailing comma", QStringLiteral(R"({"content":"a",})"));
        row("unclosed", QStringLiteral(R"({"content":"a")"));
        row("empty object", QStringLiteral("{}"));
        row("no content", QStringLiteral(R"({"quoteName":"Bob"})"));
        row("content not a string", QStringLiteral(R"({"content":5})"));
        // A repeated key needs a decision about which value counts, and both readers have to make
        // the same one.
        row("content repeated", QStringLiteral(R"({"content":"a","quoteName":"B","content":"b"})"));
        row("content then not a string", QStringLiteral(R"({"content":"a","content":null})"));
        row("number elsewhere", QStringLiteral(R"({"content":"a","v":1})"));
        row("null quote", QStringLiteral(R"({"content":"a","quoteName":null})"));
        // The escape stands for the letter t, so the key is content after all. Comparing the raw
        // characters of the key would miss it.
        row("escaped key", QStringLiteral(R"({"con\u0074ent":"a"})"));
        row("card object", QStringLiteral(R"({"content":"a","card":{"type":"group","id":"g1"}})"));
        row("card text", QStringLiteral(R"({"content":"a","card":"x"})"));
        row("unknown service", QStringLiteral(R"({"content":"a","service":"dance"})"));
        row("mentions with blanks, nulls and an empty key",
            QStringLiteral(R"({"content":"a","mentions":{"b":"Bo","a":" ","":"x","c":null,"d":"D"}})"));
        // The last value for b is blank, after an earlier one gave it a name. Whether the mention
        // remains depends on when blanks are dropped, so the order of these steps must match the
        // tree's.
        row("mention repeated, then taken back",
            QStringLiteral(R"({"content":"a","mentions":{"a":"A","b":"B","a":"A2","b":"  "}})"));
        row("mentions replaced by a later one",
            QStringLiteral(R"({"content":"a","mentions":{"a":"A"},"mentions":{"b":"B"}})"));
        row("mentions replaced by text", QStringLiteral(R"({"content":"a","mentions":{"a":"A"},"mentions":"x"})"));
        row("mentions as text then object", QStringLiteral(R"({"content":"a","mentions":"x","mentions":{"a":"A"}})"));
        row("mentions nested deeper", QStringLiteral(R"({"content":"a","mentions":{"a":{"n":"A"}}})"));
        row("other object", QStringLiteral(R"({"content":"a","extra":{"a":"A"}})"));
        row("array", QStringLiteral(R"(["content","a"])"));
        row("string", QStringLiteral(R"("content")"));
    }
    void textContentReadersAgree() {
        QFETCH(QString, content);
        // Sender, time and number are set as well, so the comparison covers the whole message and
        // not just what the content gives.
        const MessagePayload p{.clientMsgID = QStringLiteral("c"), .contentType = 101, .content = content,
                               .sendID = QStringLiteral("a"), .sendTime = 5, .senderName = QStringLiteral("Ann"), .seq = 3};
        const auto quick = messageFromPayload(p);
        const auto tree = messageFromPayloadByTree(p);
        QCOMPARE(quick.has_value(), tree.has_value());
        // When neither reader gives a message, the check above was all there is to compare.
        if (quick) QCOMPARE(*quick, *tree);
    }

    // States the results outright. The test above would also pass if both readers made the same
    // mistake.
    void textContentFields() {
        const auto m = messageFromPayload(
            {.contentType = 101,
             .content = QStringLiteral(R"({"content":"x\u00e9","quoteName":"Bob","mentions":{"2":" Bo ","3":""},"service":"edit"})")});
        QVERIFY(m);
        QCOMPARE(m->text(), QStringLiteral("xé"));
        QCOMPARE(m->quoteName(), QStringLiteral("Bob"));
        // The mention of 3 has an empty name and is dropped; the name of 2 is trimmed.
        QCOMPARE(m->mentions().keys(), QStringList{QStringLiteral("2")});
        QCOMPARE(m->mentions().value(QStringLiteral("2")), QStringLiteral("Bo"));
        QCOMPARE(m->serviceKind(), QStringLiteral("edit"));
    }

    void groupNotices_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("line");   // empty: none
        // The detail is a JSON text inside JSON. The creator comes first in the list of members,
        // and a member without a nickname is shown by the user id, u3.
        QTest::newRow("created, two members")
            << 1501
            << QString::fromStdString(Json{{"detail", Json{{"opUser", {{"nickname", "Ann"}}},
                                                            {"group", {{"groupName", " Team "}}},
                                                            {"memberList", Json::array({{{"nickname", "Bo"}}, {{"userID", "u3"}}})}}
                                                           .dump()}}
                                          .dump())
            << "Ann 创建了群组「Team」\n群成员：Ann、Bo、u3";
        // The fields stand at the top here, without a detail around them. The group has no name,
        // so the brackets are left out. The creator is the sole member, so the second line is left
        // out too.
        QTest::newRow("creator listed as member")
            << 1501 << "{\"opUser\":{\"nickname\":\"Ann\"},\"group\":{},\"memberList\":[{\"nickname\":\"Ann\"}]}" << "Ann 创建了群组";
        // The detail is an object instead of a text, and with no operator the sentence begins with
        // a word for someone.
        QTest::newRow("invited, no operator")
            << 1509 << "{\"detail\":{\"invitedUserList\":[{\"nickname\":\"Bo\"},{\"nickname\":\"Cy\"}]}}" << "有人 邀请 Bo、Cy 加入了群组";
        // An invitation that names nobody would be a sentence without an object, so there is no
        // notice.
        QTest::newRow("invited nobody") << 1509 << "{\"opUser\":{\"nickname\":\"Ann\"},\"invitedUserList\":[]}" << "";
        // A detail that can't be parsed ends the attempt: the user standing next to it is not used
        // instead.
        QTest::newRow("detail text not json") << 1510 << "{\"detail\":\"{oops\",\"entrantUser\":{\"nickname\":\"Bo\"}}" << "";
        QTest::newRow("no detail at all") << 1510 << "{\"other\":1}" << "";
    }
    void groupNotices() {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, line);
        const auto got = groupNoticeText(type, content);
        // No notice and an empty line are treated alike here, which is why the rows write none as
        // an empty text.
        QCOMPARE(got.value_or(QString()), line);
        const auto m = messageFromPayload({.clientMsgID = QStringLiteral("n"), .contentType = type, .content = content, .isRead = true});
        // A notice without a line must not become an empty message in the chat.
        QCOMPARE(m.has_value(), !line.isEmpty());
        if (m) {
            // The read flag was given as true, but notices come out unread.
            QVERIFY(!m->isRead());
            QCOMPARE(m->serviceKind(), type == 1501 ? QStringLiteral("created") : QStringLiteral("invite"));
        }
    }

    // Copying or printing a deeply nested value would recurse once per level: such content is
    // taken as text that is not JSON, never a crash.
    void deeplyNestedContentIsNotJson() {
        // 200000 levels would exhaust the stack if each one took a call, so the depth has to be
        // limited while parsing, before a value exists that needs copying or freeing.
        const QString deep = QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char(']'));
        const QString text = QStringLiteral("{\"content\":\"x\",\"card\":") + deep + QLatin1Char('}');
        const auto m = messageFromPayload({.clientMsgID = QStringLiteral("c"), .contentType = 101, .content = text});
        QVERIFY(m.has_value());
        // The text is shown as received, just like any other content that is not JSON, and no card
        // is taken from it.
        QCOMPARE(m->text(), text);
        QVERIFY(m->card().isEmpty());
        // Media can't fall back to plain text, so here the result is no message at all.
        QVERIFY(!messageFromPayload({.contentType = 105, .content = QStringLiteral("{\"fileName\":") + deep + QLatin1Char('}')}));
        QVERIFY(!groupNoticeText(1510, QStringLiteral("{\"entrantUser\":") + deep + QLatin1Char('}')));
        // A legitimately nested value is still read.
        const QString shallow = QStringLiteral("{\"content\":\"y\",\"card\":{\"a\":[[{\"b\":1}]]}}");
        QCOMPARE(messageFromPayload({.contentType = 101, .content = shallow})->card(), QStringLiteral("{\"a\":[[{\"b\":1}]]}"));
        // Every other reader of received JSON (server replies, profile and group extras, cards,
        // service texts) goes through the same reader and its limit.
        const QString nested = QString(kMaxJsonDepth + 1, QLatin1Char('[')) + QString(kMaxJsonDepth + 1, QLatin1Char(']'));
        // One level above the limit is refused and exactly the limit is accepted in the next
        // check, so a shift of the limit by one in either direction fails.
        QVERIFY(!parseJson(nested));
        QVERIFY(parseJson(QString(kMaxJsonDepth, QLatin1Char('[')) + QString(kMaxJsonDepth, QLatin1Char(']'))));
        QVERIFY(!ChannelCard::from(QStringLiteral("{\"type\":\"channel\",\"x\":") + deep + QLatin1Char('}')));
    }

    void groupNameHintReadsTheName() {
        // The name is taken from between the corner brackets and trimmed. These are the brackets
        // groupNoticeText puts around a group's name.
        QCOMPARE(groupNameHint(QStringLiteral("Ann 创建了群组「 Team 」")).value_or(QString()), QStringLiteral("Team"));
        // Empty brackets, or brackets holding only a blank, give no name rather than an empty one.
        QVERIFY(!groupNameHint(QStringLiteral("群组「」")).has_value());
        QVERIFY(!groupNameHint(QStringLiteral("群组「 」")).has_value());
    }

    void mentionMapFromJson() {
        // Of five entries two remain. The blank name, the null and the empty id are dropped, and
        // the number 5 is taken as the text "5".
        const auto m = mentionMap(Json::parse("{\"b\":\"Bo\",\"a\":\" \",\"c\":null,\"d\":5,\"\":\"x\"}"));
        QCOMPARE(m.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
        QCOMPARE(m.value(QStringLiteral("d")), QStringLiteral("5"));
        // Anything but an object gives an empty map and no exception.
        QVERIFY(mentionMap(Json::parse("[1]")).isEmpty());
    }
};
QZ_TEST(PushDecodingTest)

#include "proto_min_test.moc"
