/*
 * Decides whether an installer file may be started and starts it as a separate process; the
 * system's check refuses whatever path it is given, so RunInstaller answers false until
 * SetInstallerCheck has put another check in place.
 */
#include "native/media/installer_check.h"

#include <QFileInfo>
#include <QProcess>

namespace qz {
namespace {

class SystemInstallerCheck : public InstallerCheck {
public:
    bool trusted(const QString&) override { return false; }
    bool start(const QString& path, const QStringList& arguments) override {
        // Detached, because the caller quits once the installer has started and the installer has
        // to outlive it.
        return QProcess::startDetached(path, arguments);
    }
};

InstallerCheck*& installedCheck() {
    static InstallerCheck* check = nullptr;
    return check;
}

} // namespace

InstallerCheck& CurrentInstallerCheck() {
    static SystemInstallerCheck system;
    InstallerCheck* c = installedCheck();
    return c ? *c : system;
}

void SetInstallerCheck(InstallerCheck* check) { installedCheck() = check; }

QStringList InstallerArguments() {
    return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"), QStringLiteral("/SP-")};
}

bool RunInstaller(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    InstallerCheck& check = CurrentInstallerCheck();
    return check.trusted(path) && check.start(path, InstallerArguments());
}

} // namespace qz
