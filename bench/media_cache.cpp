// The media caches. Pictures: 500 pictures held by the disk picture cache are asked at 720 px in
// scroll order (a window of 12 rows moving one row per frame, each frame waiting for what it
// shows), as a chat's thumbnails are; counters give the peak memory growth of this process next
// to the picture cache's byte limit (peak_growth_mib, cache_limit_mib) and the longest stall of
// the UI thread meanwhile (max_stall_ms). The download centre: find (by the same URL, and by the
// same object through a signed query) and visible over 5,000 items.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <ctime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "bridge/download_center.h"
#include "bridge/net_image.h"
#include "bridge/net_image_io.h"
#include "bridge/platform_bridge_io.h"
#include "base/picture_cache.h"
#include "server/endpoints.h"
#include "server/json_util.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {

constexpr int kPictures = 500;
constexpr int kWindow = 12;
const QString kOrigin = QStringLiteral("http://127.0.0.1:9");

qint64 peakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

qint64 uiThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Lowers the peak mark to the current resident set, so a later peak is this run's own.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Turns the event loop as the app's own does: it sleeps until something happens (a 5 ms timer
// makes sure of a turn now and then). A loop that polled without sleeping would hold a whole core
// against the decoders and be treated by the scheduler as a CPU hog, stalled in long slices the
// program never sees.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// The folders of the app and its endpoints in a private place, for the process's life.
struct Sandbox {
    QTemporaryDir dir;
    Sandbox() {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        EndpointConfig c;
        c.apiOrigin = kOrigin;
        c.host = QStringLiteral("127.0.0.1");
        c.site = QStringLiteral("mivora.test");
        c.mediaOrigin = kOrigin;
        Endpoints::setConfigForTesting(c);
        PrefsStore::setInstance(std::make_unique<PrefsStore>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    }
};

Sandbox& sandbox() {
    static Sandbox s;
    return s;
}

QString pictureUrl(int i) { return kOrigin + QStringLiteral("/openim/pics/p%1.jpg").arg(i); }

// 500 camera-sized pictures (1600 x 1200 JPEG) as disk copies of their URLs.
void fillDiskCache() {
    static bool filled = false;
    if (filled) return;
    filled = true;
    QImage img(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QString one = sandbox().dir.filePath(QStringLiteral("one.jpg"));
    img.save(one, "JPG", 85);
    QDir().mkpath(diskImageFolder());
    for (int i = 0; i < kPictures; ++i) {
        const QString resolved = Endpoints::productUrl(pictureUrl(i))->toString();
        QFile::copy(one, diskImageFolder() + u'/' + diskImageName(resolved));
    }
}

void BM_PicturesInScrollOrder(benchmark::State& state) {
    sandbox();
    fillDiskCache();
    // The program's own limits.
    PictureCache::instance().setLimits(500, qint64(209715200));
    double growth = 0;
    double worst = 0;
    double busiest = 0;
    std::vector<double> gaps;
    for (auto _ : state) {
        PictureCache::instance().clear();
        QCoreApplication::processEvents();
        resetPeak();
        const qint64 before = peakResident();
        // The UI thread's stalls: the longest gap between turns of a 1 ms timer.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 lastCpu = 0;
        double stall = 0;
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = uiThreadCpuNs();
            if (last) {
                const double gap = double(now - last) / 1e6 - 1.0;
                stall = std::max(stall, gap);
                gaps.push_back(gap);
                busiest = std::max(busiest, double(cpu - lastCpu) / 1e6);
            }
            last = now;
            lastCpu = cpu;
        });
        tick.start();
        QObject ctx;
        for (int top = 0; top + kWindow <= kPictures; ++top) {
            int pending = 0;
            for (int i = top; i < top + kWindow; ++i) {
                const PictureRef p = netImageSized(pictureUrl(i), 720);
                if (p->cached()) continue;
                ++pending;
                p->load(&ctx, [&pending](QImage) { --pending; });
            }
            spinUntil([&] { return pending == 0; }, 30000);
        }
        tick.stop();
        growth = std::max(growth, double(peakResident() - before) / (1 << 20));
        worst = std::max(worst, stall);
    }
    std::sort(gaps.begin(), gaps.end());
    const auto over = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 4.0; });
    state.counters["peak_growth_mib"] = growth;
    state.counters["cache_limit_mib"] = double(PictureCache::instance().maxBytes()) / (1 << 20);
    state.counters["cache_mib"] = double(PictureCache::instance().bytes()) / (1 << 20);
    state.counters["max_stall_ms"] = worst;
    // What the UI thread itself ran between two turns of the timer: the app's own share of a stall,
    // which a loaded machine's scheduler can lengthen but not make.
    state.counters["max_turn_cpu_ms"] = busiest;
    // On a shared machine the scheduler alone makes a few long gaps: the share of turns over 4 ms
    // and the 99.9th percentile tell the app's own stalls from those.
    state.counters["turns"] = double(gaps.size());
    state.counters["turns_over_4ms"] = double(over);
    state.counters["p999_stall_ms"] = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, size_t(gaps.size() * 0.999))];
}
BENCHMARK(BM_PicturesInScrollOrder)->Unit(benchmark::kMillisecond)->Iterations(2);

