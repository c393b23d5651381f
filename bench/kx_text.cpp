// Laying out and measuring message texts as a chat list or timeline does: every row asks the height
// of its stamped text for the pane's width, again on every resize and relayout. The texts are laid
// out once; heights for widths come from their measurement cache.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/stamped_text.h"
#include "bench_main.h"

using namespace qz;

namespace {

// A mix of what chats hold: short replies, Chinese sentences, links, emoji, long paragraphs.
QStringList sampleTexts(int n) {
    const QStringList seeds{
        QStringLiteral("好的"),
        QStringLiteral("周末一起去爬山吗？天气预报说周六是晴天，可以早点出发。"),
        QStringLiteral("See you at 10, the doc is at https://docs.mivora.test/plan?id=42 (read it first)."),
        QStringLiteral("哈哈哈 😂😂 太好笑了"),
        QStringLiteral("Meeting notes:\n1. ship the kit\n2. review the gateway\n3. lunch"),
        QStringLiteral("这是一段很长的中文消息，会在气泡里换行显示。我们需要把每一条消息的高度算出来，列表才能知道滚动条有多长，"
                       "所以布局的速度很重要，尤其是在窗口大小改变的时候。"),
        QStringLiteral("ok 👍"),
        QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
                       "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris."),
    };
    QStringList out;
    for (int i = 0; i < n; ++i) out << seeds[i % seeds.size()] + QStringLiteral(" #%1").arg(i);
    return out;
}

QTextCharFormat bodyFormat() {
    QTextCharFormat f;
    f.setFont(Kx::font(15.5));
    return f;
}

QList<KxSpan> spansOf(const QString& text) {
    const QList<KxSpan> plain = mentionSpans(text, {}, bodyFormat(), bodyFormat(), {}, {});
    return linkSpans(plain, [](const QTextCharFormat& f) {
        QTextCharFormat l = f;
        l.setFontUnderline(true);
        return l;
    });
}

std::vector<std::unique_ptr<StampedText>> makeRows(const QStringList& texts) {
    std::vector<std::unique_ptr<StampedText>> rows;
    rows.reserve(texts.size());
    for (const QString& t : texts) {
        auto row = std::make_unique<StampedText>();
        row->setText(spansOf(t), bodyFormat(), 1.25);
        auto* stamp = new QWidget;
        stamp->setFixedSize(52, 16);
        row->setStamp(stamp);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The pane widths a list sees while the window is resized.
const int kWidths[] = {460, 420, 380, 340, 300};

} // namespace

// Building the rows and answering their first heights: the cost of the first screenful.
static void BM_StampedFirstLayout(benchmark::State& state) {
    const QStringList texts = sampleTexts(int(state.range(0)));
    for (auto _ : state) {
        auto rows = makeRows(texts);
        int total = 0;
        for (auto& r : rows) total += r->heightForWidth(kWidths[0]);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_StampedFirstLayout)->Arg(1000)->Unit(benchmark::kMillisecond);

// Heights for the widths of a resize, asked again and again (relayouts, scrolling): from the cache.
static void BM_StampedHeightsFromCache(benchmark::State& state) {
    const QStringList texts = sampleTexts(int(state.range(0)));
    auto rows = makeRows(texts);
    for (auto& r : rows)
        for (int w : kWidths) r->heightForWidth(w);
    for (auto _ : state) {
        int total = 0;
        for (int w : kWidths)
            for (auto& r : rows) total += r->heightForWidth(w);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * texts.size() * std::size(kWidths));
}
BENCHMARK(BM_StampedHeightsFromCache)->Arg(1000)->Unit(benchmark::kMillisecond);

// For comparison: a fresh layout for every question, as without a cache.
static void BM_StampedHeightsUncached(benchmark::State& state) {
    const QStringList texts = sampleTexts(int(state.range(0)));
    std::vector<QList<KxSpan>> spans;
    for (const QString& t : texts) spans.push_back(spansOf(t));
    for (auto _ : state) {
        qreal total = 0;
        for (int w : kWidths)
            for (const auto& s : spans) total += measureLastLine(s, bodyFormat(), 1.25, w).height;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * texts.size() * std::size(kWidths));
}
BENCHMARK(BM_StampedHeightsUncached)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
