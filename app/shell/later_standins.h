#pragma once
// Small stand-ins for services that later parts of the app provide: the call channel's listener,
// the app lock, self-update, the terms gate and their layers, and the update page.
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

struct UpdateInfo {
    QString version;
    bool mustDownload = false;
};

class AppUpdate {
public:
    static AppUpdate& instance();
    // A check now, then every 1800 s and on every return to the foreground.
    static void start();
    // Ends within its time-out; any failure counts as no update.
    static QCoro::Task<void> check(bool force);
    static std::optional<UpdateInfo> info() { return instance().info_; }
    // Tests: what a check does (an awaited step that may set the info).
    static void setCheckForTesting(std::function<QCoro::Task<std::optional<UpdateInfo>>()> fn);

private:
    std::optional<UpdateInfo> info_;
    std::function<QCoro::Task<std::optional<UpdateInfo>>()> check_;
    bool started_ = false;
};

class TermsGate {
public:
    static TermsGate& instance();
    void start() { started_ = true; }
    bool started() const { return started_; }

private:
    bool started_ = false;
};

// The lock screen's layer and the terms-update layer: both pass the page through until their
// services exist.
class StandInLockLayer : public QWidget {
    Q_OBJECT
public:
    explicit StandInLockLayer(QWidget* child, QWidget* parent = nullptr);
};

class TermsLayer : public QWidget {
    Q_OBJECT
public:
    explicit TermsLayer(QWidget* child, QWidget* parent = nullptr);
};

// The forced-update page, as a placeholder.
class ForceUpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit ForceUpdatePage(QWidget* parent = nullptr);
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
