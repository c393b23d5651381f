/*
 * Answers the time and runs timers from one of two sources, chosen by the shared g_fake pointer:
 * the system clock with a QTimer, or a fake clock moved by hand. A Timer picks its source when
 * started, so the fake clock must be installed before that. Under it, the timer queues itself with
 * a due time, and advance() takes due timers one by one and fires them.
 */
#include "clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <limits>

#include <QCoro/QCoroSignal>

namespace qz {

namespace {
FakeClock* g_fake = nullptr;

QElapsedTimer& monotonicTimer() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

qint64 Clock::now() { return g_fake ? g_fake->now() : QDateTime::currentMSecsSinceEpoch(); }

qint64 Clock::monotonic() { return g_fake ? g_fake->monotonic() : monotonicTimer().elapsed(); }

FakeClock* Clock::fake() { return g_fake; }

void Clock::singleShot(qint64 ms, QObject* context, std::function<void()> fn) {
    auto* t = new Timer(context);
    t->setSingleShot(true);
    QObject::connect(t, &Timer::timeout, t, [t, fn = std::move(fn)] {
        t->deleteLater();
        fn();
    });
    t->start(ms);
}

QCoro::Task<void> Clock::sleep(qint64 ms) {
    Timer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await qCoro(&t, &Timer::timeout);
}

Timer::Timer(QObject* parent) : QObject(parent) {}

Timer::~Timer() { stop(); }

void Timer::start(qint64 ms) {
    stop();
    interval_ = ms;
    active_ = true;
    if (g_fake) {
        fake_ = g_fake;
        due_ = g_fake->now() + qMax<qint64>(0, ms);
        g_fake->arm(this);
        return;
    }
    if (!real_) {
        real_ = new QTimer(this);
        real_->setTimerType(Qt::PreciseTimer);
        connect(real_, &QTimer::timeout, this, &Timer::fire);
    }
    real_->setSingleShot(singleShot_);
    real_->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

void Timer::stop() {
    active_ = false;
    if (real_) real_->stop();
    if (fake_) fake_->disarm(this);
    fake_ = nullptr;
}

void Timer::fire() {
    if (singleShot_) {
        // Stopped before timeout is emitted, so a handler can start the timer again.
        stop();
    } else if (fake_) {
        // Counts from the last due time, not from the present: interval 10 started at 100 and
        // advanced by 25 fires at 110 and 120. The minimum of 1 keeps a zero interval from holding
        // advance() in an endless loop.
        due_ += qMax<qint64>(1, interval_);
        fake_->arm(this);
    }
    Q_EMIT timeout();
}

FakeClock::FakeClock(qint64 startMs, QObject* parent) : QObject(parent), start_(startMs), now_(startMs) {
    g_fake = this;
}

FakeClock::~FakeClock() {
    if (g_fake == this) g_fake = nullptr;
    for (const auto& t : timers_)
        if (t) t->fake_ = nullptr;
}

void FakeClock::arm(Timer* t) {
    disarm(t);
    t->order_ = ++counter_;
    timers_.append(t);
}

void FakeClock::disarm(Timer* t) { timers_.removeAll(QPointer<Timer>(t)); }

qint64 FakeClock::nextDueIn() const {
    qint64 best = -1;
    for (const auto& t : timers_)
        if (t && (best < 0 || t->due_ - now_ < best)) best = qMax<qint64>(0, t->due_ - now_);
    return best;
}

void FakeClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    for (;;) {
        Timer* next = nullptr;
        // The search starts over after each firing, because a handler may start, stop or delete
        // timers.
        timers_.removeAll(QPointer<Timer>());
        for (const auto& t : timers_) {
            if (t->due_ > target) continue;
            if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)) next = t;
        }
        if (!next) break;
        // setNow() may have moved time past the due time; the clock must not step back.
        now_ = qMax(now_, next->due_);
        timers_.removeAll(QPointer<Timer>(next));
        next->fire();
    }
    now_ = target;
}

} // namespace qz
