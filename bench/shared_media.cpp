// A chat's shared-media tabs at the end of an info page, 1100 x 760: 500 pictures and videos among
// 5,000 messages. The media tab's first frame (tabs made, laid out and painted), one scroll step
// repainted (a step of 120 px through the whole grid, the step's thumbnails decoded in the
// background between steps), and the peak memory growth over the full scroll next to the picture
// cache's byte limit (peak_growth_mib, cache_limit_mib). The files tab's first frame with 2,000
// files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "bench_main.h"
#include "base/picture_cache.h"
#include "media/shared_media.h"

using namespace qz;

namespace {

qint64 sharedPeakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

void sharedResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// A photo-sized JPEG, each one its own picture (a colour per index).
QByteArray sharedJpeg(int i) {
    QImage img(1280, 960, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
    QPainter(&img).fillRect(100, 100, 400, 300, Qt::white);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 80);
    return out;
}

// 5,000 messages, oldest first: every tenth a picture (every fifth of those a video), the rest
// texts; or every message a file.
QList<TextMessage> sharedChat(int count, bool files) {
    QList<TextMessage> out;
    out.reserve(count);
    QList<QByteArray> jpegs;
    for (int i = 0; i < 8; ++i) jpegs << sharedJpeg(i);
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 3600000;
    for (int i = 0; i < count; ++i) {
        TextMessageFields f;
        f.clientMsgID = QStringLiteral("m%1").arg(i);
        f.sendID = QStringLiteral("bob");
        f.sendTime = start + qint64(i) * 3600000;
        if (files) {
            f.mediaKind = QStringLiteral("file");
            f.mediaName = QStringLiteral("report-%1.pdf").arg(i);
            f.mediaSize = 1000 + i;
            f.mediaURL = QStringLiteral("http://127.0.0.1:9/object/f%1").arg(i);
        } else if (i % 10 == 0) {
            const bool video = (i / 10) % 5 == 0;
            f.mediaKind = video ? QStringLiteral("video") : QStringLiteral("image");
            f.mediaSeconds = video ? 75 : 0;
            // Pictures sent from this device carry their bytes: decoded here, no network.
            if (!video) f.localBytes = jpegs[(i / 10) % jpegs.size()];
        } else {
            f.text = QStringLiteral("message %1").arg(i);
        }
        out << TextMessage(f);
    }
    return out;
}

struct SharedBenchPage {
    QScrollArea scroll;
    SharedMediaTabs* tabs = nullptr;
    QList<TextMessage> messages;
    explicit SharedBenchPage(QList<TextMessage> ms) : messages(std::move(ms)) {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* header = new QWidget;
        header->setFixedHeight(300);
        col->addWidget(header);
        SharedMediaTabs::Args a;
        a.messages = [this] { return messages; };
        tabs = new SharedMediaTabs(std::move(a));
        col->addWidget(tabs);
        scroll.setWidgetResizable(true);
        scroll.setWidget(body);
        scroll.resize(1100, 760);
        scroll.show();
    }
    // Paints what the window shows now, as a frame does.
    void frame() { scroll.viewport()->repaint(); }
};

void sharedTurn(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

void BM_SharedMediaFirstFrame(benchmark::State& state) {
    const QList<TextMessage> chat = sharedChat(5000, false);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        SharedBenchPage page(chat);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.frame();
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        page.scroll.hide();
        PictureCache::instance().clear();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
}
BENCHMARK(BM_SharedMediaFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SharedMediaScroll(benchmark::State& state) {
    const QList<TextMessage> chat = sharedChat(5000, false);
    std::vector<double> steps;
    double growth = 0;
    for (auto _ : state) {
        PictureCache::instance().clear();
        SharedBenchPage page(chat);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.frame();
        sharedTurn(50);
        const qint64 base = sharedPeakResident();
        sharedResetPeak();
        QScrollBar* bar = page.scroll.verticalScrollBar();
        for (int v = 0; v <= bar->maximum(); v += 120) {
            QElapsedTimer t;
            t.start();
            bar->setValue(v);
            page.frame();
            steps.push_back(t.nsecsElapsed() / 1e6);
            // The decodes the step asked for land between frames.
            state.PauseTiming();
            sharedTurn(12);
            state.ResumeTiming();
        }
        growth = std::max(growth, double(sharedPeakResident() - base) / (1 << 20));
        page.scroll.hide();
    }
    state.counters["step_median_ms"] = medianOf(steps);
    state.counters["step_max_ms"] = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    state.counters["step_p95_ms"] = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(sorted.size() * 0.95))];
    state.counters["steps"] = double(steps.size());
    state.counters["peak_growth_mib"] = growth;
    state.counters["cache_limit_mib"] = double(PictureCache::instance().maxBytes()) / (1 << 20);
}
BENCHMARK(BM_SharedMediaScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SharedFilesFirstFrame(benchmark::State& state) {
    const QList<TextMessage> chat = sharedChat(2000, true);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        SharedBenchPage page(chat);
        page.tabs->setShelf(Shelf::files);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.frame();
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        page.scroll.hide();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
}
BENCHMARK(BM_SharedFilesFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
