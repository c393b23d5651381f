/*
 * Checks timers, single shots and coroutine sleeps against a fake clock that moves only on
 * advance(), and one single shot in real time. Each FakeClock lives inside its test; the last test
 * relies on none being left installed.
 */
#include "clock.h"
#include "qz_test.h"

using namespace qz;

class ClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fakeTimersFireInOrderAtTheirTimes();
    void periodicTimer();
    void stoppedTimerNeverFires();
    void singleShotDiesWithContext();
    void sleepResumesOnAdvance();
    void realTimerStillWorks();
};

// Starting at 1000, "a" is due at 1100, "b" and "c" at 1300. The jump to 2100 still shows "b" the
// time 1300, because the clock stops at each due time on its way.
void ClockTest::fakeTimersFireInOrderAtTheirTimes() {
    FakeClock clock(1000);
    QList<QPair<QString, qint64>> fired;
    Clock::singleShot(300, this, [&] { fired.append({QStringLiteral("b"), Clock::now()}); });
    Clock::singleShot(100, this, [&] { fired.append({QStringLiteral("a"), Clock::now()}); });
    Clock::singleShot(300, this, [&] { fired.append({QStringLiteral("c"), Clock::now()}); });
    clock.advance(99);
    QVERIFY(fired.isEmpty());
    clock.advance(1);
    QCOMPARE(fired.size(), 1);
    QCOMPARE(fired[0], qMakePair(QStringLiteral("a"), qint64(1100)));
    clock.advance(1000);
    QCOMPARE(fired.size(), 3);
    QCOMPARE(fired[1], qMakePair(QStringLiteral("b"), qint64(1300)));
    QCOMPARE(fired[2].first, QStringLiteral("c")); // same time: started first fires first
    QCOMPARE(Clock::now(), qint64(2100));
}

// Ticks fall at 10000, 20000 and 30000; the next is due at 40000, 5000 after the clock's stop at
// 35000.
void ClockTest::periodicTimer() {
    FakeClock clock;
    Timer t;
    t.setInterval(10000);
    int ticks = 0;
    connect(&t, &Timer::timeout, this, [&] { ++ticks; });
    t.start();
    clock.advance(35000);
    QCOMPARE(ticks, 3);
    QVERIFY(t.isActive());
    QCOMPARE(clock.nextDueIn(), qint64(5000));
}

void ClockTest::stoppedTimerNeverFires() {
    FakeClock clock;
    Timer t;
    t.setSingleShot(true);
    int ticks = 0;
    connect(&t, &Timer::timeout, this, [&] { ++ticks; });
    t.start(50);
    t.stop();
    clock.advance(100);
    QCOMPARE(ticks, 0);
    t.start(50);
    clock.advance(50);
    QCOMPARE(ticks, 1);
    QVERIFY(!t.isActive());
    QCOMPARE(clock.pendingTimers(), 0);
}

// The context dies before the due time, which drops the callback.
void ClockTest::singleShotDiesWithContext() {
    FakeClock clock;
    bool ran = false;
    {
        QObject context;
        Clock::singleShot(10, &context, [&] { ran = true; });
    }
    clock.advance(20);
    QVERIFY(!ran);
}

namespace {
QCoro::Task<qint64> sleeper(qint64 ms) {
    co_await Clock::sleep(ms);
    co_return Clock::now();
}
} // namespace

void ClockTest::sleepResumesOnAdvance() {
    FakeClock clock(0);
    bool done = false;
    qint64 at = -1;
    // Pointers are passed as parameters, which the coroutine copies into its frame; captures would
    // die with the temporary lambda at its first suspension.
    auto t = [](bool* d, qint64* a) -> QCoro::Task<void> {
        *a = co_await sleeper(1500);
        *d = true;
    }(&done, &at);
    clock.advance(1499);
    QCoreApplication::processEvents();
    QVERIFY(!done);
    clock.advance(1);
    // The awaiting coroutine may be resumed through the event loop.
    QVERIFY(qz::test::waitUntil([&] { return done; }, 2000));
    QCOMPARE(at, qint64(1500));
}

void ClockTest::realTimerStillWorks() {
    QVERIFY(!Clock::fake());
    bool ran = false;
    Clock::singleShot(1, this, [&] { ran = true; });
    // Nothing is advanced here: the wait has to let real time pass.
    QVERIFY(qz::test::waitUntil([&] { return ran; }, 2000));
}

QZ_TEST(ClockTest)
#include "clock_test.moc"
