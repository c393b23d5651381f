// The call screen at 1100 x 760 over a live call between alice and bob on the in-process backend
// and the loopback room (the chat tests' call world, fake clock):
//   LiveVideoFramePaint: one live video frame painted, big picture and tile (goal: at most 4 ms).
//   VoiceCallIdleSecond: a live voice call with nothing changing: per second of the call, how
//                        often the overlay paints and how many pixels (goal: once, only the clock's
//                        line).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>

#include "bench_main.h"
#include "calls/call_page.h"
#include "room_world.h"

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

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
