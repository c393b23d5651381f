// The picture tools: the app's own shrinking of a 12-megapixel photo when the host offers none
// (time, peak memory growth of this process, the longest stall of the UI thread while it runs), and
// one drag frame of the frame crop over a 12-megapixel picture at 1100 x 760 (the drag handled and
// the crop area repainted). Figures are counters: max_stall_ms, peak_growth_mib; the drag frame's
// time is the benchmark's own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "bench_main.h"
#include "bridge/media_prep.h"
#include "media/crop_page.h"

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

static void BM_ShrinkFallback12mp(benchmark::State& state) {
    const QByteArray jpeg = photo12mp();
    double worst = 0, growth = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = peakResident();
        QElapsedTimer gap;
        gap.start();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        tick.start();
        std::optional<QByteArray> out;
        auto run = [&]() -> QCoro::Task<void> {
            const QString noPath;
            out = co_await shrinkImage(jpeg, noPath);
        };
        auto t = run();
        spinUntil([&] { return out.has_value(); }, 120000);
        tick.stop();
        if (!out || out->isEmpty()) state.SkipWithError("nothing came back");
        worst = std::max(worst, double(longest) / 1e6);
        growth = std::max(growth, double(peakResident() - before) / (1 << 20));
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["peak_growth_mib"] = growth;
}
BENCHMARK(BM_ShrinkFallback12mp)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_FrameCropDragFrame(benchmark::State& state) {
    FrameCropPage page(photo12mp());
    page.resize(1100, 760);
    page.show();
    if (!spinUntil([&] { return page.decoded(); }, 60000)) {
        state.SkipWithError("the picture did not decode");
        return;
    }
    QCoreApplication::processEvents();
    QWidget* area = page.area();
    const QPointF start = page.cropRect().center();
    QMouseEvent press(QEvent::MouseButtonPress, start, area->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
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

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