// The yardstick for the stalls above: the same 1 ms timer over an idle event loop for 3 s, which
// shows what the machine's scheduler alone makes of it.
void BM_IdleLoopStalls(benchmark::State& state) {
    std::vector<double> gaps;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last) gaps.push_back(double(now - last) / 1e6 - 1.0);
            last = now;
        });
        tick.start();
        spinUntil([] { return false; }, 3000);
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["max_stall_ms"] = gaps.empty() ? 0 : gaps.back();
    state.counters["turns"] = double(gaps.size());
    state.counters["turns_over_4ms"] = double(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 4.0; }));
    state.counters["p999_stall_ms"] = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, size_t(gaps.size() * 0.999))];
}
BENCHMARK(BM_IdleLoopStalls)->Unit(benchmark::kMillisecond)->Iterations(1);

// 5,000 listed downloads restored from the stored list.
DownloadCenter& centreOf5000() {
    static bool made = false;
    DownloadCenter& c = DownloadCenter::instance();
    if (made) return c;
    made = true;
    sandbox();
    const QString folder = bridgeDownloadsDir();
    Json list = Json::array();
    for (int i = 0; i < 5000; ++i) {
        const QString path = folder + QStringLiteral("/f%1.pdf").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        Json o = Json::object();
        o["id"] = toStd(QStringLiteral("dl%1").arg(i));
        o["name"] = toStd(QStringLiteral("f%1.pdf").arg(i));
        o["url"] = toStd(kOrigin + QStringLiteral("/openim/docs/f%1.pdf").arg(i));
        o["path"] = toStd(path);
        o["total"] = 1;
        o["received"] = 1;
        o["listed"] = true;
        o["seen"] = i;
        list.push_back(std::move(o));
    }
    PrefsStore::instance().setString(QString::fromLatin1(DownloadCenter::kPrefKey), toJsonText(list));
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await c.restore();
        done = true;
    };
    auto t = run();
    spinUntil([&] { return done; }, 60000);
    return c;
}

void BM_FindSameUrl(benchmark::State& state) {
    DownloadCenter& c = centreOf5000();
    // The oldest item: the whole list is walked.
    const QString url = kOrigin + QStringLiteral("/openim/docs/f4999.pdf");
    for (auto _ : state) benchmark::DoNotOptimize(c.find(url));
}
BENCHMARK(BM_FindSameUrl)->Unit(benchmark::kMicrosecond);

void BM_FindSameObject(benchmark::State& state) {
    DownloadCenter& c = centreOf5000();
    const QString url = kOrigin + QStringLiteral("/openim/docs/f4999.pdf?sig=abc");
    for (auto _ : state) benchmark::DoNotOptimize(c.find(url));
}
BENCHMARK(BM_FindSameObject)->Unit(benchmark::kMicrosecond);

void BM_Visible(benchmark::State& state) {
    DownloadCenter& c = centreOf5000();
    for (auto _ : state) benchmark::DoNotOptimize(c.visible());
    state.counters["items"] = double(c.visible().size());
}
BENCHMARK(BM_Visible)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
