/*
 * Tests how a stamp is placed beside the last line of a text, and how text is selected across
 * several such widgets. The checks climb from arithmetic on plain sizes, through measured real
 * text, to painted bubbles and live widgets in a window. The measuring path runs from spans and a
 * format to last-line metrics, which go with the stamp's size into the arrangement. The widget
 * tests then compare geometry with the same numbers: a gap of 10 and a stamp of 40 by 16. The
 * selection tests share a process-wide selection record, so they reset it before building their
 * window.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "qz_test.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_select.h"
#include "base/l10n.h"
#include "kit/stamped_text.h"

using namespace qz;

namespace {

// The size 15.5 is relied on elsewhere: the line height check multiplies it by 1.25, and
// SelectableList::at measures prefixes in the same font. Change them together.
QTextCharFormat bodyFormat() {
    QTextCharFormat f;
    f.setFont(Kx::font(15.5));
    return f;
}

// A stamp of a fixed size.
QWidget* fixedStamp(QSize s) {
    // A bare widget paints nothing of its own, so the tests can reason about its geometry alone.
    auto* w = new QWidget;
    w->setFixedSize(s);
    return w;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Because Q_OBJECT stands in a .cpp file, the generated .moc has to be included at the
// end.
class StampedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrange_data();
    void arrange();
    void layoutOfRealText_data();
    void layoutOfRealText();
    void lineFeedsBreakLines();
    void stampFollowsTheTextsEnd_data();
    void stampFollowsTheTextsEnd();
    void widgetPlacesTheStamp();
    void stampFollowsTheWindowWidth();
    void cachedMeasurementsMatchFreshOnes_data();
    void cachedMeasurementsMatchFreshOnes();
    void heightsComeFromTheCache();
    void dragSelectsAcrossTexts();
    void selectionMenuAndKeys();
    void clickClearsTheSelectionAfterTheRowsSawIt();
};

void StampedTextTest::arrange_data() {
    // The values streamed into a row must have exactly the column's type, which is why whole
    // numbers are written as 300.0 for a qreal column.
    QTest::addColumn<qreal>("maxWidth");
    QTest::addColumn<QSizeF>("body");
    QTest::addColumn<QSizeF>("stamp");
    QTest::addColumn<qreal>("lastLineEnd");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("stampAt");
    // The text end, the gap and the stamp need 120 + 10 + 40 = 170, which is within 300. The stamp
    // goes flush right at 170 - 40 = 130, and 1 above the bottom at 20 - 16 - 1 = 3.
    QTest::newRow("one line fits") << 300.0 << QSizeF(120, 20) << QSizeF(40, 16) << 120.0 << true << QSizeF(170, 20) << QPointF(130, 3);
    // The needed 170 exceeds 160, so the stamp gets a line of its own: height 20 + 16 = 36, x =
    // 120 - 40 = 80, y = 36 - 16 - 1 = 19. The width stays that of the text.
    QTest::newRow("one line too narrow") << 160.0 << QSizeF(120, 20) << QSizeF(40, 16) << 120.0 << false << QSizeF(120, 36)
                                         << QPointF(80, 19);
    // The limit is inclusive: needing 170 of 170 still counts as fitting.
    QTest::newRow("exactly fits") << 170.0 << QSizeF(120, 20) << QSizeF(40, 16) << 120.0 << true << QSizeF(170, 20) << QPointF(130, 3);
    // The last line's end decides the fit, not the widest line: 90 + 10 + 40 = 140 lies inside the
    // 280 already taken, so the size does not grow and the stamp moves to 280 - 40 = 240.
    QTest::newRow("long first, short last line") << 300.0 << QSizeF(280, 60) << QSizeF(40, 16) << 90.0 << true << QSizeF(280, 60)
                                                 << QPointF(240, 43);
    // The gap is kept even with no text before it: 0 + 10 + 40 = 50, with the stamp at x = 10.
    QTest::newRow("empty text") << 60.0 << QSizeF(0, 20) << QSizeF(40, 16) << 0.0 << true << QSizeF(50, 20) << QPointF(10, 3);
    // At 45 the needed 50 is missing by 5. The text has no width, so the stamp's 40 becomes the
    // width and its x is 0.
    QTest::newRow("empty text, too narrow") << 45.0 << QSizeF(0, 20) << QSizeF(40, 16) << 0.0 << false << QSizeF(40, 36) << QPointF(0, 19);
    QTest::newRow("unbounded always fits") << kUnbounded << QSizeF(900, 20) << QSizeF(40, 16) << 900.0 << true << QSizeF(950, 20)
                                           << QPointF(910, 3);
    // The height is the larger of 10 and 16. Then 16 - 16 - 1 would give -1, so the offset is held
    // at 0.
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
    // The final argument is the gap between the text's end and the stamp, 10 in all rows.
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
    // A slack of 4 leaves no room for the 10 + 40 a stamp needs, so it has to drop although the
    // text itself still fits on one line.
    QTest::newRow("line full to the edge") << QStringLiteral("Hello there, how are you doing") << 4 << false;
    // The gap and the stamp take 50, and the 2 left over absorb rounding in the measured width.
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
    // Measured without a limit, the text stays on one line, and its end is the base to which the
    // slack is added. Widths so follow the font in use instead of being fixed pixel counts.
    const LastLineMetrics one = measureLastLine(spans, bodyFormat(), 1.25, kUnbounded);
    const qreal maxWidth = slack < 0 ? 220 : one.lastLineEnd + slack;
    const LastLineMetrics m = measureLastLine(spans, bodyFormat(), 1.25, maxWidth);
    QVERIFY(m.contentWidth <= std::ceil(maxWidth));
    QVERIFY(m.lastLineEnd <= m.contentWidth + 1);
    // Feeds the measured metrics into the same arithmetic that arrange() checks with made-up
    // sizes, so a failure here but not there points at the measuring.
    const StampArrangement a = arrangeStamped(maxWidth, QSizeF(m.contentWidth, m.height), QSizeF(40, 16), m.lastLineEnd, 10);
    QCOMPARE(a.fits, fits);
    if (fits) {
        QCOMPARE(a.size.height(), m.height);
        // The small allowance covers floating-point rounding. The offset may well be larger than
        // the end plus the gap, since the stamp sits flush right under a longer first line.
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
    // The end must be that of "ok" alone. Taking the end of the longer first line would push the
    // stamp down without need.
    QCOMPARE(two.lastLineEnd, one.lastLineEnd);
    QVERIFY(two.contentWidth > one.contentWidth * 4);
    QCOMPARE(two.height, 2 * one.height);
    // The line height is 1.25 times the font size.
    QCOMPARE(one.height, 15.5 * 1.25);
}

namespace {
// The bounding box of what was painted over a transparent picture.
QRect inkOf(const QImage& image) {
    // Starts as a null rectangle, which adds nothing to a union. If no pixel passes the threshold
    // it stays empty, and the caller tests for that. Faint edge pixels of alpha 60 or less are
    // left out so that antialiasing does not widen the box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 60) box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

void StampedTextTest::stampFollowsTheTextsEnd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Latin") << QStringLiteral("See you at noon") << false;
    QTest::newRow("Chinese") << QStringLiteral("明天见，别迟到哦") << false;
    QTest::newRow("Hebrew") << QStringLiteral("שלום לכולם") << true;
    QTest::newRow("Arabic") << QStringLiteral("مرحبا بالجميع") << true;
    QTest::newRow("Latin, then a Hebrew word") << QStringLiteral("Meet at שלום") << false;
    QTest::newRow("Hebrew, then a Latin word") << QStringLiteral("שלום Bob") << true;
}

// A one-line message: its stamp never lies over its words, and it comes after the text's end in
// reading order: at the right of a left-to-right line, at the left of a right-to-left one, 10 away.
void StampedTextTest::stampFollowsTheTextsEnd() {
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);
    for (const bool mine : {false, true}) {
        // Both values of mine are tried because the side and the ticks go into the stamp's size,
        // and so into the room it needs.
        const KxBubbleLook look{.text = text, .time = QStringLiteral("14:07"), .mine = mine, .ticks = mine ? 2 : 0};
        const KxBubblePainter bubble(look, false);
        const qreal rowWidth = 600;
        const KxBubbleGeometry g = bubble.geometryFor(rowWidth);
        // The height is rounded up so that a fractional last row is still inside the picture.
        QImage body(int(rowWidth), int(std::ceil(g.height)), QImage::Format_ARGB32_Premultiplied);
        body.fill(Qt::transparent);
        {
            QPainter p(&body);
            bubble.paint(p, rowWidth); // lays the body out as the list does
            // Wipes the painted bubble and stamp but keeps the layout that paint() made. The body
            // is then drawn alone in black, so the ink found belongs to the words and not to the
            // background or the time.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(body.rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(Qt::black);
            bubble.body().draw(p, g.body.topLeft());
        }
        const QRect words = inkOf(body);
        QVERIFY(!words.isEmpty());
        // The geometry's stamp is used as a position, so the size is worked out again from the
        // same time, side and ticks that the bubble was given.
        const QRectF stamp(g.stamp, kxMetaGeometry(KxMetaLook{look.time, {}, false, look.mine, look.ticks, {}}).size);
        QVERIFY2(!stamp.intersects(QRectF(words)), qPrintable(QString("stamp %1..%2, words %3..%4")
                                                                   .arg(stamp.left()).arg(stamp.right()).arg(words.left()).arg(words.right())));
        // Within the bubble, on the text's line, after its end.
        QVERIFY(g.body.contains(stamp.adjusted(1, 1, -1, -1)));
        // The stamp must start above the lowest ink, which rules out an arrangement that dropped
        // it to a line below.
        QVERIFY(stamp.top() < words.bottom());
        // The distance is taken on the side where reading ends. The allowance of 2 is there
        // because ink covers whole pixels and glyphs seldom fill their measured advance exactly.
        if (rightToLeft) QVERIFY2(stamp.right() <= words.left() - 10 + 2, qPrintable(QString::number(words.left() - stamp.right())));
        else QVERIFY2(stamp.left() >= words.right() + 10 - 2, qPrintable(QString::number(stamp.left() - words.right())));
        // The bubble is no wider than the text, the gap and the stamp.
        QVERIFY(g.body.width() <= words.width() + 10 + stamp.width() + 4);
    }

    // The widget arranges the same way: the stamp at the left after a right-to-left line.
    StampedText w;
    w.setText({KxSpan::plain(text)}, bodyFormat(), 1.25);
    w.setStamp(fixedStamp(QSize(40, 16)));
    w.resize(w.sizeForWidth(400));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.arrangementFor(400).fits);
    // For a right-to-left line the reading end is the left edge, so the stamp sits at 0. Otherwise
    // it is flush right.
    QCOMPARE(w.stamp()->x(), rightToLeft ? 0 : w.width() - 40);
    QImage shown(w.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    // Hiding keeps the stamp's geometry, which is still compared below, while the picture shows
    // the text alone.
    w.stamp()->hide();
    // Leaving out DrawWindowBackground keeps the picture transparent. A filled background would
    // count as ink everywhere.
    w.render(&shown, {}, {}, QWidget::DrawChildren);
    const QRect words = inkOf(shown);
    QVERIFY(!words.intersects(w.stamp()->geometry()));
}

void StampedTextTest::widgetPlacesTheStamp() {
    StampedText w;
    w.setText({KxSpan::plain(QStringLiteral("Hi"))}, bodyFormat(), 1.25);
    w.setStamp(fixedStamp(QSize(40, 16)));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize roomy = w.sizeForWidth(300);
    // The stamp is placed for the widget's actual size, so the resize has to come before its
    // geometry is read.
    w.resize(roomy);
    // On the last line, flush right, 1 above the bottom edge (or at the top when taller).
    QCOMPARE(w.stamp()->geometry().right() + 1, roomy.width());
    QCOMPARE(w.stamp()->y(), std::max(roomy.height() - 16 - 1, 0));
    // The gap and the stamp need 50 before any text is counted, so neither 40 here nor 45 below
    // can hold them on the text's line.
    QVERIFY(!w.arrangementFor(40).fits);
    const QSize narrow = w.sizeForWidth(45);
    QCOMPARE(narrow.height(), roomy.height() + 16);
    w.resize(narrow);
    QCOMPARE(w.stamp()->y(), narrow.height() - 16 - 1);
    QCOMPARE(w.heightForWidth(45), narrow.height());
}

void StampedTextTest::stampFollowsTheWindowWidth() {
    // A real window whose layout gives the text its width: the stamp sits after the last line
    // while that leaves the gap, and drops to a line of its own, flush right, when it does not.
    const QList<KxSpan> spans{KxSpan::plain(QStringLiteral("今天的会议改到下午"))};
    const LastLineMetrics one = measureLastLine(spans, bodyFormat(), 1.25, kUnbounded);
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* text = new StampedText;
    text->setText(spans, bodyFormat(), 1.25);
    text->setStamp(fixedStamp(QSize(40, 16)));
    col->addWidget(text);
    col->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Leaves 6 more than the text, gap and stamp need. The stamp is flush right in the widget, so
    // the spare width shows up as a wider gap.
    const int roomy = int(std::ceil(one.lastLineEnd)) + 10 + 40 + 6;
    window.resize(roomy, 200);
    // The layout passes on the new width through events, so the check is retried until it has
    // arrived.
    QTRY_COMPARE(text->width(), roomy);
    QCOMPARE(text->stamp()->x(), roomy - 40);
    QVERIFY(text->stamp()->x() >= one.lastLineEnd + 10);
    QCOMPARE(text->stamp()->geometry().bottom() + 1, text->height() - 1);
    QCOMPARE(text->height(), int(std::ceil(one.height)));

    // This is 8 short of the needed width but still 42 wider than the text, so the text keeps its
    // single line and just the stamp moves down.
    const int tight = int(std::ceil(one.lastLineEnd)) + 10 + 40 - 8;
    window.resize(tight, 200);
    QTRY_COMPARE(text->width(), tight);
    // One line of text, then the stamp on a line of its own at the right.
    QCOMPARE(text->height(), int(std::ceil(one.height + 16)));
    QCOMPARE(text->stamp()->x(), tight - 40);
    QVERIFY(text->stamp()->y() >= one.height - 1);
}

void StampedTextTest::cachedMeasurementsMatchFreshOnes_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("ok 👍");
    QTest::newRow("english paragraph") << QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.");
    QTest::newRow("chinese paragraph") << QStringLiteral("这是一段很长的中文消息，会在气泡里换行显示，最后一行很短。好");
    QTest::newRow("line feeds") << QStringLiteral("first line\nsecond, rather longer line\n3");
    QTest::newRow("one long word") << QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
}

void StampedTextTest::cachedMeasurementsMatchFreshOnes() {
    // Whatever order widths are asked in, an answer from the cache is what a fresh layout gives.
    QFETCH(QString, text);
    const QList<KxSpan> spans{KxSpan::plain(text)};
    KxTextLayout cached(spans, bodyFormat(), 1.25);
    QList<qreal> widths;
    // Falling widths come first, then rising ones that land between them, so a measurement may be
    // answered from results for both wider and narrower widths. The last three add no limit at all
    // and two widths half a pixel apart.
    for (int w = 420; w >= 40; w -= 23) widths << w;
    for (int w = 41; w <= 420; w += 37) widths << w;
    widths << kUnbounded << 200 << 200.5;
    for (qreal w : widths) {
        const KxTextMetrics c = cached.measure(w);
        // A new layout for each width has no earlier results to draw on, which makes it the
        // reference. The values are compared with ==, so even a tiny difference fails.
        KxTextLayout fresh(spans, bodyFormat(), 1.25);
        const KxTextMetrics f = fresh.measure(w);
        QVERIFY2(c.height == f.height && c.lastLineEnd == f.lastLineEnd && c.contentWidth == f.contentWidth &&
                     c.lineCount == f.lineCount,
                 qPrintable(QStringLiteral("width %1").arg(w)));
    }
    // Drawing after measurements at other widths uses the lines of the last layout().
    cached.layout(120);
    // This must not disturb the lines laid out for 120. If it did, clicks and drawing would work
    // on lines broken for 400.
    cached.measure(400);
    KxTextLayout fresh(spans, bodyFormat(), 1.25);
    fresh.layout(120);
    // A point far beyond the last line gives the position after the last character, counted in
    // QString's UTF-16 units, so an emoji may count as two.
    QCOMPARE(cached.cursorAt(QPointF(1000, 1000)), int(fresh.text().size()));
    QCOMPARE(cached.cursorAt(QPointF(5, 30)), fresh.cursorAt(QPointF(5, 30)));
    QCOMPARE(cached.height(), fresh.height());
}

void StampedTextTest::heightsComeFromTheCache() {
    StampedText w;
    w.setText({KxSpan::plain(QStringLiteral("这是一段很长的中文消息，会在气泡里换行显示，最后一行很短。好"))}, bodyFormat(), 1.25);
    w.setStamp(fixedStamp(QSize(40, 16)));
    // Warms the cache. The count of passes is read after this, so the layouts needed for the first
    // answers are not held against it.
    for (int width : {300, 260, 220, 300, 260, 220}) w.heightForWidth(width);
    const int passes = w.body()->passes();
    // Asked again (a list relayout, a scroll): nothing is laid out anew.
    for (int i = 0; i < 50; ++i)
        for (int width : {300, 260, 220}) w.heightForWidth(width);
    // No size hint was asked for during the warm-up, so it too must be answered from what the
    // height queries left behind.
    w.sizeHint();
    QCOMPARE(w.body()->passes(), passes);
    // A short text answers every wider width from its one-line layout.
    StampedText shortText;
    shortText.setText({KxSpan::plain(QStringLiteral("好的"))}, bodyFormat(), 1.25);
    shortText.heightForWidth(400);
    const int once = shortText.body()->passes();
    // The range also goes below the 400 asked first. What matters is that the text's two
    // characters fit on one line at 100, so the one layout holds for all 71 widths.
    for (int width = 100; width <= 800; width += 10) shortText.heightForWidth(width);
    QCOMPARE(shortText.body()->passes(), once);
}

namespace {

// Two messages in a list wrapped in a selection area, shown in a window.
struct SelectableList {
    // Adding the area to this window's layout makes the window its parent. The pointers below are
    // for access and must not be used after the struct is gone.
    QWidget window;
    QzSelectionArea* area = nullptr;
    StampedText* first = nullptr;
    StampedText* second = nullptr;
    QLabel* row = nullptr;

    SelectableList() {
        auto* list = new QWidget;
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(10, 10, 10, 10);
        first = new StampedText;
        first->setText({KxSpan::plain(QStringLiteral("Hello there"))}, bodyFormat(), 1.25);
        // A plain label between the texts gives a drag something to cross that adds nothing to the
        // selected text, and gives the click test a target that is not text.
        row = new QLabel(QStringLiteral("between"));
        second = new StampedText;
        second->setText({KxSpan::plain(QStringLiteral("General Kenobi"))}, bodyFormat(), 1.25);
        col->addWidget(first);
        col->addWidget(row);
        col->addWidget(second);
        col->addStretch();
        area = qzSelectable(list);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        window.resize(400, 300);
        window.show();
    }
    // The point of a text position, in the text's coordinates.
    static QPoint at(StampedText* t, const QString& before) {
        // Turns a prefix into a pixel position by its advance, halfway down the widget. This holds
        // just for left-to-right text on one line starting at x = 0, which the 400 wide window
        // allows for the short texts here.
        return QPoint(int(std::round(QFontMetricsF(Kx::font(15.5)).horizontalAdvance(before))), t->height() / 2);
    }
};

void dragOver(QWidget* from, QPoint start, QWidget* to, QPoint end) {
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    // Qt sends moves to the widget that took the press, so the end point is converted into its
    // coordinates and may lie outside it.
    const QPoint target = from->mapFromGlobal(to->mapToGlobal(end));
    // Moves in eight steps, as a hand would. Multiplying before dividing keeps the rounding small,
    // and the eighth step lands exactly on the target.
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(from, start + (target - start) * i / 8);
    QTest::mouseRelease(from, Qt::LeftButton, {}, target);
}

} // namespace

void StampedTextTest::dragSelectsAcrossTexts() {
    // Clears what an earlier test may have left in the shared record.
    qzSyncSelection(QString());
    SelectableList l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.window));
    // From between "Hello " and "there" down into the second text, after "General".
    dragOver(l.first, SelectableList::at(l.first, QStringLiteral("Hello ")), l.second,
             SelectableList::at(l.second, QStringLiteral("General")));
    // The label's "between" is passed over, and the parts of the two texts are joined by a line
    // feed.
    QCOMPARE(l.area->selectedText(), QStringLiteral("there\nGeneral"));
    QCOMPARE(qzSelectedText(), QStringLiteral("there\nGeneral"));
    QVERIFY(qzHasSelection());
    // Ranges are start and end positions with the end left out: "Hello " is 6 characters, and
    // "there" ends at 11.
    QCOMPARE(l.first->selectionRange(), std::make_pair(6, 11));
    QCOMPARE(l.second->selectionRange(), std::make_pair(0, 7));
    // Upwards within one text works the same.
    dragOver(l.second, SelectableList::at(l.second, QStringLiteral("General Ken")), l.second,
             SelectableList::at(l.second, QStringLiteral("Gen")));
    // The press is at position 11 and the release at 3. The range is put in order, giving
    // characters 3 to 10.
    QCOMPARE(qzSelectedText(), QStringLiteral("eral Ken"));
    // The new drag replaced the old selection, so the first text must have dropped its highlight
    // although the mouse never touched it again.
    QCOMPARE(l.first->selectionRange(), std::make_pair(0, 0));
    // A double click selects a word.
    QTest::mouseDClick(l.first, Qt::LeftButton, {}, SelectableList::at(l.first, QStringLiteral("He")));
    QCOMPARE(qzSelectedText(), QStringLiteral("Hello"));
}

void StampedTextTest::selectionMenuAndKeys() {
    qzApplyLang(QzLang::zh);
    qzSyncSelection(QString());
    SelectableList l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.window));
    dragOver(l.first, SelectableList::at(l.first, QStringLiteral("H")), l.first, SelectableList::at(l.first, QStringLiteral("Hello")));
    QCOMPARE(qzSelectedText(), QStringLiteral("ello"));
    // Ctrl+C copies the selection.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(l.first, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ello"));
    // A right click opens the selection's menu, whose rows copy and select all.
    QTest::mouseClick(l.second, Qt::RightButton, {}, QPoint(5, 5));
    KxMenuRow* all = nullptr;
    QTRY_VERIFY([&] {
        // The menu is looked up below the window by its translated label, and repeated until it
        // appears. Visibility is required so that a hidden row is not clicked.
        for (KxMenuRow* r : l.window.findChildren<KxMenuRow*>())
            if (r->text() == L(QStringLiteral("全选")) && r->isVisible()) all = r;
        return all != nullptr;
    }());
    QTest::mouseClick(all, Qt::LeftButton);
    QCOMPARE(qzSelectedText(), QStringLiteral("Hello there\nGeneral Kenobi"));
    // Ctrl+A does the same from the keyboard.
    l.area->clearSelection();
    // Confirms that nothing is selected, so the next check cannot pass on what the menu's row
    // selected.
    QCOMPARE(qzSelectedText(), QString());
    QTest::keyClick(l.first, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(qzSelectedText(), QStringLiteral("Hello there\nGeneral Kenobi"));
}

void StampedTextTest::clickClearsTheSelectionAfterTheRowsSawIt() {
    qzSyncSelection(QString());
    SelectableList l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.window));
    dragOver(l.second, QPoint(2, 5), l.second, SelectableList::at(l.second, QStringLiteral("General")));
    QVERIFY(qzHasSelection());
    int tapped = 0;
    connect(l.area, &QzSelectionArea::tapped, this, [&] {
        // The row's own click handler runs while the selection still stands.
        QVERIFY(qzHasSelection());
        // A failing QVERIFY returns from the lambda before this, so the count stays 0 and the
        // comparison below fails as well.
        ++tapped;
    });
    QTest::mouseClick(l.row, Qt::LeftButton);
    QCOMPARE(tapped, 1);
    // Retried because the clearing may come after the signal has been handled.
    QTRY_VERIFY(!qzHasSelection());
    QCOMPARE(l.second->selectionRange(), std::make_pair(0, 0));
    // The record going away (another list took over) clears the highlight too.
    dragOver(l.second, QPoint(2, 5), l.second, SelectableList::at(l.second, QStringLiteral("General")));
    QVERIFY(qzHasSelection());
    qzSyncSelection(QString());
    // Resetting the shared record must reach the area too, or its text would stay highlighted with
    // nothing behind it.
    QCOMPARE(l.area->selectedText(), QString());
}

QZ_TEST(StampedTextTest)

#include "kx_stamped_test.moc"
