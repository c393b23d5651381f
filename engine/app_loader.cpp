/*
 * Loads the app library, looks up its entry by name and calls it with the host's start info. The
 * first of these steps to fail leaves its reason in the error text and ends the start.
 */
#include "app_loader.h"

#include <QCoreApplication>

namespace qz {

QString AppLoader::defaultLibraryPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libmivora_app.so");
}

bool AppLoader::start(const QString& libraryPath, const AppStartInfo& info) {
    lib_.setFileName(libraryPath);
    if (!lib_.load()) {
        error_ = lib_.errorString();
        return false;
    }
    auto entry = reinterpret_cast<MivoraAppStartFn>(lib_.resolve(MIVORA_APP_ENTRY));
    if (!entry) {
        error_ = QStringLiteral("%1 has no entry %2").arg(libraryPath, QLatin1String(MIVORA_APP_ENTRY));
        return false;
    }
    if (!entry(&info)) {
        error_ = QStringLiteral("the app did not start");
        return false;
    }
    return true;
}

} // namespace qz
