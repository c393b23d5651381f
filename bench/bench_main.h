#pragma once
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
