// The conversation's effects: the grain, painter and curve maths as tables, the delete animation
// over real timeline rows on the fake clock, the per-row states (arrival, chip pop, press), the
// recording widgets and the drop veil, and that nothing ticks once every effect has ended.

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>

#include "chat/dust_relay.h"
#include "clock.h"
#include "conversation/conversation_effects.h"
#include "conversation/dust.h"
#include "conversation/timeline.h"
#include "conversation/timeline_bars.h"
#include "conversation/timeline_bodies.h"
#include "conversation/timeline_effects.h"
#include "conversation/timeline_rows.h"
#include "conversation_fixture.h"
#include "messenger.h"
#include "method_channel.h"
#include "kit/kx_style.h"
#include "media/media_bodies.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "qz_test.h"
#include "timeline_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// The fake clock starts three days after the send time base of plainRows(). Even 200 rows at one a
// minute are then long past when a chat opens, and none of them counts as newly arrived.
constexpr qint64 kNow = 1767225600000LL + 86400000LL * 3;

// Plain texts, one a minute, alternating senders, all sent before the chat opens.
QList<TextMessage> plainRows(int n, qint64 base = 1767225600000LL) {
    // The number of a row is its ID, its sequence number and its minute at once, and its parity
    // gives the sender. Tests rely on this: s20 and s40 are mine, s19 and s39 are bob's.
    QList<TextMessage> out;
    for (int s = 1; s <= n; ++s)
        out << msg(QStringLiteral("s%1").arg(s), s % 2 ? QStringLiteral("bob") : QStringLiteral("me"), s,
                   QStringLiteral("message number %1").arg(s), base + s * 60000);
    return out;
}

// Saves a picture only when KX_GRAB_DIR is set. Otherwise it returns before rendering anything, so
// ordinary runs neither write files nor pay for the grab.
void grab(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("KX_GRAB_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

// Wraps a play so that a test can poll its end through a flag. The IDs are taken by value because
// a coroutine may still need them after its caller has moved on; the relay and the flag are only
// pointers and must outlive the task. If the play never suspends, the flag is already set when the
// call returns.
QCoro::Task<void> playInto(DustRelay* relay, QStringList ids, bool* done) {
    QCoro::Task<void> play = relay->play(std::move(ids));
    co_await std::move(play);
    *done = true;
}

// A picture of one colour with one pixel's alpha set.
QImage picture(QSize size, int alphaAt11 = 255) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(40, 120, 200));
    // setPixel() writes the raw value, and this format stores premultiplied colours, so the colour
    // has to be multiplied by its alpha first. Pixel (1, 1) is the centre of a 3 x 3 cell. Smaller
    // pictures have no such pixel and keep their plain fill.
    if (size.width() > 1 && size.height() > 1) img.setPixel(1, 1, qPremultiply(qRgba(40, 120, 200, alphaAt11)));
    return img;
}

// A timeline filling a window on the fake clock, the relay attached to its delete animation.
struct DustWorld {
    // Members are destroyed in reverse order, so the clock outlives the window and the timeline
    // whose timers it runs, and the relay goes before both.
    FakeClock clock{kNow};
    QWidget window;
    // Owned by the window as its child. A test may still delete it early, since Qt then takes it
    // off the window's list of children.
    Timeline* t = new Timeline(&window);
    DustRelay relay;
    int menus = 0;

    explicit DustWorld(QSize size = QSize(1100, 760), bool dark = true) {
        window.resize(size);
        t->setGeometry(window.rect());
        // The theme is set on the window and on the timeline, before either is shown.
        window.setProperty(Kx::kDarkProperty, dark);
        t->setProperty(Kx::kDarkProperty, dark);
        // The callback holds a guarded pointer. If the timeline is deleted while a play is under
        // way it turns null instead of dangling, which one of the tests below depends on.
        relay.attach(t, [list = QPointer<Timeline>(t)](QStringList ids) { return TimelineEffects::disintegrate(list, std::move(ids)); });
    }
    TimelineInputs inputs(QList<TextMessage> ms) {
        TimelineInputs in = inputsOf(std::move(ms));
        // The handler is given the lifted bubble along with the message and has to dispose of it.
        // Here it only counts the call and deletes the widget.
        in.onMessageMenu = [this](const TextMessage&, MessagePeek peek) {
            ++menus;
            delete peek.bubble;
        };
        return in;
    }
    void show() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    // Searched from the window downwards, so it is found wherever it hangs in the tree. Null means
    // that no cloud exists at the moment.
    DustCloud* cloud() const { return window.findChild<DustCloud*>(); }
    // A row that is not laid out has no rectangle and gives 0, the same as a fully collapsed one.
    // Tests that need to tell the two apart ask rowRect() directly.
    qreal height(const QString& id) const {
        const auto r = t->rowRect(id);
        return r ? r->height() : 0;
    }
    // Moves the fake clock in frames, letting posted work run between them.
    void advance(qint64 ms) {
        // Steps of 16 ms with the remainder last, so the total is exact: 100 ms are six steps of
        // 16 and one of 4. Tests on a limit can therefore stop a single millisecond before it.
        for (qint64 left = ms; left > 0; left -= 16) {
            clock.advance(std::min<qint64>(16, left));
            QCoreApplication::processEvents();
        }
        // Objects released with deleteLater() are not freed by a bare processEvents() outside an
        // event loop, so their deletion is flushed here. Without it a finished cloud would still
        // count as alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The event is marked as synthesized by the system, which is how a touch looks when Qt
    // delivers it as a mouse event. On release no button is held any more, so the set of buttons
    // is empty.
    void touch(QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, at, t->mapToGlobal(at), Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier, Qt::MouseEventSynthesizedBySystem);
        QApplication::sendEvent(t, &e);
    }
};

} // namespace

// ---- maths ----

class EffectsMathTest : public QObject {
    Q_OBJECT
private slots:
    // The step is the square root of area * 0.45 / 14000, but not below 3. At an area of 280000
    // the root is exactly 3, the edge of the floor. The full timeline of 1100 x 760 has an area of
    // 836000, which gives about 5.18.
    void grainStep_data() {
        QTest::addColumn<qreal>("area");
        QTest::addColumn<qreal>("step");
        QTest::newRow("nothing") << 0.0 << 3.0;
        QTest::newRow("one row") << 1100.0 * 60 << 3.0;
        QTest::newRow("the ceiling's edge") << 9 * 14000 / 0.45 << 3.0;
        QTest::newRow("a full timeline") << 1100.0 * 760 << std::sqrt(1100.0 * 760 * 0.45 / 14000);
        QTest::newRow("huge") << 1.0e7 << std::sqrt(1.0e7 * 0.45 / 14000);
    }
    void grainStep() {
        QFETCH(qreal, area);
        QFETCH(qreal, step);
        QCOMPARE(dustStep(area), step);
        // The grain count stays near the budget whatever the area.
        if (step > 3) QVERIFY(std::abs(area / (step * step) - 31111) < 2);
    }

