// A moments post shared into a chat: the card's reader and writer, the text a share carries, the
// message that carries it, and its preview line.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/moment_share.h"
#include "qz_test.h"

using namespace qz;

namespace {

// The user ID is all that is set. A post whose author has this ID counts as my own.
Session shareAccount() {
    Session s;
    s.userID = QStringLiteral("me1");
    return s;
}

// A hub with no second argument and stub callbacks: a name falls back to the user ID when the
// nickname is empty, the list of people is empty, and sending does nothing. The pair holds my face
// first and my shown name second, which the last test relies on.
std::unique_ptr<MomentsHub> shareHub() {
    return std::make_unique<MomentsHub>(
        shareAccount(), nullptr, [](const QString& id, const QString& nick) { return nick.isEmpty() ? id : nick; },
        [] { return QList<Person>(); }, [] { return qMakePair(QStringLiteral("http://face/me.png"), QStringLiteral("Shown Me")); },
        [](QList<TextMessage>) -> QCoro::Task<void> { co_return; }, [](QObject*, const QString&) {});
}

} // namespace

// Follows a post through the share: the message built from it, the card inside that message, and
// the preview line made from the card.
class MomentShareTest : public QObject {
    Q_OBJECT
private slots:
    // The expected preview lines are Chinese, so the language is fixed before the first test and
    // does not depend on the machine.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A card is refused when it is not a JSON object, has another type, or lacks a non-empty
    // userID. Wrong or missing count and media do not refuse it; they fall back to 0 and "text".
    void reader_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("media");
        QTest::newRow("not json") << QStringLiteral("moment {") << false << 0 << QString();
        QTest::newRow("an array") << QStringLiteral("[\"moment\"]") << false << 0 << QString();
        QTest::newRow("other type") << QStringLiteral(R"({"type":"channel","userID":"u"})") << false << 0 << QString();
        QTest::newRow("no userID") << QStringLiteral(R"({"type":"moment"})") << false << 0 << QString();
        QTest::newRow("empty userID") << QStringLiteral(R"({"type":"moment","userID":""})") << false << 0 << QString();
        // A number written as text is still read as a number, while the missing media falls back
        // to "text".
        QTest::newRow("count as text") << QStringLiteral(R"({"type":"moment","userID":"u","count":"3"})") << true << 3 << QStringLiteral("text");
        QTest::newRow("count missing") << QStringLiteral(R"({"type":"moment","userID":"u","media":"image"})") << true << 0 << QStringLiteral("image");
        QTest::newRow("count not a number") << QStringLiteral(R"({"type":"moment","userID":"u","count":"x"})") << true << 0 << QStringLiteral("text");
        QTest::newRow("media null") << QStringLiteral(R"({"type":"moment","userID":"u","media":null,"count":7})") << true << 7 << QStringLiteral("text");
        // A userID given as a number is accepted, and the fraction 2.5 is not rounded: the count
        // becomes 0.
        QTest::newRow("userID a number") << QStringLiteral(R"({"type":"moment","userID":42,"count":2.5})") << true << 0 << QStringLiteral("text");
    }
    // The reader and the preview line must agree on which cards are valid, so both are checked
    // against the same column.
    void reader() {
        QFETCH(QString, card);
        QFETCH(bool, accepted);
        QFETCH(int, count);
        QFETCH(QString, media);
        const std::optional<MomentShare> s = MomentShare::from(card);
        QCOMPARE(bool(s), accepted);
        QCOMPARE(momentShareLine(card).has_value(), accepted);
        // Ends a refused row here, as there is no share to look into; its count and media columns
        // are only fillers.
        if (!s) return;
        QCOMPARE(s->count, count);
        QCOMPARE(s->media, media);
    }

    // The name contains quotation marks, so it has to be escaped on writing and restored on
    // reading.
    void writerKeepsKeyOrderAndReadsBack() {
        MomentShare s;
        s.postID = QStringLiteral("p1");
        s.userID = QStringLiteral("u1");
        s.name = QStringLiteral("A \"quoted\" name");
        s.face = QStringLiteral("http://f");
        s.text = QStringLiteral("hi");
        s.thumb = QStringLiteral("http://t");
        s.media = QStringLiteral("image");
        s.count = 3;
        const QString card = s.toCard();
        // The comparison stops before the value of the name, so it pins the order of the first
        // keys without depending on how the quotes are escaped.
        QVERIFY(card.startsWith(QStringLiteral(R"({"type":"moment","postID":"p1","userID":"u1","name":)")));
        // The count is written as a bare number, without quotation marks, and closes the object.
        QVERIFY(card.endsWith(QStringLiteral(R"("media":"image","count":3})")));
        const auto back = MomentShare::from(card);
        QVERIFY(back);
        QCOMPARE(back->name, s.name);
        QCOMPARE(back->thumb, s.thumb);
        QCOMPARE(back->count, 3);
    }

    // The limit of 120 counts graphemes, not UTF-16 units. The ellipsis is added only after a real
    // cut and comes on top of the 120.
    void shareText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shared");
        const QString family = QStringLiteral("👨‍👩‍👧");   // one grapheme of several code points
        // Each run of white space, line breaks included, becomes one blank, and the ends are
        // trimmed.
        QTest::newRow("white space folded") << QStringLiteral("  a\n\tb   c \r\n") << QStringLiteral("a b c");
        QTest::newRow("120 kept") << QString(120, u'字') << QString(120, u'字');
        QTest::newRow("200 cut") << QString(200, u'x') << QString(120, u'x') + QStringLiteral("…");
        // 119 letters, the family and two more letters make 122 graphemes. The family is the 120th
        // and stays whole; only "yz" gives way to the ellipsis.
        QTest::newRow("joined emoji at the end stays whole") << QString(119, u'x') + family + QStringLiteral("yz")
                                                             << QString(119, u'x') + family + QStringLiteral("…");
        // Exactly 120 graphemes, though more than 120 units: a limit in units would cut here.
        QTest::newRow("emoji as the 120th of 120") << QString(119, u'x') + family << QString(119, u'x') + family;
        QTest::newRow("blank") << QStringLiteral(" \n ") << QString();
    }
    void shareText() {
        QFETCH(QString, text);
        QFETCH(QString, shared);
        QCOMPARE(momentShareText(text), shared);
    }

    // The message text and the text in the card are separate columns because they differ: a
    // placeholder such as [图片] goes into the message, while the card keeps an empty text and the
    // preview line derives the placeholder again.
    void messageOfAPost_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messageText");
        QTest::addColumn<QString>("cardText");
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<QString>("line");
        // The post has two pictures, and the first one serves as the thumbnail.
        QTest::newRow("pictures without text") << "image" << QStringLiteral("[朋友圈] Ann：[图片]") << QString() << QStringLiteral("http://p/1.jpg")
                                               << QStringLiteral("[朋友圈] Ann：[图片]");
        QTest::newRow("video without text") << "video" << QStringLiteral("[朋友圈] Ann：[视频]") << QString() << QStringLiteral("http://v/cover.jpg")
                                            << QStringLiteral("[朋友圈] Ann：[视频]");
        QTest::newRow("link with a title") << "link" << QStringLiteral("[朋友圈] Ann：Title") << QStringLiteral("Title") << QStringLiteral("http://l/i.jpg")
                                           << QStringLiteral("[朋友圈] Ann：Title");
        // Without a title the message falls back to the address, but the card's text stays empty,
        // so the preview line ends after the colon.
        QTest::newRow("link without a title") << "bare link" << QStringLiteral("[朋友圈] Ann：http://l") << QString() << QString()
                                              << QStringLiteral("[朋友圈] Ann：");
        QTest::newRow("text") << "text" << QStringLiteral("[朋友圈] Ann：hello there") << QStringLiteral("hello there") << QString()
                              << QStringLiteral("[朋友圈] Ann：hello there");
    }
    // Builds a post with just one kind of content, turns it into a message, then reads the card
    // back out of that message, so writer and reader are tested together.
    void messageOfAPost() {
        QFETCH(QString, kind);
        QFETCH(QString, messageText);
        QFETCH(QString, cardText);
        QFETCH(QString, thumb);
        QFETCH(QString, line);
        const auto hub = shareHub();
        Moment post;
        post.id = QStringLiteral("p9");
        post.at = 1234;
        // The blanks around the name are deliberate input: the sender name is expected without
        // them.
        post.author = {QStringLiteral("u2"), QStringLiteral(" Ann "), QStringLiteral("http://face/ann"), false};
        if (kind == u"image") post.images = {MomentImage{QStringLiteral("http://p/1.jpg"), 10, 10}, MomentImage{QStringLiteral("http://p/2.jpg"), 10, 10}};
        if (kind == u"video") post.video = MomentVideo{QStringLiteral("http://v/1.mp4"), QStringLiteral("http://v/cover.jpg"), 3, 10, 10};
        if (kind == u"link") post.link = MomentLink{QStringLiteral("http://l"), QStringLiteral("Title"), QStringLiteral("http://l/i.jpg"), {}};
        if (kind == u"bare link") post.link = MomentLink{QStringLiteral("http://l"), {}, {}, {}};
        if (kind == u"text") post.text = QStringLiteral("hello\n  there");
        qzApplyLang(QzLang::en);   // the message text stays in the source language
        const TextMessage m = momentShareMessage(*hub, post);
        // Set back before the first check, because a failing check leaves the method at once and
        // would leave English on for later tests. The preview line at the end also needs Chinese.
        qzApplyLang(QzLang::zh);
        // The ID is made from the post's ID alone, so p9 gives "moment-p9-share". Sender and time
        // are likewise those of the post, not of the person sharing it.
        QCOMPARE(m.clientMsgID(), QStringLiteral("moment-p9-share"));
        QCOMPARE(m.sendID(), QStringLiteral("u2"));
        QCOMPARE(m.sendTime(), 1234);
        QCOMPARE(m.senderName(), QStringLiteral("Ann"));
        QCOMPARE(m.text(), messageText);
        const auto share = MomentShare::from(m.card());
        QVERIFY(share);
        QCOMPARE(share->postID, QStringLiteral("p9"));
        QCOMPARE(share->text, cardText);
        QCOMPARE(share->thumb, thumb);
        // Only pictures are counted: 2 for the image row and 0 for the others, the video included.
        QCOMPARE(share->count, int(post.images.size()));
        QCOMPARE(share->face, QStringLiteral("http://face/ann"));
        QCOMPARE(momentShareLine(*share), line);
    }

    // The author is me1, the account of the hub, so the name and face stored in the post give way
    // to those the hub's callback supplies now.
    void myPostSharesTheNameAndFaceIShow() {
        const auto hub = shareHub();
        Moment post;
        post.id = QStringLiteral("p1");
        post.author = {QStringLiteral("me1"), QStringLiteral("old nick"), QStringLiteral("http://face/old"), false};
        post.text = QStringLiteral("mine");
        const auto share = MomentShare::from(momentShareMessage(*hub, post).card());
        QVERIFY(share);
        QCOMPARE(share->name, QStringLiteral("Shown Me"));
        QCOMPARE(share->face, QStringLiteral("http://face/me.png"));
    }
};

QZ_TEST(MomentShareTest)
#include "moment_share_test.moc"
