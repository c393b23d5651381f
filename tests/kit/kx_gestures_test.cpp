/*
 * Feeds made-up mouse and touch input to the long press and swipe widgets and checks which
 * callbacks run, and in what order. A test wraps a label in the gesture widget, places it in
 * window_, shows the window and then sends the input. Hold times come from a FakeClock that init
 * makes before any widget exists, so a hold lasts exactly as long as the test says. The last test
 * calls LeftSwipeRecognizer directly, without a widget or window.
 */
#include <QLabel>
#include <QPointingDevice>

#include "qz_test.h"
#include "kit/kx_style_gestures.h"
#include "kit/kx_style_text.h"

using namespace qz;

namespace {

// A mouse move with the left button held, delivered to the widget that holds the press (as the
// implicit grab does), at a position in the window.
void dragTo(QWidget* window, QWidget* grabber, QPoint windowPos) {
    // A move has no button that caused it, hence NoButton, while the buttons argument says that
    // the left one is down. The local position is worked out anew on each call because the grabber
    // may have moved since the last one.
    QMouseEvent e(QEvent::MouseMove, grabber->mapFrom(window, windowPos), window->mapToGlobal(windowPos), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grabber, &e);
}

// The device is registered with Qt on the first call and shared by the tests after that.
QPointingDevice* touchScreen() {
    static QPointingDevice* d = QTest::createTouchDevice();
    return d;
}

} // namespace

class KxGesturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void longPressNeedsFourHundredMs_data();
    void longPressNeedsFourHundredMs();
    void mouseHoldIsNoLongPress();
    void movingAwayCancelsTheLongPress();
    void rightClickOpensTheSameMenu();
    void rightClickWithOwnCallback();
    void rightClickDoesNothingWhileTextIsSelected();

    void swipeThreshold_data();
    void swipeThreshold();
    void swipeNeedsAHorizontalStart_data();
    void swipeNeedsAHorizontalStart();
    void touchSwipeUsesTheTouchSlop();
    void recognizerCancelAndSecondPointer();

private:
    FakeClock* clock_ = nullptr;
    QWidget* window_ = nullptr;
};

void KxGesturesTest::init() {
    clock_ = new FakeClock;
    window_ = new QWidget;
    window_->resize(400, 200);
    // The selection is shared by the whole program and outlives a window. One left over from an
    // earlier test would make right clicks do nothing.
    qzSyncSelection(QString());
}

// The window goes first, so that no gesture widget is left running on a deleted clock.
void KxGesturesTest::cleanup() {
    delete window_;
    delete clock_;
}

// The two rows stand on either side of the limit: 400 ms itself already counts as a long press.
void KxGesturesTest::longPressNeedsFourHundredMs_data() {
    QTest::addColumn<int>("hold");
    QTest::addColumn<bool>("fires");
    QTest::newRow("399 ms") << 399 << false;
    QTest::newRow("400 ms") << 400 << true;
}

void KxGesturesTest::longPressNeedsFourHundredMs() {
    QFETCH(int, hold);
    QFETCH(bool, fires);
    QStringList calls;
    QPointF startAt;
    auto* label = new QLabel(QStringLiteral("row"));
    auto* lp = new QzLongPress(label, {.onLongPressStart = [&](QPointF g) { calls << "start"; startAt = g; },
                                       .onLongPress = [&] { calls << "long"; },
                                       .onLongPressDown = [&](QPointF) { calls << "down"; },
                                       .onLongPressCancel = [&] { calls << "cancel"; }},
                               window_);
    lp->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    const QPoint at(50, 30);
    // The touch sequence is a temporary that sends its events when it is destroyed, so the press
    // has been delivered by the end of this statement.
    QTest::touchEvent(window_, touchScreen()).press(0, at, window_);
    QCOMPARE(calls, QStringList{"down"});
    clock_->advance(hold);
    QTest::touchEvent(window_, touchScreen()).release(0, at, window_);
    if (fires) {
        // Both calls came while the finger was down, and the release adds neither a second call
        // nor a cancel.
        QCOMPARE(calls, (QStringList{"down", "start", "long"}));
        // The start callback gets the press point in screen coordinates.
        QCOMPARE(startAt.toPoint(), window_->mapToGlobal(at));
    } else {
        QCOMPARE(calls, (QStringList{"down", "cancel"}));
    }
}

