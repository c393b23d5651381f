// A call's media through the loopback room. The room (the backend) and the sending party run on
// a worker thread; the receiving party is the app's loopback room client on the UI thread, so the
// UI thread's busy time is the app's own cost of what it receives.
//   UiPerVideoFrame: UI-thread time per received 1280x720 video frame (goal: at most 1 ms).
//   UiPerAudioFrame: UI-thread time per received 20 ms audio frame.
//   CaptureToSink:   capture time to the decoded frame on the UI thread, 30 frames a second
//                    (goal: at most 100 ms at the 95th percentile).
//   SteadyMemory:    resident memory over 18,000 video frames (10 minutes at 30 a second) sent as
//                    fast as the room takes them: it must stay flat.
//   NoisyCameraRate: the coded rate of a camera whose every frame is detailed noise (JPEG cannot
//                    shrink it), once the sender has settled (goal: at most 1,700,000 bit/s), and
//                    how it got there: quality, frame size and the share of frames sent.

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "calls/loopback_room_client.h"
#include "calls/loopback_wire.h"
#include "calls/media_devices.h"
#include "dev_fixture.h"
#include "dev_tokens.h"

using namespace qz;
using Json = nlohmann::ordered_json;

namespace {

const QString kRoomName = QStringLiteral("call-1000000001-1000000002-1767225600000");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Resident memory of this process in KiB (Linux).
long residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

QByteArray sampleJpeg() {
    QImage img(1280, 720, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    QPainter p(&img);
    for (int x = 0; x < img.width(); x += 40) p.fillRect(x, (x * 7) % img.height(), 20, 80, Qt::white);
    p.end();
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 60);
    return jpeg;
}

QByteArray sampleTone() {
    QByteArray pcm(960 * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < 960; ++i) s[i] = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 48000));
    return pcm;
}

// The backend and alice, on their own thread: alice joins, publishes a camera and a microphone,
// and sends what she is asked to.
class Backend : public QThread {
public:
    QString url, bobToken;
    std::atomic<int> sent{0};

    void run() override {
        dev::TestServer srv;
        url = srv.wsOrigin() + QStringLiteral("/room");
        const QString alice = QString::fromLatin1(dev::demo::kAliceID);
        bobToken = srv->tokens().issueRoom(QString::fromLatin1(dev::demo::kBobID), kRoomName);
        QWebSocket ws;
        ws_ = &ws;
        QObject::connect(&ws, &QWebSocket::connected, &ws, [&] {
            send({{"type", "join"}, {"token", srv->tokens().issueRoom(alice, kRoomName).toStdString()}});
            send({{"type", "publish"}, {"track", "cam"}, {"kind", "video"}, {"muted", false}});
            send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}, {"muted", false}});
        });
        QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws, [&](const QString& t) {
            if (t.contains(QLatin1String("\"published\"")) && ++published_ == 2) ready_.release();
        });
        ws.open(QUrl(url));
        exec();
        ws_ = nullptr;
    }
    void waitReady() { ready_.acquire(); }
    // Sends n frames of the track from the worker: paced every intervalMs, or as fast as the
    // socket takes them (at most a few frames queued) when 0.
    void sendFrames(const QString& track, const QByteArray& payload, int n, int intervalMs) {
        QMetaObject::invokeMethod(ws_, [=, this] {
            auto* pump = new QTimer(ws_);
            pump->setTimerType(Qt::PreciseTimer);
            auto seq = std::make_shared<quint32>(0);
            QObject::connect(pump, &QTimer::timeout, ws_, [=, this] {
                if (intervalMs == 0 && ws_->bytesToWrite() > 4 * payload.size()) return;
                ws_->sendBinaryMessage(loopwire::encode(track, (*seq)++, nowMs(), payload));
                ++sent;
                if (int(*seq) >= n) pump->deleteLater();
            });
            pump->start(intervalMs);
        });
    }

private:
    void send(const Json& j) { ws_->sendTextMessage(QString::fromStdString(j.dump())); }
    QWebSocket* ws_ = nullptr;
    int published_ = 0;
    QSemaphore ready_;
};

// CPU time of the calling thread, in ns.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs the UI thread's event loop until pred holds or limitMs have passed; returns the UI thread's
// CPU time meanwhile, in ns (what the thread spent, not what it waited). The limit matters on a
// loaded machine: a received video keeps only its newest frame, so a count of shown frames may
// never reach what was sent.
qint64 busyUntil(const std::function<bool()>& pred, int limitMs = 20000) {
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(50);
    const qint64 start = threadCpuNs();
    while (!pred() && waited.elapsed() < limitMs) d->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    return threadCpuNs() - start;
}

