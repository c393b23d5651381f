#pragma once
// Small stand-ins for services that later parts of the app provide: the call channel's listener,
// self-update, the terms gate and their layers, and the sign-in and update pages.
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

// The terms-update layer: passes the page through until its service exists.
class TermsLayer : public QWidget {
    Q_OBJECT
public:
    explicit TermsLayer(QWidget* child, QWidget* parent = nullptr);
};

// The sign-in page (ordinary mode) and the forced-update page, as placeholders.
class AuthPage : public QWidget {
    Q_OBJECT
public:
    explicit AuthPage(QWidget* parent = nullptr);
};

class ForceUpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit ForceUpdatePage(QWidget* parent = nullptr);
};

} // namespace qz
