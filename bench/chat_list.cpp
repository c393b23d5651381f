// The chat list in a 1100 x 760 window through the scaling layer at 105 %: its first paint, one
// wheel-notch scroll step (the whole window repainted), and a change in one chat (the list read
// again, that chat's record rebuilt, its row and the tab repainted). The
// list holds chats of mixed kinds: texts, pictures, voice clips, calls, groups with mentions,
// pending and read messages, drafts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

#include "chat/read_marks.h"
#include "front/chat_list_rows.h"
#include "chat/model_edit.h"
#include "front/home_session.h"
#include "home/list_pane.h"
#include "shell/main.h"
#include "shell/screen_scale.h"
#include "unread_change.h"

using namespace qz;

namespace {

const QString kMe = QStringLiteral("1000000001");
const QSize kWindow(1100, 760);
constexpr double kScale = 1.05;
constexpr int kPaneWidth = 380;

QString callText(const QString& action, qint64 seconds) {
    return QStringLiteral(R"({"v":1,"action":"%1","callID":"c1","room":"c1","kind":"voice","from":"%2","to":"2000000000","seconds":%3})")
        .arg(action, kMe)
        .arg(seconds);
}

// Everything derives from the index, so sessions filled with the same count hold the same list;
// 500 chats mean 10,000 messages.
void fill(HomeSession& s, int chats) {
    const qint64 t0 = 1767225600000LL;
    for (int i = 0; i < chats; ++i) {
        const bool group = i % 5 == 1;
        const QString id = group ? QStringLiteral("g%1").arg(i) : QString::number(2000000000 + i);
        Thread t(id, group, i % 7 == 0 ? QStringLiteral("周末徒步 Weekend hikers %1").arg(i) : QStringLiteral("Friend %1 朋友").arg(i));
        // Each chat is one minute older than the one before it. The product is taken in 64 bits,
        // as an int would overflow from chat 35,792 on.
        const qint64 at = t0 - qint64(i) * 60000;
        for (int k = 0; k < 20; ++k) {
            TextMessageFields f;
            f.clientMsgID = QStringLiteral("m%1-%2").arg(i).arg(k);
            f.sendID = k % 3 == 0 ? kMe : (group ? QStringLiteral("300000000%1").arg(k % 4) : id);
            f.recvID = group ? QString() : (f.sendID == kMe ? id : kMe);
            f.groupID = group ? id : QString();
            f.sendTime = at - (20 - k) * 1000;
            f.seq = k + 1;
            f.text = QStringLiteral("消息 %1，明天见 😀 see you tomorrow at the usual place").arg(k);
            // Adding i shifts the kinds from chat to chat, so the last messages differ too: with k
            // = 19, chat 0 ends on case 1, a picture, and chat 1 on case 2, a voice clip.
            switch ((i + k) % 9) {
            case 1: f.mediaKind = QStringLiteral("image"), f.mediaName = QStringLiteral("a.jpg"), f.text.clear(); break;
            case 2: f.mediaKind = QStringLiteral("voice"), f.mediaSeconds = 7, f.text.clear(); break;
            case 3:
                // The commas make one statement, so the condition covers all four assignments: in
                // a group the message stays a plain text from the sender chosen above.
                if (!group) f.serviceKind = QStringLiteral("call"), f.text = callText(QStringLiteral("hangup"), 90), f.sendID = kMe, f.recvID = id;
                break;
            case 4: f.mentions.insert(kMe, QStringLiteral("me")), f.text = QStringLiteral("@me 看这个"); break;
            case 5: f.localStatus = k == 19 ? QStringLiteral("pending") : QString(); break;
            default: break;
            }
            t.mutableMessages() << TextMessage(f);
        }
        ReadMarks::takeCount(t, i % 4 == 0 ? i % 13 : 0, 0);
        t.setMuted(i % 11 == 0);
        t.setPinned(i % 50 == 0);
        if (i % 17 == 0) t.setDraft(QStringLiteral("草稿 draft"));
        // Both conditions hold for chats 6, 21, 36 and so on. The id must match the one built
        // above for k = 19, the chat's last message.
        if (group && i % 3 == 0) ReadMarks::setMentions(t, {QStringLiteral("m%1-19").arg(i)});
        ModelEdit::model(s).putThread(std::move(t));
    }
}

// Members are destroyed in reverse order, so the window, whose pane was given a raw pointer to the
// session, goes before the session. The pane is owned by its parent widget, not by this struct, so
// its pointer must not be used once the window is reset.
struct Scene {
    std::unique_ptr<HomeSession> session;
    std::unique_ptr<QWidget> window;
    Pane* pane = nullptr;
};

std::unique_ptr<HomeSession> filledSession(int chats) {
    auto session = std::make_unique<HomeSession>(Session{kMe, QStringLiteral("t"), {}, QStringLiteral("me@x")}, nullptr);
    fill(*session, chats);
    bench::settle(*session);
    return session;
}

// The list pane at its width at the left of the window, through the scaling layer (not shown yet).
std::unique_ptr<QWidget> paneWindow(HomeSession* session, Pane** pane) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    *pane = new Pane(session, PaneHooks{}, page);
    (*pane)->setFixedWidth(kPaneWidth);
    row->addWidget(*pane);
    row->addStretch(1);
    auto window = std::make_unique<DesktopDensity>(page, kScale);
    // The size is divided by the scale so that the scaled window comes out at the intended size:
    // 1100 / 1.05 rounds to 1048 and 760 / 1.05 to 724.
    window->resize(qRound(kWindow.width() / kScale), qRound(kWindow.height() / kScale));
    return window;
}