// bob in the room with alice's tracks subscribed.
struct Call {
    Backend backend;
    LoopbackRoom* room = nullptr;
    LoopbackRemoteParticipant* alice = nullptr;
    LoopbackRemoteVideo* video = nullptr;

    Call() {
        backend.start();
        backend.waitReady();
        room = new LoopbackRoom;
        ConnectOptions options;
        options.microphone = false;
        bool done = false;
        [](Call* c, bool* done, ConnectOptions options) -> QCoro::Task<void> {
            co_await c->room->connect(c->backend.url, c->backend.bobToken, options);
            *done = true;
        }(this, &done, options);
        busyUntil([&] {
            if (!done) return false;
            alice = qobject_cast<LoopbackRemoteParticipant*>(room->remoteParticipant(QString::fromLatin1(dev::demo::kAliceID)));
            if (!alice) return false;
            for (const TrackPublication& p : alice->publications())
                if (p.kind == TrackKind::video && p.subscribed) video = qobject_cast<LoopbackRemoteVideo*>(p.video.data());
            int subscribed = 0;
            for (const TrackPublication& p : alice->publications()) subscribed += p.subscribed;
            return video && subscribed == 2;
        });
    }
    ~Call() {
        delete room;
        backend.quit();
        backend.wait();
    }
    QString track(const char* name) const { return QString::fromLatin1(dev::demo::kAliceID) + u'/' + QLatin1String(name); }
};

