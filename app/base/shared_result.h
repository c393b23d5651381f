#pragma once
// One answer that many coroutines wait for: the first to need it starts the work, the others that
// need it meanwhile wait for the same answer instead of asking again, and any that ask after it
// came take it at once. Held by a shared pointer that the work keeps until it has finished: the
// waiters it resumes may drop theirs.

#include <coroutine>
#include <utility>
#include <vector>

namespace qz {

template <class T>
class SharedResult {
public:
    bool ready() const noexcept { return done_; }
    const T& value() const noexcept { return value_; }

    // Keeps the answer and resumes every waiter, in the order they came.
    void finish(T value) {
        value_ = std::move(value);
        done_ = true;
        for (std::coroutine_handle<> h : std::exchange(waiters_, {})) h.resume();
    }

    // co_await gives the waiter its own copy of the answer.
    struct Awaiter {
        SharedResult* result;
        bool await_ready() const noexcept { return result->done_; }
        void await_suspend(std::coroutine_handle<> h) { result->waiters_.push_back(h); }
        T await_resume() const { return result->value_; }
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

private:
    bool done_ = false;
    T value_{};
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace qz
