// One scroll step of a long kit page (400 wrapped labels in a 1100 x 760 window, the whole view
// repainted; the "labels" counter shows how many were painted a step), side by side: unscaled with no scaling layer, through the scaling layer at 1.05 and
// 1.3, and for comparison the other way to scale, every length and font multiplied in the page.
// The scaled runs must stay close to the unscaled one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <memory>

#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_views.h"
#include "shell/main.h"
#include "shell/screen_scale.h"
#include "bench_main.h"

using namespace qz;

namespace {

constexpr int kRows = 400;
const QSize kWindow(1100, 760); // on screen, in the platform's pixels

QString rowText(int i) {
    static const QStringList seeds{
        QStringLiteral("周末一起去爬山吗？天气预报说周六是晴天，可以早点出发，路上买点吃的。"),
        QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
                       "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation."),
        QStringLiteral("这是一段很长的中文消息，会在页面里换行显示。我们需要把每一行的高度算出来，滚动才能顺畅，"
                       "所以绘制的速度很重要。 See you at 10 😂"),
    };
    return seeds[i % seeds.size()] + QStringLiteral(" #%1").arg(i);
}

// The page: a scrolling column of wrapped kit labels. `lengths` multiplies every length and font
// size (1 for the page as written).
QScrollArea* makePage(double lengths) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    const int pad = qMax(1, qRound(16 * lengths));
    box->setContentsMargins(pad, pad, pad, pad);
    box->setSpacing(qMax(1, qRound(10 * lengths)));
    QTextCharFormat body;
    body.setFont(Kx::font(15.5 * lengths));
    for (int i = 0; i < kRows; ++i) {
        auto* label = new KxRichLabel({KxSpan::plain(rowText(i))}, body, 1.25, [](const QWidget* w) { return Kx::ink(w); });
        box->addWidget(label);
    }
    area->setWidget(column);
    return area;
}

// Counts the labels painted, so the runs are seen to repaint the same part of the page.
class PaintCount : public QObject {
public:
    int labels = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && qobject_cast<KxRichLabel*>(o)) ++labels;
        return false;
    }
};

struct Scene {
    std::unique_ptr<QWidget> window;
    QScrollArea* page = nullptr;
};

// scale 0: no scaling layer at all.
Scene makeScene(double scale, double lengths) {
    Scene s;
    s.page = makePage(lengths);
    if (scale > 0) {
        s.window = std::make_unique<DesktopDensity>(s.page, scale);
    } else {
        setScreenScale(1.0);
        s.window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(s.window.get());
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(s.page);
    }
    const double f = scale > 0 ? scale : 1.0;
    s.window->resize(qRound(kWindow.width() / f), qRound(kWindow.height() / f));
    s.window->show();
    QCoreApplication::processEvents();
    return s;
}

void scrollSteps(benchmark::State& state, double scale, double lengths) {
    Scene s = makeScene(scale, lengths);
    QScrollBar* bar = s.page->verticalScrollBar();
    int y = 0;
    const auto step = [&] {
        y += 40;
        if (y > bar->maximum()) y = 0;
        bar->setValue(y);
        // The whole page, not only the strip the scroll uncovered: Qt repaints a window's children
        // only where they are marked dirty.
        s.page->widget()->update();
        s.window->repaint();
    };
    for (int i = 0; i < 10; ++i) step(); // labels laid out, glyphs cached
    PaintCount count;
    qApp->installEventFilter(&count);
    for (auto _ : state) step();
    qApp->removeEventFilter(&count);
    state.counters["ratio"] = s.page->devicePixelRatioF();
    state.counters["labels"] = benchmark::Counter(count.labels, benchmark::Counter::kAvgIterations);
    // The window's size in the platform's pixels: the same for every run.
    const QSize native = s.window->windowHandle()->handle()->geometry().size();
    state.counters["px"] = native.width() * native.height();
    s = Scene{};
    setScreenScale(1.0);
}

} // namespace

static void BM_ScrollStepUnscaled(benchmark::State& state) { scrollSteps(state, 0, 1.0); }
static void BM_ScrollStepLayer105(benchmark::State& state) { scrollSteps(state, 1.05, 1.0); }
static void BM_ScrollStepLayer130(benchmark::State& state) { scrollSteps(state, 1.3, 1.0); }
// The other candidate: no scaling layer, every length and font of the page times 1.05.
static void BM_ScrollStepLengths105(benchmark::State& state) { scrollSteps(state, 0, 1.05); }
BENCHMARK(BM_ScrollStepUnscaled)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScrollStepLayer105)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScrollStepLengths105)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScrollStepLayer130)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