void UiPerVideoFrame(benchmark::State& state) {
    Call call;
    const QByteArray jpeg = sampleJpeg();
    std::vector<double> perFrame;
    for (auto _ : state) {
        // 30 frames a second for 2 s, as a call sends them.
        const int shownBefore = call.video->shown();
        const int n = 60;
        call.backend.sendFrames(call.track("cam"), jpeg, n, 33);
        const qint64 busy = busyUntil([&] { return call.video->shown() - shownBefore >= n - 1; });
        QThread::msleep(50);
        perFrame.push_back(double(busy) / 1e6 / n);
        state.SetIterationTime(double(busy) / 1e9 / n);
    }
    state.counters["ms_per_frame_median"] = medianOf(perFrame);
    state.counters["jpeg_bytes"] = double(jpeg.size());
}
BENCHMARK(UiPerVideoFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void UiPerAudioFrame(benchmark::State& state) {
    Call call;
    const QByteArray pcm = sampleTone();
    std::vector<double> perFrame;
    for (auto _ : state) {
        const int before = call.alice->audioFrames();
        const int n = 100;
        call.backend.sendFrames(call.track("mic"), pcm, n, 20);
        const qint64 busy = busyUntil([&] { return call.alice->audioFrames() - before >= n; });
        perFrame.push_back(double(busy) / 1e3 / n);
        state.SetIterationTime(double(busy) / 1e9 / n);
    }
    state.counters["us_per_frame_median"] = medianOf(perFrame);
}
BENCHMARK(UiPerAudioFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

void CaptureToSink(benchmark::State& state) {
    Call call;
    const QByteArray jpeg = sampleJpeg();
    std::vector<double> latency;
    int skipped = 0;
    QObject::connect(call.video, &VideoTrack::frameChanged, call.video,
                     [&] { latency.push_back(double(nowMs() - call.video->capturedAt())); });
    for (auto _ : state) {
        const int n = 150;  // 5 s at 30 frames a second
        const size_t before = latency.size();
        call.backend.sendFrames(call.track("cam"), jpeg, n, 33);
        busyUntil([&] { return latency.size() - before >= size_t(n - 1); }, n * 33 + 5000);
        skipped += std::max(0, n - 1 - int(latency.size() - before));
        QThread::msleep(100);
    }
    std::vector<double> sorted = latency;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
    state.counters["frames_skipped"] = skipped;
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
    state.counters["frames"] = double(sorted.size());
}
BENCHMARK(CaptureToSink)->Unit(benchmark::kMillisecond)->Iterations(2);

void SteadyMemory(benchmark::State& state) {
    Call call;
    const QByteArray jpeg = sampleJpeg();
    const int total = 18000;
    long afterWarmup = 0, atEnd = 0, peak = 0;
    for (auto _ : state) {
        const int base = call.backend.sent;
        call.backend.sendFrames(call.track("cam"), jpeg, total, 0);
        busyUntil([&] {
            const int sent = call.backend.sent - base;
            const long rss = residentKiB();
            if (sent >= 1000 && afterWarmup == 0) afterWarmup = rss;
            if (afterWarmup) peak = std::max(peak, rss);
            return sent >= total;
        });
        // What is still queued drains.
        const int shown = call.video->shown();
        busyUntil([&] {
            QThread::msleep(20);
            return call.video->shown() == shown;
        });
        atEnd = residentKiB();
    }
    state.counters["rss_after_1000_KiB"] = double(afterWarmup);
    state.counters["rss_peak_KiB"] = double(peak);
    state.counters["rss_end_KiB"] = double(atEnd);
    state.counters["growth_KiB"] = double(atEnd - afterWarmup);
    state.counters["frames_shown"] = double(call.video->shown());
}
BENCHMARK(SteadyMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A machine whose one camera films noise at 30 frames a second (a few pictures in turn).
class NoiseCameras : public MediaDevices {
public:
    NoiseCameras() {
        QRandomGenerator random(7);
        for (int i = 0; i < 4; ++i) {
            QImage img(1280, 720, QImage::Format_RGB32);
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
            }
            pictures_ << img;
        }
    }
    QList<MediaDeviceInfo> audioInputs() override { return {}; }
    QList<MediaDeviceInfo> audioOutputs() override { return {}; }
    QList<MediaDeviceInfo> cameras() override { return {{QStringLiteral("noise"), QStringLiteral("Noise front camera"), true}}; }
    std::unique_ptr<MediaInput> openMicrophone(std::function<void(const QByteArray&)>) override { return nullptr; }
    std::unique_ptr<qz::PcmSink> openSpeaker() override { return nullptr; }
    std::unique_ptr<MediaInput> openCamera(const QString&, std::function<void(const QImage&)> frame) override {
        struct Running : MediaInput {
            QTimer timer;
            int next = 0;
        };
        auto running = std::make_unique<Running>();
        Running* r = running.get();
        r->timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&r->timer, &QTimer::timeout, &r->timer, [this, r, frame] { frame(pictures_[r->next++ % pictures_.size()]); });
        r->timer.start(33);
        return running;
    }

private:
    QList<QImage> pictures_;
};

void NoisyCameraRate(benchmark::State& state) {
    const QByteArray generated = qgetenv("MIVORA_GENERATED_MEDIA");
    qunsetenv("MIVORA_GENERATED_MEDIA");
    NoiseCameras cameras;
    setMediaDevices(&cameras);
    double bitsPerSecond = 0;
    std::vector<double> rates;
    int quality = 0;
    double scale = 0;
    int divisor = 0;
    for (auto _ : state) {
        auto* track = new LoopbackCameraTrack(CaptureOptions{});
        qint64 bytes = 0;
        int sent = 0;
        QElapsedTimer settled;
        QObject::connect(track, &LoopbackCameraTrack::captured, track, [&](const QByteArray& jpeg, qint64) {
            if (!settled.isValid()) return;
            bytes += jpeg.size();
            ++sent;
        });
        track->start();
        // The sender steps down within a few seconds; the rate is measured over the 4 s after.
        busyUntil([&] { return false; }, 4000);
        settled.start();
        busyUntil([&] { return false; }, 4000);
        const double seconds = settled.nsecsElapsed() / 1e9;
        bitsPerSecond = bytes * 8 / seconds;
        rates.push_back(bitsPerSecond);
        quality = track->jpegQuality();
        scale = track->frameScale();
        divisor = track->rateDivisor();
        state.counters["frames_sent_per_s"] = sent / seconds;
        QCoro::Task<void> stopping = track->dispose();
        Q_UNUSED(stopping);
        QCoreApplication::processEvents();
    }
    setMediaDevices(nullptr);
    if (!generated.isNull()) qputenv("MIVORA_GENERATED_MEDIA", generated);
    state.counters["bits_per_s_median"] = medianOf(rates);
    state.counters["limit_bits_per_s"] = 1700000;
    state.counters["jpeg_quality"] = quality;
    state.counters["frame_scale"] = scale;
    state.counters["rate_divisor"] = divisor;
}
BENCHMARK(NoisyCameraRate)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // The same media on every machine: the receiver counts audio rather than playing it on
    // whatever speaker this one has.
    if (qEnvironmentVariableIsEmpty("MIVORA_GENERATED_MEDIA")) qputenv("MIVORA_GENERATED_MEDIA", "1");
    return runBenchmarks<QGuiApplication>(argc, argv);
}
