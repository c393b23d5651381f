// The media composer card over a 1100 x 760 window with nine 12-megapixel photos: its first frame
// (drafts made, pictures measured from their headers, the card laid out and painted; previews land
// later), the time until the previews on screen landed, the peak memory growth of the whole opening
// (bounded by display-size previews, not nine decoded photos of 48 MB each), a page change with
// its repaint, and a caption keystroke with its repaint.
// Counters: first_frame_median_ms (the first opening pays for fonts and styles once), previews_ms, peak_growth_mib, decoded_photo_mib (what one photo decoded whole would
// take, for comparison).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include "bench_main.h"
#include "bench_probes.h"
#include "media/media_composer.h"
#include "media/media_composer_parts.h"

using namespace qz;

namespace {

QList<PickedFile> ninePhotos() {
    static const QList<PickedFile> files = [] {
        QList<PickedFile> out;
        for (int n = 0; n < 9; ++n) {
            const QByteArray bytes = cameraPhoto12mp(n, false);
            out << PickedFile{.name = QStringLiteral("IMG_%1.jpg").arg(n), .type = QStringLiteral("image/jpeg"), .bytes = bytes};
        }
        return out;
    }();
    return files;
}

ComposerModel::Send composerNoSend() {
    return [](QString, QList<PickedFile>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

void composerResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

qint64 composerPeak(const char* key = "VmHWM:") {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// The pages on screen: the current one and the neighbours peeking in at its sides.
bool shownPreviews(MediaComposer* c) {
    const int page = c->model()->page();
    for (int i = std::max(0, page - 1); i <= std::min(c->model()->count() - 1, page + 1); ++i)
        if (!c->pager()->previewReady(i)) return false;
    return true;
}

} // namespace

static void BM_ComposerOpenNinePhotos(benchmark::State& state) {
    const QList<PickedFile> files = ninePhotos();
    QWidget window;
    window.resize(1100, 760);
    window.show();
    std::vector<double> previews, frames;
    double growth = 0;
    for (auto _ : state) {
        spinUntil([] { return false; }, 50);
        composerResetPeak();
        const qint64 before = composerPeak("VmRSS:");
        QElapsedTimer t;
        t.start();
        MediaComposer* c = MediaComposer::open(&window, files, true, composerNoSend());
        window.repaint();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        frames.push_back(t.nsecsElapsed() / 1e6);
        // Previews land away from the UI thread.
        if (!spinUntil([&] { return shownPreviews(c); }, 30000)) state.SkipWithError("previews did not land");
        previews.push_back(t.nsecsElapsed() / 1e6);
        growth = std::max(growth, (composerPeak() - before) / 1048576.0);
        delete c;
    }
    state.counters["first_frame_median_ms"] = medianOf(frames);
    state.counters["previews_ms"] = medianOf(previews);
    state.counters["peak_growth_mib"] = growth;
    state.counters["decoded_photo_mib"] = 4000.0 * 3000 * 4 / 1048576;
}
BENCHMARK(BM_ComposerOpenNinePhotos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

static void BM_ComposerPageChange(benchmark::State& state) {
    QWidget window;
    window.resize(1100, 760);
    window.show();
    MediaComposer* c = MediaComposer::open(&window, ninePhotos(), true, composerNoSend());
    spinUntil([&] { return shownPreviews(c); }, 30000);
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 9;
        c->model()->setPage(page);
        window.repaint();
    }
    delete c;
}
BENCHMARK(BM_ComposerPageChange)->Unit(benchmark::kMillisecond)->Iterations(200);

static void BM_ComposerCaptionKeystroke(benchmark::State& state) {
    QWidget window;
    window.resize(1100, 760);
    window.show();
    MediaComposer* c = MediaComposer::open(&window, ninePhotos(), true, composerNoSend());
    spinUntil([&] { return shownPreviews(c); }, 30000);
    QPlainTextEdit* caption = c->caption();
    caption->setFocus();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(caption, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(caption, &release);
        QCoreApplication::processEvents();
        window.repaint();
    }
    delete c;
}
BENCHMARK(BM_ComposerCaptionKeystroke)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
