#pragma once

#include <QLibrary>
#include <QString>

#include "app_entry.h"
#include "engine_export.h"

namespace qz {

// Loads the app library and runs its entry. Kept alive as long as the app runs.
class MIVORA_ENGINE_EXPORT AppLoader {
public:
    // The app library inside the data folder beside the program.
    static QString defaultLibraryPath();

    // False with a reason in error() when the library, its entry or its start fails.
    bool start(const QString& libraryPath, const AppStartInfo& info);
    const QString& error() const { return error_; }

private:
    QLibrary lib_;
    QString error_;
};

} // namespace qz
