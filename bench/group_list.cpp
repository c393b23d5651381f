// The group list with 2,000 groups (a tenth of them mine, some all muted, every colour index): its
// first painted frame (sorted, rows made, laid out and painted in a 480 x 800 page), and one search
// keystroke (the rows filtered and made again and the list repainted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <memory>

#include "bench_main.h"
#include "pages/social_pages_lists.h"

using namespace qz;

namespace {

const QString kGroupBenchMe = QStringLiteral("1000000001");

QList<GroupRoom> benchGroups(int n) {
    QList<GroupRoom> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        GroupRoom g;
        g.groupID = QStringLiteral("g%1").arg(100000 + i * 7919 % 100000);
        g.name = i % 3 ? QStringLiteral("Weekend hikers %1").arg(i) : QStringLiteral("周末徒步 %1 群").arg(i);
        g.memberCount = 3 + i % 200;
        g.ownerUserID = i % 10 == 0 ? kGroupBenchMe : QStringLiteral("2000000%1").arg(i % 500);
        g.status = i % 17 == 0 ? 3 : 0;
        g.colorIndex = i % 9 - 1;
        out << g;
    }
    return out;
}

void groupListFirstFrame(benchmark::State& state) {
    const QList<GroupRoom> groups = benchGroups(int(state.range(0)));
    timeFirstFrames(state, QSize(480, 800), [&] { return std::make_unique<GroupListPage>(groups, kGroupBenchMe); });
}

void groupListKeystroke(benchmark::State& state) {
    GroupListPage page(benchGroups(int(state.range(0))), kGroupBenchMe);
    page.resize(480, 800);
    page.show();
    page.repaint();
    std::vector<double> ms;
    const QStringList typed{QStringLiteral("w"), QStringLiteral("we"), QStringLiteral("WEEK"), QStringLiteral("周"),
                            QStringLiteral("g1"), QStringLiteral("")};
    int n = 0;
    for (auto _ : state) {
        const QString text = typed[n++ % typed.size()];
        QElapsedTimer t;
        t.start();
        page.search()->setText(text);
        page.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
}

} // namespace

BENCHMARK(groupListFirstFrame)->Name("BM_GroupListFirstFrame")->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(groupListKeystroke)->Name("BM_GroupListKeystroke")->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
