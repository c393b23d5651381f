/*
 * Holds the theme mode and the desktop scale, and emits changed when a value really changes. In
 * system mode, darkness is worked out from the platform's palette at each ask, while an event
 * filter on the application compares the new answer with the last known one to notice a turn.
 */
#include "base/theme_values.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

namespace qz {

ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("light")) return ThemeMode::light;
    if (name == QLatin1String("dark")) return ThemeMode::dark;
    return ThemeMode::system;
}

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
    }
    return QStringLiteral("system");
}

void AppThemeMode::set(ThemeMode mode) {
    if (mode == value_) return;
    value_ = mode;
    emit changed(mode);
}

bool AppThemeMode::dark() const {
    if (value_ != ThemeMode::system) return value_ == ThemeMode::dark;
    return systemDark();
}

bool AppThemeMode::systemDark() const {
    // Qt 6.4 has no colour-scheme hint: the brightness of the system palette's window tells. The
    // platform theme's palette is read, since the application palette is the app's own look.
    QPalette system;
    if (systemForTests_) system = *systemForTests_;
    else if (const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme(); theme && theme->palette())
        system = *theme->palette();
    else return false;
    // Lightness runs from 0 to 255: a window of #202020 has 32 and is dark, a white one has 255
    // and is not.
    return system.color(QPalette::Window).lightness() < 128;
}

void AppThemeMode::setSystemPaletteForTests(std::optional<QPalette> palette) { systemForTests_ = std::move(palette); }

bool AppThemeMode::eventFilter(QObject* o, QEvent* e) {
    // The platform tells every window of a change of the system's theme or colours.
    if (e->type() == QEvent::ThemeChange || (e->type() == QEvent::ApplicationPaletteChange && o == qApp)) recheckSystem();
    // Returning false lets the event go on to its receiver; the filter only watches.
    return false;
}

void AppThemeMode::recheckSystem() {
    const bool now = systemDark();
    // The first check has nothing to compare with, so it records the state and emits nothing.
    const bool was = systemDark_.value_or(now);
    systemDark_ = now;
    if (now != was && value_ == ThemeMode::system) emit changed(value_);
}

AppThemeMode::AppThemeMode() {
    // The filter is installed only here, so the application object must exist before the first
    // call of appThemeMode.
    if (!qApp) return;
    qApp->installEventFilter(this);
    recheckSystem();
}

AppThemeMode& appThemeMode() {
    static AppThemeMode* mode = new AppThemeMode;
    return *mode;
}

void AppDeskScale::set(double scale) {
    // NaN, infinity, zero and negative scales leave the old value, and a difference within
    // rounding emits nothing.
    if (!std::isfinite(scale) || scale <= 0 || qFuzzyCompare(scale, value_)) return;
    value_ = scale;
    emit changed(scale);
}

AppDeskScale& appDeskScale() {
    static AppDeskScale* scale = new AppDeskScale;
    return *scale;
}

} // namespace qz
