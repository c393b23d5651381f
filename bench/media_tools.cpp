// The picture tools: the app's own shrinking of a 12-megapixel photo when the host offers none
// (time, peak memory growth of this process, the longest stall of the UI thread while it runs),
// one drag frame of the frame crop over a 12-megapixel picture at 1100 x 760 (the drag handled and
// the crop area repainted), and one frame of a pen stroke on the markup page. Counters:
// max_stall_ms, peak_growth_mib; idle_stall_ms, the longest stall of the same loop with nothing to
// do (what the machine's load alone costs); ui_cpu_ms, the UI thread's own CPU time while the
// shrink ran (the loop included). A drag frame's time is the benchmark's own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <ctime>

#include "bench_main.h"
#include "bridge/media_prep.h"
#include "media/crop_page.h"
#include "media/markup_page.h"

using namespace qz;

namespace {

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A 4000 x 3000 photo with some detail, so the encoders have work to do.
QByteArray photo12mp() {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(30, 120, 200));
    g.setColorAt(1, QColor(230, 160, 40));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 400; ++i) p.fillRect((i * 97) % 3900, (i * 53) % 2900, 60, 40, QColor::fromHsv(i % 360, 180, 220));
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return bytes;
}

// The CPU time of the calling (UI) thread so far.
double uiThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Starts the peak resident set afresh at the current one (Linux: "5" into clear_refs), so a
// figure is this run's own and not the making of the photo.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

qint64 peakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

} // namespace

// The longest gap between the turns of a 1 ms timer while the loop runs until done (or for
// idleMs when done is null): a stall of the UI thread.
qint64 longestGapNs(const std::function<bool()>& done, int idleMs) {
    QElapsedTimer gap, whole;
    gap.start();
    whole.start();
    qint64 longest = 0;
    // A real event loop that sleeps between events, as the app's does: a loop that spins would
    // itself keep a core busy and compete with the work it waits for.
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
        if (done ? done() : whole.elapsed() >= idleMs) loop.quit();
        else if (whole.elapsed() > 120000) loop.quit();
    });
    tick.start();
    loop.exec();
    tick.stop();
    return longest;
}

static void BM_ShrinkFallback12mp(benchmark::State& state) {
    const QByteArray jpeg = photo12mp();
    double worst = 0, growth = 0, idle = 0, took = 0, uiCpu = 0;
    for (auto _ : state) {
        // The same loop with nothing to do first: what the machine alone costs the UI thread now.
        state.PauseTiming();
        idle = std::max(idle, double(longestGapNs({}, 500)) / 1e6);
        state.ResumeTiming();
        resetPeak();
        const qint64 before = peakResident();
        QElapsedTimer run;
        run.start();
        const double cpuBefore = uiThreadCpuMs();
        std::optional<QByteArray> out;
        auto shrink = [&]() -> QCoro::Task<void> {
            const QString noPath;
            out = co_await shrinkImage(jpeg, noPath);
        };
        auto t = shrink();
        const qint64 longest = longestGapNs([&] { return out.has_value(); }, 0);
        took = std::max(took, double(run.elapsed()));
        uiCpu = std::max(uiCpu, uiThreadCpuMs() - cpuBefore);
        if (!out || out->isEmpty()) state.SkipWithError("nothing came back");
        worst = std::max(worst, double(longest) / 1e6);
        growth = std::max(growth, double(peakResident() - before) / (1 << 20));
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["idle_stall_ms"] = idle;
    state.counters["ui_cpu_ms"] = uiCpu;
    state.counters["peak_growth_mib"] = growth;
}
BENCHMARK(BM_ShrinkFallback12mp)->Unit(benchmark::kMillisecond)->Iterations(3);

// A tool page shown at a desktop size with its picture decoded; the run is skipped if it never is.
template <class Page>
static bool shownDecoded(Page& page, benchmark::State& state) {
    page.resize(1100, 760);
    page.show();
    if (!spinUntil([&] { return page.decoded(); }, 60000)) {
        state.SkipWithError("the picture did not decode");
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

// The left button pressed at a point of the drawing area, as a drag begins.
static void pressAt(QWidget* area, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
}

static void BM_FrameCropDragFrame(benchmark::State& state) {
    FrameCropPage page(photo12mp());
    if (!shownDecoded(page, state)) return;
    QWidget* area = page.area();
    const QPointF start = page.cropRect().center();
    pressAt(area, start);
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so the frame never rests against a border.
        const QPointF at = start + QPointF((step++ % 2) ? 4 : -4, 0);
        QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        area->repaint();
    }
}
BENCHMARK(BM_FrameCropDragFrame)->Unit(benchmark::kMillisecond);

// One frame of a pen stroke over the same picture: a point added and the drawing area repainted
// with the picture and the stroke so far (a few hundred points by the end).
static void BM_MarkupDragFrame(benchmark::State& state) {
    MarkupPage page(photo12mp());
    if (!shownDecoded(page, state)) return;
    QWidget* area = page.area();
    const QPointF start = page.imageRect().center();
    pressAt(area, start);
    int step = 0;
    for (auto _ : state) {
        const double a = (step++ % 400) / 400.0 * 6.283;
        const QPointF at = start + QPointF(200 * std::cos(a), 150 * std::sin(a));
        QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        area->repaint();
    }
}
BENCHMARK(BM_MarkupDragFrame)->Unit(benchmark::kMillisecond)->Iterations(400);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
