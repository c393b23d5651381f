// What the store costs the UI thread with a busy account (200 chats, 80 kept messages each):
// one model change (a message staged, the turn's flush handing the box to the store), one
// keystroke in the composer, and the longest stall while messages arrive at 20 a second. The
// store's writer runs beside on its own thread, as in the app; the figures are the UI thread's.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <sys/resource.h>

#include "base/detached_task.h"
#include "bench_main.h"
#include "chat/read_marks.h"
#include "front/conversation_bindings.h"
#include "front/home_session.h"
#include "chat/home_store.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "home_box_fixture.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {

constexpr int kChats = 200;
constexpr int kKept = 80;
const QString kMe = QStringLiteral("1000000001");

// Page faults of this thread so far: a turn that faults in fresh pages spends kernel time that
// counts as its CPU time though the code did no more work.
long threadFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

using bench_box::peerOf;

TextMessage sample(int chat, int n) { return bench_box::plainMessage(kMe, QStringLiteral("m"), chat, n); }

// A signed-in account whose box holds 200 x 80 and has been written once.
struct Account {
    QTemporaryDir dir;
    bench_box::QuietHomeView view;
    std::unique_ptr<HomeSession> session;
    Account() {
        PrefsStore::setInstance(std::make_unique<PrefsStore>(dir.filePath(QStringLiteral("prefs.sqlite"))));
        session = std::make_unique<HomeSession>(Session{kMe, QStringLiteral("token"), {}, QStringLiteral("me@mivora.test")}, &view);
        detachTask(session->store().restoreLocal());  // an empty box, read at once
        ThreadMap map;
        for (int c = 0; c < kChats; ++c) {
            Thread t(peerOf(c), false, QStringLiteral("聊天 %1").arg(c));
            for (int n = 0; n < kKept; ++n) t.mutableMessages() << sample(c, n);
            ReadMarks::takeCount(t, t.unread(), kKept);
            map.put(std::move(t));
        }
        session->setState([&] { ModelEdit::model(*session).replaceThreads(map); });
        session->remember();
        QCoreApplication::sendPostedEvents();
        PrefsStore::instance().flush(60000);
    }
    ~Account() {
        session.reset();
        PrefsStore::setInstance(nullptr);
    }
    // The turn after a change: the session's queued flush (the box handed over, rows settled).
    static void turn() { QCoreApplication::sendPostedEvents(); }
};

// One message arriving and stored: staged live, then the turn's flush encodes the changed chat
// and hands the box to the writer. The writer is let finish between changes (paused), as
// messages seldom come closer than its write.
void BM_ModelChangeUiThread(benchmark::State& state) {
    Account a;
    int n = kKept;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int chat = n % kChats;
        a.session->inbound().stage(sample(chat, kKept + n++), true);
        a.session->remember();
        Account::turn();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        PrefsStore::instance().flush(60000);
        state.ResumeTiming();
    }
    state.counters["medianMs"] = medianOf(ms);
}
BENCHMARK(BM_ModelChangeUiThread)->Unit(benchmark::kMillisecond)->Iterations(200);

// A keystroke in the composer: the draft changes in the model and the turn's flush runs; the
// box takes the draft once a second (a model change, above), not per key.
void BM_KeystrokeUiThread(benchmark::State& state) {
    Account a;
    a.session->setState([&] { ModelEdit::model(*a.session).setActiveKey(ModelEdit::model(*a.session).threads().keys().first()); });
    Account::turn();
    QString typed;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        typed += QChar(u'a' + char16_t(typed.size() % 26));
        a.session->bindings().draftChanged(typed);
        Account::turn();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["medianMs"] = medianOf(ms);
    state.counters["storeWrites"] = double(PrefsStore::instance().commitsForTesting());
}
BENCHMARK(BM_KeystrokeUiThread)->Unit(benchmark::kMillisecond)->Iterations(500);

// Messages arriving at 20 a second for the given seconds, with the event loop running as in the
// app: the longest time the UI thread spent in one arrival's turn, and the latest a 4 ms probe
// timer fired (a stall from anything else on the thread shows there).
void BM_ArrivalStalls(benchmark::State& state) {
    Account a;
    const qint64 seconds = state.range(0);
    double worstTurn = 0, worstLate = 0, worstTurnCpu = 0;
    long worstTurnFaults = 0, mostFaults = 0;
    int over8 = 0;
    std::vector<double> turns;
    for (auto _ : state) {
        QEventLoop loop;
        int n = 0;
        QTimer arrivals;
        arrivals.setTimerType(Qt::PreciseTimer);
        QObject::connect(&arrivals, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            const long faults0 = threadFaults();
            a.session->inbound().stage(sample(n % kChats, kKept + 1000 + n), true);
            ++n;
            a.session->remember();
            Account::turn();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            turns.push_back(ms);
            worstTurn = std::max(worstTurn, ms);
            const double cpu = threadCpuMs() - cpu0;
            const long faults = threadFaults() - faults0;
            mostFaults = std::max(mostFaults, faults);
            if (cpu > worstTurnCpu) {
                worstTurnCpu = cpu;
                worstTurnFaults = faults;
            }
            if (ms > 8) ++over8;
            if (n >= seconds * 20) loop.quit();
        });
        QElapsedTimer since;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double gap = double(since.nsecsElapsed()) / 1e6;
            worstLate = std::max(worstLate, gap - 4.0);
            since.restart();
        });
        arrivals.start(50);
        probe.start(4);
        since.start();
        loop.exec();
    }
    state.counters["worstTurnMs"] = worstTurn;
    // The thread's own CPU time in its longest turn: a wall time far above it is the machine
    // taking the core away, not work on the thread.
    state.counters["worstTurnCpuMs"] = worstTurnCpu;
    state.counters["worstTurnFaults"] = double(worstTurnFaults);
    state.counters["mostFaultsInATurn"] = double(mostFaults);
    state.counters["turnsOver8ms"] = over8;
    state.counters["medianTurnMs"] = medianOf(turns);
    state.counters["worstProbeLateMs"] = worstLate;
}
BENCHMARK(BM_ArrivalStalls)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
