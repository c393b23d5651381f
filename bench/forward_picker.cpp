// The forward target picker with 5,000 targets (friends and groups, half of them chatted with):
// its first painted frame (built, laid out and painted in a 460 x 640 dialog), and one filtering
// keystroke (the rows made again and the list repainted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <memory>

#include "chat/thread.h"
#include "home/forward_picker.h"
#include "bench_main.h"

using namespace qz;

namespace {

// Groups follow a cycle of four and names a cycle of three, so both forms of name occur among
// friends and groups alike.
QList<Thread> targets(int n) {
    QList<Thread> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const bool group = i % 4 == 1;
        Thread t(group ? QStringLiteral("g%1").arg(i) : QString::number(2000000000 + i), group,
                 i % 3 ? QStringLiteral("Friend %1 朋友").arg(i) : QStringLiteral("周末徒步 Weekend hikers %1").arg(i));
        t.setColor(i % 9 - 1);
        // The first half get times one second apart, newest first, and the rest get 0: with 5000
        // targets, 0 to 2499 have a time.
        t.setLastAt(i < n / 2 ? 1767225600000LL - i * 1000 : 0);
        out << t;
    }
    return out;
}

ForwardPicker::Args argsOf(const QList<Thread>& list) {
    return ForwardPicker::Args{list, QStringLiteral("转发到"), QStringLiteral("明天见 😀 see you tomorrow"), QString(),
                               QStringLiteral("转发"), false};
}

// The list is made once, outside the timing. Each pass builds a new picker, and repaint paints it
// without a turn of the event loop.
void firstFrame(benchmark::State& state) {
    const QList<Thread> list = targets(int(state.range(0)));
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto picker = std::make_unique<ForwardPicker>(argsOf(list));
        picker->resize(460, 640);
        picker->show();
        picker->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        // Destroying the picker is no part of the first frame.
        state.PauseTiming();
        picker.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
}

// One picker serves the whole run and is painted before the first sample, so a sample holds only
// the new text and the repaint.
void keystroke(benchmark::State& state) {
    const QList<Thread> list = targets(int(state.range(0)));
    ForwardPicker picker(argsOf(list));
    picker.resize(460, 640);
    picker.show();
    picker.repaint();
    std::vector<double> ms;
    // Neighbouring entries differ, also from the last back to the first, because a line edit
    // reports a change only when its text really changes; a repeated entry would time a repaint
    // with no filtering.
    const QStringList typed{QStringLiteral("f"), QStringLiteral("fr"), QStringLiteral("周"), QStringLiteral("2000001")};
    int n = 0;
    for (auto _ : state) {
        const QString text = typed[n++ % typed.size()];
        QElapsedTimer t;
        t.start();
        picker.searchField()->setText(text);
        picker.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
}

} // namespace

BENCHMARK(firstFrame)->Name("BM_ForwardPickerFirstFrame")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(keystroke)->Name("BM_ForwardPickerKeystroke")->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
