// The media viewer over 12-megapixel JPEGs at 1100 x 760: from the tap (the viewer made) to its
// first flight frame painted; one flight frame; the full picture's decode and the screen-sized one
// the picture page asks for; and paging through 100 such pictures, each decoded before the next
// key. Counters: max_stall_ms, the longest gap between the turns of a 1 ms timer while paging;
// max_turn_ui_cpu_ms, the most CPU the UI thread itself spent between two turns (the part of a
// stall that is its own work, not its wait for a CPU on a loaded machine);
// peak_growth_mib, the growth of the peak resident set over the whole run; idle_stall_ms, the
// longest gap of the same timer with nothing to do (the machine's load alone).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <ctime>

#include "bench_main.h"
#include "bench_probes.h"
#include "bridge/net_image_io.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "media/media_view.h"

using namespace qz;

namespace {

const QByteArray& viewerPhoto() {
    static const QByteArray bytes = detailedPhoto12mp();
    return bytes;
}

TextMessage viewerPhotoMessage(int i) {
    return TextMessage({.clientMsgID = QStringLiteral("bench-%1").arg(i),
                        .sendID = QStringLiteral("alice"),
                        .sendTime = 1767225600000LL,
                        .mediaKind = QStringLiteral("image"),
                        .mediaName = QStringLiteral("photo.jpg"),
                        .mediaWidth = 4000,
                        .mediaHeight = 3000,
                        .localBytes = viewerPhoto()});
}

MediaViewerArgs viewerArgs(int count) {
    MediaViewerArgs a;
    for (int i = 0; i < count; ++i) a.items << viewerPhotoMessage(i);
    a.origin = MediaOrigin{QRectF(120, 400, 240, 180), 14};
    a.timeOf = [](qint64) { return QStringLiteral("10:00"); };
    a.nameOf = [](const TextMessage&) { return QStringLiteral("Alice"); };
    return a;
}

} // namespace

// The tap: the viewer made, laid out at 1100 x 760 and its first frame painted (the flight's
// picture at the thumbnail, the veil still clear).
static void BM_ViewerTapToFirstFrame(benchmark::State& state) {
    viewerPhoto();
    QImage target(1100, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto* v = new MediaViewer(viewerArgs(1));
        v->resize(1100, 760);
        v->render(&target);
        state.PauseTiming();
        delete v;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewerTapToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

// One frame of the opening flight with the preview decoded: the picture scaled into the flight's
// rounded rectangle over the veil.
static void BM_ViewerFlightFrame(benchmark::State& state) {
    FakeClock clock;
    MediaViewer v(viewerArgs(1));
    v.resize(1100, 760);
    v.show();
    QImage target(1100, 760, QImage::Format_ARGB32_Premultiplied);
    // The preview (720 px) decodes off the UI thread; flights paint it once it is there.
    const PictureRef preview = mediaPreview(viewerPhotoMessage(0));
    spinUntil([&] {
        if (preview) preview->load(&v, [](QImage) {});
        return preview && preview->cached().has_value();
    }, 10000);
    // Halfway through the flight.
    clock.advance(170);
    for (auto _ : state) v.render(&target);
}
BENCHMARK(BM_ViewerFlightFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// The full picture, decoded when zoom asks for it; and the screen-sized decode every page makes.
static void BM_ViewerDecodeFull(benchmark::State& state) {
    const QByteArray& bytes = viewerPhoto();
    for (auto _ : state) benchmark::DoNotOptimize(decodePicture(bytes, 0));
}
BENCHMARK(BM_ViewerDecodeFull)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ViewerDecodeScreen(benchmark::State& state) {
    const QByteArray& bytes = viewerPhoto();
    for (auto _ : state) benchmark::DoNotOptimize(decodePicture(bytes, 1100));
}
BENCHMARK(BM_ViewerDecodeScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Paging through 100 pictures, each decoded before the next key: the peak memory stays bounded
// (only the current page and its neighbours hold pictures) and the UI thread never stalls long.
static void BM_ViewerPage100(benchmark::State& state) {
    viewerPhoto();
    double stall = 0;
    double turnCpu = 0;
    double idle = 0;
    double growth = 0;
    for (auto _ : state) {
        MediaViewer v(viewerArgs(100));
        v.resize(1100, 760);
        v.show();
        spinUntil([&] { return v.opened(); }, 5000);
        QCoreApplication::processEvents();
        resetPeakResident();
        const qint64 before = peakResident();
        QElapsedTimer gap;
        gap.start();
        qint64 last = 0;
        double lastCpu = uiThreadCpuMs();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = gap.elapsed();
            stall = std::max(stall, double(now - last));
            last = now;
            const double cpu = uiThreadCpuMs();
            turnCpu = std::max(turnCpu, cpu - lastCpu);
            lastCpu = cpu;
        });
        tick.start(1);
        for (int i = 0; i < 99; ++i) {
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(&v, &right);
            v.repaint();
            spinUntil([&] { return v.currentPane() && v.currentPane()->hasPicture(); }, 10000);
        }
        tick.stop();
        // The same loop with nothing to do: what the machine's load alone costs.
        qint64 at = gap.elapsed();
        QTimer quiet;
        QObject::connect(&quiet, &QTimer::timeout, [&] {
            idle = std::max(idle, double(gap.elapsed() - at));
            at = gap.elapsed();
        });
        quiet.start(1);
        spinUntil([] { return false; }, 2000);
        growth = std::max(growth, double(peakResident() - before) / (1 << 20));
    }
    state.counters["max_stall_ms"] = stall;
    state.counters["max_turn_ui_cpu_ms"] = turnCpu;
    state.counters["peak_growth_mib"] = growth;
    state.counters["idle_stall_ms"] = idle;
}
BENCHMARK(BM_ViewerPage100)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
