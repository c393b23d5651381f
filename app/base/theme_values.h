#pragma once
// The two app-wide settings the root view follows: the theme mode and the desktop scale.

#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>

namespace qz {

enum class ThemeMode { system, light, dark };

// Stored names: "system", "light", "dark"; anything else is system.
ThemeMode themeModeFromName(const QString& name);
QString themeModeName(ThemeMode mode);

// The process-wide theme mode (starts at system).
class AppThemeMode : public QObject {
    Q_OBJECT
public:
    // Follows the system's colours from the start (with an application object).
    AppThemeMode();
    ThemeMode value() const { return value_; }
    void set(ThemeMode mode);
    // Whether the mode, resolved against the system's colour scheme, is dark.
    bool dark() const;
    // Whether the system's own colours are dark (the platform theme's palette, not the app's).
    bool systemDark() const;
    void resetForTests() { value_ = ThemeMode::system; }
    // Tests stand in for the platform theme's palette (read at the platform's next notice);
    // nullopt returns to the platform's.
    void setSystemPaletteForTests(std::optional<QPalette> palette);

Q_SIGNALS:
    // The mode changed, or in the system mode the system's colours turned light or dark.
    void changed(qz::ThemeMode mode);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void recheckSystem();
    ThemeMode value_ = ThemeMode::system;
    std::optional<QPalette> systemForTests_;
    std::optional<bool> systemDark_;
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
