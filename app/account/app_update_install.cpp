// Installing an update: download the installer with visible progress, ask, check the file's code
// signature and let the host start it. Whatever fails, the download page opens in the browser, so
// the user can always install by hand; a file that fails the check is deleted and never started.

#include <QFile>
#include <algorithm>
#include <QUrl>

#include "app_update.h"
#include "server/endpoints.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"

namespace qz {

namespace {

void openDownloadPage(const QString& url) {
    if (!QUrl(url).isValid()) return;
    openExternal(url);  // refuses anything but web links; a failure is ignored
}

// The installer comes only over the web: a version document naming another kind of URL (a local
// file, say) gets the browser path like a failed download.
bool isWebUrl(const QString& url) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

AppUpdate::InstallPrompt& installPrompt() {
    static AppUpdate::InstallPrompt prompt;
    return prompt;
}

struct DownloadOutcome {
    bool done = false;
    std::optional<QString> path;
};

} // namespace

void AppUpdate::setInstallPrompt(InstallPrompt prompt) { installPrompt() = std::move(prompt); }

QCoro::Task<void> AppUpdate::open() {
    AppUpdate& self = instance();
    if (!self.info_ || self.progress_) co_return;
    co_await runOpen(*self.info_);
}

QCoro::Task<void> AppUpdate::runOpen(AppUpdateInfo info) {
    AppUpdate& self = instance();
    self.setProgress(0.0);
    auto outcome = std::make_shared<DownloadOutcome>();
    if (isWebUrl(Endpoints::media(info.url))) {
        const QString name = QStringLiteral("Mivora-Setup-") + info.latest + QStringLiteral(".exe");
        DownloadProgress progress = [](qint64 received, qint64 total) {
            instance().setProgress(total < 1 ? 0.0 : std::clamp(double(received) / double(total), 0.0, 1.0));
        };
        DownloadDone done = [outcome](bool ok, const QString& path) {
            outcome->done = true;
            if (ok && !path.isEmpty()) outcome->path = path;
        };
        co_await runDownload(info.url, name, progress, done);
    }
    self.setProgress(std::nullopt);
    if (!outcome->path) {
        openDownloadPage(info.url);
        co_return;
    }
    const QString path = *outcome->path;

    // A copy: the prompt stays alive while it asks, whatever is installed meanwhile.
    const InstallPrompt prompt = installPrompt();
    const bool install = prompt ? co_await prompt() : false;
    if (!install) co_return;  // the installer stays in the downloads folder

    const bool trusted = co_await InstallerCheck::instance().verify(path);
    if (!trusted) {
        QFile::remove(path);
        openDownloadPage(info.url);
        co_return;
    }
    const bool started = co_await bridgeRunInstaller(path);
    if (!started) openDownloadPage(info.url);
}

} // namespace qz