void KxGesturesTest::mouseHoldIsNoLongPress() {
    int longs = 0;
    auto* lp = new QzLongPress(new QLabel(QStringLiteral("row")), {.onLongPress = [&] { ++longs; }}, window_);
    lp->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTest::mousePress(lp->child(), Qt::LeftButton, {}, QPoint(20, 20));
    // One second is well past the 400 ms that a finger needs, so it is the kind of pointer and not
    // the time that keeps the callback from running.
    clock_->advance(1000);
    QTest::mouseRelease(lp->child(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(longs, 0);
}

void KxGesturesTest::movingAwayCancelsTheLongPress() {
    QStringList calls;
    auto* lp = new QzLongPress(new QLabel(QStringLiteral("row")),
                               {.onLongPress = [&] { calls << "long"; }, .onLongPressCancel = [&] { calls << "cancel"; }}, window_);
    lp->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTest::touchEvent(window_, touchScreen()).press(0, QPoint(50, 30), window_);
    clock_->advance(200);
    // 30 px sideways at 200 ms ends the attempt. The finger then stays down for another 400 ms,
    // 600 in all, without starting a new one, and the release does not report a second cancel.
    QTest::touchEvent(window_, touchScreen()).move(0, QPoint(80, 30), window_);
    clock_->advance(400);
    QTest::touchEvent(window_, touchScreen()).release(0, QPoint(80, 30), window_);
    QCOMPARE(calls, QStringList{"cancel"});
}

void KxGesturesTest::rightClickOpensTheSameMenu() {
    QStringList calls;
    auto* label = new QLabel(QStringLiteral("row"));
    auto* lp = new QzLongPress(label, {.onLongPressStart = [&](QPointF) { calls << "start"; }, .onLongPress = [&] { calls << "long"; }},
                               window_);
    lp->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(10, 10));
    // A right click runs both callbacks at once, with no time passing on the clock, in the order a
    // held finger gives.
    QCOMPARE(calls, (QStringList{"start", "long"}));
}

void KxGesturesTest::rightClickWithOwnCallback() {
    QPointF global, local;
    int longs = 0;
    auto* label = new QLabel(QStringLiteral("row"));
    auto* lp = new QzLongPress(label, {.onLongPress = [&] { ++longs; }, .onRightClick = [&](QPointF g, QPointF l) { global = g; local = l; }},
                               window_);
    // The row starts at y 40, so the label's coordinates and the window's differ and a position
    // given in the wrong ones would fail below.
    lp->setGeometry(0, 40, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(10, 10));
    // With a right click callback set, that one runs in place of the long press callback.
    QCOMPARE(longs, 0);
    QCOMPARE(local.toPoint(), QPoint(10, 10));
    QCOMPARE(global.toPoint(), label->mapToGlobal(QPoint(10, 10)));
}

void KxGesturesTest::rightClickDoesNothingWhileTextIsSelected() {
    int calls = 0;
    auto* label = new QLabel(QStringLiteral("row"));
    auto* lp = new QzLongPress(label, {.onLongPress = [&] { ++calls; }, .onRightClick = [&](QPointF, QPointF) { ++calls; }}, window_);
    lp->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    qzSyncSelection(QStringLiteral("selected words"));
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(calls, 0);
    // A selection of nothing but spaces counts as none. Both callbacks add to the same counter, so
    // 1 also shows that just one of them ran.
    qzSyncSelection(QStringLiteral("   "));
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(calls, 1);
}

// The reply needs more than 56 px, so 56 itself springs back. The bubble follows the pointer to
// the left, as a negative offset, but stops at 84 however far the drag goes.
void KxGesturesTest::swipeThreshold_data() {
    QTest::addColumn<int>("drag");
    QTest::addColumn<int>("heldAt");
    QTest::addColumn<bool>("replies");
    QTest::newRow("50 px springs back") << 50 << -50 << false;
    QTest::newRow("56 px is not beyond") << 56 << -56 << false;
    QTest::newRow("60 px replies") << 60 << -60 << true;
    QTest::newRow("100 px held at 84") << 100 << -84 << true;
}

void KxGesturesTest::swipeThreshold() {
    QFETCH(int, drag);
    QFETCH(int, heldAt);
    QFETCH(bool, replies);
    int replied = 0;
    auto* label = new QLabel(QStringLiteral("bubble"));
    auto* swipe = new KxSwipeReply(label, [&] { ++replied; }, window_);
    swipe->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    const QPoint start(300, 30);
    // Positions in the window's coordinates: the bubble itself moves under the pointer.
    QTest::mousePress(label, Qt::LeftButton, {}, label->mapFrom(window_, start));
    // Small steps let the swipe be recognised from its first 2 px and then followed, as with a
    // real drag. The drag after the loop makes sure the exact end point is sent.
    for (int dx = 2; dx <= drag; dx += 2) dragTo(window_, label, start - QPoint(dx, 0));
    dragTo(window_, label, start - QPoint(drag, 0));
    QCOMPARE(swipe->offset(), qreal(heldAt));
    // Progress is the drag over 64, capped at 1: 50 px gives 0.78125, and 100 px gives 1.
    QCOMPARE(swipe->progress(), std::min(1.0, drag / 64.0));
    QTest::mouseRelease(label, Qt::LeftButton, {}, label->mapFrom(window_, start - QPoint(drag, 0)));
    QCOMPARE(replied, replies ? 1 : 0);
    // No clock time has passed since the release, so the bubble is back in place at once.
    QCOMPARE(swipe->offset(), 0.0);
}

void KxGesturesTest::swipeNeedsAHorizontalStart_data() {
    QTest::addColumn<QPoint>("first");
    QTest::newRow("first to the right") << QPoint(7, 0);
    QTest::newRow("first down by 2 (mouse slop 1)") << QPoint(0, 2);
    QTest::newRow("diagonal") << QPoint(-2, 2);
}

void KxGesturesTest::swipeNeedsAHorizontalStart() {
    QFETCH(QPoint, first);
    int replied = 0;
    auto* label = new QLabel(QStringLiteral("bubble"));
    auto* swipe = new KxSwipeReply(label, [&] { ++replied; }, window_);
    swipe->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    const QPoint start(300, 30);
    QTest::mousePress(label, Qt::LeftButton, {}, label->mapFrom(window_, start));
    // The first move decides the gesture. Once it was not a leftward one, the 80 px to the left
    // that follow are ignored until the release, although they are well past the limit.
    dragTo(window_, label, start + first);
    dragTo(window_, label, start - QPoint(80, 0));
    QCOMPARE(swipe->offset(), 0.0);
    QTest::mouseRelease(label, Qt::LeftButton, {}, label->mapFrom(window_, start - QPoint(80, 0)));
    QCOMPARE(replied, 0);
}

void KxGesturesTest::touchSwipeUsesTheTouchSlop() {
    int replied = 0;
    auto* swipe = new KxSwipeReply(new QLabel(QStringLiteral("bubble")), [&] { ++replied; }, window_);
    swipe->setGeometry(0, 0, 400, 60);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // A finger may wander 10 px up or down before the swipe is decided (slop 18).
    QTest::touchEvent(window_, touchScreen()).press(0, QPoint(300, 30), window_);
    QTest::touchEvent(window_, touchScreen()).move(0, QPoint(298, 40), window_);
    QCOMPARE(swipe->offset(), 0.0);
    QTest::touchEvent(window_, touchScreen()).move(0, QPoint(270, 40), window_);
    // 270 - 300 = -30: the offset counts from the press point, not from where the swipe was
    // recognised, so the bubble catches up with the finger in one step.
    QCOMPARE(swipe->offset(), -30.0);
    QTest::touchEvent(window_, touchScreen()).move(0, QPoint(230, 40), window_);
    QTest::touchEvent(window_, touchScreen()).release(0, QPoint(230, 40), window_);
    // The last position is 70 px left of the press, more than 56, so the release replies.
    QCOMPARE(replied, 1);
}

void KxGesturesTest::recognizerCancelAndSecondPointer() {
    LeftSwipeRecognizer r;
    QStringList calls;
    qreal last = 0;
    r.onStart = [&] { calls << "start"; };
    r.onUpdate = [&](qreal dx) { last = dx; };
    r.onEnd = [&] { calls << "end"; };
    r.onCancel = [&] { calls << "cancel"; };
    r.down(QPointF(100, 10), LeftSwipeRecognizer::Device::Touch);
    r.down(QPointF(10, 10), LeftSwipeRecognizer::Device::Touch); // a second finger is ignored
    QCOMPARE(r.move(QPointF(60, 12)), LeftSwipeRecognizer::Verdict::Accepted);
    // 60 - 100 = -40 is measured from the first finger. Had the second press replaced it, the
    // distance would be 60 - 10 = 50 to the right.
    QCOMPARE(last, -40.0);
    r.cancel();
    // A cancelled swipe reports no end, so code that acts on the end callback does nothing.
    QCOMPARE(calls, (QStringList{"start", "cancel"}));
    QVERIFY(!r.tracking());
    // A new press starts afresh.
    r.down(QPointF(100, 10), LeftSwipeRecognizer::Device::Mouse);
    // 10 px is enough for a mouse.
    QCOMPARE(r.move(QPointF(90, 10)), LeftSwipeRecognizer::Verdict::Accepted);
    r.up();
    QCOMPARE(calls.last(), QStringLiteral("end"));
}

QZ_TEST(KxGesturesTest)

#include "kx_gestures_test.moc"
