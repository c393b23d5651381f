#pragma once
// The two app-wide settings the root view follows: the theme mode and the desktop scale.

#include <QObject>
#include <QString>

namespace qz {

enum class ThemeMode { system, light, dark };

// Stored names: "system", "light", "dark"; anything else is system.
ThemeMode themeModeFromName(const QString& name);
QString themeModeName(ThemeMode mode);

// The process-wide theme mode (starts at system).
class AppThemeMode : public QObject {
    Q_OBJECT
public:
    ThemeMode value() const { return value_; }
    void set(ThemeMode mode);
    // Whether the mode, resolved against the system's colour scheme, is dark.
    bool dark() const;
    void resetForTests() { value_ = ThemeMode::system; }

Q_SIGNALS:
    void changed(qz::ThemeMode mode);

private:
    ThemeMode value_ = ThemeMode::system;
};
AppThemeMode& appThemeMode();

// The process-wide desktop UI scale (starts at 1.05).
class AppDeskScale : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefault = 1.05;
    double value() const { return value_; }
    void set(double scale);
    void resetForTests() { value_ = kDefault; }

Q_SIGNALS:
    void changed(double scale);

private:
    double value_ = kDefault;
};
AppDeskScale& appDeskScale();

} // namespace qz
