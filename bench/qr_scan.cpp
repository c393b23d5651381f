// The QR scanner's costs. A 1280 x 720 camera frame read on one core (the worker's whole job,
// with a code in view and without), and what the UI thread spends on a frame: handing it to the
// workers, and painting the page with its preview. A 4000 x 3000 JPEG from the album, with a
// small code and with none, decoded on one core. The longest the UI thread's event loop goes
// without a turn while the album decode runs on its worker.
//
//   build/bench/bench_qr_scan

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QVideoSink>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include "../tests/pages/qr_fixture.h"
#include "bench_main.h"
#include "pages/qr_decode.h"
#include "pages/qr_scan.h"
#include "pages/scan_module/camera_scanner.h"

using namespace qz;

namespace {

const QString kLink = QStringLiteral("https://mivora.app/?u=Bob42");

QVideoFrame frame720(bool withCode) { return test::nv12Frame(test::qrOnCanvas(withCode ? kLink : QString(), {1280, 720}, 5)); }

QByteArray photo(bool withCode) {
    // A photo-like picture: a gradient with noise, so the JPEG is as large as a camera's.
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int((x * 7919 + y * 104729) % 23);
            line[x] = qRgb(80 + x / 40 + n, 90 + y / 40 + n, 120 + n);
        }
    }
    if (withCode) {
        QPainter p(&img);
        // A small code: some 400 px wide in a 4000 px photo.
        p.drawImage(QPoint(2600, 1800), test::qrImage(kLink, 12));
    }
    return test::encoded(img, "JPG", 90);
}

void cameraFrame(benchmark::State& state) {
    const bool withCode = state.range(0) != 0;
    const QVideoFrame frame = frame720(withCode);
    const QrEngine& engine = *mivora_qr_engine();
    if ((readVideoFrame(engine, frame) == kLink) != withCode) state.SkipWithError("unexpected read");
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(readVideoFrame(engine, frame));
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
}
BENCHMARK(cameraFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a frame costs the UI thread: the sink hands it over; the readers run on workers.
void frameHandOff(benchmark::State& state) {
    QWidget owner;
    int frames = 0;
    QrCameraHooks hooks;
    hooks.frame = [&frames] { ++frames; };
    auto* camera = static_cast<CameraScanner*>(mivora_qr_engine()->openCamera(&owner, hooks));
    camera->setPreviewSize({1280, 720});
    const QVideoFrame a = frame720(true);
    const QVideoFrame b = frame720(false);
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        camera->sink()->setVideoFrame(++i % 2 ? a : b);
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // The next frame comes 33 ms later at 30 frames a second; results come back meanwhile.
        QEventLoop loop;
        QTimer::singleShot(33, &loop, &QEventLoop::quit);
        loop.exec();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(frameHandOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

// One paint of the page at 420 x 720 with a 1280 x 720 preview under its mask.
void pagePaint(benchmark::State& state) {
    setQrEngine(mivora_qr_engine());
    QrScanPage page([](QString) -> QCoro::Task<QString> { co_return QString(); });
    page.resize(420, 720);
    page.show();
    auto* camera = static_cast<CameraScanner*>(page.camera());
    camera->sink()->setVideoFrame(frame720(false));
    QElapsedTimer wait;
    wait.start();
    while (camera->preview().isNull() && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        page.render(&target);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
}
BENCHMARK(pagePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void albumPhoto(benchmark::State& state) {
    const bool withCode = state.range(0) != 0;
    const QByteArray bytes = photo(withCode);
    const QrEngine* engine = mivora_qr_engine();
    const QrReadFn read = [engine](const QImage& grey, QrBinarizer b) { return engine->read(grey, b); };
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(decodeQrNow(bytes, {}, read));
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
    state.counters["found"] = decodeQrNow(bytes, {}, read).has_value();
}
BENCHMARK(albumPhoto)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The UI thread during an album decode: the longest gap between turns of its event loop.
QCoro::Task<void> decodeThenQuit(QByteArray bytes, QEventLoop* loop) {
    co_await decodeQrPicture(bytes);
    loop->quit();
}
// range(0) 0: the same wait with nothing decoding, the machine's own gaps to compare with.
QCoro::Task<void> idleThenQuit(QEventLoop* loop) {
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(60);
    co_await qCoro(&wait, &QTimer::timeout);
    loop->quit();
}
void albumStall(benchmark::State& state) {
    setQrEngine(mivora_qr_engine());
    const bool decoding = state.range(0) != 0;
    const QByteArray bytes = photo(true);
    double worst = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer since;
        since.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        tick.start();
        since.restart();
        if (decoding) decodeThenQuit(bytes, &loop);
        else idleThenQuit(&loop);
        loop.exec();
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(albumStall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
