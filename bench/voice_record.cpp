// The release of the microphone button, on the host's side: how long "recordStop" holds the UI
// thread after a two-second recording of the generated tone (the capture stopped, the last AAC
// frame written, the file closed). Counter: stop_ms (median of the runs).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "bench_main.h"
#include "native/audio/voice_recorder.h"

using namespace qz;

static void BM_RecordStop(benchmark::State& state) {
    qputenv("MIVORA_GENERATED_MEDIA", "1");
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        if (!StartRecording().isEmpty()) {
            state.SkipWithError("the recording did not start");
            break;
        }
        QThread::msleep(2000);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const Value stopped = StopRecording();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        QFile::remove(stopped["path"].toString());
    }
    state.counters["stop_ms"] = medianOf(ms);
}
BENCHMARK(BM_RecordStop)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
