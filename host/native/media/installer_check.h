#pragma once
// Whether a downloaded installer may be started, and starting it. A file is started only when a
// verifier finds it signed by the same publisher as the running program; this platform has no
// such verifier, so the system's check trusts nothing and nothing downloaded is ever run. Tests
// (or a later platform layer) install another.

#include <QString>
#include <QStringList>

namespace qz {

class InstallerCheck {
public:
    virtual ~InstallerCheck() = default;
    // True only for a file carrying an intact signature of the program's own publisher.
    virtual bool trusted(const QString& path) = 0;
    // Starts the file directly (no shell) with these arguments; false when it did not start.
    virtual bool start(const QString& path, const QStringList& arguments) = 0;
};
InstallerCheck& CurrentInstallerCheck();
void SetInstallerCheck(InstallerCheck* check); // null restores the system's

// The switches an installer is started with: silent, no message boxes, no restart.
QStringList InstallerArguments();

// "runInstaller": false for an empty or missing path or a file that is not trusted; true when it
// started (the caller then quits).
bool RunInstaller(const QString& path);

} // namespace qz
