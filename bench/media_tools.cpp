// The picture tools: the app's own shrinking of a 12-megapixel photo when the host offers none
// (time, peak memory growth of this process, the longest stall of the UI thread while it runs),
// one drag frame of the frame crop over a 12-megapixel picture at 1100 x 760 (the drag handled and
// the crop area repainted), and one frame of a pen stroke on the markup page. Counters:
// max_stall_ms, peak_growth_mib; idle_stall_ms, the longest stall of the same loop with nothing to
// do (what the machine's load alone costs); ui_cpu_ms, the UI thread's own CPU time while the
// shrink ran (the loop included). A drag frame's time is the benchmark's own.
// BM_CropToShown and BM_MarkupToShown: the composer card with one 12-megapixel photo, the crop
// (untouched) or a stroke of markup, then Done: the time from the press on Done until the composer
// is back and its preview shows the edited picture (shown_ms, the median of the runs; shown_max_ms,
// the slowest), and the longest stall of the UI thread meanwhile (max_stall_ms).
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
#include "bench_probes.h"
#include "bridge/media_prep.h"
#include "kit/fold_layout.h"
#include "media/crop_page.h"
#include "media/markup_page.h"
#include "media/media_composer.h"
#include "media/media_composer_parts.h"

using namespace qz;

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
    const QByteArray jpeg = detailedPhoto12mp();
    double worst = 0, growth = 0, idle = 0, took = 0, uiCpu = 0;
    for (auto _ : state) {
        // The same loop with nothing to do first: what the machine alone costs the UI thread now.
        state.PauseTiming();
        idle = std::max(idle, double(longestGapNs({}, 500)) / 1e6);
        state.ResumeTiming();
        resetPeakResident();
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
    FrameCropPage page(detailedPhoto12mp());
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
    MarkupPage page(detailedPhoto12mp());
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

// The composer over a window holding the app's navigator, where its tool pages are pushed.
struct ToolsToShown {
    QzNavigator nav;
    MediaComposer* composer = nullptr;
    ToolsToShown() {
        installCropPages();
        installMarkupPage();
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.resize(1100, 760);
        nav.QWidget::show();
        QzRail::setNavigator(&nav);
        const QList<PickedFile> files{
            PickedFile{.name = QStringLiteral("IMG_1.jpg"), .type = QStringLiteral("image/jpeg"), .bytes = cameraPhoto12mp(1, true)}};
        composer = MediaComposer::open(&nav, files, true,
                                       [](QString, QList<PickedFile>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    }
    ~ToolsToShown() {
        delete composer;
        QzRail::setNavigator(nullptr);
    }
    template <class Page> Page* pageOnTop() {
        Page* page = nullptr;
        spinUntil([&] {
            page = qobject_cast<Page*>(nav.top());
            return page && page->decoded();
        }, 60000);
        return page && page->decoded() ? page : nullptr;
    }
    // Done pressed: the time until the composer shows the picture of the next revision.
    bool timeDone(QAbstractButton* done, double& ms, double& stall) {
        const int revision = composer->model()->current().revision;
        QElapsedTimer t;
        t.start();
        done->click();
        const auto shown = [&] {
            return composer->isVisible() && composer->model()->current().revision > revision && composer->pager()->previewReady(0);
        };
        const qint64 longest = longestGapNs(shown, 0);
        ms = t.nsecsElapsed() / 1e6;
        stall = longest / 1e6;
        return shown();
    }
};

static void toolToShown(benchmark::State& state, bool markup) {
    std::vector<double> shown;
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ToolsToShown rig;
        // The tool page open with the photo decoded (and a stroke drawn for markup): its Done.
        const auto prepare = [&]() -> QAbstractButton* {
            if (!rig.composer || !spinUntil([&] { return rig.composer->pager()->previewReady(0); }, 60000)) return nullptr;
            if (!markup) {
                rig.composer->model()->crop();
                FrameCropPage* page = rig.pageOnTop<FrameCropPage>();
                return page ? qobject_cast<QAbstractButton*>(page->action()) : nullptr;
            }
            rig.composer->model()->markup();
            MarkupPage* page = rig.pageOnTop<MarkupPage>();
            if (!page) return nullptr;
            const QRectF r = page->imageRect();
            pressAt(page->area(), r.center());
            for (int i = 1; i <= 10; ++i) {
                const QPointF at = r.center() + QPointF(15 * i, 8 * i);
                QMouseEvent move(QEvent::MouseMove, at, page->area()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(page->area(), &move);
            }
            const QPointF end = r.center() + QPointF(150, 80);
            QMouseEvent release(QEvent::MouseButtonRelease, end, page->area()->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(page->area(), &release);
            return page->cell(QStringLiteral("done"));
        };
        QAbstractButton* done = prepare();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        double ms = 0, longest = 0;
        if (!done) {
            state.SkipWithError("the tool page did not open");
            return;
        }
        if (!rig.timeDone(done, ms, longest)) {
            state.SkipWithError("the edited picture was not shown");
            return;
        }
        shown.push_back(ms);
        stall = std::max(stall, longest);
    }
    state.counters["shown_ms"] = medianOf(shown);
    state.counters["shown_max_ms"] = shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end());
    state.counters["max_stall_ms"] = stall;
}

static void BM_CropToShown(benchmark::State& state) { toolToShown(state, false); }
BENCHMARK(BM_CropToShown)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_MarkupToShown(benchmark::State& state) { toolToShown(state, true); }
BENCHMARK(BM_MarkupToShown)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
