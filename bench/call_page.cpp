// The call screen at 1100 x 760 over a live call between alice and bob on the in-process backend
// and the loopback room (the chat tests' call world, fake clock):
//   LiveVideoFramePaint: one live video frame painted, big picture and tile (goal: at most 4 ms).
//   VoiceCallIdleSecond: a live voice call with nothing changing: per second of the call, how
//                        often the overlay paints and how many pixels (goal: once, only the clock's
//                        line).
//   ScrollUnderFoldedCall: a live video call folded into its small window over an open chat of
//                        5,000 messages: one wheel step of the timeline and the window's repaint,
//                        the call's frames arriving between steps (goal: at most 4 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWheelEvent>

#include "bench_main.h"
#include "calls/call_page.h"
#include "conversation/timeline.h"
#include "room_world.h"
#include "timeline_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

constexpr QSize kCallWindow(1100, 760);

// Counts the paints of a widget and the pixels they cover.
struct PaintCount : QObject {
    int paints = 0;
    qint64 pixels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (qEnvironmentVariableIsSet("CALL_PAGE_BENCH_SHOW"))
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) qInfo() << "paint" << r;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

} // namespace

static void BM_LiveVideoFramePaint(benchmark::State& state) {
    RoomWorld c;
    if (!c.goLive(QStringLiteral("video"))) {
        state.SkipWithError("no live call");
        return;
    }
    CallSession& alice = RoomWorld::call(c.alice);
    if (!c.settle([&] { return alice.remoteVideo() && alice.localVideo() && !alice.remoteVideo()->frame().isNull(); })) {
        state.SkipWithError("no video");
        return;
    }
    QWidget window;
    window.resize(kCallWindow);
    auto* stage = new CallStage(alice, &window);
    stage->setGeometry(window.rect());
    window.show();
    CallOverlay* overlay = stage->overlay();
    QImage frame(kCallWindow, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        overlay->render(&frame);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(times);
    state.counters["tile"] = overlay->tileShown() ? 1 : 0;
    state.counters["big_w"] = overlay->bigTrack() ? overlay->bigTrack()->frame().width() : 0;
}
BENCHMARK(BM_LiveVideoFramePaint)->Unit(benchmark::kMillisecond)->Iterations(300);

static void BM_VoiceCallIdleSecond(benchmark::State& state) {
    RoomWorld c;
    if (!c.goLive(QStringLiteral("voice"))) {
        state.SkipWithError("no live call");
        return;
    }
    CallSession& alice = RoomWorld::call(c.alice);
    QWidget window;
    window.resize(kCallWindow);
    auto* stage = new CallStage(alice, &window);
    stage->setGeometry(window.rect());
    window.show();
    // The first frame and the call's first seconds settle.
    for (int i = 0; i < 3; ++i) {
        c.w.clock->advance(1000);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    PaintCount count;
    stage->overlay()->installEventFilter(&count);
    stage->installEventFilter(&count);
    int seconds = 0;
    int timers = 0;
    for (auto _ : state) {
        timers = std::max(timers, c.w.clock->pendingTimers());
        c.w.clock->advance(1000);
        // The change, then the paint it asked for.
        QApplication::processEvents();
        QApplication::processEvents();
        ++seconds;
    }
    state.counters["paints_per_s"] = double(count.paints) / std::max(1, seconds);
    state.counters["pixels_per_paint"] = count.paints ? double(count.pixels) / count.paints : 0;
    state.counters["window_pixels"] = double(kCallWindow.width()) * kCallWindow.height();
}
BENCHMARK(BM_VoiceCallIdleSecond)->Unit(benchmark::kMillisecond)->Iterations(20);

static void BM_ScrollUnderFoldedCall(benchmark::State& state) {
    RoomWorld c;
    if (!c.goLive(QStringLiteral("video"))) {
        state.SkipWithError("no live call");
        return;
    }
    CallSession& alice = RoomWorld::call(c.alice);
    if (!c.settle([&] { return alice.remoteVideo() && !alice.remoteVideo()->frame().isNull(); })) {
        state.SkipWithError("no video");
        return;
    }
    QWidget window;
    window.resize(kCallWindow);
    auto* timeline = new Timeline(&window);
    timeline->setGeometry(window.rect());
    timeline->setInputs(test::inputsOf(test::mixedChat(5000, false)));
    auto* stage = new CallStage(alice, &window);
    stage->setGeometry(window.rect());
    window.show();
    alice.minimize();
    // The fold runs to its end.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        c.w.clock->advance(200);
    }
    QApplication::processEvents();
    if (!stage->videoWindow() || stage->fold() != 1.0) {
        state.SkipWithError("the call did not fold into its window");
        return;
    }
    QImage frame(kCallWindow, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    const QPointF at(kCallWindow.width() / 3.0, kCallWindow.height() / 2.0);
    std::vector<double> times;
    for (auto _ : state) {
        // The call's next frames and its clock, outside the measured step.
        state.PauseTiming();
        c.w.clock->advance(40);
        QApplication::processEvents();
        const qreal before = timeline->offset();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(timeline, &e);
        window.render(&frame);
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (timeline->offset() == before) {
            // The oldest end: start the next pass from the newest one.
            state.PauseTiming();
            timeline->jumpToOffset(0);
            state.ResumeTiming();
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = medianOf(times);
    state.counters["p95_ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 95 / 100];
    state.counters["worst_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["folded_w"] = stage->box().width();
}
BENCHMARK(BM_ScrollUnderFoldedCall)->Unit(benchmark::kMillisecond)->Iterations(1000);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
