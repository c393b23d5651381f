/*
 * Checks where a small widget, the stamp, goes beside wrapped text: after the last line when there
 * is room, otherwise in a strip added below the text. The rule is tried at three levels. First the
 * bare arithmetic of arrangeStamped runs on made-up sizes, then measureLastLine measures real text
 * and feeds that arithmetic, and last a shown StampedText has to place a real widget accordingly.
 * The stamp is 40 by 16 at each level, so the numbers of one level can be held against another.
 */
#include <QLabel>

#include "qz_test.h"
#include "shell/kx_style.h"
#include "shell/stamped_text.h"

using namespace qz;

namespace {

// The size 15.5 is repeated in lineFeedsBreakLines, which expects a line height of 15.5 * 1.25 =
// 19.375; change both together.
QTextCharFormat bodyFormat() {
    QTextCharFormat f;
    f.setFont(Kx::font(15.5));
    return f;
}

// A stamp of a fixed size.
QWidget* fixedStamp(QSize s) {
    // No parent is set, so the receiver has to take charge of the widget's lifetime.
    auto* w = new QWidget;
    w->setFixedSize(s);
    return w;
}

} // namespace

class StampedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrange_data();
    void arrange();
    void layoutOfRealText_data();
    void layoutOfRealText();
    void lineFeedsBreakLines();
    void widgetPlacesTheStamp();
};

void StampedTextTest::arrange_data() {
    QTest::addColumn<qreal>("maxWidth");
    QTest::addColumn<QSizeF>("body");
    QTest::addColumn<QSizeF>("stamp");
    QTest::addColumn<qreal>("lastLineEnd");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("stampAt");
    // With the gap of 10 the line needs 120 + 10 + 40 = 170, within 300. The stamp's left edge is
    // 170 - 40 = 130 and its top 20 - 16 - 1 = 3.
    QTest::newRow("one line fits") << 300.0 << QSizeF(120, 20) << QSizeF(40, 16) << 120.0 << true << QSizeF(170, 20) << QPointF(130, 3);
    // 170 exceeds 160, so the height grows by the stamp's 16 to 36 and the width stays 120. The
    // stamp sits at 120 - 40 = 80 and 36 - 16 - 1 = 19.
    QTest::newRow("one line too narrow") << 160.0 << QSizeF(120, 20) << QSizeF(40, 16) << 120.0 << false << QSizeF(120, 36)
                                         << QPointF(80, 19);
    // The limit is inclusive: a need of exactly 170 still fits.
    QTest::newRow("exactly fits") << 170.0 << QSizeF(120, 20) << QSizeF(40, 16) << 120.0 << true << QSizeF(170, 20) << QPointF(130, 3);
    // Only the last line decides the fit, 90 + 10 + 40 = 140, but the stamp aligns with the widest
    // line: 280 - 40 = 240.
    QTest::newRow("long first, short last line") << 300.0 << QSizeF(280, 60) << QSizeF(40, 16) << 90.0 << true << QSizeF(280, 60)
                                                 << QPointF(240, 43);
    // The gap is kept even without text, so the need is 0 + 10 + 40 = 50.
    QTest::newRow("empty text") << 60.0 << QSizeF(0, 20) << QSizeF(40, 16) << 0.0 << true << QSizeF(50, 20) << QPointF(10, 3);
    QTest::newRow("empty text, too narrow") << 45.0 << QSizeF(0, 20) << QSizeF(40, 16) << 0.0 << false << QSizeF(40, 36) << QPointF(0, 19);
    QTest::newRow("unbounded always fits") << kUnbounded << QSizeF(900, 20) << QSizeF(40, 16) << 900.0 << true << QSizeF(950, 20)
                                           << QPointF(910, 3);
    // The top would be 16 - 16 - 1 = -1 and is held at 0; the height rises from 10 to the stamp's
    // 16.
    QTest::newRow("stamp taller than text never above top") << 300.0 << QSizeF(50, 10) << QSizeF(40, 16) << 50.0 << true
                                                             << QSizeF(100, 16) << QPointF(60, 0);
}

void StampedTextTest::arrange() {
    QFETCH(qreal, maxWidth);
    QFETCH(QSizeF, body);
    QFETCH(QSizeF, stamp);
    QFETCH(qreal, lastLineEnd);
    QFETCH(bool, fits);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, stampAt);
    const StampArrangement a = arrangeStamped(maxWidth, body, stamp, lastLineEnd, 10);
    QCOMPARE(a.fits, fits);
    QCOMPARE(a.size, size);
    QCOMPARE(a.stampOffset, stampAt);
}

