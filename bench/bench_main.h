#pragma once
#include <QElapsedTimer>
#include <QSize>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Every benchmark program starts the same way: its Qt application, then Google Benchmark's flags.
// Painting runs on the offscreen platform unless one is named, so a figure is the app's own cost,
// not a display server's.
template <class App>
int runBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The middle of a run's timings (0 for none): the figure a benchmark reports beside its mean,
// which one descheduled step on a shared machine cannot move.
inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A page's first frame: made, shown at size and painted once, timed in every run of the benchmark
// (the page's end left out); the median goes to "median_ms". make hands over the page it made.
template <class Make>
void timeFirstFrames(benchmark::State& state, QSize size, Make&& make) {
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto page = make();
        page->resize(size);
        page->show();
        page->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
}
