// The moments feed at 1100 x 760 with 1,000 posts of pictures: a wheel step's repaint with the
// pictures in the cache and while they are still arriving, the first frame painted from a cached
// first page, and what the decoded pictures hold in the cache.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include "bench_main.h"
#include "bridge/net_image.h"
#include "base/picture_cache.h"
#include "moments/moments_page.h"

using namespace qz;

namespace {

constexpr QSize kFeedWindow(1100, 760);

// Gives posts different heights by index: 1 to 9 pictures, 0 to 3 likes and 0 to 2 comments. Post
// 7 has 8 pictures, 3 likes and 1 comment. A thousand posts hold 4,996 pictures.
QList<Moment> feedPosts(int n) {
    QList<Moment> out;
    for (int i = 0; i < n; ++i) {
        Moment m;
        m.id = QStringLiteral("m%1").arg(i);
        m.author = {QString::number(3000 + i % 9), QStringLiteral("朋友 %1").arg(i % 9), {}, false};
        m.text = QStringLiteral("周末去爬山，天气很好，风景也不错。第 %1 天 https://mivora.test/a 🌄").arg(i);
        const int pictures = 1 + i % 9;
        for (int k = 0; k < pictures; ++k)
            m.images << MomentImage{QStringLiteral("https://media.mivora.test/p/%1-%2.jpg").arg(i).arg(k), 800, 600};
        // Each post is a minute older than the one before, so the list is already in newest-first
        // order.
        m.at = 1767225600000LL - i * 60000;
        for (int k = 0; k < i % 4; ++k) m.likes << MomentPerson{QString::number(4000 + k), QStringLiteral("赞 %1").arg(k), {}, false};
        for (int k = 0; k < i % 3; ++k)
            m.comments << MomentComment{QStringLiteral("c%1").arg(k), {QString::number(5000 + k), QStringLiteral("评论者"), {}, false},
                                        std::nullopt, QStringLiteral("说得对！"), m.at, false, false};
        out << m;
    }
    return out;
}

QCoro::Task<MomentPage> feedPageOf(QList<Moment> posts) {
    MomentPage p;
    p.items = std::move(posts);
    co_return p;
}

// Every picture the feed shows, decoded at its tile's width, put in the picture cache.
void cachePictures(const QList<Moment>& posts, double dpr) {
    // One plain tile stands for every picture: 194 pixels is 97 at a device pixel ratio of 2, and
    // at 4 bytes a pixel it takes 150,544 bytes.
    QImage tile(194, 194, QImage::Format_RGB32);
    tile.fill(QColor(120, 160, 200));
    for (const Moment& m : posts)
        for (const MomentImage& i : m.images)
            for (double w : {97.0, 220.0}) {
                // The decode width is derived from the device pixel ratio, so dpr must be the
                // ratio of the view that will paint. With another ratio the keys could differ from
                // those the view looks up, and the cached run would paint placeholders.
                const PictureRef ref = netImageSized(i.url, momentDecodeWidth(w, dpr));
                PictureCache::instance().insert(ref->key(), tile);
            }
}

// The order of the members matters. The list points to the hub and its loader reads posts through
// this, and the view is given both, so they are declared before it and destroyed after it. A Feed
// must also stay where it was built, since the loader keeps its address.
struct Feed {
    MomentsHub hub{Session{QStringLiteral("1000"), QStringLiteral("t"), {}, {}}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    QList<Moment> posts = feedPosts(1000);
    MomentList list{&hub, [this](QString) { return feedPageOf(posts); }, false};
    std::unique_ptr<MomentListView> view;
    QImage frame{kFeedWindow, QImage::Format_ARGB32_Premultiplied};
    Feed() {
        MomentListView::Setup s;
        s.hub = &hub;
        s.list = &list;
        s.cover = [] { return MomentCoverModel{true, QStringLiteral("Me"), {}, {}, {}, false}; };
        view = std::make_unique<MomentListView>(s);
        view->resize(kFeedWindow);
        // The view is made on an empty list and the posts arrive through this refresh. Waiting
        // here means the object is ready to paint once constructed.
        QCoro::waitFor(list.refresh());
    }
    void paint() { view->viewport()->render(&frame); }
    // Scrolls one notch down without painting, and returns false when the scroll bar did not move,
    // which is how the caller learns that the end is reached.
    bool wheel() {
        const int before = view->verticalScrollBar()->value();
        const QPointF at(kFeedWindow.width() / 2.0, kFeedWindow.height() / 2.0);
        QWheelEvent e(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
        return view->verticalScrollBar()->value() != before;
    }
};

void wheelSteps(benchmark::State& state, bool cached) {
    // Emptied first, so pictures left by an earlier benchmark neither help the arriving run nor
    // count in the memory figure.
    PictureCache::instance().clear();
    Feed f;
    // Has to come after the Feed is made, as the keys need its view's pixel ratio.
    if (cached) cachePictures(f.posts, f.view->devicePixelRatioF());
    f.paint();
    std::vector<double> steps;
    for (auto _ : state) {
        // The wheel event is handled before the clock below starts, so median_ms covers the
        // repaint alone, while the library's own time includes both. At the end of the feed the
        // view goes back to the top, and this step paints that position.
        if (!f.wheel()) {
            state.PauseTiming();
            f.view->verticalScrollBar()->setValue(0);
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        f.paint();
        steps.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(steps);
    // Read after the last step: what the whole picture cache holds then, in units of 1,048,576
    // bytes.
    state.counters["cached_pictures_MiB"] = double(PictureCache::instance().bytes()) / (1024.0 * 1024.0);
}

void BM_MomentsWheelStepCached(benchmark::State& state) { wheelSteps(state, true); }
BENCHMARK(BM_MomentsWheelStepCached)->Unit(benchmark::kMillisecond)->Iterations(400);

// The pictures are asked for as they come into view (their loads fail here: no network), so each
// step also starts loads and paints placeholders.
void BM_MomentsWheelStepArriving(benchmark::State& state) { wheelSteps(state, false); }
BENCHMARK(BM_MomentsWheelStepArriving)->Unit(benchmark::kMillisecond)->Iterations(400);

// The feed from its cached first page (50 posts) to its first painted frame.
void BM_MomentsFirstFrameFromCache(benchmark::State& state) {
    MomentsHub hub{Session{QStringLiteral("1000"), QStringLiteral("t"), {}, {}}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const QList<Moment> cached = feedPosts(50);
    QImage frame(kFeedWindow, QImage::Format_ARGB32_Premultiplied);
    // List, refresh, view and first render are all made anew in each pass and timed together, as
    // is their destruction at the end of the body. The hub, the posts and the frame are made once
    // outside.
    for (auto _ : state) {
        MomentList list(&hub, [&cached](QString) { return feedPageOf(cached); }, false);
        // Unlike in Feed, the list is filled before the view exists, so the view starts out with
        // its posts.
        QCoro::waitFor(list.refresh());
        MomentListView::Setup s;
        s.hub = &hub;
        s.list = &list;
        s.cover = [] { return MomentCoverModel{true, QStringLiteral("Me"), {}, {}, {}, false}; };
        MomentListView view(s);
        view.resize(kFeedWindow);
        view.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_MomentsFirstFrameFromCache)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
