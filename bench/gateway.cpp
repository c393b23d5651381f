// Message data of the gateway: encoding outgoing texts and media, decoding push bodies and single
// payloads. Items are messages, so the rates read as messages per second on one core.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "server/proto_min.h"
#include "bench_main.h"

using namespace qz;

namespace {

// Builds the same message for the same i, so runs are comparable. The ID takes i twice, so it is
// unique even where the middle number wraps: i = 1 gives m-1767225600000000-7919-1. The product is
// an int, so i must stay at or below 271181; the largest used here is 49.
EncodeTextArgs sampleText(int i) {
    return {.clientMsgID = QStringLiteral("m-1767225600000000-%1-%2").arg(i * 7919 % 1048576).arg(i),
            .nickname = QStringLiteral("小明"),
            .recvID = QStringLiteral("1000000002"),
            .sendID = QStringLiteral("1000000001"),
            .sendTime = 1767225600000 + i,
            .sessionType = 1,
            .text = QStringLiteral("今天下午三点开会，记得带上周的报告。See you there! #%1").arg(i),
            .faceURL = QStringLiteral("http://127.0.0.1:8790/openim/face/1000000001.png"),
            .mentions = {{QStringLiteral("1000000002"), QStringLiteral("Bob")}},
            .quoteMsgID = QStringLiteral("m-1767225500000000-1-1"),
            .quoteName = QStringLiteral("Bob"),
            .quoteText = QStringLiteral("几点开会？")};
}

// Only describes a picture: the size and dimensions are plain numbers, and no image bytes are
// loaded or encoded.
EncodeMediaArgs sampleImage(int i) {
    return {.clientMsgID = QStringLiteral("m-img-%1").arg(i),
            .sendID = QStringLiteral("1000000001"),
            .recvID = QStringLiteral("1000000002"),
            .sessionType = 1,
            .sendTime = 1767225600000 + i,
            .nickname = QStringLiteral("小明"),
            .mediaKind = QStringLiteral("image"),
            .url = QStringLiteral("http://127.0.0.1:8790/openim/object/photo-%1.jpg").arg(i),
            .fileName = QStringLiteral("photo-%1.jpg").arg(i),
            .size = 482113,
            .width = 1920,
            .height = 1080,
            .caption = QStringLiteral("周末的照片")};
}

// A push body as the gateway sends it: one map entry per conversation, its messages inside.
QByteArray pushBody(int messages, bool media) {
    ProtoWriter pull;
    // With media set, odd i becomes a picture and even i stays text, so 50 messages give 25 of
    // each.
    for (int i = 0; i < messages; ++i)
        pull.writeBytes(1, media && i % 2 ? encodeMediaMessage(sampleImage(i)) : encodeTextMessage(sampleText(i)));
    // The nesting is built from the inside out, since an embedded message is written with its
    // length and so must be finished first. The entry has the protobuf map layout, key in field 1
    // and value in field 2; a single entry puts all messages in one conversation.
    ProtoWriter entry;
    entry.writeString(1, QStringLiteral("si_1000000001_1000000002"));
    entry.writeBytes(2, pull.toBytes());
    ProtoWriter body;
    body.writeBytes(1, entry.toBytes());
    return body.toBytes();
}

void BM_EncodeText(benchmark::State& state) {
    // Made once outside the loop, so building the sample strings is not timed.
    const EncodeTextArgs args = sampleText(1);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = encodeTextMessage(args);
        bytes += out.size();
        // Keeps the compiler from dropping an encoding whose result is otherwise unused.
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeText);

void BM_EncodeMedia(benchmark::State& state) {
    const EncodeMediaArgs args = sampleImage(1);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = encodeMediaMessage(args);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeMedia);

// Arg 0: messages in one body; arg 1: every other one a picture.
void BM_DecodePushBody(benchmark::State& state) {
    const int n = int(state.range(0));
    const QByteArray body = pushBody(n, state.range(1) != 0);
    // The decoded result is a temporary, so freeing it is part of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(decodePushedText(body));
    // One iteration decodes n messages, so it counts as n items; with n = 50 the rate stays per
    // message, not per body.
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * body.size());
}
// Comparing 1 with 50 texts shows the fixed cost of a body; comparing the two runs of 50 shows
// what pictures change.
BENCHMARK(BM_DecodePushBody)->Args({1, 0})->Args({50, 0})->Args({50, 1});

void BM_DecodeRevoked(benchmark::State& state) {
    // The body holds only sample texts, so this times going through ordinary messages. The 50 here
    // and in the item count below must change together.
    const QByteArray body = pushBody(50, false);
    for (auto _ : state) benchmark::DoNotOptimize(decodeRevokedClientMsgIDs(body));
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_DecodeRevoked);

// A pulled message's content (history pages go through here, one message at a time).
void BM_MessageFromPayload(benchmark::State& state) {
    const QString content = QStringLiteral(
        "{\"content\":\"今天下午三点开会，记得带上周的报告。\",\"quoteText\":\"几点开会？\",\"quoteName\":\"Bob\","
        "\"quoteMsgID\":\"m-1\",\"mentions\":{\"1000000002\":\"Bob\"},\"service\":\"edit\"}");
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new field goes in at its declared place.
    const MessagePayload payload{.clientMsgID = QStringLiteral("m-1"),
                                 .contentType = 101,
                                 .content = content,
                                 .recvID = QStringLiteral("1000000002"),
                                 .sendID = QStringLiteral("1000000001"),
                                 .sendTime = 1767225600000,
                                 .senderName = QStringLiteral("小明"),
                                 .seq = 42};
    for (auto _ : state) benchmark::DoNotOptimize(messageFromPayload(payload));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageFromPayload);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