void StampedTextTest::layoutOfRealText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slack");     // max width = the text's one-line width + slack (-1: 220 px)
    QTest::addColumn<bool>("fits");
    QTest::newRow("two short words") << QStringLiteral("Hi there") << 200 << true;
    QTest::newRow("line full to the edge") << QStringLiteral("Hello there, how are you doing") << 4 << false;
    // Gap, stamp width and 2 px to spare for rounding.
    QTest::newRow("room just enough") << QStringLiteral("Hello there") << 10 + 40 + 2 << true;
    QTest::newRow("cjk short") << QStringLiteral("你好，世界") << 120 << true;
    QTest::newRow("cjk full") << QStringLiteral("今天的会议改到下午三点开始") << 2 << false;
    QTest::newRow("emoji") << QStringLiteral("好的 😀👍") << 80 << true;
    QTest::newRow("wrapped cjk, short last line") << QStringLiteral("这是一段很长的中文消息，会在气泡里换行显示，最后一行很短。好") << -1 << true;
}

void StampedTextTest::layoutOfRealText() {
    QFETCH(QString, text);
    QFETCH(int, slack);
    QFETCH(bool, fits);
    const QList<KxSpan> spans{KxSpan::plain(text)};
    // Measured without a limit first, so that the slack is relative to the text's real width in
    // whatever font is in use.
    const LastLineMetrics one = measureLastLine(spans, bodyFormat(), 1.25, kUnbounded);
    const qreal maxWidth = slack < 0 ? 220 : one.lastLineEnd + slack;
    const LastLineMetrics m = measureLastLine(spans, bodyFormat(), 1.25, maxWidth);
    QVERIFY(m.contentWidth <= std::ceil(maxWidth));
    QVERIFY(m.lastLineEnd <= m.contentWidth + 1);
    const StampArrangement a = arrangeStamped(maxWidth, QSizeF(m.contentWidth, m.height), QSizeF(40, 16), m.lastLineEnd, 10);
    QCOMPARE(a.fits, fits);
    if (fits) {
        QCOMPARE(a.size.height(), m.height);
        QVERIFY(a.stampOffset.x() >= m.lastLineEnd + 10 - 0.01);
    } else {
        QCOMPARE(a.size.height(), m.height + 16);
    }
    if (slack < 0) QVERIFY(m.height > one.height * 1.5); // it did wrap
}

void StampedTextTest::lineFeedsBreakLines() {
    const QList<KxSpan> spans{KxSpan::plain(QStringLiteral("a much longer first line here\nok"))};
    const LastLineMetrics two = measureLastLine(spans, bodyFormat(), 1.25, kUnbounded);
    const LastLineMetrics one = measureLastLine({KxSpan::plain(QStringLiteral("ok"))}, bodyFormat(), 1.25, kUnbounded);
    QCOMPARE(two.lastLineEnd, one.lastLineEnd);
    QVERIFY(two.contentWidth > one.contentWidth * 4);
    QCOMPARE(two.height, 2 * one.height);
    // The line height is 1.25 times the font size.
    QCOMPARE(one.height, 15.5 * 1.25);
}

void StampedTextTest::widgetPlacesTheStamp() {
    StampedText w;
    w.setText({KxSpan::plain(QStringLiteral("Hi"))}, bodyFormat(), 1.25);
    w.setStamp(fixedStamp(QSize(40, 16)));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize roomy = w.sizeForWidth(300);
    w.resize(roomy);
    // On the last line, flush right, 1 above the bottom edge (or at the top when taller).
    QCOMPARE(w.stamp()->geometry().right() + 1, roomy.width());
    QCOMPARE(w.stamp()->y(), std::max(roomy.height() - 16 - 1, 0));
    // A width of 40 cannot hold the 40 wide stamp and a gap, whatever the text; 45 below is too
    // narrow for the same reason.
    QVERIFY(!w.arrangementFor(40).fits);
    const QSize narrow = w.sizeForWidth(45);
    QCOMPARE(narrow.height(), roomy.height() + 16);
    w.resize(narrow);
    QCOMPARE(w.stamp()->y(), narrow.height() - 16 - 1);
    QCOMPARE(w.heightForWidth(45), narrow.height());
}

QZ_TEST(StampedTextTest)

#include "kx_stamped_test.moc"
