// The feed cache with 50 posts of 9 pictures, 20 likes and 50 comments each: what the UI thread
// spends writing it (each post to JSON, the text handed to the preferences store) and reading it
// back into posts. The goal is 8 ms for the two together.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench_main.h"
#include "chat/moments_hub.h"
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

void BM_MomentsCacheWrite(benchmark::State& state) {
    World w;
    for (auto _ : state) w.hub.saveCache(w.feed);
}
BENCHMARK(BM_MomentsCacheWrite)->Unit(benchmark::kMillisecond);

void BM_MomentsCacheRead(benchmark::State& state) {
    World w;
    w.hub.saveCache(w.feed);
    for (auto _ : state) {
        QList<Moment> read;
        for (const Json& j : w.hub.readCache()) read << Moment::from(j);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_MomentsCacheRead)->Unit(benchmark::kMillisecond);

void BM_MomentsCacheRoundTrip(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.hub.saveCache(w.feed);
        QList<Moment> read;
        for (const Json& j : w.hub.readCache()) read << Moment::from(j);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_MomentsCacheRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
