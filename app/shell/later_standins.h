#pragma once
// Small stand-ins for services that later parts of the app provide: the call channel's listener,
// the app lock and its layer.
// Each keeps the interface the shell calls and the least behaviour start-up needs; the real
// services replace this file.

#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

// The host's call channel ("mivora/call"); calls wait in a queue until a call session binds.
namespace CallNative {
void listen();
bool listening();
} // namespace CallNative

class StandInAppLock {
public:
    static StandInAppLock& instance();
    QCoro::Task<void> load();
    bool loaded() const { return loaded_; }
    bool enabled() const { return false; }
    bool locked() const { return false; }
    // Runs a step that takes the user out of the app (a system picker or dialog) without starting
    // the auto-lock.
    template <typename T>
    QCoro::Task<T> outside(std::function<QCoro::Task<T>()> step);
    int outsideDepth() const { return outside_; }

private:
    bool loaded_ = false;
    int outside_ = 0;
};

// The lock screen's layer: passes the page through until its service exists.
class StandInLockLayer : public QWidget {
    Q_OBJECT
public:
    explicit StandInLockLayer(QWidget* child, QWidget* parent = nullptr);
};

template <typename T>
QCoro::Task<T> StandInAppLock::outside(std::function<QCoro::Task<T>()> step) {
    ++outside_;
    struct Leave {
        int* depth;
        ~Leave() { --*depth; }
    } leave{&outside_};
    co_return co_await step();
}

} // namespace qz