Scene makeScene(int chats) {
    Scene sc;
    sc.session = filledSession(chats);
    sc.window = paneWindow(sc.session.get(), &sc.pane);
    return sc;
}

// Each pass starts from a session of its own, filled while the clock is paused. The time covers
// building the pane and window, showing it, and a repaint, which paints at once instead of waiting
// for the event loop.
void firstPaint(benchmark::State& state) {
    const int chats = int(state.range(0));
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = filledSession(chats);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        Pane* pane = nullptr;
        auto window = paneWindow(session.get(), &pane);
        window->show();
        window->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // The window goes first, as its pane still points to the session; both are torn down
        // outside the timed part.
        window.reset();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
    // The benchmarks run in one process, so the scale is put back before the next one starts.
    setScreenScale(1.0);
}

void scrollStep(benchmark::State& state) {
    Scene sc = makeScene(int(state.range(0)));
    sc.window->show();
    QCoreApplication::processEvents();
    ChatListView* view = sc.pane->chatList()->view();
    QWidget* vp = view->viewport();
    // One notch of a common wheel, 15 degrees in Qt's eighths of a degree; a negative value
    // scrolls down.
    int direction = -120;
    const auto step = [&] {
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
        // Turns round at either end, so that a long run goes on scrolling instead of repainting a
        // list that stands still.
        if (view->verticalScrollBar()->value() >= view->verticalScrollBar()->maximum()) direction = 120;
        if (view->verticalScrollBar()->value() <= 0) direction = -120;
        sc.window->repaint();
    };
    for (int i = 0; i < 20; ++i) step();
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        step();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
    state.counters["layouts"] = view->layoutsBuilt();
    sc.window.reset();
    sc.session.reset();
    setScreenScale(1.0);
}

void oneRowChange(benchmark::State& state) {
    Scene sc = makeScene(int(state.range(0)));
    sc.window->show();
    QCoreApplication::processEvents();
    ChatListView* view = sc.pane->chatList()->view();
    HomeSession& s = *sc.session;
    // A chat on screen that is not pinned: its place stays when its unread count changes.
    Thread* chat = ModelEdit::model(s).thread(view->keys().at(3));
    // Taken after the window is shown, so records built before that point are left out of the
    // difference.
    const qint64 builtBefore = s.listRows().rows().built;
    bench::timeUnreadChanges(state, s, *chat);
    state.counters["records_per_change"] = benchmark::Counter(double(s.listRows().rows().built - builtBefore), benchmark::Counter::kAvgIterations);
    sc.window.reset();
    sc.session.reset();
    setScreenScale(1.0);
}

} // namespace

// The count is fixed because the library otherwise sizes a run by measured time, which leaves out
// the paused filling of up to 2000 chats.
BENCHMARK(firstPaint)->Name("BM_ChatListFirstPaint")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(scrollStep)->Name("BM_ChatListScrollStep")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(oneRowChange)->Name("BM_ChatListOneRowChange")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
