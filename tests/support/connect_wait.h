#pragma once
// Ends a gateway's connect() on the fake clock for the suites that connect over real sockets.

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include "clock.h"
#include "qz_test.h"

namespace qz::test {

// Ends connect()'s 1.5 s wait exactly 1.5 s after the link came up (the tests count their times
// from there). Call it once the link is up. connect() arms the wait when its dial's end reaches it,
// which is queued as the link comes up: that resume runs first, with the clock standing still. A
// step taken before it would arm the wait only after the step, and the link's own times (its
// beats, its hold of the shown state) would then run ahead of the test's by as much.
inline void finishConnect(FakeClock& clock, QCoro::Task<void>& task) {
    QCoreApplication::sendPostedEvents();
    clock.advance(1500);
    await(std::move(task));
}

} // namespace qz::test
