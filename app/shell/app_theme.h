#pragma once
// The theme data of the light and the dark look, and the run from one to the other, that the root
// view applies (the theme mode and desktop scale it follows are in base/theme_values.h).

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include "base/theme_values.h"

namespace qz {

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
    // The font of the whole app: the design's family is the installed face the kit draws with
    // (fontFamily names no installed family), then the fallbacks, at the default size.
    QFont font() const;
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
