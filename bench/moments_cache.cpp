// The feed cache with 50 posts of 9 pictures, 20 likes and 50 comments each. Encoding and parsing
// run on a worker, so the figure that matters is the UI thread's share: the CPU column of
// BM_MomentsCacheWrite and BM_MomentsCacheRead is the benchmark thread's own CPU time (the UI
// thread here), which sleeps while the worker runs; their Time column is the whole round trip.
// The goal is 8 ms of UI-thread time for writing and reading together. The Encode and Decode
// figures are the worker's share.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>

#include "bench_main.h"
#include "chat/moments_hub.h"
#include "server/local_store.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {

const QString kMe = QStringLiteral("1000000001");

MomentPerson personOf(int n) {
    return {QString::number(3000000000LL + n), QStringLiteral("朋友 %1").arg(n), QStringLiteral("https://media.mivora.test/face/%1.jpg").arg(n),
            false};
}

QList<Moment> posts() {
    QList<Moment> out;
    for (int i = 0; i < 50; ++i) {
        Moment m;
        m.id = QStringLiteral("m%1").arg(i);
        m.author = personOf(i % 7);
        m.text = QStringLiteral("周末去爬山，天气很好，风景也不错。Day %1 of the trip 🌄").arg(i);
        for (int k = 0; k < 9; ++k) m.images << MomentImage{QStringLiteral("https://media.mivora.test/p/%1-%2.jpg").arg(i).arg(k), 1600, 1200};
        m.at = 1767225600000LL + i * 60000;
        for (int k = 0; k < 20; ++k) m.likes << personOf(k);
        for (int k = 0; k < 50; ++k) {
            m.comments << MomentComment{QStringLiteral("c%1-%2").arg(i).arg(k), personOf(k % 20),
                                        k % 3 ? std::nullopt : std::optional<MomentPerson>(personOf(k % 5)),
                                        QStringLiteral("说得对，下次一起去！%1").arg(k), m.at + k * 1000, k % 4 == 0, k % 4 == 0};
        }
        m.canInteract = true;
        out << m;
    }
    return out;
}

struct World {
    QTemporaryDir dir;
    MomentsHub hub;
    QList<Moment> feed = posts();
    World()
        : hub(Session{kMe, QStringLiteral("t"), {}, {}}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
        PrefsStore::setInstance(std::make_unique<PrefsStore>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    }
    ~World() { PrefsStore::setInstance(nullptr); }
};

// Until the value stored under the feed's key is no longer `before`; the UI thread sleeps
// between events meanwhile.
void waitStored(const QByteArrayList& before) {
    for (;;) {
        const auto held = LocalStore::heldMomentsFeed(kMe);
        if (held && held->utf8Parts != before) return;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_MomentsCacheWrite(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        PrefsStore::instance().remove(QStringLiteral("moments_feed_") + kMe);
        w.hub.saveCache(w.feed);
        waitStored({});
    }
}
BENCHMARK(BM_MomentsCacheWrite)->Unit(benchmark::kMillisecond);

void BM_MomentsCacheRead(benchmark::State& state) {
    World w;
    w.hub.saveCache(w.feed);
    waitStored({});
    for (auto _ : state) {
        const QList<Moment> read = QCoro::waitFor(w.hub.readCache());
        if (read.size() != 50) state.SkipWithError("the cache did not read back");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_MomentsCacheRead)->Unit(benchmark::kMillisecond);

void BM_MomentsCacheEncode(benchmark::State& state) {
    World w;
    for (auto _ : state) benchmark::DoNotOptimize(MomentsHub::encodeCache(w.feed));
}
BENCHMARK(BM_MomentsCacheEncode)->Unit(benchmark::kMillisecond);

void BM_MomentsCacheDecode(benchmark::State& state) {
    World w;
    const PrefsStore::HeldText held{{}, {MomentsHub::encodeCache(w.feed)}};
    for (auto _ : state) benchmark::DoNotOptimize(MomentsHub::decodeCache(held));
}
BENCHMARK(BM_MomentsCacheDecode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
