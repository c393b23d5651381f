#pragma once
// Time for the whole program goes through here, so tests can drive back-offs, debounces and
// expiry with a fake clock, exactly and without waiting.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include <QCoro/QCoroTask>

#include "engine_export.h"

namespace qz {

class FakeClock;

namespace Clock {
// Milliseconds since the epoch.
MIVORA_ENGINE_EXPORT qint64 now();
// Milliseconds on a clock that never goes back (for measuring durations).
MIVORA_ENGINE_EXPORT qint64 monotonic();
// Runs fn once after ms, unless context is gone by then. The timer is a child of context and fn
// lives as long as the timer: fn must not own context (a shared pointer to it), or the timer,
// deleted after it fired, deletes its own parent while it is being deleted.
MIVORA_ENGINE_EXPORT void singleShot(qint64 ms, QObject* context, std::function<void()> fn);
// Resumes after ms on the UI thread.
MIVORA_ENGINE_EXPORT QCoro::Task<void> sleep(qint64 ms);
// The fake clock in force, or null when the real one is.
MIVORA_ENGINE_EXPORT FakeClock* fake();
} // namespace Clock

// A timer driven by the clock in force when it is started.
class MIVORA_ENGINE_EXPORT Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(qint64 ms) { interval_ = ms; }
    qint64 interval() const { return interval_; }
    void setSingleShot(bool s) { singleShot_ = s; }
    bool isSingleShot() const { return singleShot_; }
    void start(qint64 ms);
    void start() { start(interval_); }
    void stop();
    bool isActive() const { return active_; }

Q_SIGNALS:
    void timeout();

private:
    friend class FakeClock;
    void fire();

    QTimer* real_ = nullptr;
    QPointer<FakeClock> fake_;
    qint64 interval_ = 0;
    qint64 due_ = 0;
    quint64 order_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
};

// Installed for its lifetime; time stands still until advance().
class MIVORA_ENGINE_EXPORT FakeClock : public QObject {
    Q_OBJECT
public:
    explicit FakeClock(qint64 startMs = 1767225600000LL /* 2026-01-01 */, QObject* parent = nullptr);
    ~FakeClock() override;

    qint64 now() const { return now_; }
    qint64 monotonic() const { return now_ - start_; }
    // Moves time forward, firing every timer due on the way in time order (equal times in the
    // order they were started), each at its own due time.
    void advance(qint64 ms);
    void setNow(qint64 ms) { now_ = ms; }
    int pendingTimers() const { return int(timers_.size()); }
    // The time until the next timer fires, or -1.
    qint64 nextDueIn() const;

private:
    friend class Timer;
    void arm(Timer* t);
    void disarm(Timer* t);

    qint64 start_;
    qint64 now_;
    quint64 counter_ = 0;
    QList<QPointer<Timer>> timers_;
};

} // namespace qz
