// The conversation's effects at 1100x760: capturing and graining 30 rows for the delete
// animation at ratio 2 (budget: one 16 ms frame), one frame of a dust cloud filling the timeline
// (budget: 8 ms at ratio 1; ratio 2 reported), a timeline frame with rows popping, arriving and a
// waveform playing (budget: the 4 ms scroll step), and one frame of the microphone's rings.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>

#include "clock.h"
#include "conversation/conversation_effects.h"
#include "conversation/dust.h"
#include "conversation/timeline.h"
#include "conversation/timeline_effects.h"
#include "timeline_fixture.h"
#include "bench_main.h"

using namespace qz;

namespace {

constexpr QSize kWindow(1100, 760);

// The rows on screen of a timeline, newest first.
QStringList rowsOnScreen(const Timeline& t, int most) {
    QStringList ids;
    const auto& rows = t.model().rows();
    for (qsizetype i = rows.size() - 1; i >= 0 && ids.size() < most; --i) {
        const QString id = t.model().messageOf(rows[i]).clientMsgID();
        const auto r = t.rowRect(id);
        if (!r && !ids.isEmpty()) break;
        if (r && r->height() > 0) ids << id;
    }
    return ids;
}

QList<DustPiece> capture(const Timeline& t, const QStringList& ids, qreal ratio) {
    QList<DustPiece> pieces;
    for (const QString& id : ids) {
        DustPiece p;
        p.image = t.rowInk(id, ratio, &p.rect);
        p.pixels = p.image;
        p.ratio = ratio;
        pieces << p;
    }
    return pieces;
}

} // namespace

static void BM_CaptureAndGrain30Rows(benchmark::State& state) {
    Timeline t;
    t.resize(QSize(1100, 4400));
    t.setInputs(test::inputsOf(test::mixedChat(200, true), true));
    QImage frame(t.size(), QImage::Format_ARGB32_Premultiplied);
    t.render(&frame);
    const QStringList ids = rowsOnScreen(t, 30);
    int grains = 0;
    for (auto _ : state) {
        const QList<DustPiece> pieces = capture(t, ids, 2);
        QRandomGenerator random(7);
        const auto all = grainsOfAll(pieces, random);
        grains = 0;
        for (const auto& g : all) grains += int(g.size());
        benchmark::DoNotOptimize(grains);
    }
    state.counters["rows"] = double(ids.size());
    state.counters["grains"] = grains;
}
BENCHMARK(BM_CaptureAndGrain30Rows)->Unit(benchmark::kMillisecond);



// Pieces covering the whole timeline: every row on screen, stretched over the full box.
static void BM_CloudFrameFillingTheTimeline(benchmark::State& state) {
    const qreal ratio = qreal(state.range(0));
    Timeline t;
    t.resize(kWindow);
    t.setInputs(test::inputsOf(test::mixedChat(200, true), true));
    QImage shot(kWindow, QImage::Format_ARGB32_Premultiplied);
    t.render(&shot);
    QList<DustPiece> pieces;
    {
        // One piece per 60 px band of the whole timeline's picture, so the cloud fills its box.
        QImage whole(kWindow * ratio, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(ratio);
        t.render(&whole);
        for (int y = 0; y < kWindow.height(); y += 60) {
            const int h = std::min(60, kWindow.height() - y);
            DustPiece p;
            p.image = whole.copy(QRect(0, int(y * ratio), int(kWindow.width() * ratio), int(h * ratio)));
            p.pixels = p.image;
            p.ratio = ratio;
            p.rect = QRectF(0, y, kWindow.width(), h);
            pieces << p;
        }
    }
    QRandomGenerator random(11);
    const auto grains = grainsOfAll(pieces, random);
    int count = 0;
    for (const auto& g : grains) count += int(g.size());
    DustPainter painter(&pieces, &grains, QRectF(QPointF(0, 0), QSizeF(kWindow)));
    QImage frame(kWindow * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    qreal t01 = 0;
    for (auto _ : state) {
        frame.fill(Qt::black);
        QPainter p(&frame);
        painter.paint(p, t01);
        // Walk the clock so early (all grains) and late (few) frames both count.
        t01 = t01 >= 0.5 ? 0 : t01 + 0.05;
    }
    state.counters["grains"] = count;
}
BENCHMARK(BM_CloudFrameFillingTheTimeline)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_TimelineFrameWithEffects(benchmark::State& state) {
    FakeClock clock(1767225600000LL + 86400000LL);
    Timeline t;
    t.resize(kWindow);
    QList<TextMessage> ms = test::mixedChat(400, true, clock.now() - 60000);
    TimelineInputs in = test::inputsOf(ms, true);
    t.setInputs(in);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    t.render(&frame);
    // Two messages arrive, a reaction pops on one on screen, a voice clip plays.
    QString voiceUrl, target;
    for (qsizetype i = ms.size() - 1; i >= 0; --i) {
        if (voiceUrl.isEmpty() && ms[i].mediaKind() == u"voice") voiceUrl = ms[i].mediaURL();
        if (target.isEmpty() && ms[i].mediaKind().isEmpty() && ms[i].serviceKind().isEmpty()) target = ms[i].clientMsgID();
    }
    ms << test::msg(QStringLiteral("a1"), QStringLiteral("bob"), 401, QStringLiteral("刚到的消息"), clock.now());
    ms << test::msg(QStringLiteral("a2"), QStringLiteral("carol"), 402, QStringLiteral("又一条"), clock.now());
    ms << test::react(QStringLiteral("rx"), QStringLiteral("carol"), target, QStringLiteral("🎉"));
    in = test::inputsOf(ms, true);
    in.lastReaction = target + QStringLiteral("|🎉");
    in.lastReactionAt = clock.now();
    in.voice = VoiceState{voiceUrl, true, 0.4};
    t.setInputs(in);
    clock.advance(96);
    for (auto _ : state) {
        frame.fill(Qt::black);
        t.render(&frame);
        benchmark::DoNotOptimize(t.rowsPainted());
    }
    state.counters["arriving"] = t.effects()->arriving(QStringLiteral("a1"));
    state.counters["popping"] = t.effects()->popping(target);
}
BENCHMARK(BM_TimelineFrameWithEffects)->Unit(benchmark::kMillisecond);

static void BM_MicWavesFrame(benchmark::State& state) {
    QImage frame(QSize(260, 260), QImage::Format_ARGB32_Premultiplied);
    qreal t = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        paintMicWaves(p, QPointF(130, 130), t);
        t = t >= 1 ? 0 : t + 0.0114;
    }
}
BENCHMARK(BM_MicWavesFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
