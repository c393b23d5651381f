// The settings pane: its first painted frame (built, laid out and painted at 400 x 760 with two
// other saved accounts), and the cost it adds to every turn in which the home session changed:
// new fields with nothing of its own changed, and with one account's unread count changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <memory>

#include "home/settings_pane.h"
#include "bench_main.h"
#include "front/navigation.h"

using namespace qz;

namespace {

Settings::Fields fields(qint64 unread) {
    Settings::Fields f;
    f.myName = QStringLiteral("Alice 爱丽丝");
    f.myBio = QStringLiteral("周末徒步 weekend hikes");
    f.myId = QStringLiteral("1000000001");
    f.email = QStringLiteral("alice@mivora.test");
    f.addPolicy = QStringLiteral("verify");
    f.deviceLine = QStringLiteral("vm · 127.0.0.1");
    f.blockedCount = 3;
    f.accounts = {{.email = QStringLiteral("alice@mivora.test"), .userID = QStringLiteral("1000000001")},
                  {.email = QStringLiteral("bob@mivora.test"), .userID = QStringLiteral("1000000002"), .unread = unread},
                  {.email = QStringLiteral("carol@mivora.test"), .userID = QStringLiteral("1000000003"),
                   .nickname = QStringLiteral("Carol"), .unread = 150}};
    f.section = Navigation::SettingsSection::privacy;
    return f;
}

void firstFrame(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto pane = std::make_unique<Settings>();
        pane->set(fields(4));
        pane->resize(400, 760);
        pane->show();
        pane->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
}

// range(0): 0 = nothing of the pane changed, 1 = one account's count changed.
void sessionTurn(benchmark::State& state) {
    Settings pane;
    pane.set(fields(4));
    pane.resize(400, 760);
    pane.show();
    pane.repaint();
    std::vector<double> ms;
    qint64 unread = 4;
    for (auto _ : state) {
        if (state.range(0) == 1) ++unread;
        QElapsedTimer t;
        t.start();
        pane.set(fields(unread));
        // What the change asked to repaint is painted.
        QCoreApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
}

} // namespace

BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(sessionTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
