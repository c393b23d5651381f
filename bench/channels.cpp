// Channels: a 500-post sync merged into a channel chat of 5,000 posts; that chat, with reaction
// chips and view counts, reaching its first painted frame (goal: 16 ms), in a warm process and as
// the first chat a fresh home page opens; and the channels cache of 50 channels with their marks
// read back at start-up.
//
//   bench_channels [benchmark flags]
//   bench_channels --first-chat-child 0|1   (one fresh run of BM_FirstChatAfterHomePage; prints its figures)
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "chat/channel_state.h"
#include "conversation/timeline.h"
#include "conversation/timeline_rows.h"
#include "home/home_page.h"
#include "server_fixture.h"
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

namespace {

TimelineInputs channelChat() {
    auto [s, chat] = heldChat();
    TimelineInputs in;
    in.chat.threadKey = QStringLiteral("u:") + kCh;
    in.chat.channelId = kCh;
    in.chat.myId = QStringLiteral("me");
    in.chat.messages = chat.messages();
    QHash<QString, QList<ReactionChip>> chips;
    const auto mine = s.chips(channel());
    for (auto it = mine.cbegin(); it != mine.cend(); ++it)
        for (const ChannelChip& c : *it) chips[it.key()] << ReactionChip{c.emoji, {}, c.mine, int(c.count)};
    in.chat.channelChips = chips;
    in.chat.channelEdited = s.edits().value(kCh);
    in.channelViews = s.views().value(kCh);
    in.replyOff = true;
    in.clock = [](qint64 ms) { return QString::number(ms % 86400000 / 60000); };
    return in;
}

} // namespace

// The open channel chat's first frame: the timeline takes the 5,000 posts with chips, edit marks
// and view counts and paints. first_ms is the process's first chat frame (font engines, shaping
// plans and the window's wallpaper are made then), median_ms and worst_ms the run's.
static void BM_ChannelFirstFrame(benchmark::State& state) {
    const TimelineInputs in = channelChat();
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
        s.keep(c);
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
        benchmark::DoNotOptimize(back.channels().size());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_RestoreCache50)->Unit(benchmark::kMillisecond);

namespace {

// CPU time of the whole process in ms: on a shared machine a wall time also holds the time other
// programs had the processor.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One fresh process's run: a signed-in home page (no server answers) to its first frame, then the
// channel chat's first frame, either in the same turn (0: nothing has been idle yet) or once the
// page's first idle moment has passed (1). Prints home_ms, chat_ms and idle_ms (the idle moment's
// work), then the CPU times of the page's and the chat's first frames.
int firstChatChild(int mode) {
    const TimelineInputs in = channelChat();
    test::StoreSandbox store;
    test::OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = processCpuMs();
    auto page = std::make_unique<HomePage>(Session{QStringLiteral("1000000001"), QStringLiteral("t"), {}, QStringLiteral("me@mivora.test")},
                                           HomePage::AddAccount{}, QString(), false);
    page->resize(kWindow);
    page->show();
    // The first frame is painted and flushed within one pass of the posted events; no pass waits,
    // so the loop is never idle here.
    bool painted = false;
    struct PaintSeen : QObject {
        bool* seen;
        explicit PaintSeen(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *seen = true;
            return false;
        }
    } seen(&painted);
    page->installEventFilter(&seen);
    while (!painted && clock.elapsed() < 10000) QCoreApplication::processEvents();
    const double homeMs = clock.nsecsElapsed() / 1e6;
    const double homeCpu = processCpuMs() - cpu0;
    page->removeEventFilter(&seen);
    double idleMs = 0;
    if (mode == 1) {
        QElapsedTimer idle;
        idle.start();
        QEventLoop loop;
        // Connected after the page's own idle work, so it runs once that is done.
        QObject::connect(QAbstractEventDispatcher::instance(QThread::currentThread()), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         [&] { loop.quit(); });
        loop.exec();
        idleMs = idle.nsecsElapsed() / 1e6;
    }
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QElapsedTimer chatClock;
    chatClock.start();
    const double cpu1 = processCpuMs();
    {
        Timeline t;
        t.resize(kWindow);
        t.setInputs(in);
        t.render(&frame);
    }
    const double chatMs = chatClock.nsecsElapsed() / 1e6;
    const double chatCpu = processCpuMs() - cpu1;
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", homeMs, chatMs, idleMs, homeCpu, chatCpu);
    page.reset();
    return painted ? 0 : 1;
}

} // namespace

// The first chat a fresh home page opens, each run in a new process (font engines and glyph
// caches live as long as the process): arg 0 opens it in the turn of the page's first frame,
// before anything idle could run; arg 1 after the page's first idle moment. home_ms is the page's
// first frame (from making it), chat_ms the chat's, idle_ms what the idle moment held the loop;
// the _cpu figures are the process's CPU time over the same spans.
static void BM_FirstChatAfterHomePage(benchmark::State& state) {
    std::vector<double> home, chat, idle, homeCpu, chatCpu;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-chat-child"), QString::number(state.range(0))});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() < 5) {
            state.SkipWithError("the child printed no figures");
            return;
        }
        home.push_back(f[0].toDouble());
        chat.push_back(f[1].toDouble());
        idle.push_back(f[2].toDouble());
        homeCpu.push_back(f[3].toDouble());
        chatCpu.push_back(f[4].toDouble());
    }
    state.counters["home_ms"] = medianOf(home);
    state.counters["chat_ms"] = medianOf(chat);
    state.counters["chat_worst_ms"] = *std::max_element(chat.begin(), chat.end());
    state.counters["idle_ms"] = medianOf(idle);
    state.counters["home_cpu_ms"] = medianOf(homeCpu);
    state.counters["chat_cpu_ms"] = medianOf(chatCpu);
}
BENCHMARK(BM_FirstChatAfterHomePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--first-chat-child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return firstChatChild(std::atoi(argv[2]));
    }
    return runBenchmarks<QApplication>(argc, argv);
}
