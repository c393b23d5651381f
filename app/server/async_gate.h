#pragma once
// A one-at-a-time gate for asynchronous operations that read, change and write back a whole
// document over several awaited steps: holders run one after another, in the order they came,
// so no change is lost to another that started at the same time.
//
//   auto held = co_await gate.enter();   // released when `held` goes out of scope

#include <QCoreApplication>
#include <coroutine>
#include <deque>
#include <utility>

namespace qz {

class AsyncGate {
public:
    class Held {
    public:
        explicit Held(AsyncGate* g) : gate_(g) {}
        Held(Held&& o) noexcept : gate_(std::exchange(o.gate_, nullptr)) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (gate_) gate_->release();
        }

    private:
        AsyncGate* gate_;
    };
    struct Awaiter {
        AsyncGate* gate;
        bool await_ready() {
            if (gate->busy_) return false;
            gate->busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { gate->waiters_.push_back(h); }
        Held await_resume() { return Held(gate); }
    };

    Awaiter enter() { return Awaiter{this}; }
    bool busy() const { return busy_; }
    // Tests: forget holders and waiters of an earlier test.
    void reset() {
        busy_ = false;
        waiters_.clear();
    }

private:
    void release() {
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        // Hand the gate over to the next waiter on the next turn of the event loop, so a
        // release deep inside one coroutine never runs another one on its stack.
        const std::coroutine_handle<> next = waiters_.front();
        waiters_.pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

} // namespace qz