    // The size in picture pixels is the step times the pixel ratio, with halves rounded up and a
    // least size of 2. So 3 at 1.5 is 4.5 and gives 5, while 1.2 at 1 would round to 1 and is
    // raised to 2.
    void grainSize_data() {
        QTest::addColumn<qreal>("step");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("size");
        QTest::newRow("3 at 1") << 3.0 << 1.0 << 3;
        QTest::newRow("3 at 1.5 (4.5 rounds up)") << 3.0 << 1.5 << 5;
        QTest::newRow("3 at 2") << 3.0 << 2.0 << 6;
        QTest::newRow("2.5 at 1 rounds up") << 2.5 << 1.0 << 3;
        QTest::newRow("5.25 at 2 (10.5 rounds up)") << 5.25 << 2.0 << 11;
        QTest::newRow("5.18 at 1.5") << 5.18 << 1.5 << 8;
        QTest::newRow("never below 2") << 1.2 << 1.0 << 2;
    }
    void grainSize() {
        QFETCH(qreal, step);
        QFETCH(qreal, ratio);
        QFETCH(int, size);
        QCOMPARE(dustGrainSize(step, ratio), size);
    }

    // One 3 x 3 cell whose middle pixel decides; a piece without readable pixels keeps every cell.
    void faintCellsGetNoGrain_data() {
        // Alpha 24 is the first value that gives a grain. The third row is fully transparent but
        // has no readable pixels, and keeping the cell there means that a picture which cannot be
        // inspected still turns to dust.
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("grains");
        QTest::newRow("alpha 23") << 23 << true << 0;
        QTest::newRow("alpha 24") << 24 << true << 1;
        QTest::newRow("alpha 0, no bytes") << 0 << false << 1;
    }
    void faintCellsGetNoGrain() {
        QFETCH(int, alpha);
        QFETCH(bool, readable);
        QFETCH(int, grains);
        DustPiece piece;
        piece.image = picture(QSize(3, 3), alpha);
        // The picture to draw and the pixels to inspect are separate members; an empty image in
        // the second one stands for a piece that cannot be read.
        piece.pixels = readable ? piece.image : QImage();
        piece.rect = QRectF(0, 0, 3, 3);
        QRandomGenerator random(7);
        QCOMPARE(int(grainsOf(piece, 3, random).size()), grains);
    }

