// The open chat's timeline with a realistic mix of 5,000 messages at 1100x760: opening it to its
// first painted frame, each wheel step of a scroll through all of it, and the memory that takes
// above an empty chat (pictures are stand-ins here, so none are counted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QWheelEvent>
#include <ctime>
#include <memory>

#include "conversation/timeline.h"
#include "timeline_fixture.h"
#include "bench_main.h"

using namespace qz;

namespace {

constexpr QSize kWindow(1100, 760);

// The resident set in MB.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// CPU time of the whole process (the paint engine's helper threads too) in ms: on a shared machine
// the wall time of a step also holds the time other programs had the processor.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void paintOnce(Timeline& t, QImage& frame) {
    frame.fill(Qt::black);
    t.render(&frame);
}

bool wheelOnce(Timeline& t) {
    const qreal before = t.offset();
    const QPointF at(kWindow.width() / 2.0, kWindow.height() / 2.0);
    QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&t, &e);
    return t.offset() != before;
}

const QList<TextMessage>& chat5000() {
    static const QList<TextMessage> messages = test::mixedChat(5000, true);
    return messages;
}

} // namespace

static void BM_OpenChatToFirstFrame(benchmark::State& state) {
    const TimelineInputs in = test::inputsOf(chat5000(), true);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Timeline t;
        t.resize(kWindow);
        t.setInputs(in);
        paintOnce(t, frame);
        benchmark::DoNotOptimize(t.rowsPainted());
    }
    state.counters["rows"] = double(chat5000().size());
}
BENCHMARK(BM_OpenChatToFirstFrame)->Unit(benchmark::kMillisecond);

static void BM_WheelStepRepaint(benchmark::State& state) {
    Timeline t;
    t.resize(kWindow);
    t.setInputs(test::inputsOf(chat5000(), true));
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    paintOnce(t, frame);
    double worst = 0;
    double worstCpu = 0;
    qint64 steps = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = processCpuMs();
        const bool moved = wheelOnce(t);
        paintOnce(t, frame);
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
        worstCpu = std::max(worstCpu, processCpuMs() - cpu0);
        ++steps;
        if (!moved) {
            // The oldest end: start the next pass from the newest one.
            state.PauseTiming();
            t.jumpToOffset(0);
            paintOnce(t, frame);
            state.ResumeTiming();
        }
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_WheelStepRepaint)->Unit(benchmark::kMillisecond)->Iterations(3000);

static void BM_MemoryAfterFullScroll(benchmark::State& state) {
    for (auto _ : state) {
        QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
        Timeline empty;
        empty.resize(kWindow);
        empty.setInputs(test::inputsOf({}, true));
        paintOnce(empty, frame);
        const double before = residentMb();
        {
            Timeline t;
            t.resize(kWindow);
            t.setInputs(test::inputsOf(chat5000(), true));
            paintOnce(t, frame);
            // Every step of the whole way to the oldest message, timed one by one: the rare slow
            // step (a tall row measured for the first time, a day of albums) shows only here.
            double worst = 0;
            double worstCpu = 0;
            qint64 steps = 0;
            qint64 over4 = 0;
            // Of the slow steps, how much went to the scroll (rows coming on screen measured) and
            // how much to the paint.
            double slowScrollCpu = 0;
            double slowPaintCpu = 0;
            for (;;) {
                QElapsedTimer clock;
                clock.start();
                const double cpu0 = processCpuMs();
                const bool moved = wheelOnce(t);
                const double cpu1 = processCpuMs();
                paintOnce(t, frame);
                const double ms = clock.nsecsElapsed() / 1e6;
                const double cpu2 = processCpuMs();
                const double cpu = cpu2 - cpu0;
                worst = std::max(worst, ms);
                worstCpu = std::max(worstCpu, cpu);
                if (cpu > 4) {
                    ++over4;
                    slowScrollCpu += cpu1 - cpu0;
                    slowPaintCpu += cpu2 - cpu1;
                }
                if (!moved) break;
                ++steps;
            }
            state.counters["full_scroll_cpu_over_4ms"] = double(over4);
            state.counters["slow_steps_scroll_cpu_ms"] = slowScrollCpu;
            state.counters["slow_steps_paint_cpu_ms"] = slowPaintCpu;
            state.counters["full_scroll_worst_cpu_ms"] = worstCpu;
            state.counters["mb_above_empty"] = residentMb() - before;
            state.counters["full_scroll_steps"] = double(steps);
            state.counters["full_scroll_worst_ms"] = worst;
            state.counters["live_rows"] = t.liveRows();
        }
    }
}
BENCHMARK(BM_MemoryAfterFullScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
