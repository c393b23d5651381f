// The group information page and its invite dialog: the page's first painted frame (built, laid
// out and painted, with 50 pins), the invite dialog's first frame over 2,000 friends, and one
// search keystroke in it (the matches found again and the painted rows repainted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <memory>

#include "bench_main.h"
#include "kit/kx_style_dialogs.h"
#include "pages/info_pages_group.h"

using namespace qz;

namespace {

GroupInfoArgs groupArgs() {
    GroupInfoArgs a;
    a.group.groupID = QStringLiteral("g1");
    a.group.name = QStringLiteral("周末徒步 Weekend hikers");
    a.group.memberCount = 180;
    // The owner is the same ID as myUserID below, so the page is built as its owner sees it.
    a.group.ownerUserID = QStringLiteral("1000000001");
    a.group.introduction = QStringLiteral("周六早上八点，山脚集合");
    for (int i = 0; i < 50; ++i) a.group.pins << GroupPin{QStringLiteral("m%1").arg(i), QStringLiteral("pin %1").arg(i), {}, i};
    a.myUserID = QStringLiteral("1000000001");
    return a;
}

QList<Person> friendsOf(int n) {
    QList<Person> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Person p;
        p.userID = QString::number(2000000000 + i);
        // Every third name, starting with i = 0, is a hiker: of 2,000 friends 667 contain 徒 and
        // 1,333 start with "Friend", so the searches below match different shares of the list.
        p.nickname = i % 3 ? QStringLiteral("Friend %1 朋友").arg(i) : QStringLiteral("徒步 hiker %1").arg(i);
        out << p;
    }
    return out;
}

void pageFirstFrame(benchmark::State& state) {
    // Prepared outside the factory, so building the arguments is not part of making a page.
    const GroupInfoArgs args = groupArgs();
    timeFirstFrames(state, QSize(480, 820), [&] { return std::make_unique<GroupInfoPage>(args); });
}

void inviteFirstFrame(benchmark::State& state) {
    const QList<Person> friends = friendsOf(int(state.range(0)));
    QWidget window;
    window.resize(480, 820);
    // Shown before the loop, so the window's own first show is not counted as the dialog's.
    window.show();
    std::vector<double> ms;
    for (auto _ : state) {
        KxAnswer answer;
        QElapsedTimer t;
        t.start();
        auto* dialog = new InviteDialog(&window, &answer, friends);
        dialog->open();
        // repaint() paints at once, where update() would only queue the work past the end of the
        // measurement.
        window.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // Deleted while timing is paused, and before answer, whose address the dialog was given,
        // goes out of scope. It also keeps dialogs from piling up in the shared window.
        delete dialog;
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(ms);
}

void inviteKeystroke(benchmark::State& state) {
    const QList<Person> friends = friendsOf(int(state.range(0)));
    QWidget window;
    window.resize(480, 820);
    window.show();
    KxAnswer answer;
    auto* dialog = new InviteDialog(&window, &answer, friends);
    dialog->open();
    window.repaint();
    // Neighbouring entries differ, also from last back to first, so each setText() really changes
    // the text; setting the same text again would signal no change. The last one begins 1,000 of
    // the 2,000 IDs, 2000001000 to 2000001999.
    const QStringList typed{QStringLiteral("f"), QStringLiteral("fr"), QStringLiteral("徒"), QStringLiteral("2000001")};
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        const QString text = typed[n++ % typed.size()];
        QElapsedTimer t;
        t.start();
        dialog->searchField()->setText(text);
        window.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
    // Done by hand because locals go in reverse order: answer would be destroyed before window,
    // and so before a dialog left for window to delete.
    delete dialog;
}

} // namespace

BENCHMARK(pageFirstFrame)->Name("BM_GroupPageFirstFrame")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(inviteFirstFrame)->Name("BM_InviteDialogFirstFrame")->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);
// Keystrokes repeat for at least a second, while the first-frame runs above have fixed counts,
// which bound the number of pages and dialogs built.
BENCHMARK(inviteKeystroke)->Name("BM_InviteDialogKeystroke")->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
