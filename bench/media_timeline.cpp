// The open chat's timeline at 1100x760 with 5,000 messages, over 500 of them pictures, albums
// and files painted by the media views, every picture decoded from bytes while the list scrolls:
// opening it to its first frame, each wheel step with the decodes that landed since, and the
// memory a scroll through all of it leaves, against the picture cache's own limit.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QWheelEvent>
#include <cstdio>
#include <ctime>

#include "bench_main.h"
#include "bench_probes.h"
#include "bridge/net_image.h"
#include "bridge/visual_media_cache.h"
#include "conversation/timeline.h"
#include "conversation/timeline_bodies.h"
#include "base/picture_cache.h"
#include "media/media_bodies.h"
#include "timeline_fixture.h"

using namespace qz;

namespace {

constexpr QSize kMediaWindow(1100, 760);

double residentMediaMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// Pictures as a phone sends them: 1200 x 900 JPEGs of a few looks (each message decodes its own).
QByteArray photoBytes(int i) {
    QImage img(1200, 900, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1200, 900);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 160, 120));
    p.fillRect(img.rect(), g);
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 85);
    return out;
}

// The fixture's realistic chat with every picture carrying its bytes, as pictures just sent do.
const QList<TextMessage>& mediaChat() {
    static const QList<TextMessage> messages = [] {
        QList<QByteArray> looks;
        for (int i = 0; i < 16; ++i) looks << photoBytes(i);
        QList<TextMessage> out = test::mixedChat(5000, true);
        int n = 0;
        for (TextMessage& m : out)
            if (m.mediaKind() == u"image") {
                TextMessageFields f = m.fields();
                f.localBytes = looks[n++ % looks.size()];
                m = TextMessage(f);
            }
        return out;
    }();
    return messages;
}

int mediaRows() {
    int n = 0;
    for (const TextMessage& m : mediaChat()) n += m.mediaKind() == u"image" || m.mediaKind() == u"video" || m.mediaKind() == u"file";
    return n;
}

void freshCaches() {
    VisualMedia::resetForTesting();
    PictureCache::instance().clear();
    forgetPictureLoadsForTesting();
    setMediaBodyMaker(&makeMediaBody);
}

void paintMedia(Timeline& t, QImage& frame) {
    frame.fill(Qt::black);
    t.render(&frame);
}

bool wheelMedia(Timeline& t) {
    const qreal before = t.offset();
    const QPointF at(kMediaWindow.width() / 2.0, kMediaWindow.height() / 2.0);
    QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&t, &e);
    return t.offset() != before;
}

} // namespace

static void BM_MediaChatFirstFrame(benchmark::State& state) {
    const TimelineInputs in = test::inputsOf(mediaChat(), true);
    QImage frame(kMediaWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        freshCaches();
        state.ResumeTiming();
        Timeline t;
        t.resize(kMediaWindow);
        t.setInputs(in);
        paintMedia(t, frame);
        benchmark::DoNotOptimize(t.rowsPainted());
    }
    state.counters["messages"] = double(mediaChat().size());
    state.counters["media_messages"] = double(mediaRows());
}
BENCHMARK(BM_MediaChatFirstFrame)->Unit(benchmark::kMillisecond);

// Every step of a scroll through the whole chat, with what the decoders delivered since the last
// step repainted in the same step; the memory left is what the caches hold.
static void BM_MediaChatFullScroll(benchmark::State& state) {
    for (auto _ : state) {
        freshCaches();
        QImage frame(kMediaWindow, QImage::Format_ARGB32_Premultiplied);
        Timeline empty;
        empty.resize(kMediaWindow);
        empty.setInputs(test::inputsOf({}, true));
        paintMedia(empty, frame);
        const double before = residentMediaMb();
        double peak = before;
        Timeline t;
        t.resize(kMediaWindow);
        t.setInputs(test::inputsOf(mediaChat(), true));
        paintMedia(t, frame);
        double worst = 0, worstCpu = 0, worstRepaint = 0;
        qint64 steps = 0, over4 = 0, repaintsOver4 = 0;
        std::vector<double> cpus;
        // MIVORA_BENCH_STEPS=N lists the N slowest steps with the UI thread's time in each part:
        // the events of the turn (decodes landing, work between frames), the wheel, the paint.
        struct StepParts {
            double cpu, events, wheel, paint, offset;
            qint64 step;
        };
        std::vector<StepParts> parts;
        const int listSteps = qEnvironmentVariableIntValue("MIVORA_BENCH_STEPS");
        for (;;) {
            QElapsedTimer clock;
            clock.start();
            const double cpu0 = uiThreadCpuMs();
            // The decodes that landed since the last step repaint their rows now.
            QCoreApplication::processEvents();
            const double cpu1 = uiThreadCpuMs();
            const bool moved = wheelMedia(t);
            const double cpu2 = uiThreadCpuMs();
            paintMedia(t, frame);
            const double cpu3 = uiThreadCpuMs();
            const double cpu = cpu3 - cpu0;
            if (listSteps > 0) parts.push_back({cpu, cpu1 - cpu0, cpu2 - cpu1, cpu3 - cpu2, t.offset(), steps});
            worst = std::max(worst, clock.nsecsElapsed() / 1e6);
            worstCpu = std::max(worstCpu, cpu);
            // The repaint alone (the wheel and the paint), apart from the many event-loop turns
            // one processEvents() runs before it: those are separate turns in the running app.
            const double repaint = cpu3 - cpu1;
            worstRepaint = std::max(worstRepaint, repaint);
            repaintsOver4 += repaint > 4;
            cpus.push_back(cpu);
            over4 += cpu > 4;
            peak = std::max(peak, residentMediaMb());
            if (!moved) break;
            ++steps;
        }
        QThreadPool::globalInstance()->waitForDone();
        pictureDecodePool()->waitForDone();
        std::sort(parts.begin(), parts.end(), [](const StepParts& a, const StepParts& b) { return a.cpu > b.cpu; });
        for (size_t i = 0; i < std::min(parts.size(), size_t(listSteps)); ++i)
            std::fprintf(stderr, "step %lld at %.0f: %.2f ms (events %.2f, wheel %.2f, paint %.2f)\n", (long long)parts[i].step,
                         parts[i].offset, parts[i].cpu, parts[i].events, parts[i].wheel, parts[i].paint);
        std::sort(cpus.begin(), cpus.end());
        state.counters["steps"] = double(steps);
        state.counters["step_worst_ms"] = worst;
        state.counters["step_worst_ui_cpu_ms"] = worstCpu;
        state.counters["step_median_ui_cpu_ms"] = cpus.empty() ? 0 : cpus[cpus.size() / 2];
        state.counters["step_p99_ui_cpu_ms"] = cpus.empty() ? 0 : cpus[size_t(double(cpus.size() - 1) * 0.99)];
        state.counters["steps_ui_cpu_over_4ms"] = double(over4);
        state.counters["repaint_worst_ui_cpu_ms"] = worstRepaint;
        state.counters["repaints_ui_cpu_over_4ms"] = double(repaintsOver4);
        state.counters["peak_mb_above_empty"] = peak - before;
        state.counters["picture_cache_limit_mb"] = double(PictureCache::instance().maxBytes()) / (1 << 20);
        state.counters["picture_cache_mb"] = double(PictureCache::instance().bytes()) / (1 << 20);
    }
}
BENCHMARK(BM_MediaChatFullScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
