// The moments views' pure parts: media and cover geometry, duration labels, the link pattern, the
// folding text, the menu rows and the viewer's items.

#include <QPainter>
#include <QTest>

#include "base/l10n.h"
#include "base/kx_palette.h"
#include "kit/moment_menu.h"
#include "moments/moments_page.h"
#include "moments/moments_widgets.h"
#include "qz_test.h"

using namespace qz;

// Checks the pure functions and the text layout behind the moments views against worked numbers,
// without opening a window. Qt Test runs the private slots and pairs a slot named X with X_data,
// calling X once for each row the data slot adds. Columns are fetched by name, and the type given
// to QFETCH must be the one given to addColumn. The slots share no fields, so they depend on each
// other for nothing; what they have in common is the language chosen once at the start.
class MomentsPartsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so texts and labels are built with one fixed
    // language selected.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void mediaGeometry_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("parent");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("last");
        QTest::newRow("one picture, wide parent") << 1 << false << 800 << 800 << 500.0 << QSizeF(220, 220) << QRectF(0, 0, 220, 220);
        // 160 is 0.8 of the parent's 200, while at 500 the same picture stops at 220.
        QTest::newRow("one picture, narrow parent") << 1 << false << 800 << 800 << 200.0 << QSizeF(160, 160) << QRectF(0, 0, 160, 160);
        // True proportions would give 220 by 55. The short side is held at 99 instead, 0.45 of the
        // long one, so a strip stays visible; the tall row is the mirror case.
        QTest::newRow("very wide picture") << 1 << false << 4000 << 1000 << 500.0 << QSizeF(220, 99) << QRectF(0, 0, 220, 99);
        QTest::newRow("very tall picture") << 1 << false << 1000 << 4000 << 500.0 << QSizeF(99, 220) << QRectF(0, 0, 99, 220);
        QTest::newRow("no size") << 1 << false << 0 << 0 << 500.0 << QSizeF(220, 220) << QRectF(0, 0, 220, 220);
        QTest::newRow("video without size") << 0 << true << 0 << 0 << 500.0 << QSizeF(220, 220) << QRectF(0, 0, 220, 220);
        // Cells are 97 with gaps of 4, so the second tile starts at 101. The size keeps the full
        // three-column width, 3 * 97 + 2 * 4 = 299, although the third column is empty.
        QTest::newRow("two flow in threes") << 2 << false << 0 << 0 << 500.0 << QSizeF(299, 97) << QRectF(101, 0, 97, 97);
        // Four is the exception to rows of three: two columns give 2 * 97 + 4 = 198 each way, and
        // the last tile sits at the second column and row.
        QTest::newRow("four stand two by two") << 4 << false << 0 << 0 << 500.0 << QSizeF(198, 198) << QRectF(101, 101, 97, 97);
        QTest::newRow("five") << 5 << false << 0 << 0 << 300.0 << QSizeF(299, 198) << QRectF(101, 101, 97, 97);
        QTest::newRow("nine") << 9 << false << 0 << 0 << 1000.0 << QSizeF(299, 299) << QRectF(202, 202, 97, 97);
        // A default QSizeF is -1 by -1, not 0 by 0, so a post without media must give back an
        // unset size.
        QTest::newRow("none") << 0 << false << 0 << 0 << 500.0 << QSizeF() << QRectF();
    }
    void mediaGeometry() {
        QFETCH(int, count);
        QFETCH(bool, video);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, parent);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, last);
        const MomentMediaGeometry g = momentMediaGeometry(count, video, w, h, parent);
        QCOMPARE(g.size, size);
        // last() may not be called on an empty list, hence the guard for the row without media.
        // The last tile's rectangle pins column, row, gap and cell size together.
        QCOMPARE(g.tiles.isEmpty() ? QRectF() : g.tiles.last(), last);
        // Three cells and two gaps of 4 in 300 leave 292 / 3, cut down to 97. A wider parent does
        // not enlarge the cell.
        QCOMPARE(momentGridCell(300), 97);
        QCOMPARE(momentGridCell(2000), 97);
    }

    void coverNumbers() {
        // The height is 0.62 of the width, kept within 200 to 300: 400 gives 248, 300 would give
        // 186 and is raised, 600 would give 372 and is lowered.
        QCOMPARE(momentCoverHeight(400), 248.0);
        QCOMPARE(momentCoverHeight(300), 200.0);
        QCOMPARE(momentCoverHeight(600), 300.0);
        // At zoom 1 a picture of other proportions moves only the way it overflows the frame.
        const QSize wide(4000, 1000);
        // Covering 400 by 248 scales this picture by 0.248 to 992 by 248. Nothing overflows
        // vertically, so y is forced to 0, while the 592 spare pixels across leave room for x.
        QCOMPARE(momentCoverClamp(wide, 400, 248, 1, QPointF(500, 500)).y(), 0.0);
        QVERIFY(momentCoverClamp(wide, 400, 248, 1, QPointF(500, 500)).x() > 0);
        const QSize same(400, 248);
        QCOMPARE(momentCoverClamp(same, 400, 248, 1, QPointF(30, -30)), QPointF(0, 0));
        // Rendered: never wider than 1600, never larger than the picture's own pixels.
        QCOMPARE(momentCoverOutput(400, 248, momentCoverFit(QSize(4000, 3000), 400, 248, 1, {}).scale), QSize(1600, 992));
        // The covering scale is the larger of 400 / 800 and 248 / 600, so 0.5. Dividing the frame
        // by it gives the source pixels in view, 800 by 496, which is below the cap of 1600.
        QCOMPARE(momentCoverOutput(400, 248, momentCoverFit(QSize(800, 600), 400, 248, 1, {}).scale), QSize(800, 496));
        // Zoom multiplies the covering scale, 0.5 * 2 = 1, so the picture is drawn 800 wide.
        // Centring puts its left edge at -200, and the offset of 10 moves that to -190.
        const MomentCoverFit fit = momentCoverFit(QSize(800, 600), 400, 248, 2, QPointF(10, 0));
        QCOMPARE(fit.scale, 1.0);
        QCOMPARE(fit.left, (400 - 800) / 2.0 + 10);
    }

    void labelsAndWidths() {
        QCOMPARE(momentDurationLabel(5.4), QStringLiteral("0:05"));
        QCOMPARE(momentDurationLabel(30), QStringLiteral("0:30"));
        // A length of zero gives an empty label rather than "0:00".
        QCOMPARE(momentDurationLabel(0), QString());
        // The width is multiplied by the pixel ratio and kept within 64 to 1400. An infinite
        // width, which has no usable product, falls back to 400.
        QCOMPARE(momentDecodeWidth(97, 2), 194);
        QCOMPARE(momentDecodeWidth(std::numeric_limits<double>::infinity(), 1), 400);
        QCOMPARE(momentDecodeWidth(4000, 2), 1400);
        QCOMPARE(momentDecodeWidth(10, 1), 64);
        // A text over the post limit is cut before layout, never inside a pair.
        const QString over = QString(1999, u'a') + QStringLiteral("😀") + QStringLiteral("tail");
        QCOMPARE(momentShownText(over).size(), 1999);
    }

    void links_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("full-width comma ends it") << QStringLiteral("看 https://a.test/x，很好") << QStringList{"https://a.test/x"};
        QTest::newRow("capital scheme") << QStringLiteral("HTTP://A.TEST and http://b.test") << QStringList{"HTTP://A.TEST", "http://b.test"};
        QTest::newRow("none") << QStringLiteral("no link here") << QStringList{};
    }
    void links() {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QStringList got;
        // Each match is a start and a length into the original text, so mid() must give the link
        // back exactly as typed, capitals included, in reading order.
        for (const auto& [start, length] : momentLinks(text)) got << text.mid(start, length);
        QCOMPARE(got, found);
    }

    void textFoldsAfterSixLines() {
        const auto lines = [](int n) {
            QStringList l;
            for (int i = 0; i < n; ++i) l << QStringLiteral("line %1").arg(i);
            return l.join(u'\n');
        };
        // The last two arguments are whether the text may fold and whether it is unfolded now.
        // Exactly six lines still fit; the seventh is the first to overflow.
        const MomentTextLayout six(lines(6), 300, true, false);
        QVERIFY(!six.overflows());
        const MomentTextLayout seven(lines(7), 300, true, false);
        QVERIFY(seven.overflows());
        const MomentTextLayout open(lines(7), 300, true, true);
        QVERIFY(open.height() > seven.height());
        QVERIFY(!seven.foldRect().isEmpty());
        // Not foldable (the detail page): never folds.
        QVERIFY(!MomentTextLayout(lines(12), 300, false, false).overflows());
        // A link is found under its own text.
        const MomentTextLayout link(QStringLiteral("https://a.test/x"), 300, true, false);
        QCOMPARE(link.linkAt(QPointF(10, 10)), std::optional<QString>(QStringLiteral("https://a.test/x")));
    }

    // A folded text ends on its sixth line's own words and an ellipsis: the list lines after it do
    // not run together on that line.
    void foldedTextKeepsItsLineBreaks() {
        // The sixth line is short and the two after it are long, so any of their words drawn on
        // that line would push the ink far to the right.
        const QString text = QStringLiteral("a\nb\nc\nd\ne\n2. x\n3. wwwwwwwwww\n4. wwwwwwwwww");
        const MomentTextLayout folded(text, 300, true, false);
        QVERIFY(folded.overflows());
        // A new QImage holds undefined pixels, so it is filled with white before the dark ink is
        // searched for. The inner block ends the painter before the pixels are read.
        QImage img(300, int(folded.height()) + 4, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            folded.paint(p, QPointF(0, 0), Qt::black);
        }
        // The sixth line's band: lines are 1.4 font heights apart.
        const QFont font = Kx::font(16);
        const double step = QFontMetricsF(font).height() * 1.4;
        int right = -1;
        // The sixth line has index 5. One pixel is left off at both ends of the band to keep out
        // its neighbours, and only pixels darker than mid grey count, which skips faint smoothed
        // edges.
        for (int y = int(5 * step) + 1; y < int(6 * step) - 1; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) right = std::max(right, x);
        // right stays -1 when the band is blank, so this keeps an unpainted line from passing the
        // width check below.
        QVERIFY(right > 0);
        const double own = QFontMetricsF(font).horizontalAdvance(QStringLiteral("2. x\u2026"));
        QVERIFY2(right <= own + 3, qPrintable(QStringLiteral("ink to x=%1, the line's own text is %2 px").arg(right).arg(own)));
    }

    void menuRows_data() {
        QTest::addColumn<QList<bool>>("danger");
        QTest::addColumn<QList<bool>>("rows");   // true for a divider
        // A divider is a row of its own, placed before the first red entry only when something
        // stands above it. Further red entries get none, so three items with two red ones make
        // four rows.
        QTest::newRow("only red entry first") << QList<bool>{true, false} << QList<bool>{false, false};
        QTest::newRow("two red entries") << QList<bool>{false, true, true} << QList<bool>{false, true, false, false};
        QTest::newRow("none red") << QList<bool>{false, false} << QList<bool>{false, false};
    }
    void menuRows() {
        QFETCH(QList<bool>, danger);
        QFETCH(QList<bool>, rows);
        QList<MomentMenuItem> items;
        for (int i = 0; i < danger.size(); ++i) items << MomentMenuItem{i, {}, QString::number(i), danger[i]};
        QList<bool> got;
        for (const KxMenuAction& a : momentMenuRows(items)) got << a.divider;
        QCOMPARE(got, rows);
    }

    void viewerItems() {
        Moment post;
        post.id = QStringLiteral("m7");
        post.author = {QStringLiteral("u1"), QStringLiteral("Ann"), {}, false};
        post.at = 1234;
        for (int i = 0; i < 3; ++i) post.images << MomentImage{QStringLiteral("https://x.test/%1.jpg").arg(i), 10, 20};
        const QList<TextMessage> items = momentMediaMessages(post, QStringLiteral("Ann"));
        QCOMPARE(items.size(), 3);
        // Ids count pictures from 0 but file names count from 1: the third picture ends in -2,
        // while the first is moment-1.jpg.
        QCOMPARE(items[2].clientMsgID(), QStringLiteral("moment-m7-2"));
        QCOMPARE(items[0].mediaName(), QStringLiteral("moment-1.jpg"));
        QCOMPARE(items[2].mediaKind(), QStringLiteral("image"));
        QCOMPARE(items[2].sendTime(), qint64(1234));
        // The three pictures stay in the post, yet one item is expected: a video takes their
        // place. Its 8.6 seconds become 9 whole ones.
        post.video = MomentVideo{QStringLiteral("https://x.test/v.mp4"), {}, 8.6, 640, 360};
        const QList<TextMessage> video = momentMediaMessages(post, QStringLiteral("Ann"));
        QCOMPARE(video.size(), 1);
        QCOMPARE(video[0].clientMsgID(), QStringLiteral("moment-m7-v"));
        QCOMPARE(video[0].mediaSeconds(), qint64(9));
        QCOMPARE(video[0].mediaName(), QStringLiteral("moment.mp4"));
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file; its
// name must follow this file's name.
QZ_TEST(MomentsPartsTest)
#include "moments_parts_test.moc"
