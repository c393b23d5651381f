// Moments shared into a chat and the notice inbox at 1100 x 760: each wheel step of a chat of
// 5,000 messages of which 500 are moment cards (their faces and thumbnails in the picture cache),
// and each wheel step through an inbox of 1,000 notices.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include "bench_main.h"
#include "bridge/net_image.h"
#include "chat/row_rules.h"
#include "conversation/timeline.h"
#include "base/picture_cache.h"
#include "moments/moment_detail.h"
#include "timeline_fixture.h"

using namespace qz;

namespace {

constexpr QSize kShareWindow(1100, 760);

// Builds on the mixed chat from the fixture and turns every tenth message into a moment card:
// indexes 5, 15, 25 and so on to 4995, which makes 500 cards in 5,000 messages. The cards are
// spread evenly, so wheel steps keep meeting them among ordinary rows.
QList<TextMessage> chatWithShares() {
    QList<TextMessage> messages = test::mixedChat(5000, true);
    for (int i = 5; i < messages.size(); i += 10) {
        MomentShare s;
        s.postID = QStringLiteral("p%1").arg(i);
        // The sender is taken modulo 7, so the 500 cards share seven people and seven face URLs:
        // message 5 is from u5, message 15 from u1.
        s.userID = QStringLiteral("u%1").arg(i % 7);
        s.name = QStringLiteral("朋友 %1").arg(i % 7);
        s.face = QStringLiteral("https://media.mivora.test/f/%1.jpg").arg(i % 7);
        // Indexes divisible by 3 get no text, so cards without words are laid out too: message 15
        // has none, messages 5 and 25 have some.
        s.text = i % 3 ? QStringLiteral("周末去爬山，天气很好，风景也不错，山顶的云像海一样 🌄 第 %1 天").arg(i) : QString();
        s.thumb = i % 2 ? QStringLiteral("https://media.mivora.test/t/%1.jpg").arg(i) : QString();
        s.media = s.thumb.isEmpty() ? QStringLiteral("text") : QStringLiteral("image");
        s.count = s.thumb.isEmpty() ? 0 : 3;
        // m refers to the very slot that is replaced below. That works because the new message is
        // built completely from m before it is assigned over it. Identity, time and sequence
        // number are carried over, so the card stands where the old message stood.
        const TextMessage& m = messages[i];
        messages[i] = TextMessage({.clientMsgID = m.clientMsgID(),
                                   .sendID = m.sendID(),
                                   .recvID = m.recvID(),
                                   .text = QStringLiteral("[朋友圈] %1：%2").arg(s.name, s.text),
                                   .sendTime = m.sendTime(),
                                   .groupID = m.groupID(),
                                   .seq = m.seq(),
                                   .isRead = m.isRead(),
                                   .senderName = m.senderName(),
                                   .card = s.toCard()});
    }
    return messages;
}

// Takes each key from netImageSized instead of making one from the URL, so a picture lies under
// the key of a request for that URL at that width. The widths here, 44 for faces and 116 for
// thumbnails, must follow what the chat's cards ask for, or the benchmark would measure loading
// instead of cached painting.
void cacheSharePictures(const QList<TextMessage>& messages) {
    QImage tile(128, 128, QImage::Format_RGB32);
    tile.fill(QColor(120, 160, 200));
    // Messages whose card holds no share are skipped.
    for (const TextMessage& m : messages)
        if (const auto s = MomentShare::from(m.card())) {
            PictureCache::instance().insert(netImageSized(s->face, 44)->key(), tile);
            if (!s->thumb.isEmpty()) PictureCache::instance().insert(netImageSized(s->thumb, 116)->key(), tile);
        }
}

// Varies the rows by index: the kinds take turns, eleven people repeat, and every 17th notice from
// the first on (0, 17, 34) has lost its post.
QList<MomentNotice> inboxNotices(int n) {
    QList<MomentNotice> out;
    static const QStringList kinds = {QStringLiteral("like"), QStringLiteral("reply"), QStringLiteral("mention")};
    for (int i = 0; i < n; ++i) {
        MomentNotice x;
        x.fromPerson = {QString::number(3000 + i % 11), QStringLiteral("朋友 %1").arg(i % 11), {}, false};
        x.kind = kinds[i % 3];
        x.postID = QStringLiteral("p%1").arg(i);
        x.text = QStringLiteral("说得对！周末一起去吧，我也想看看山顶的云海 %1").arg(i);
        x.postText = QStringLiteral("周末去爬山，天气很好");
        x.postGone = i % 17 == 0;
        // Notices run from newest to oldest, one minute (60,000 ms) apart.
        x.at = 1767225600000LL - i * 60000;
        // Indexes 0 to 20 stay unread, so the 21 newest notices are the unread ones.
        x.read = i > 20;
        out << x;
    }
    return out;
}

// The list is taken by value, so the coroutine owns its items and does not depend on the caller's
// list while it runs.
QCoro::Task<MomentNoticePage> inboxPageOf(QList<MomentNotice> items) {
    MomentNoticePage p;
    p.items = std::move(items);
    co_return p;
}

} // namespace

