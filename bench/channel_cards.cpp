// Channel cards in the open chat at 1100x760: 5,000 messages of which 500 are channel cards
// painted by the kit's card painter (no widget per card), opened to their first frame and
// scrolled through step by step; and the owner's painted list of 2,000 subscribers scrolled
// from top to bottom.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <ctime>

#include "bench_main.h"
#include "conversation/timeline.h"
#include "kit/channel_card_bubble.h"
#include "pages/channel_pages.h"
#include "server/channel_api_records.h"
#include "bench_probes.h"
#include "timeline_fixture.h"

using namespace qz;

namespace {

constexpr QSize kCardWindow(1100, 760);

// The fixture's chat with every tenth message a channel card, public and private in turn.
const QList<TextMessage>& cardChat() {
    static const QList<TextMessage> messages = [] {
        QList<TextMessage> out = test::mixedChat(5000, true);
        for (int i = 0; i < out.size(); i += 10) {
            ChannelCard c;
            c.channelID = QStringLiteral("ch-%1").arg(i, 12, 16, QLatin1Char('0'));
            c.name = QStringLiteral("频道 %1").arg(i);
            c.subs = i * 7;
            c.isPublic = (i / 10) % 2 == 0;
            c.code = c.isPublic ? QStringLiteral("code%1abcdef").arg(i) : QString();
            c.ticket = c.isPublic ? QString() : QStringLiteral("ticket-%1").arg(i);
            c.about = QStringLiteral("每天一条鸟类观察笔记，配图和声音，欢迎订阅。").repeated(1 + i % 3);
            TextMessageFields f = out[i].fields();
            f.mediaKind.clear();
            f.mediaURL.clear();
            f.card = c.toCard();
            f.text = c.fallback();
            out[i] = TextMessage(f);
        }
        return out;
    }();
    return messages;
}

} // namespace

static void BM_ChannelCardsFirstFrame(benchmark::State& state) {
    const TimelineInputs in = test::inputsOf(cardChat(), true);
    QImage frame(kCardWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Timeline t;
        t.resize(kCardWindow);
        t.setInputs(in);
        frame.fill(Qt::black);
        t.render(&frame);
        benchmark::DoNotOptimize(t.rowsPainted());
    }
    state.counters["messages"] = double(cardChat().size());
}
BENCHMARK(BM_ChannelCardsFirstFrame)->Unit(benchmark::kMillisecond);

// What a card row costs the first time it comes on screen: the kit's card laid out and painted
// into a row picture, each card of the chat in turn (the glyphs are cached after the first lap,
// as they are after the first screens of a scroll).
static void BM_ChannelCardFirstPaint(benchmark::State& state) {
    QList<ChannelCardLook> looks;
    for (const TextMessage& m : cardChat())
        if (const auto card = ChannelCard::from(m.card())) {
            ChannelCardLook look;
            look.card = *card;
            look.time = QStringLiteral("12:30");
            look.sender = QStringLiteral("Carol");
            look.onTap = [] {};
            looks << look;
        }
    QImage picture(320, 320, QImage::Format_ARGB32_Premultiplied);
    qsizetype next = 0;
    for (auto _ : state) {
        const ChannelCardBubble bubble(looks[next], false);
        next = (next + 1) % looks.size();
        benchmark::DoNotOptimize(bubble.heightFor(700));
        if (state.range(0) == 0) continue;
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        bubble.paint(p, 700);
    }
    state.counters["cards"] = double(looks.size());
}
// 0: measured only (what the timeline does for the rows ahead of the screen); 1: also painted.
BENCHMARK(BM_ChannelCardFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_ChannelCardsScroll(benchmark::State& state) {
    for (auto _ : state) {
        QImage frame(kCardWindow, QImage::Format_ARGB32_Premultiplied);
        Timeline t;
        t.resize(kCardWindow);
        t.setInputs(test::inputsOf(cardChat(), true));
        t.render(&frame);
        double worst = 0;
        std::vector<double> steps;
        for (int i = 0; i < 600; ++i) {
            QElapsedTimer clock;
            clock.start();
            const double cpu0 = uiThreadCpuMs();
            const qreal before = t.offset();
            const QPointF at(kCardWindow.width() / 2.0, kCardWindow.height() / 2.0);
            QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&t, &e);
            t.render(&frame);
            const double ms = clock.nsecsElapsed() / 1e6;
            steps.push_back(uiThreadCpuMs() - cpu0);
            worst = std::max(worst, ms);
            if (t.offset() == before) break;
        }
        std::sort(steps.begin(), steps.end());
        state.counters["steps"] = double(steps.size());
        state.counters["step_worst_ms"] = worst;
        state.counters["step_p99_ui_cpu_ms"] = steps.empty() ? 0 : steps[size_t(double(steps.size() - 1) * 0.99)];
        state.counters["step_worst_ui_cpu_ms"] = steps.empty() ? 0 : steps.back();
    }
}
BENCHMARK(BM_ChannelCardsScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SubscriberListScroll(benchmark::State& state) {
    QList<ChannelRowView::Person> people;
    for (int i = 0; i < 2000; ++i)
        people << ChannelRowView::Person{QStringLiteral("订阅者 %1").arg(i), QStringLiteral("2026年3月%1日 加入").arg(1 + i % 28), QString(), {}};
    for (auto _ : state) {
        ChannelRowView list;
        list.resize(kCardWindow);
        list.setRows(QStringLiteral("只有你能看到这个列表。"), people, ChannelRowView::Footer::More, QStringLiteral("加载更多"));
        list.show();
        QImage frame(kCardWindow, QImage::Format_ARGB32_Premultiplied);
        list.viewport()->render(&frame);
        double worst = 0;
        std::vector<double> steps;
        QScrollBar* bar = list.verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            QElapsedTimer clock;
            clock.start();
            const double cpu0 = uiThreadCpuMs();
            bar->setValue(bar->value() + bar->singleStep() * 3);
            list.viewport()->render(&frame);
            const double ms = clock.nsecsElapsed() / 1e6;
            steps.push_back(uiThreadCpuMs() - cpu0);
            worst = std::max(worst, ms);
        }
        std::sort(steps.begin(), steps.end());
        state.counters["steps"] = double(steps.size());
        state.counters["step_worst_ms"] = worst;
        state.counters["step_p99_ui_cpu_ms"] = steps.empty() ? 0 : steps[size_t(double(steps.size() - 1) * 0.99)];
        state.counters["step_worst_ui_cpu_ms"] = steps.empty() ? 0 : steps.back();
    }
}
BENCHMARK(BM_SubscriberListScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
