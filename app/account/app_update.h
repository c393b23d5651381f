#pragma once
// Self-update: the version document on the server, version comparison and the process-wide update
// service with its installer download. The views that offer the update (the required-update page
// and the update bar) are in accountviews/app_update_views.h.
//
// The version document "/qz-version.json" carries the terms entry (read by the terms gate) and the
// desktop update entry. AppUpdate reads it at start, every 1800 s and on every return to the
// foreground (at most once in 300 s unless forced) and publishes what it found as info().

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/json_util.h"

namespace qz {

class Timer;

// The build version as the user sees it, and the one comparisons use.
QString qzBuildVersion();         // "Z1.1.4"
QString qzBuiltInVersion();       // "1.1.4"

// One optional leading "T" or "Z" is dropped, the rest split at "."; pieces that are not integers
// are left out (they do not count as 0).
QList<qint64> qzVersionParts(const QString& version);
// -1, 0 or 1; a missing part counts 0, so 1.1 equals 1.1.0.
int qzCompareVersions(const QString& a, const QString& b);
// Required when the major or (same major) the minor part of latest is above current's.
bool qzMustDownload(const QString& current, const QString& latest);

// The version document, fetched anew (with a "t" query against caches) through the shared client
// within 8 s. None on any failure: transport, time-out, a status outside 2xx, a body that is not
// JSON. Each reader makes its own request.
QCoro::Task<std::optional<Json>> fetchVersionDocument();

struct AppUpdateInfo {
    QString latest;  // the server's version without its letter
    bool mustDownload = false;
    QString url;     // the installer's download URL
    QString current() const { return qzBuiltInVersion(); }
    bool operator==(const AppUpdateInfo&) const = default;
};

// The code-signature check of a downloaded installer. Nothing downloaded is started unless it
// passes. A platform with a verifier (a signature made with the running program's own publisher
// certificate) installs its implementation; where there is none, every file fails.
class InstallerCheck {
public:
    virtual ~InstallerCheck() = default;
    // True only for a file whose signature is intact and made with our own publisher certificate.
    virtual QCoro::Task<bool> verify(QString path) = 0;

    // The check in force (the platform's; "not available" on this desktop).
    static InstallerCheck& instance();
    // Tests and platforms install another; null restores the built-in one.
    static void setInstance(std::unique_ptr<InstallerCheck> check);
};

// The desktop without a signature verifier for installers: nothing passes.
class NoInstallerCheck : public InstallerCheck {
public:
    QCoro::Task<bool> verify(QString path) override;
};

class AppUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPeriodMs = 1800000;
    static constexpr qint64 kThrottleMs = 300000;
    static constexpr qint64 kTimeoutMs = 8000;

    static AppUpdate& instance();

    // A check now, then every 1800 s and on every return to the foreground; effective once.
    static void start();
    // The server's latest version, or none on any failure. Unless forced, a check within 300 s of
    // the last request answers the current info's version without asking.
    static QCoro::Task<std::optional<QString>> check(bool force = false);
    // What the last completed check found; none when there is no newer version.
    static std::optional<AppUpdateInfo> info() { return instance().info_; }
    // 0..1 while the installer downloads, none otherwise.
    static std::optional<double> desktopProgress() { return instance().progress_; }
    // Downloads the installer, asks, checks its signature and lets the host start it; any failure
    // opens the download page in the browser. A second call while one downloads does nothing.
    static QCoro::Task<void> open();
    // What asks the user whether to install the downloaded installer now (true: install). The
    // views install it at start-up (accountviews/account_views.h); without one the installer stays
    // in the downloads folder, as when the user answers "later". It outlives resetForTesting.
    using InstallPrompt = std::function<QCoro::Task<bool>()>;
    static void setInstallPrompt(InstallPrompt prompt);

    // The application became active again.
    void resumed();
    bool started() const { return timer_ != nullptr; }

    // Tests: forget everything (info, progress, timer, last request).
    static void resetForTesting();
    // Start-up tests: what a check asks in place of the version document (its answer becomes the
    // info); an empty function restores the real request.
    using CheckFn = std::function<QCoro::Task<std::optional<AppUpdateInfo>>()>;
    static void setCheckForTesting(CheckFn fn);

Q_SIGNALS:
    void infoChanged();
    void progressChanged();

private:
    AppUpdate() = default;
    void setInfo(std::optional<AppUpdateInfo> info);
    void setProgress(std::optional<double> progress);
    void appStateChanged(Qt::ApplicationState state);
    static QCoro::Task<void> runOpen(AppUpdateInfo info);

    std::optional<AppUpdateInfo> info_;
    std::optional<double> progress_;
    qint64 lastRequest_ = 0;
    Timer* timer_ = nullptr;
    bool listening_ = false;
    Qt::ApplicationState appState_ = Qt::ApplicationActive;
    CheckFn checkForTesting_;
};

using UpdateInfo = AppUpdateInfo;

} // namespace qz
