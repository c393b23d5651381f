/*
 * Compares the running version with the one in the server's version document and publishes an
 * update when there is one. start() makes the first check; after that a timer and returns to the
 * foreground ask again, held back by the time of the last request. check() stores its finding
 * through setInfo(), which signals only real changes. The installer check is a separate,
 * replaceable object that accepts nothing by default.
 */
#include "app_update.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "server/endpoints.h"
#include "server/net_client.h"

namespace qz {

// Both strings describe the same build and have to be raised together, or the user sees one
// version while the checks compare another.
QString qzBuildVersion() { return QStringLiteral("Z1.1.4"); }
QString qzBuiltInVersion() { return QStringLiteral("1.1.4"); }

QList<qint64> qzVersionParts(const QString& version) {
    QString v = version;
    if (v.startsWith(u'T') || v.startsWith(u'Z')) v.remove(0, 1);
    QList<qint64> parts;
    for (const QString& piece : v.split(u'.')) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        // Leaving a piece out moves the later ones forward: "1.x.4" gives 1 and 4, so the 4 is
        // read as the minor part.
        if (ok) parts.append(n);
    }
    return parts;
}

int qzCompareVersions(const QString& a, const QString& b) {
    const QList<qint64> pa = qzVersionParts(a), pb = qzVersionParts(b);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = pa.value(i, 0), y = pb.value(i, 0);
        // The first difference from the left decides, and parts compare as numbers: 1.10 is above
        // 1.9 because 10 > 9.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool qzMustDownload(const QString& current, const QString& latest) {
    const QList<qint64> c = qzVersionParts(current), l = qzVersionParts(latest);
    const qint64 cMajor = c.value(0, 0), cMinor = c.value(1, 0);
    const qint64 lMajor = l.value(0, 0), lMinor = l.value(1, 0);
    // From 1.1.4, both 1.2.0 and 2.0.0 are required, while 1.1.9 is merely newer.
    return lMajor > cMajor || (lMajor == cMajor && lMinor > cMinor);
}

QCoro::Task<std::optional<Json>> fetchVersionDocument() {
    QUrl url(Endpoints::versionUri());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(Clock::now()));
    url.setQuery(query);
    QNetworkRequest request(url);
    const QByteArray verb = QByteArrayLiteral("GET");
    const QByteArray noBody;
    const HttpResult r = co_await qzFetch(request, verb, noBody, AppUpdate::kTimeoutMs);
    if (!r.ok || r.status < 200 || r.status > 299) co_return std::nullopt;
    co_return parseJson(QString::fromUtf8(r.body));
}

// --- the installer check

namespace {
std::unique_ptr<InstallerCheck>& installedCheck() {
    static std::unique_ptr<InstallerCheck> check;
    return check;
}
} // namespace

InstallerCheck& InstallerCheck::instance() {
    auto& c = installedCheck();
    // Null means that none is installed, at first use or after setInstance(nullptr). A reference
    // from here ends when setInstance() replaces the check, so it must not be kept beyond that.
    if (!c) c = std::make_unique<NoInstallerCheck>();
    return *c;
}

void InstallerCheck::setInstance(std::unique_ptr<InstallerCheck> check) { installedCheck() = std::move(check); }

QCoro::Task<bool> NoInstallerCheck::verify(QString path) {
    Q_UNUSED(path);
    // No verifier of installer signatures exists on this desktop, so no downloaded file can prove
    // where it comes from: nothing passes.
    co_return false;
}

// --- the service

AppUpdate& AppUpdate::instance() {
    static AppUpdate* update = new AppUpdate;  // lives for the whole process
    return *update;
}

void AppUpdate::setInfo(std::optional<AppUpdateInfo> info) {
    // Repeated checks often find the same thing; listeners hear of it only when it differs.
    if (info == info_) return;
    info_ = std::move(info);
    emit infoChanged();
}

void AppUpdate::setProgress(std::optional<double> progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
}

