// Encoding and decoding of a typical channel call: a map of a picked file with a few fields.
#include <benchmark/benchmark.h>

#include "standard_codec.h"

using namespace qz;

// One map nesting a list of eight file maps, so a call mixes strings, 64-bit integers, doubles and
// a bool.
static Value sampleCall() {
    Value::List files;
    for (int i = 0; i < 8; ++i)
        files.push_back(Value::map({{"name", QStringLiteral("photo-%1.jpg").arg(i)},
                                    {"path", QStringLiteral("/tmp/mivora-inbox/photo-%1.jpg").arg(i)},
                                    {"type", "image/jpeg"},
                                    {"size", Value::int64(1234567 + i)}}));
    return Value::map({{"files", Value(files)}, {"x", 12.5}, {"y", 480.0}, {"hover", true}});
}

// The call is built once before the loop, so only encoding is timed; DoNotOptimize keeps the
// unused result from being dropped.
static void BM_EncodeMethodCall(benchmark::State& state) {
    const MethodCall call{QStringLiteral("dropped"), sampleCall()};
    for (auto _ : state) benchmark::DoNotOptimize(MethodCodec::encodeMethodCall(call));
}
BENCHMARK(BM_EncodeMethodCall);

static void BM_DecodeMethodCall(benchmark::State& state) {
    const QByteArray bytes = MethodCodec::encodeMethodCall({QStringLiteral("dropped"), sampleCall()});
    for (auto _ : state) benchmark::DoNotOptimize(MethodCodec::decodeMethodCall(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeMethodCall);

// Decodes a success envelope around one byte array of 1 KiB or 1 MiB, so the two runs show how the
// cost grows with the payload. The rate counts the whole encoded envelope, not only the payload.
static void BM_DecodeBytes(benchmark::State& state) {
    const QByteArray payload(int(state.range(0)), 'x');
    const QByteArray bytes = MethodCodec::encodeSuccess(Value(payload));
    for (auto _ : state) benchmark::DoNotOptimize(MethodCodec::decodeEnvelope(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeBytes)->Arg(1 << 10)->Arg(1 << 20);

BENCHMARK_MAIN();
