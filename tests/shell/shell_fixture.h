#pragma once
// What the shell's start-up suites share: the process-wide services set back between tests, and
// the root view started in a window of its own with no update to offer.

#include <QWidget>
#include <optional>

#include "account/app_update.h"
#include "base/l10n.h"
#include "kit/fold_layout.h"
#include "bridge/platform_bridge.h"
#include "qz_test.h"
#include "shell/app_theme.h"
#include "shell/cover_rail.h"
#include "shell/main.h"

namespace qz::test {

inline QCoro::Task<std::optional<UpdateInfo>> noUpdate() { co_return std::nullopt; }

// Before each test: theme, scale, language and the rail as a fresh start finds them.
inline void resetShellState() {
    appThemeMode().resetForTests();
    appDeskScale().resetForTests();
    qzLangResetForTests();
    QzRail::instance().resetForTests();
}

// After each test: no update check, no host messenger, no faked system colours.
inline void cleanupShellState() {
    AppUpdate::setCheckForTesting({});
    AppUpdate::resetForTesting();
    bindHostMessenger(nullptr);
    qzLangResetForTests();
    appThemeMode().setSystemPaletteForTests(std::nullopt);
}

// The root view started inside `view`, with no update on offer; the window gets `size` once the
// stored scale is applied (the app's own pixels).
inline MivoraApp* startApp(QWidget& view, QSize size) {
    AppUpdate::setCheckForTesting(&noUpdate);
    view.show();
    MivoraApp* app = await(mivoraMain(&view));
    if (app) view.resize(size);
    return app;
}

} // namespace qz::test
