#pragma once
#include <QtGlobal>
#include <benchmark/benchmark.h>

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
