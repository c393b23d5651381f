#pragma once
// Internal to the gateway: a one-shot outcome that a coroutine waits for with a deadline on
// qz::Clock, and the decoded frame it may carry.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "clock.h"

namespace qz::gateway_detail {

struct Frame {
    nlohmann::ordered_json json;
};

// The request number of a frame ("reqIdentifier"): an integer as it is, a fraction rounded, a
// text parsed as an integer, else -1.
int reqOf(const nlohmann::ordered_json& frame);

class Waiter : public QObject {
    Q_OBJECT
public:
    enum class State { pending, done, timedOut, failed };

    Waiter() = default;

    // Settles as timedOut after ms unless it settles earlier.
    void armTimeout(qint64 ms);
    // The first call wins; later ones do nothing.
    void finish(State state, QString error = {});
    State state() const { return state_; }
    bool pending() const { return state_ == State::pending; }
    const QString& error() const { return error_; }
    // Returns once settled (at once when it already is).
    QCoro::Task<void> wait();
    // The gateway that waits went away: nothing resumes on it, also when the waiter settled
    // just before and its resume is still queued.
    void abandon();

    // For frame waiters: which frames settle it (none: any), and the frame that did.
    std::function<bool(const Frame&)> match;
    std::optional<Frame> frame;

Q_SIGNALS:
    void settled();

private:
    State state_ = State::pending;
    bool abandoned_ = false;
    QString error_;
    Timer* timer_ = nullptr;
};

} // namespace qz::gateway_detail
