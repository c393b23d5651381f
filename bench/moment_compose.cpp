// Writing a moments post at 1100 x 760. Nine 12-megapixel photos added to the compose page: the
// longest stretch the UI thread was busy without a break (the page made with its nine pictures and
// shown, then every event until the last cell shows its picture), and the time until every cell
// showed its picture decoded off the UI thread. The friend picker over 5,000 friends: its first
// painted frame, and a search keystroke with its repaint.
// Counters, medians over the openings: max_stall_ms (the longest single piece of UI-thread work
// of an opening, the page's making included; worst_stall_ms the worst opening's), open_ms (the page made and first painted), cells_ms, max_gap_ms (the longest gap between turns
// of a 1 ms timer meanwhile: the same stall as the program feels it, scheduler included),
// median_ms for the picker's frame and keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <ctime>
#include <memory>

#include "bench_main.h"
#include "bench_probes.h"
#include "base/picture_cache.h"
#include "moments/moment_compose.h"
#include "moments/moments_privacy.h"

using namespace qz;

namespace {

constexpr QSize kComposeWindow(1100, 760);

// Times every event the UI thread handles (the outermost delivery only), so the longest piece of
// work it did without a break can be read off.
class ComposeStallApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        // The decoders' threads deliver events of their own; only the UI thread's count.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, e);
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, e);
            --depth_;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const double cpu = uiThreadCpuMs();
        const bool r = QApplication::notify(receiver, e);
        --depth_;
        const double ms = t.nsecsElapsed() / 1e6;
        longestCpu = std::max(longestCpu, uiThreadCpuMs() - cpu);
        longest = std::max(longest, ms);
        return r;
    }
    double longest = 0;
    double longestCpu = 0;

private:
    int depth_ = 0;
};

ComposeStallApp* composeApp() { return static_cast<ComposeStallApp*>(QCoreApplication::instance()); }

// Sleeps in the event loop as the app does (a 5 ms timer makes sure of a turn now and then).
bool composeSpin(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// Nine camera photos of 4000 x 3000 as JPEG bytes (about 4 MB each), as the album hands them over.
QList<PickedFile> composeNinePhotos() {
    static const QList<PickedFile> files = [] {
        QList<PickedFile> out;
        for (int n = 0; n < 9; ++n) {
            // A camera's grain: without it the JPEG is a tenth of a real photo's 3 to 5 MB, and
            // whatever reads the bytes on the UI thread would look ten times cheaper than it is.
            const QByteArray bytes = cameraPhoto12mp(n, true);
            out << PickedFile{.name = QStringLiteral("IMG_%1.jpg").arg(n), .type = QStringLiteral("image/jpeg"), .bytes = bytes,
                              .size = bytes.size()};
        }
        return out;
    }();
    return files;
}

QList<Person> composeFriends(int n) {
    QList<Person> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Person p;
        p.userID = QString::number(2000000000LL + i * 7919LL % 1000000);
        p.nickname = i % 3 ? QStringLiteral("Hiker %1").arg(i) : QStringLiteral("周末朋友 %1").arg(i);
        if (i % 5 == 0) p.remark = QStringLiteral("同事 %1").arg(i);
        out << p;
    }
    return out;
}

struct ComposeWorld {
    QList<Person> friends;
    MomentsHub hub{Session{QStringLiteral("1000"), QStringLiteral("t"), {}, {}},
                   nullptr,
                   nullptr,
                   [this] { return friends; },
                   [] { return qMakePair(QString(), QStringLiteral("Me")); },
                   nullptr,
                   nullptr};
};

void BM_ComposeNinePhotos(benchmark::State& state) {
    const QList<PickedFile> files = composeNinePhotos();
    ComposeWorld world;
    QWidget window;
    window.resize(kComposeWindow);
    window.show();
    composeSpin([] { return false; }, 100);
    // Fonts, styles and the decoders' threads are paid for once, by an opening not counted.
    {
        auto* warm = new MomentComposePage(&world.hub, files, &window);
        warm->resize(kComposeWindow);
        warm->show();
        composeSpin([&] { return warm->grid()->picturesShown(); }, 30000);
        delete warm;
    }
    std::vector<double> stalls, stallsCpu, opens, cells, gaps;
    for (auto _ : state) {
        PictureCache::instance().clear();
        composeSpin([] { return false; }, 50);
        // The program's own feel of the stall: the longest gap between turns of a 1 ms timer.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double gap = 0;
        QTimer tick;
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last) gap = std::max(gap, double(now - last) / 1e6 - 1.0);
            last = now;
        });
        tick.start();
        composeApp()->longest = composeApp()->longestCpu = 0;
        const double cpu0 = uiThreadCpuMs();
        QElapsedTimer t;
        t.start();
        auto* page = new MomentComposePage(&world.hub, files, &window);
        page->resize(kComposeWindow);
        page->show();
        page->repaint();
        const double open = t.nsecsElapsed() / 1e6;
        const double openCpu = uiThreadCpuMs() - cpu0;
        last = clock.nsecsElapsed();
        if (!composeSpin([&] { return page->grid()->picturesShown(); }, 30000)) state.SkipWithError("the cells did not show");
        cells.push_back(t.nsecsElapsed() / 1e6);
        tick.stop();
        opens.push_back(open);
        stalls.push_back(std::max(open, composeApp()->longest));
        stallsCpu.push_back(std::max(openCpu, composeApp()->longestCpu));
        gaps.push_back(gap);
        delete page;
    }
    state.counters["max_stall_ms"] = medianOf(stalls);
    state.counters["worst_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    // The UI thread's own time in that longest piece: what a loaded machine's scheduler cannot add to.
    state.counters["max_stall_cpu_ms"] = medianOf(stallsCpu);
    state.counters["open_ms"] = medianOf(opens);
    state.counters["cells_ms"] = medianOf(cells);
    state.counters["max_gap_ms"] = medianOf(gaps);
}
BENCHMARK(BM_ComposeNinePhotos)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_PickerFirstFrame(benchmark::State& state) {
    ComposeWorld world;
    world.friends = composeFriends(int(state.range(0)));
    timeFirstFrames(state, kComposeWindow, [&] {
        return std::make_unique<MomentFriendPicker>(&world.hub, QStringLiteral("提醒谁看"), QStringList(), 10);
    });
}
BENCHMARK(BM_PickerFirstFrame)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(15);

// One key typed into the search field (the list filtered again) and the repaint, through typing
// and erasing a few searches.
void BM_PickerSearchKeystroke(benchmark::State& state) {
    ComposeWorld world;
    world.friends = composeFriends(int(state.range(0)));
    MomentFriendPicker page(&world.hub, QStringLiteral("提醒谁看"), QStringList(), 10);
    page.resize(kComposeWindow);
    page.show();
    page.repaint();
    page.search()->setFocus();
    const QString typed = QStringLiteral("hik2");
    int n = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        // Types "hik2" one key at a time, then erases it the same way.
        const int step = n++ % (2 * int(typed.size()));
        const bool erase = step >= typed.size();
        const int key = erase ? Qt::Key_Backspace : 0;
        const QString text = erase ? QString() : typed.mid(step, 1);
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(page.search(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(page.search(), &release);
        page.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_PickerSearchKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<ComposeStallApp>(argc, argv); }