    // A row with a transparent margin: no grain starts in it.
    void transparentMarginHasNoGrains() {
        QImage img(QSize(60, 20), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // The painter is a temporary, so it is finished at the end of this statement. The image
        // may then be copied into the piece below without a painter still active on it.
        QPainter(&img).fillRect(QRect(30, 0, 30, 20), Qt::red);
        DustPiece piece{img, QRectF(100, 50, 60, 20), 1, img};
        QRandomGenerator random(1);
        const QList<DustGrain> grains = grainsOf(piece, 3, random);
        // The red half is 30 px wide, which is 10 columns of 3 px. The height of 20 px needs 7
        // rows, the last one only 2 px high, so 70 grains are expected.
        QCOMPARE(int(grains.size()), 10 * 7);
        for (const DustGrain& g : grains) QVERIFY2(g.src.left() >= 30, qPrintable(QString::number(g.src.left())));
    }

    // The last column and row are cut to the picture: no grain reads outside it.
    void edgeCellsAreCutToThePicture() {
        DustPiece piece;
        piece.image = picture(QSize(10, 7));
        piece.pixels = piece.image;
        piece.rect = QRectF(0, 0, 10, 7);
        QRandomGenerator random(3);
        const QList<DustGrain> grains = grainsOf(piece, 4, random);
        // With a step of 4 the width of 10 splits into 4, 4 and 2 and the height of 7 into 4 and
        // 3, so there are 3 x 2 cells.
        QCOMPARE(int(grains.size()), 3 * 2);
        int area = 0;
        for (const DustGrain& g : grains) {
            QVERIFY(QRect(0, 0, 10, 7).contains(g.src));
            area += g.src.width() * g.src.height();
        }
        // The areas add up to the whole picture of 10 x 7. Together with the containment check
        // above, this means that cutting the edge cells loses none of the picture.
        QCOMPARE(area, 70);
    }

    // A picture at ratio 2: 400 x 80 pixels stand for 200 x 40 on screen. A step of 4 becomes
    // cells of 8 pixels, hence 50 columns by 10 rows.
    void grainsStartWhereTheirCellIsAndDriftUpRight() {
        DustPiece piece;
        piece.image = picture(QSize(400, 80));
        piece.pixels = piece.image;
        piece.ratio = 2;
        piece.rect = QRectF(30, 500, 200, 40);
        QRandomGenerator random(42);
        const QList<DustGrain> grains = grainsOf(piece, 4, random);
        QCOMPARE(int(grains.size()), 50 * 10);
        qreal minDelay = 1, maxDelay = 0;
        for (const DustGrain& g : grains) {
            QCOMPARE(g.src.width(), 8);
            // The source rectangle is in picture pixels and the home position in window units, so
            // the offset is divided by the ratio before it is added to the corner of the piece.
            QCOMPARE(g.home, QPointF(30 + g.src.left() / 2.0, 500 + g.src.top() / 2.0));
            QVERIFY(g.drift.x() >= 24 && g.drift.x() < 94);
            QVERIFY(g.drift.y() <= -18 && g.drift.y() > -82);
            // The delay grows from left to right, with a random part below 0.14 on top. The first
            // column starts from 0; the last one, at 392 of 400, starts from 0.4116 and so stays
            // under 0.56. The row therefore dissolves as a sweep from its left edge.
            const qreal base = qreal(g.src.left()) / 400 * 0.42;
            QVERIFY(g.delay >= base && g.delay < base + 0.14);
            minDelay = std::min(minDelay, g.delay);
            maxDelay = std::max(maxDelay, g.delay);
        }
        QVERIFY(minDelay < 0.02);
        QVERIFY(maxDelay > 0.5 && maxDelay < 0.56);
        // The same seed gives the same cloud.
        QRandomGenerator again(42);
        // The randomness comes only from the generator passed in, so a seed fixes the whole cloud
        // and a test or a recorded frame can be repeated.
        QCOMPARE(grainsOf(piece, 4, again).last().drift, grains.last().drift);
    }

    // A grain with delay 0.1 lives for 0.44 of the animation, and d is its own progress: at 0.32
    // it is (0.32 - 0.1) / 0.44 = 0.5. Before its delay it waits at d = 0 and is drawn whole, and
    // once d reaches 1 it is not drawn.
    void poseAtClockValues_data() {
        QTest::addColumn<qreal>("t");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qreal>("d");
        QTest::newRow("before its start") << 0.05 << true << 0.0;
        QTest::newRow("at its start") << 0.1 << true << 0.0;
        QTest::newRow("half way") << 0.1 + 0.22 << true << 0.5;
        QTest::newRow("nearly gone") << 0.1 + 0.4356 << true << 0.99;
        QTest::newRow("gone") << 0.1 + 0.44 << false << 1.0;
        QTest::newRow("the end") << 1.0 << false << 1.0;
    }
    void poseAtClockValues() {
        QFETCH(qreal, t);
        QFETCH(bool, shown);
        QFETCH(qreal, d);
        const DustGrain g{QRect(0, 0, 4, 4), QPointF(10, 20), QPointF(50, -40), 0.1};
        const DustPose pose = dustPose(g, t, 2);
        QCOMPARE(pose.shown, shown);
        // A grain that is gone is skipped when drawing, so its other values carry no meaning and
        // are not compared.
        if (!shown) return;
        // Only the way travelled follows the eased curve; shrinking and fading run straight with
        // d.
        const qreal e = KxCurve::bezier(0.215, 0.61, 0.355, 1.0, d);
        QVERIFY(std::abs(pose.topLeft.x() - (10 + 50 * e)) < 1e-3);
        QVERIFY(std::abs(pose.topLeft.y() - (20 - 40 * e)) < 1e-3);
        // The division by 2 is the pixel ratio, which turns picture pixels into window units. At d
        // = 0.5 the grain has 0.75 of its size, so the scale is 0.375; at its end it would have
        // shrunk to one half.
        QVERIFY(std::abs(pose.scale - (1 - d / 2) / 2) < 1e-9);
        QVERIFY(std::abs(pose.opacity - (1 - d)) < 1e-9);
    }

    void curves_data() {
        // Selects the function under test: 0 is elastic-out, 1 the Bézier ease with diagonal
        // control points, 2 the ease-out cubic.
        QTest::addColumn<int>("curve");
        QTest::addColumn<qreal>("t");
        QTest::addColumn<qreal>("value");
        // elastic-out: 2^(-10t) sin((t - 0.1) 5 pi) + 1
        QTest::newRow("elastic 0") << 0 << 0.0 << 0.0;
        // By the formula, 2^(-0.5) is 0.7071 and sin(-pi / 4) is -0.7071; their product is -0.5,
        // and adding 1 gives 0.5.
        QTest::newRow("elastic 0.05") << 0 << 0.05 << 0.5;
        QTest::newRow("elastic 0.1") << 0 << 0.1 << 1.0;
        QTest::newRow("elastic 0.2 overshoots") << 0 << 0.2 << 1.25;
        QTest::newRow("elastic 0.5") << 0 << 0.5 << 1.0;
        // The bare formula gives about 1.00098 here, which is outside the tolerance. The curve
        // therefore has to end on exactly 1, or a finished effect would leave its chip slightly
        // too large.
        QTest::newRow("elastic 1") << 0 << 1.0 << 1.0;
        // The Bézier ease with its control points on the diagonal is the identity.
        QTest::newRow("diagonal Bézier 0.3") << 1 << 0.3 << 0.3;
        QTest::newRow("diagonal Bézier 0.77") << 1 << 0.77 << 0.77;
        QTest::newRow("ease-out cubic ends") << 2 << 1.0 << 1.0;
        QTest::newRow("ease-out cubic starts") << 2 << 0.0 << 0.0;
    }
    void curves() {
        QFETCH(int, curve);
        QFETCH(qreal, t);
        QFETCH(qreal, value);
        const qreal v = curve == 0 ? KxCurve::elasticOut(t) : curve == 1 ? KxCurve::bezier(1 / 3.0, 1 / 3.0, 2 / 3.0, 2 / 3.0, t) : easeOutCubic(t);
        QVERIFY2(std::abs(v - value) < 1e-6, qPrintable(QString::number(v)));
    }

    // The Bézier solver: for points along the curve, x(s) maps back to y(s).
    void bezierFollowsItsCurve() {
        // One coordinate of a cubic Bézier from 0 to 1 with the inner control values a and b. It
        // is used once for x and once for y, with the same parameter s.
        const auto at = [](double a, double b, double s) { return 3 * a * (1 - s) * (1 - s) * s + 3 * b * (1 - s) * s * s + s * s * s; };
        for (const auto& c : {std::array<double, 4>{0.215, 0.61, 0.355, 1.0}, std::array<double, 4>{0.25, 0.1, 0.25, 1.0}})
            for (double s = 0.01; s < 1; s += 0.07) {
                const double x = at(c[0], c[2], s), y = at(c[1], c[3], s);
                // The ease is called with x and has to find the s that belongs to it before it can
                // give y. The test goes the other way, from s to both coordinates, so it needs no
                // solver of its own.
                QVERIFY(std::abs(KxCurve::bezier(c[0], c[1], c[2], c[3], x) - y) < 1e-6);
            }
        // Ease-out cubic decelerates: ahead of linear everywhere inside.
        for (double t = 0.05; t < 1; t += 0.1) QVERIFY(easeOutCubic(t) > t);
        QVERIFY(dustEase(0.5) - easeOutCubic(0.5) < 1e-4);
    }

    // The levels follow (column * 7 mod 10) / 18 + 0.35, which looks irregular but is the same on
    // each draw. Column 4 gives 28 mod 10 = 8, so 8 / 18 + 0.35. With progress at one half,
    // columns 0 to 8 of the 18 are played and column 9 is not.
    void waveformColumns_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<qreal>("level");
        QTest::addColumn<bool>("playedAtHalf");
        QTest::newRow("0") << 0 << 0.35 << true;
        QTest::newRow("1") << 1 << 7 / 18.0 + 0.35 << true;
        QTest::newRow("3") << 3 << 1 / 18.0 + 0.35 << true;
        QTest::newRow("4") << 4 << 8 / 18.0 + 0.35 << true;
        QTest::newRow("8 (the last played)") << 8 << 6 / 18.0 + 0.35 << true;
        QTest::newRow("9") << 9 << 3 / 18.0 + 0.35 << false;
        QTest::newRow("17") << 17 << 9 / 18.0 + 0.35 << false;
    }
    void waveformColumns() {
        QFETCH(int, column);
        QFETCH(qreal, level);
        QFETCH(bool, playedAtHalf);
        QVERIFY(std::abs(waveLevel(column, false, 0) - level) < 1e-9);
        QCOMPARE(wavePlayed(column, 0.5), playedAtHalf);
        QVERIFY(!wavePlayed(column, 0));
        QVERIFY(wavePlayed(column, 1));
        // Playing lifts a column by up to a quarter and never past 1.
        for (qreal phase = 0; phase < 1; phase += 0.1) {
            const qreal v = waveLevel(column, true, phase);
            // The tallest resting column, such as 17, is at 0.85. A full lift of 0.25 would take
            // it to 1.10, so the cap at 1 matters there.
            QVERIFY(v >= level - 1e-9 && v <= std::min(1.0, level + 0.25) + 1e-9);
        }
    }

