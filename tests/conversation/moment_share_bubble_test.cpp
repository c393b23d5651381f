// Moments shared into a chat as the timeline draws them: only a card the share reader accepts is
// a share card; its tap opens the moment, the failed mark resends; texts of any length are cut
// before layout. Screenshots of mine, others', pending and failed cards in both themes and languages.

#include <QDir>
#include <QTest>

#include "base/l10n.h"
#include "chat/row_rules.h"
#include "clock.h"
#include "conversation/timeline.h"
#include "kit/moment_share_paint.h"
#include "qz_test.h"
#include "timeline_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// Builds a card by Alice in which only text and media vary; an empty text with image or video
// media gives a share without words.
MomentShare shareCardOf(QString text, QString media = QStringLiteral("text")) {
    MomentShare s;
    s.postID = QStringLiteral("p1");
    s.userID = QStringLiteral("alice");
    s.name = QStringLiteral("Alice");
    s.text = std::move(text);
    s.media = std::move(media);
    return s;
}

// The text beside the card is what a row shows when the card is refused, so the message carries
// both. The fields are edited as a copy, from which a new message is built.
TextMessage shareMessage(const QString& id, const QString& from, qint64 seq, const QString& card, const QString& status = {}) {
    TextMessageFields f = msg(id, from, seq, QStringLiteral("[朋友圈] Alice：…")).fields();
    f.card = card;
    f.localStatus = status;
    return TextMessage(f);
}

// Does nothing unless KX_GRAB_DIR is set, so an ordinary run still checks the rows but writes no
// picture.
void shareShot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("KX_GRAB_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

} // namespace