namespace {
// "windows"."version" and "min": text form, trimmed, one leading letter dropped.
QString versionText(const Json& entry, const char* key) {
    QString v = jsonText(entry, key).trimmed();
    if (v.startsWith(u'T') || v.startsWith(u'Z')) v.remove(0, 1);
    return v;
}
} // namespace

QCoro::Task<std::optional<QString>> AppUpdate::check(bool force) {
    AppUpdate& self = instance();
    const qint64 now = Clock::now();
    // A request 299,999 ms ago still holds this one back, one 300,000 ms ago does not.
    if (!force && now - self.lastRequest_ <= kThrottleMs - 1) {
        if (self.info_) co_return QString(self.info_->latest);
        // None can also mean that the last check found the app up to date.
        co_return std::nullopt;
    }
    // A failed request counts for the throttle too.
    self.lastRequest_ = now;
    if (self.checkForTesting_) {
        // Copied because setCheckForTesting() may replace the member while the function is
        // suspended.
        const CheckFn fn = self.checkForTesting_;
        const std::optional<AppUpdateInfo> info = co_await fn();
        self.setInfo(info);
        if (info) co_return QString(info->latest);
        co_return std::nullopt;
    }
    const std::optional<Json> doc = co_await fetchVersionDocument();
    // The failure exits leave info_ alone, so an update found earlier stays on offer.
    if (!doc || !doc->is_object()) co_return std::nullopt;
    const auto win = doc->find("windows");
    if (win == doc->end() || !win->is_object()) co_return std::nullopt;
    const QString latest = versionText(*win, "version");
    const QString min = versionText(*win, "min");
    if (latest.isEmpty()) co_return std::nullopt;
    const QString built = qzBuiltInVersion();
    const bool newer = qzCompareVersions(built, latest) == -1;
    // The minimum can force an update that the version step alone would not: built 1.1.4, latest
    // 1.1.6 and min 1.1.5 make it required. An empty minimum demands nothing.
    const bool must = qzMustDownload(built, latest) || (!min.isEmpty() && qzCompareVersions(built, min) == -1);
    // The second test matters when the minimum lies above the latest version: latest 1.1.4 with
    // min 1.1.5 is required without being newer.
    if (newer || must) {
        QString url = jsonText(*win, "url").trimmed();
        if (url.isEmpty()) url = Endpoints::page(QStringLiteral("/download/Mivora-Setup.exe"));
        self.setInfo(AppUpdateInfo{latest, must, url});
    } else {
        // Withdraws an earlier offer once the server no longer names a higher version.
        self.setInfo(std::nullopt);
    }
    co_return latest;
}

void AppUpdate::start() {
    AppUpdate& self = instance();
    if (self.timer_) return;
    // The task is not awaited: it starts running at once and finishes on its own.
    check(false);
    self.timer_ = new Timer(&self);
    connect(self.timer_, &Timer::timeout, &self, [] { check(false); });
    self.timer_->start(kPeriodMs);
    // Kept apart from timer_ because resetForTesting() deletes the timer but leaves the
    // connection; a later start() must not connect again.
    if (!self.listening_) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            self.appState_ = app->applicationState();
            connect(app, &QGuiApplication::applicationStateChanged, &self, &AppUpdate::appStateChanged);
            self.listening_ = true;
        }
    }
}

void AppUpdate::appStateChanged(Qt::ApplicationState state) {
    // Only a change into the active state counts; a repeated active notice asks nothing.
    const bool back = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
    appState_ = state;
    if (back) resumed();
}

void AppUpdate::resumed() {
    // After a reset the connection still delivers notices, and the missing timer keeps them from
    // starting a check.
    if (timer_) check(false);
}

void AppUpdate::setCheckForTesting(CheckFn fn) {
    instance().checkForTesting_ = std::move(fn);
    // Drops what the previous source found, so the next answer starts from nothing.
    instance().setInfo(std::nullopt);
}

void AppUpdate::resetForTesting() {
    AppUpdate& self = instance();
    delete self.timer_;
    self.timer_ = nullptr;
    self.lastRequest_ = 0;
    self.setProgress(std::nullopt);
    self.setInfo(std::nullopt);
}

} // namespace qz
