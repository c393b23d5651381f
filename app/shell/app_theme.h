#pragma once
// The two app-wide settings the root view follows (theme mode and desktop scale) and the theme
// data of the light and the dark look.

#include <QColor>
#include <QObject>
#include <QPalette>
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

// What a theme sets for the whole widget tree.
struct QzThemeData {
    bool dark = true;
    QColor primary;
    QColor surface;       // page background, top bars
    QColor ink;           // text and icons
    QColor sub;           // secondary text, hints
    QColor divider;
    QColor dialog;        // dialogs and bottom sheets
    QColor popupMenu;
    QColor navIndicator;
    QColor navSelected;   // selected navigation labels and icons
    QColor fieldFill;
    QColor focusBorder;
    QString fontFamily;
    QStringList fontFallbacks;

    QPalette palette() const;
    // The style sheet of the standard widgets (fields, menus, dialogs) in this theme.
    QString styleSheet() const;
};

QzThemeData themeFor(bool dark);

// A theme between a and b at t (0 to 1): every colour runs straight from a's to b's; the
// brightness, and with it the kit's palette and the widgets' style sheet, is b's from half-way on,
// and the fonts are b's.
QzThemeData lerpTheme(const QzThemeData& a, const QzThemeData& b, double t);

// Carries the look from one theme to the other over 200 ms (linear, on qz::Clock). The root view
// applies every frame it emits.
class ThemeAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDurationMs = 200;
    explicit ThemeAnimation(QObject* parent = nullptr);
    // Heads for the theme of this brightness. The first call shows it at once; a change during a
    // run starts from the colours on show; the theme already aimed at changes nothing.
    void to(bool dark);
    const QzThemeData& current() const { return current_; }
    bool running() const;

Q_SIGNALS:
    void frame(const qz::QzThemeData& theme);

private:
    void step(double t);

    class KxTween* tween_;
    QzThemeData from_;
    QzThemeData to_;
    QzThemeData current_;
    bool shown_ = false;
};

} // namespace qz