    // Three rings share one phase, each a third ahead of the one before: p is t + ring / 3, taken
    // modulo 1. The third ring at 0.5 is at 7 / 6, which wraps to 1 / 6. As p grows the radius
    // goes from 40 to 132, the width from 14 to 6 and the opacity from 0.5 to 0.
    void micRingsAndPop_data() {
        QTest::addColumn<int>("ring");
        QTest::addColumn<qreal>("t");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("first at 0") << 0 << 0.0 << 40.0 << 14.0 << 0.5;
        QTest::newRow("second at 0") << 1 << 0.0 << 40 + 92 / 3.0 << 14 - 8 / 3.0 << (2 / 3.0) * 0.5;
        QTest::newRow("third at 0.5 wraps") << 2 << 0.5 << 40 + 92 / 6.0 << 14 - 8 / 6.0 << (5 / 6.0) * 0.5;
        QTest::newRow("first at 0.9") << 0 << 0.9 << 40 + 92 * 0.9 << 14 - 8 * 0.9 << 0.1 * 0.5;
    }
    void micRingsAndPop() {
        QFETCH(int, ring);
        QFETCH(qreal, t);
        QFETCH(qreal, radius);
        QFETCH(qreal, width);
        QFETCH(qreal, opacity);
        const MicRing r = micRing(ring, t);
        QVERIFY(std::abs(r.radius - radius) < 1e-9);
        QVERIFY(std::abs(r.width - width) < 1e-9);
        QVERIFY(std::abs(r.opacity - opacity) < 1e-9);
    }

    // The scale is 0.2 plus 0.8 times the elastic curve, so at 0.2, where the curve is at 1.25,
    // the chip is at 1.2 of its size. The lift is 0 at both ends and 5 in the middle, so a
    // finished pop leaves the chip where it belongs.
    void popAndArrivePoses() {
        QCOMPARE(popInPose(0).scale, 0.2);
        QCOMPARE(popInPose(0).lift, 0.0);
        QVERIFY(std::abs(popInPose(0.5).scale - 1.0) < 1e-9);
        QVERIFY(std::abs(popInPose(0.5).lift - 5.0) < 1e-9);
        QVERIFY(std::abs(popInPose(0.2).scale - (1.25 * 0.8 + 0.2)) < 1e-9);
        QCOMPARE(popInPose(1).scale, 1.0);
        QVERIFY(std::abs(popInPose(1).lift) < 1e-9);
        QCOMPARE(arrivePose(0).opacity, 0.0);
        // The offset starts slightly over 1 and ends on 0, while the opacity runs from 0 to 1, so
        // an arriving row comes up from below as it fades in.
        QCOMPARE(arrivePose(0).below, 1.05);
        QCOMPARE(arrivePose(1).opacity, 1.0);
        QCOMPARE(arrivePose(1).below, 0.0);
    }

    // From 540 s on the hint counts down what is left of 600 s and stops at 0. The label goes on
    // counting past the limit, so at 650 s it shows 10:50 next to a hint of 0 seconds.
    void recordingTexts_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::newRow("start") << 0 << QStringLiteral("正在录音 0:00") << QStringLiteral("松手结束");
        QTest::newRow("5 s") << 5 << QStringLiteral("正在录音 0:05") << QStringLiteral("松手结束");
        QTest::newRow("75 s") << 75 << QStringLiteral("正在录音 1:15") << QStringLiteral("松手结束");
        QTest::newRow("539 s") << 539 << QStringLiteral("正在录音 8:59") << QStringLiteral("松手结束");
        QTest::newRow("540 s") << 540 << QStringLiteral("正在录音 9:00") << QStringLiteral("还剩 60 秒");
        QTest::newRow("599 s") << 599 << QStringLiteral("正在录音 9:59") << QStringLiteral("还剩 1 秒");
        QTest::newRow("600 s") << 600 << QStringLiteral("正在录音 10:00") << QStringLiteral("还剩 0 秒");
        QTest::newRow("past the limit") << 650 << QStringLiteral("正在录音 10:50") << QStringLiteral("还剩 0 秒");
    }
    void recordingTexts() {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QFETCH(QString, hint);
        qzApplyLang(QzLang::zh);
        QCOMPARE(recordingLabel(seconds), label);
        QCOMPARE(recordingHint(seconds), hint);
        // This class has no cleanup() of its own, so the language is put back here.
        qzLangResetForTests();
    }
};

// ---- the delete animation over real rows ----

class DustViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    // Runs after each test, also a failed one, so the Chinese chosen in init() does not carry over
    // into another class.
    void cleanup() { qzLangResetForTests(); }

    // The rows vanish at once and collapse, play returns at 320 ms, the cloud ends at 1100 ms
    // with its pictures freed, and the rows come back after 4 s when the messages stayed.
    void playVanishesCollapsesAndReturns() {
        DustWorld w;
        w.t->setInputs(w.inputs(plainRows(40)));
        w.show();
        const QStringList ids{QStringLiteral("s40"), QStringLiteral("s38")};
        // Kept for the last check: when the row comes back it must have exactly this height again.
        const qreal tall = w.height(QStringLiteral("s40"));
        QVERIFY(tall > 20);
        bool done = false;
        QCoro::Task<void> play = playInto(&w.relay, ids, &done);
        QVERIFY(waitUntil([&] { return w.t->effects()->dusting(QStringLiteral("s40")); }));
        // A guarded pointer, so that the checks further down can ask whether the cloud was deleted
        // instead of reading a dead one.
        QPointer<DustCloud> cloud = w.cloud();
        QVERIFY(cloud);
        QCOMPARE(int(cloud->pieces().size()), 2);
        QVERIFY(cloud->grainCount() > 100);
        // The cloud lies over the timeline, so it has to let the pointer through or the chat could
        // not be used until the dust had settled.
        QVERIFY(cloud->testAttribute(Qt::WA_TransparentForMouseEvents));
        w.advance(160);
        QVERIFY(w.height(QStringLiteral("s40")) > 0 && w.height(QStringLiteral("s40")) < tall / 2);
        // s39 lies between the two deleted rows and keeps its height, which shows that only the
        // rows asked for collapse.
        QVERIFY(w.height(QStringLiteral("s39")) > 20);
        // The advances add up to the moments under test: 160 + 159 = 319, one more is 320, 779
        // more reach 1099, then 1100, and in the same way 3999 and 4000.
        w.advance(319 - 160);
        QVERIFY(!done);
        w.advance(1);
        QVERIFY(waitUntil([&] { return done; }, 1000));
        QCOMPARE(w.height(QStringLiteral("s40")), 0.0);
        QCOMPARE(w.height(QStringLiteral("s38")), 0.0);
        w.advance(1099 - 320);
        QVERIFY(cloud && cloud->isVisible());
        w.advance(1);
        // Depending on when the deletion is flushed, the cloud is either gone already or still
        // there but without its pictures. Both are right, since the memory is free.
        QVERIFY(!cloud || cloud->pieces().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!cloud);
        QCOMPARE(DustCloud::alive(), 0);
        w.advance(3999 - 1100);
        // The messages were never taken out of the inputs, as when a deletion did not go through.
        // The rows stay hidden until 4 s have passed and are then let go, so they cannot stay
        // invisible for good.
        QVERIFY(w.t->effects()->dusting(QStringLiteral("s40")));
        w.advance(1);
        QVERIFY(!w.t->effects()->dusting(QStringLiteral("s40")));
        QCOMPARE(w.height(QStringLiteral("s40")), tall);
    }

    // Of 40 deleted rows on screen, the first 30 turn to dust; all 40 vanish.
    void fortyVisibleRowsGiveThirtyPieces() {
        // The window is made 2600 px high so that forty rows are on screen together. The loop over
        // rowRect() below confirms this before anything is played.
        DustWorld w(QSize(1100, 2600));
        w.t->setInputs(w.inputs(plainRows(60)));
        w.show();
        QStringList ids;
        // From s60 down to s21, newest first: exactly 40 IDs.
        for (int s = 60; s > 20; --s) ids << QStringLiteral("s%1").arg(s);
        for (const QString& id : ids) QVERIFY2(w.t->rowRect(id), qPrintable(id));
        bool done = false;
        QCoro::Task<void> play = playInto(&w.relay, ids, &done);
        QVERIFY(waitUntil([&] { return w.cloud() != nullptr; }));
        QCOMPARE(int(w.cloud()->pieces().size()), 30);
        // The first 30 IDs in the given order: s60 down to s31.
        const QRectF last = w.t->rowRect(QStringLiteral("s31"))->translated(w.t->mapTo(&w.window, QPointF(0, 0)));
        QVERIFY(last.contains(w.cloud()->pieces().last().rect.center()));
        for (const QString& id : ids) QVERIFY(w.t->effects()->dusting(id));
        w.advance(320);
        QVERIFY(waitUntil([&] { return done; }, 1000));
        for (const QString& id : ids) QCOMPARE(w.height(id), 0.0);
        // Runs on past the 1100 ms of the cloud, because the number of living clouds is shared by
        // all tests and others expect it to be 0.
        w.advance(1200);
    }

    // Rows scrolled out of view collapse without dust, and play still takes 320 ms.
    void rowsScrolledAwayGiveNoDust() {
        DustWorld w;
        w.t->setInputs(w.inputs(plainRows(200)));
        w.show();
        w.t->jumpToOffset(4000);
        // repaint() paints at once instead of waiting for the event loop, so the check after it
        // sees the timeline as it is after the jump.
        w.t->repaint();
        // Makes sure that the newest row is really out of view; otherwise the missing cloud below
        // would mean nothing.
        QVERIFY(!w.t->rowRect(QStringLiteral("s200")));
        bool done = false;
        QCoro::Task<void> play = playInto(&w.relay, {QStringLiteral("s200"), QStringLiteral("s199")}, &done);
        QVERIFY(waitUntil([&] { return w.t->effects()->dusting(QStringLiteral("s200")); }));
        QVERIFY(!w.cloud());
        // Without a cloud nothing on screen needs the 320 ms, but the caller still waits for them,
        // so it sees the same timing wherever the rows are.
        w.advance(319);
        QVERIFY(!done);
        w.advance(1);
        QVERIFY(waitUntil([&] { return done; }, 1000));
        QCOMPARE(DustCloud::alive(), 0);
    }

    // The chat closes while the grains are being cut: nothing shows and play ends.
    void chatClosedDuringCaptureShowsNothing() {
        DustWorld w;
        w.t->setInputs(w.inputs(plainRows(40)));
        w.show();
        bool done = false;
        QCoro::Task<void> play = playInto(&w.relay, {QStringLiteral("s40")}, &done);
        // Deletes the view while its play is still running. The relay's callback and the waiting
        // play must both cope with the timeline being gone.
        delete w.t;
        QVERIFY(waitUntil([&] { return done; }, 5000));
        QCoreApplication::processEvents();
        QVERIFY(!w.cloud());
        QCOMPARE(DustCloud::alive(), 0);
        // With the view gone, play completes at once.
        bool again = false;
        QCoro::Task<void> second = playInto(&w.relay, {QStringLiteral("s39")}, &again);
        // Checked without any waiting: the play has to finish inside the call itself, since no
        // view is left that could finish it later.
        QVERIFY(again);
    }

    // A newer view's attachment survives the older view's end.
    void newerViewKeepsTheRelay() {
        ViewWorld a;
        DustRelay relay;
        ConversationInputs in = a.base();
        in.dust = &relay;
        a.set(in);
        QVERIFY(relay.attached());
        auto* b = new Conversation(&a.window);
        // The second view takes the relay over while the first one still exists, as happens when a
        // chat is replaced and the old widget goes later.
        b->setInputs(in);
        // The end of the older view must not detach a relay that now belongs to the newer one, so
        // a view has to check that the attachment is its own.
        delete a.view;
        // Gives the fixture a living view again in place of the deleted one. It gets no inputs, so
        // it does not touch the relay.
        a.view = new Conversation(&a.window);
        QVERIFY(relay.attached());
        delete b;
        QVERIFY(!relay.attached());
        // With nothing attached a play ends at once, so a deletion never hangs on an animation
        // that no view can show.
        bool done = false;
        QCoro::Task<void> play = playInto(&relay, {QStringLiteral("x")}, &done);
        QVERIFY(done);
    }
};

// ---- per-row states ----

class RowEffectsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    void cleanup() { qzLangResetForTests(); }

    // A message sent after the chat opened slides in once; older ones and history do not.
    void arrivalsPlayOncePerMessage() {
        DustWorld w;
        QList<TextMessage> ms = plainRows(30);
        w.t->setInputs(w.inputs(ms));
        w.show();
        // These rows were sent days before the chat opened, so the first set of inputs must not
        // make the whole screen slide in.
        QVERIFY(!w.t->effects()->arriving(QStringLiteral("s30")));
        ms << msg(QStringLiteral("new"), QStringLiteral("bob"), 31, QStringLiteral("刚到"), w.clock.now());
        w.t->setInputs(w.inputs(ms));
        QVERIFY(w.t->effects()->arriving(QStringLiteral("new")));
        // The slide is still running after 140 ms and over after 280 ms.
        w.advance(140);
        QVERIFY(w.t->effects()->arriving(QStringLiteral("new")));
        w.advance(140);
        QVERIFY(!w.t->effects()->arriving(QStringLiteral("new")));
        // The same message is in the inputs again, as on each rebuild, and must not start a second
        // slide.
        w.t->setInputs(w.inputs(ms));
        QVERIFY(!w.t->effects()->arriving(QStringLiteral("new")));
        // An older page of history never slides in.
        ms.prepend(msg(QStringLiteral("old"), QStringLiteral("bob"), 0, QStringLiteral("很久以前"), 1767225600000LL - 60000));
        w.t->setInputs(w.inputs(ms));
        QVERIFY(!w.t->effects()->arriving(QStringLiteral("old")));
    }

    // A live reaction pops its chip for 650 ms, only when the chip shows it and it is fresh.
    void chipPops_data() {
        // A reaction has to be younger than 1500 ms, so an age of exactly 1500 is already too old.
        // In the last row it is announced, but the messages do not contain it, so there is no chip
        // to pop.
        QTest::addColumn<bool>("applied");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("pops");
        QTest::newRow("fresh and applied") << true << qint64(100) << true;
        QTest::newRow("older than 1500 ms") << true << qint64(1500) << false;
        QTest::newRow("not applied by the overlays") << false << qint64(100) << false;
    }
    void chipPops() {
        QFETCH(bool, applied);
        QFETCH(qint64, age);
        QFETCH(bool, pops);
        DustWorld w;
        QList<TextMessage> ms = plainRows(20);
        w.t->setInputs(w.inputs(ms));
        w.show();
        if (applied) ms << react(QStringLiteral("r1"), QStringLiteral("bob"), QStringLiteral("s20"), QStringLiteral("👍"));
        TimelineInputs in = w.inputs(ms);
        // Names the target message and the emoji, joined by a bar. It is set in all rows, so the
        // outcome depends only on the age and on whether the reaction was applied.
        in.lastReaction = QStringLiteral("s20|👍");
        in.lastReactionAt = w.clock.now() - age;
        w.t->setInputs(in);
        QCOMPARE(w.t->effects()->popping(QStringLiteral("s20")), pops);
        if (!pops) return;
        RowState st;
        // 48 of 650 ms is about 0.07 of the pop. The elastic curve first reaches 1 at 0.1, so the
        // chip must still be below its full size here.
        w.advance(48);
        // Fills in the state that a row is drawn with, so this checks what would reach the painter
        // and not merely that a timer is running.
        w.t->effects()->decorate(QStringLiteral("s20"), st);
        QCOMPARE(st.popEmoji, QStringLiteral("👍"));
        QVERIFY(st.popScale < 1);
        w.advance(650 - 48);
        QVERIFY(!w.t->effects()->popping(QStringLiteral("s20")));
        // The same arrival does not pop again on the next build.
        w.t->setInputs(in);
        // The inputs keep the last reaction until another one replaces it, so the timeline has to
        // remember that this one was played.
        QVERIFY(!w.t->effects()->popping(QStringLiteral("s20")));
    }

    // Another's reaction under my message: its chip stands out from the wallpaper in both themes
    // (the light fill alone is within a few steps of the light wallpaper).
    void othersChipStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void othersChipStandsOut() {
        QFETCH(bool, dark);
        DustWorld w(QSize(1100, 760), dark);
        // s20 has an even number and is therefore my message, while the reaction comes from bob.
        QList<TextMessage> ms = plainRows(20);
        ms << react(QStringLiteral("r1"), QStringLiteral("bob"), QStringLiteral("s20"), QStringLiteral("👍"));
        w.t->setInputs(w.inputs(ms));
        w.show();
        const auto row = w.t->rowRect(QStringLiteral("s20"));
        const auto body = w.t->bodyRect(QStringLiteral("s20"));
        QVERIFY(row && body);
        const QImage img = w.t->grab().toImage();
        const QColor ground = Kx::wallpaper(w.t);
        // The box of everything drawn under the bubble that is not the wallpaper.
        QRect drawn;
        // Looks only at the strip between the bubble and the end of the row, where the chip is.
        // The scan starts 2 px lower so that the soft edge of the bubble is not counted.
        for (int y = int(body->bottom()) + 2; y < int(row->bottom()) && y < img.height(); ++y)
            for (int x = int(row->left()); x < int(row->right()) && x < img.width(); ++x) {
                // The differences of the three channels are added, and a sum up to 24 still counts
                // as wallpaper. A chip whose fill and border are that close to the ground would
                // leave only the small box of its emoji and face and fail on the height.
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 24)
                    drawn |= QRect(x, y, 1, 1);
            }
        // The whole chip (taller and wider than the emoji and the face inside it), not its ink alone.
        QVERIFY2(drawn.height() >= 24, qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));
    }

    // A short touch gives no shrink; a longer one shrinks and springs back past 1 on release; a
    // 400 ms hold opens the menu and springs back.
    void pressFeedback_data() {
        // The three holds lie on the two limits that matter: 150 ms is too short for any feedback,
        // 300 ms shrinks without opening the menu, and 400 ms is the first hold that opens it.
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("shrinks");
        QTest::addColumn<int>("menus");
        QTest::newRow("150 ms") << 150 << false << 0;
        QTest::newRow("300 ms") << 300 << true << 0;
        QTest::newRow("400 ms") << 400 << true << 1;
    }
    void pressFeedback() {
        QFETCH(int, holdMs);
        QFETCH(bool, shrinks);
        QFETCH(int, menus);
        DustWorld w;
        w.t->setInputs(w.inputs(plainRows(20)));
        w.show();
        const QString id = QStringLiteral("s19");
        const QPointF at = w.t->bodyRect(id)->center();
        w.touch(QEvent::MouseButtonPress, at);
        // A hold of 400 ms is halted at 399, so that the scale is read before the menu opens and
        // the bubble springs back. The last millisecond follows further down.
        w.advance(std::min(holdMs, 399));
        const qreal held = w.t->effects()->pressScale(id);
        QCOMPARE(held < 1, shrinks);
        // The bubble never shrinks below 0.95; the tiny margin only allows for rounding.
        QVERIFY(held > 0.95 - 1e-9);
        w.advance(holdMs - std::min(holdMs, 399));
        w.touch(QEvent::MouseButtonRelease, at);
        QCOMPARE(w.menus, menus);
        qreal peak = 0;
        // Follows the release for 30 steps of 16 ms, 480 ms in all, and keeps the largest scale
        // seen. More than 1 shows the spring going past its rest; without a shrink it must be
        // exactly 1 throughout.
        for (int i = 0; i < 30; ++i) {
            w.advance(16);
            peak = std::max(peak, w.t->effects()->pressScale(id));
        }
        if (shrinks) QVERIFY2(peak > 1, qPrintable(QString::number(peak)));
        else QCOMPARE(peak, 1.0);
        QCOMPARE(w.t->effects()->pressScale(id), 1.0);
        // Back at rest the effects must also stop asking for frames, not merely draw the same
        // picture again.
        QVERIFY(!w.t->effects()->moving());
    }

    // My picture on its way turns its spinner frame by frame while its row shows; once it is sent,
    // or scrolled out of sight, no frame runs and nothing repaints.
    void pendingSpinnerTurnsOnlyWhileShown_data() {
        QTest::addColumn<bool>("scrollAway");
        QTest::newRow("sent") << false;
        QTest::newRow("scrolled away") << true;
    }
    void pendingSpinnerTurnsOnlyWhileShown() {
        QFETCH(bool, scrollAway);
        setMediaBodyMaker(&makeMediaBody);
        // The maker of media bodies is a global setting. The guard resets it on each way out,
        // including the early return of a failed check.
        const auto unset = qScopeGuard([] { setMediaBodyMaker({}); });
        DustWorld w;
        QList<TextMessage> ms = plainRows(120);
        TextMessageFields up = media(QStringLiteral("up"), QStringLiteral("me"), QStringLiteral("image")).fields();
        // No address and a pending status make this a picture still on its way up. The send time
        // of minute 121 puts it after the 120 texts, at the newest end where the view opens.
        up.mediaURL.clear();
        up.localStatus = QStringLiteral("pending");
        up.sendTime = 1767225600000LL + 121 * 60000;
        ms << TextMessage(up);
        TimelineInputs in = w.inputs(ms);
        w.t->setInputs(in);
        w.show();
        const auto box = w.t->bodyRect(QStringLiteral("up"));
        QVERIFY(box);
        // Grabs only the bubble, with its rectangle widened to whole pixels, so a change elsewhere
        // in the timeline cannot pass for a turning spinner.
        const auto bubble = [&] { return w.t->grab(box->toAlignedRect()).toImage(); };
        const QImage before = bubble();
        w.advance(250);
        QVERIFY(w.t->effects()->moving());
        QVERIFY(w.clock.pendingTimers() > 0);
        QVERIFY(bubble() != before);

        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } count;
        w.t->installEventFilter(&count);
        w.advance(100);
        // Confirms that the filter sees paints while the spinner runs. Without this, the count of
        // 0 at the end could also come from a filter that sees nothing.
        QVERIFY(count.paints > 0);
        if (scrollAway) {
            // Goes to the far end of the history, the oldest rows, so the row with the spinner is
            // no longer laid out although its message is still pending.
            w.t->jumpToOffset(w.t->maxExtent());
            QVERIFY(!w.t->rowRect(QStringLiteral("up")));
        } else {
            up.localStatus.clear();
            // Sent means that the status is cleared and the server's sequence number is there,
            // while the ID stays the same. The timeline has to stop the spinner of a row it
            // already knows.
            up.seq = 121;
            ms.last() = TextMessage(up);
            in.chat.messages = ms;
            w.t->setInputs(in);
        }
        // Leaves time for a frame that was already due. The count is reset only afterwards, so the
        // 2 s that follow must be free of paints.
        w.advance(100);
        QVERIFY(!w.t->effects()->moving());
        count.paints = 0;
        w.advance(2000);
        QCOMPARE(w.clock.pendingTimers(), 0);
        QCOMPARE(count.paints, 0);
    }

    // Once every effect has ended, a minute with the chat open fires no effect timer and paints
    // nothing; a playing clip's waveform moves only while it plays.
    void idleAfterEffectsEnd() {
        DustWorld w;
        QList<TextMessage> ms = plainRows(20);
        TextMessageFields voice = media(QStringLiteral("v"), QStringLiteral("bob"), QStringLiteral("voice"), {}, 21).fields();
        voice.mediaSeconds = 9;
        ms << TextMessage(voice) << react(QStringLiteral("r1"), QStringLiteral("bob"), QStringLiteral("s20"), QStringLiteral("👍"));
        w.t->setInputs(w.inputs(ms));
        w.show();
        // From here on the effects overlap: an arriving row, a popping chip, a playing waveform,
        // then dust and a press on another row. What is tested is that none of them leaves a timer
        // behind.
        ms << msg(QStringLiteral("new"), QStringLiteral("bob"), 22, QStringLiteral("刚到"), w.clock.now());
        TimelineInputs in = w.inputs(ms);
        in.lastReaction = QStringLiteral("s20|👍");
        in.lastReactionAt = w.clock.now();
        in.voice = VoiceState{QStringLiteral("https://media.example/v"), true, 0.3};
        w.t->setInputs(in);
        bool done = false;
        QCoro::Task<void> play = playInto(&w.relay, {QStringLiteral("s19")}, &done);
        QVERIFY(waitUntil([&] { return w.t->effects()->dusting(QStringLiteral("s19")); }));
        const QPointF at = w.t->bodyRect(QStringLiteral("s18"))->center();
        w.touch(QEvent::MouseButtonPress, at);
        // Long enough for the bubble to shrink but short of the 400 ms that would open the menu.
        w.advance(250);
        w.touch(QEvent::MouseButtonRelease, at);
        w.advance(1000);
        QVERIFY(w.t->effects()->moving());   // the clip still plays
        in.voice.playing = false;
        w.t->setInputs(in);
        // Also reaches past the 4 s after which the dusted row is let go; that is the last effect
        // timer to end.
        w.advance(4000);
        QVERIFY(done);
        QVERIFY(!w.t->effects()->moving());
        QCOMPARE(DustCloud::alive(), 0);

        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } count;
        w.t->installEventFilter(&count);
        QCoreApplication::processEvents();
        count.paints = 0;
        // Moves the clock by whole seconds instead of frames, since no timer should be left that
        // would need finer steps.
        for (int s = 0; s < 60; ++s) {
            w.clock.advance(1000);
            QCoreApplication::processEvents();
        }
        QCOMPARE(w.clock.pendingTimers(), 0);
        QCOMPARE(count.paints, 0);
    }
};