// The click tests drive a real timeline: callbacks go into the inputs before the window shows,
// findPart then gives the point of a drawn part, or nothing if the row has none, and a mouse click
// is sent there.
class MomentShareBubbleTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row too, so English set by a screenshot row does not reach the next
    // test.
    void init() { qzApplyLang(QzLang::zh); }

    // A card is the sender's words: one the reader refuses reads as the message's text.
    void onlyAcceptedCardsAreShares_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("share");
        QTest::newRow("a share") << shareCardOf(QStringLiteral("hi")).toCard() << true;
        QTest::newRow("no userID") << QStringLiteral(R"({"type":"moment","text":"x"})") << false;
        QTest::newRow("another type") << QStringLiteral(R"({"type":"momentx","userID":"a"})") << false;
        QTest::newRow("not json") << QStringLiteral("moment!") << false;
    }
    void onlyAcceptedCardsAreShares() {
        QFETCH(QString, card);
        QFETCH(bool, share);
        Timeline t;
        t.resize(600, 500);
        TimelineInputs in = inputsOf({shareMessage("m1", "bob", 1, card)});
        QStringList opened;
        in.onOpenMoment = [&opened](const QString& c) { opened << c; };
        t.setInputs(in);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        // One lookup serves both outcomes: a refused card must leave no card part at all, and its
        // row must then offer a text part.
        const auto cardAt = t.findPart(QStringLiteral("m1"), int(RowHit::Kind::Card));
        QCOMPARE(cardAt.has_value(), share);
        if (!share) {
            QVERIFY(t.findPart(QStringLiteral("m1"), int(RowHit::Kind::Text)).has_value());
            return;
        }
        QTest::mouseClick(&t, Qt::LeftButton, {}, cardAt->toPoint());
        // The callback must get the card string exactly as it was sent, not one rebuilt from the
        // parsed share.
        QCOMPARE(opened, QStringList{card});
    }

    void failedShareResends() {
        // The clock is fixed before the timeline is built, so the rows do not depend on the day of
        // the run.
        FakeClock clock{1767225600000LL + 86400000LL};
        Timeline t;
        t.resize(600, 500);
        // The message has seq 0 and the local status "failed", and it is this status that brings
        // up the retry mark.
        TimelineInputs in = inputsOf({shareMessage("f1", "me", 0, shareCardOf({}, QStringLiteral("image")).toCard(), QStringLiteral("failed"))});
        QStringList retried;
        in.onRetry = [&retried](const TextMessage& m) { retried << m.clientMsgID(); };
        t.setInputs(in);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        const auto mark = t.findPart(QStringLiteral("f1"), int(RowHit::Kind::Retry));
        QVERIFY(mark);
        QTest::mouseClick(&t, Qt::LeftButton, {}, mark->toPoint());
        QCOMPARE(retried, QStringList{"f1"});
    }

    // The card's texts are cut before anything is shaped, however long the sender made them.
    void longTextsAreCutFirst() {
        KxMomentShareLook look;
        look.name = QString(5000, u'n');
        look.text = QString(200000, u'字');
        const KxMomentShareLook cut = kxMomentShareCut(look);
        QVERIFY(cut.text.size() <= KxMomentShareSizes::textCut + 1);
        QVERIFY(cut.name.size() <= KxMomentShareSizes::nameCut + 1);
        // A surrogate pair is never split by the cut.
        look.text = QString(KxMomentShareSizes::textCut - 1, u'x') + QStringLiteral("😀😀");
        const QString t = kxMomentShareCut(look).text;
        // The limit falls inside the first emoji: textCut - 1 letters come first, so its high half
        // sits at index textCut - 1. In a result of textCut + 1 units that is the second to last,
        // and a high half found there would be an emoji cut in two.
        QVERIFY(!t.at(t.size() - 2).isHighSurrogate());
        // Measures the earlier cut of the long texts, not the emoji one, so the width limits are
        // tried against texts that had to be shortened.
        const KxMomentShareGeometry g = kxMomentShareGeometry(cut, 600);
        QVERIFY(g.box.width() >= KxMomentShareSizes::minWidth && g.box.width() <= KxMomentShareSizes::maxWidth);
        QVERIFY(g.body.height() < 80);   // at most three lines
    }

    // The language travels as an int and is cast back in the test. Row names end up in the picture
    // names, such as moment-share-light-zh.png.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("light-zh") << false << int(QzLang::zh);
        QTest::newRow("dark-zh") << true << int(QzLang::zh);
        QTest::newRow("light-en") << false << int(QzLang::en);
        QTest::newRow("dark-en") << true << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        qzApplyLang(QzLang(lang));
        FakeClock clock{1767225600000LL + 86400000LL};
        Timeline t;
        t.resize(700, 760);
        // Dark is a property of this timeline here, not a change to the shared theme, so nothing
        // has to be put back afterwards.
        t.setProperty(Kx::kDarkProperty, dark);
        QList<TextMessage> ms;
        ms << shareMessage("o1", "bob", 1, shareCardOf(QStringLiteral("周末去爬山，天气很好，风景也不错，山顶的云像海一样 🌄")).toCard());
        ms << shareMessage("m1", "me", 2, shareCardOf({}, QStringLiteral("image")).toCard());
        ms << shareMessage("p1", "me", 0, shareCardOf(QStringLiteral("发送中的分享")).toCard(), QStringLiteral("pending"));
        ms << shareMessage("x1", "me", 0, shareCardOf({}, QStringLiteral("video")).toCard(), QStringLiteral("failed"));
        TimelineInputs in = inputsOf(ms, true);
        t.setInputs(in);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QCoreApplication::processEvents();
        // Checked even when no picture is saved: others', sent, pending and failed shares must
        // each have a card part, and the ID passed as the message names the one that is missing.
        for (const char* id : {"o1", "m1", "p1", "x1"}) QVERIFY2(t.findPart(QString::fromLatin1(id), int(RowHit::Kind::Card)), id);
        shareShot(&t, QStringLiteral("moment-share-") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QZ_TEST(MomentShareBubbleTest)
#include "moment_share_bubble_test.moc"