static void BM_ShareChatWheelStep(benchmark::State& state) {
    const QList<TextMessage> messages = chatWithShares();
    PictureCache::instance().clear();
    cacheSharePictures(messages);
    Timeline t;
    t.resize(kShareWindow);
    t.setInputs(test::inputsOf(messages, true));
    QImage frame(kShareWindow, QImage::Format_ARGB32_Premultiplied);
    // Painted once before the loop, so the cost of the first frame does not fall on the first
    // step.
    t.render(&frame);
    std::vector<double> steps;
    double worst = 0;
    for (auto _ : state) {
        const qreal before = t.offset();
        const QPointF at(kShareWindow.width() / 2.0, kShareWindow.height() / 2.0);
        // An angle delta of 120 is one notch of a common wheel (15 degrees in eighths of a
        // degree). Positive scrolls up, towards earlier messages; the inbox below uses -120 to go
        // down.
        QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QElapsedTimer clock;
        // Each step is timed by a clock of its own, event and repaint together, because the
        // library's average would give neither the median nor the worst step.
        clock.start();
        QApplication::sendEvent(&t, &e);
        t.render(&frame);
        const double ms = clock.nsecsElapsed() / 1e6;
        steps.push_back(ms);
        worst = std::max(worst, ms);
        // An unchanged offset means the wheel had nowhere left to go. The view returns to offset 0
        // and is painted there with the timing paused, so the next step starts from a painted
        // position.
        if (t.offset() == before) {
            state.PauseTiming();
            t.jumpToOffset(0);
            t.render(&frame);
            state.ResumeTiming();
        }
    }
    state.counters["median_ms"] = medianOf(steps);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ShareChatWheelStep)->Unit(benchmark::kMillisecond)->Iterations(3000);

static void BM_InboxWheelStep(benchmark::State& state) {
    const QList<MomentNotice> notices = inboxNotices(1000);
    // The loader ignores its argument and returns all 1,000 notices as one page. It holds notices
    // by reference, so the list must outlive the inbox.
    MomentInbox inbox(nullptr, [&notices](QString) { return inboxPageOf(notices); });
    // Waits for the page before the view is made, so the first render already has the notices.
    QCoro::waitFor(inbox.load());
    MomentInboxView view(nullptr, &inbox);
    view.resize(kShareWindow);
    QImage frame(kShareWindow, QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&frame);
    std::vector<double> steps;
    double worst = 0;
    for (auto _ : state) {
        const int before = view.verticalScrollBar()->value();
        const QPointF at(kShareWindow.width() / 2.0, kShareWindow.height() / 2.0);
        QWheelEvent e(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QElapsedTimer clock;
        clock.start();
        // Sent to the viewport, where a Qt scroll area receives its wheel events.
        QApplication::sendEvent(view.viewport(), &e);
        view.viewport()->render(&frame);
        const double ms = clock.nsecsElapsed() / 1e6;
        steps.push_back(ms);
        worst = std::max(worst, ms);
        if (view.verticalScrollBar()->value() == before) {
            state.PauseTiming();
            view.verticalScrollBar()->setValue(0);
            state.ResumeTiming();
        }
    }
    state.counters["median_ms"] = medianOf(steps);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_InboxWheelStep)->Unit(benchmark::kMillisecond)->Iterations(3000);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