// ---- widgets and recorded frames ----

class EffectWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    void cleanup() { qzLangResetForTests(); }

    // The banner and the rings exist only while recording; each recording counts from 0.
    void recordingBannerCountsItsOwnSeconds() {
        ViewWorld w;
        ConversationInputs in = w.base();
        w.show(in);
        QVERIFY(!w.view->findChild<RecordingBanner*>());
        in.recording = true;
        w.set(in);
        auto* banner = w.view->findChild<RecordingBanner*>();
        QVERIFY(banner && banner->isVisible());
        QVERIFY(w.window.findChild<MicWaves*>());
        for (int s = 0; s < 5; ++s) w.clock->advance(1000);
        QCOMPARE(banner->label(), QStringLiteral("正在录音 0:05"));
        QCOMPARE(banner->hint(), QStringLiteral("松手结束"));
        for (int s = 5; s < 540; ++s) w.clock->advance(1000);
        QCOMPARE(banner->hint(), QStringLiteral("还剩 60 秒"));
        // Takes the clock to 620 s. The banner only shows the time and stays up until the inputs
        // say that the recording has ended.
        for (int s = 540; s < 620; ++s) w.clock->advance(1000);
        QCOMPARE(banner->hint(), QStringLiteral("还剩 0 秒"));
        in.recording = false;
        w.set(in);
        QVERIFY(!w.view->findChild<RecordingBanner*>());
        QVERIFY(!w.window.findChild<MicWaves*>());
        // Neither the seconds nor the rings may go on ticking once their widgets are gone.
        QCOMPARE(w.clock->pendingTimers(), 0);
        in.recording = true;
        w.set(in);
        // The first recording stood at 620 s, so a count that was carried over would show here.
        QCOMPARE(w.view->findChild<RecordingBanner*>()->seconds(), 0);
    }

    // The draft bar's played dots follow its own clip's progress; dots do not move with the phase,
    // so even a playing clip runs no frame timer.
    void voiceDraftDotsMoveWhilePlaying() {
        ViewWorld w;
        ConversationInputs in = w.base();
        in.hasVoiceDraft = true;
        in.voiceDraftSeconds = 7;
        // The clip's name tells whose progress this is. Only when it is the draft's own does the
        // bar take over the playing state and the 0.5.
        in.voice = VoiceState{QStringLiteral("voice-draft"), true, 0.5};
        w.show(in);
        auto* bar = w.view->findChild<VoiceDraftBar*>();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->playing());
        QCOMPARE(bar->progress(), 0.5);
        w.clock->advance(100);
        // Progress arrives with the inputs, so the bar is repainted when they change and needs no
        // timer in between.
        QCOMPARE(w.clock->pendingTimers(), 0);
        grab(&w.window, QStringLiteral("voice-draft-playing"));
        // Another clip plays: the draft shows the play icon, no progress, and stops moving.
        in.voice = VoiceState{QStringLiteral("https://media.example/v"), true, 0.2};
        w.set(in);
        QVERIFY(!bar->playing());
        // The progress of 0.2 belongs to the other clip and must not leak into the draft's dots.
        QCOMPARE(bar->progress(), 0.0);
        w.clock->advance(100);
        QCOMPARE(w.clock->pendingTimers(), 0);
    }

    // The veil covers the view while files hover over the window and lets the pointer through.
    void dropVeilFollowsTheHover() {
        ViewWorld w;
        MessengerPair pair;
        bindHostMessenger(pair.app());
        EventChannel inbox(pair.host(), QStringLiteral("mivora/inbox"));
        std::shared_ptr<EventSink> sink;
        // Plays the host's side: it keeps the sink handed over when the view starts to listen, and
        // drops it when the view stops.
        inbox.setStreamHandler({[&](const Value&, std::shared_ptr<EventSink> s) {
                                    sink = std::move(s);
                                    return std::pair<QString, QString>{};
                                },
                                [&](const Value&) { sink.reset(); }});
        w.show(w.base());
        // The request to listen travels through the messenger and arrives later, so there is no
        // sink to send with until this holds.
        QVERIFY(waitUntil([&] { return bool(sink); }));
        sink->success(Value::map({{"hover", true}}));
        QVERIFY(waitUntil([&] { return w.view->dropHover(); }));
        auto* veil = w.view->findChild<DropVeil*>();
        QVERIFY(veil && veil->isVisible());
        // The veil must cover the whole view, or part of the chat would look as if files could not
        // be dropped there.
        QCOMPARE(veil->geometry(), w.view->rect());
        QVERIFY(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
        sink->success(Value::map({{"hover", false}}));
        QVERIFY(waitUntil([&] { return !w.view->dropHover(); }));
        // The veil is asked through the pointer found earlier, so it is expected to be hidden and
        // kept for the next hover rather than deleted.
        QVERIFY(!veil->isVisible());
    }

    // Recorded frames (with KX_GRAB_DIR set): the dust at four clock values, the mic waves and a
    // pop-in, light and dark; the recording banner and the veil in Chinese and English.
    void frames_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("dark-zh") << true << int(QzLang::zh);
        QTest::newRow("light-en") << false << int(QzLang::en);
    }
    void frames() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        qzApplyLang(QzLang(lang));
        // The row's name goes into the file names, so the two rows do not overwrite each other's
        // pictures.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        {
            DustWorld w(QSize(1100, 760), dark);
            QList<TextMessage> ms = mixedChat(40, false, kNow - 60000);
            w.t->setInputs(w.inputs(ms));
            w.show();
            QStringList ids;
            // Takes the five newest messages, which are on screen when the chat opens and so give
            // dust to record.
            for (int i = 0; i < 5; ++i) ids << ms[ms.size() - 1 - i].clientMsgID();
            bool done = false;
            QCoro::Task<void> play = playInto(&w.relay, ids, &done);
            QVERIFY(waitUntil([&] { return w.cloud() != nullptr; }));
            // Four pictures 275 ms apart cover the 1100 ms of the cloud at 0, 25, 50 and 75
            // percent, which is the number in their names.
            for (int q = 0; q < 4; ++q) {
                grab(&w.window, QStringLiteral("dust-%1-%2").arg(q * 25).arg(tag));
                w.advance(275);
            }
            w.advance(1200);
            QCOMPARE(DustCloud::alive(), 0);
            // The session removed them; a reaction arriving live: its chip mid-pop.
            ms.resize(ms.size() - 5);
            QString target;
            // The loop does not stop at the first hit, so the target is the newest voice message
            // that is left.
            for (const TextMessage& m : ms)
                if (m.mediaKind() == u"voice") target = m.clientMsgID();
            QVERIFY(!target.isEmpty());
            ms << react(QStringLiteral("rx"), QStringLiteral("bob"), target, QStringLiteral("🎉"));
            TimelineInputs in = w.inputs(ms);
            in.lastReaction = target + QStringLiteral("|🎉");
            in.lastReactionAt = w.clock.now();
            w.t->setInputs(in);
            // 96 ms are six frames of the 650 ms pop, so the chip is caught in motion. The check
            // after it makes sure that the picture really shows a running pop.
            w.advance(96);
            QVERIFY(w.t->effects()->popping(target));
            grab(&w.window, QStringLiteral("pop-in-") + tag);
        }
        {
            // A block of its own, so the first world and its fake clock are gone before this one
            // is built.
            ViewWorld w;
            w.window.setProperty(Kx::kDarkProperty, dark);
            w.view->setProperty(Kx::kDarkProperty, dark);
            ConversationInputs in = w.base();
            in.recording = true;
            w.show(in);
            for (int s = 0; s < 5; ++s) w.clock->advance(1000);
            // A further 350 ms leaves the rings at a point between whole seconds, while the banner
            // still reads 0:05.
            w.clock->advance(350);
            QCoreApplication::processEvents();
            grab(&w.window, QStringLiteral("recording-") + tag);
            // Built directly instead of through a hover from the host, since only its look is
            // recorded. The view is its parent and deletes it.
            auto* veil = new DropVeil(w.view);
            veil->setGeometry(w.view->rect());
            veil->show();
            grab(&w.window, QStringLiteral("drop-veil-") + tag);
        }
    }
};

QZ_TEST(EffectsMathTest)
QZ_TEST(DustViewTest)
QZ_TEST(RowEffectsTest)
QZ_TEST(EffectWidgetsTest)
#include "effects_test.moc"
