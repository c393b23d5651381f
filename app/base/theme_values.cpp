#include "base/theme_values.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>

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
    // Qt 6.4 has no colour-scheme hint: the system palette's window brightness tells. It is taken
    // before the app puts its own palette in place.
    static const QPalette system = QGuiApplication::palette();
    const QColor window = system.color(QPalette::Window);
    return window.lightness() < 128;
}

AppThemeMode& appThemeMode() {
    static AppThemeMode* mode = new AppThemeMode;
    return *mode;
}

void AppDeskScale::set(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || qFuzzyCompare(scale, value_)) return;
    value_ = scale;
    emit changed(scale);
}

AppDeskScale& appDeskScale() {
    static AppDeskScale* scale = new AppDeskScale;
    return *scale;
}

} // namespace qz
