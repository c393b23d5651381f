#pragma once
// What one chat's change costs whatever shows the home session: the benchmarks of the chat list
// and of the whole home page time the same step, so their figures compare.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <benchmark/benchmark.h>
#include <vector>

#include "bench_main.h"
#include "chat/read_marks.h"
#include "front/home_session.h"

namespace qz::bench {

// The session's coalesced change delivered, so the first timed step finds nothing pending.
inline void settle(HomeSession& s) {
    QSignalSpy spy(&s, &HomeSession::changed);
    s.setState();
    spy.wait(5000);
}

// Each iteration bumps the chat's unread count (a chat on screen keeps its place) and times the
// turn that follows: the coalesced change, then the repaint of what it marked dirty (its row, the
// tab). The median goes beside the mean as median_ms.
inline void timeUnreadChanges(benchmark::State& state, HomeSession& s, Thread& chat) {
    qint64 n = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.setState([&] { ReadMarks::takeCount(chat, ++n % 50, 0); });
        QCoreApplication::sendPostedEvents(&s, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = medianOf(ms);
}

} // namespace qz::bench
