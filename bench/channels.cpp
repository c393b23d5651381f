// Channels: a 500-post sync merged into a channel chat of 5,000 posts; that chat, with reaction
// chips and view counts, reaching its first painted frame (goal: 16 ms); and the channels cache of
// 50 channels with their marks read back at start-up.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "chat/channel_state.h"
#include "conversation/timeline.h"
#include "bench_main.h"

using namespace qz;

namespace {

constexpr int kHeld = 5000;
constexpr int kSync = 500;
constexpr QSize kWindow(1100, 760);
const QString kCh = QStringLiteral("ch-0123456789ab");

ChannelInfo channel() {
    ChannelInfo c;
    c.id = kCh;
    c.name = QStringLiteral("Birds");
    c.role = QStringLiteral("sub");
    return c;
}

ChannelPost post(qint64 seq) {
    ChannelPost p;
    p.seq = seq;
    p.id = QStringLiteral("p%1").arg(seq);
    p.at = 1700000000000LL + seq * 1000;
    p.text = QStringLiteral("Post number %1 about the birds in the park this morning").arg(seq);
    if (seq % 3 == 0) p.reacts = {{QStringLiteral("👍"), seq % 17 + 1}, {QStringLiteral("❤️"), seq % 5 + 1}};
    p.views = seq * 3;
    return p;
}

// A chat of 5,000 merged posts and the state that merged them.
std::pair<ChannelState, Thread> heldChat() {
    ChannelState s;
    Thread t(kCh, false, QStringLiteral("Birds"));
    QList<ChannelPost> posts;
    for (qint64 seq = 1; seq <= kHeld; ++seq) posts << post(seq);
    s.applyPosts(t, channel(), posts, false, QStringLiteral("me"));
    return {std::move(s), std::move(t)};
}

} // namespace

// A sync pass's page of 500: 250 changed posts (edits, reactions) and 250 new ones.
static void BM_MergeSync500Into5000(benchmark::State& state) {
    auto [base, chat] = heldChat();
    QList<ChannelPost> page;
    for (qint64 seq = kHeld - 249; seq <= kHeld + 250; ++seq) {
        ChannelPost p = post(seq);
        p.edited = seq <= kHeld ? 1 : 0;
        page << p;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ChannelState s = base;
        Thread t = chat;
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.applyPosts(t, channel(), page, false, QStringLiteral("me")));
    }
}
BENCHMARK(BM_MergeSync500Into5000)->Unit(benchmark::kMillisecond);

// The open channel chat's first frame: the timeline takes the 5,000 posts with chips, edit marks
// and view counts and paints. first_ms is the process's first chat frame (font engines, shaping
// plans and the window's wallpaper are made then), median_ms and worst_ms the run's.
static void BM_ChannelFirstFrame(benchmark::State& state) {
    auto [s, chat] = heldChat();
    TimelineInputs in;
    in.chat.threadKey = QStringLiteral("u:") + kCh;
    in.chat.channelId = kCh;
    in.chat.myId = QStringLiteral("me");
    in.chat.messages = chat.messages;
    QHash<QString, QList<ReactionChip>> chips;
    const auto mine = s.chips(channel());
    for (auto it = mine.cbegin(); it != mine.cend(); ++it)
        for (const ChannelChip& c : *it) chips[it.key()] << ReactionChip{c.emoji, {}, c.mine, int(c.count)};
    in.chat.channelChips = chips;
    in.chat.channelEdited = s.edits.value(kCh);
    in.channelViews = s.views.value(kCh);
    in.replyOff = true;
    in.clock = [](qint64 ms) { return QString::number(ms % 86400000 / 60000); };
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    // A window's backing store is in use long before a chat opens: the frame's pages are too.
    frame.fill(Qt::transparent);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Timeline t;
        t.resize(kWindow);
        t.setInputs(in);
        t.render(&frame);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (times.empty()) return;
    state.counters["first_ms"] = times.front();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
}
BENCHMARK(BM_ChannelFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

// The cache of 50 channels with 200 marked posts each, parsed and restored.
static void BM_RestoreCache50(benchmark::State& state) {
    ChannelState s;
    for (int i = 0; i < 50; ++i) {
        ChannelInfo c = channel();
        c.id = QStringLiteral("ch-%1").arg(i, 12, 16, QLatin1Char('0'));
        c.name = QStringLiteral("Channel %1").arg(i);
        s.channels.put(c);
        for (qint64 seq = 1; seq <= 200; ++seq) {
            ChannelPost p = post(seq);
            p.edited = seq % 7 == 0;
            s.markPost(c.id, p);
        }
    }
    const std::string text = s.cacheJson().dump();
    for (auto _ : state) {
        ChannelState back;
        back.restore(Json::parse(text));
        benchmark::DoNotOptimize(back.channels.size());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_RestoreCache50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
