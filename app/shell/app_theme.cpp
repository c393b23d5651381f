/*
 * Builds the colours and fonts of the dark and light looks and moves between them.
 * ThemeAnimation::to picks the start and the target and runs the tween; each tick reaches step,
 * which blends the two with lerpTheme and emits the result as a frame. The receiver can turn a
 * frame into a palette, a font and a style sheet through the methods of QzThemeData.
 */
#include "app_theme.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

#include "base/kx_palette.h"
#include "kit/kx_style.h"

namespace qz {

QzThemeData themeFor(bool dark) {
    QzThemeData t;
    t.dark = dark;
    t.primary = QColor::fromRgba(0xFF3390EC);
    t.surface = dark ? QColor::fromRgba(0xFF17212B) : QColor(Qt::white);
    t.ink = dark ? QColor::fromRgba(0xFFF2F4F5) : QColor::fromRgba(0xFF222222);
    t.sub = dark ? QColor::fromRgba(0xFF708499) : QColor::fromRgba(0xFF707579);
    // The values are AARRGGBB. The dark divider is white at alpha 0x14 (20 of 255, about 8
    // percent), so it tints whatever lies beneath it, while the light one is opaque.
    t.divider = dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0xFFE6E6E6);
    t.dialog = dark ? QColor::fromRgba(0xFF1C2733) : QColor(Qt::white);
    t.popupMenu = dark ? QColor::fromRgba(0xFF242F3D) : QColor(Qt::white);
    t.navIndicator = dark ? QColor::fromRgba(0xFF2B5278) : QColor::fromRgba(0xFFE8F4FD);
    t.navSelected = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF3390EC);
    t.fieldFill = dark ? QColor::fromRgba(0xFF242F3D) : QColor::fromRgba(0xFFF0F2F5);
    t.focusBorder = QColor::fromRgba(0xFF3390EC);
    t.fontFamily = QStringLiteral("NotoSansSC");
    t.fontFallbacks = {QStringLiteral("NotoSansSC"), QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji"),
                       QStringLiteral("Segoe UI Emoji")};
    return t;
}

QzThemeData lerpTheme(const QzThemeData& a, const QzThemeData& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Mixes each channel, alpha included, on its own: the surface's red from 23 (dark) to 255
    // (light) is 139 at half-way.
    const auto mix = [t](const QColor& x, const QColor& y) {
        const auto ch = [t](float u, float v) { return u + (v - u) * float(t); };
        const QColor p = x.toRgb();
        const QColor q = y.toRgb();
        return QColor::fromRgbF(ch(p.redF(), q.redF()), ch(p.greenF(), q.greenF()), ch(p.blueF(), q.blueF()), ch(p.alphaF(), q.alphaF()));
    };
    // Starting from b brings its fonts along. A colour added to QzThemeData needs its own mix line
    // here, or it jumps to b's value on the first frame.
    QzThemeData r = b;
    // At exactly 0.5 the brightness is already b's.
    r.dark = t < 0.5 ? a.dark : b.dark;
    r.primary = mix(a.primary, b.primary);
    r.surface = mix(a.surface, b.surface);
    r.ink = mix(a.ink, b.ink);
    r.sub = mix(a.sub, b.sub);
    r.divider = mix(a.divider, b.divider);
    r.dialog = mix(a.dialog, b.dialog);
    r.popupMenu = mix(a.popupMenu, b.popupMenu);
    r.navIndicator = mix(a.navIndicator, b.navIndicator);
    r.navSelected = mix(a.navSelected, b.navSelected);
    r.fieldFill = mix(a.fieldFill, b.fieldFill);
    r.focusBorder = mix(a.focusBorder, b.focusBorder);
    return r;
}

ThemeAnimation::ThemeAnimation(QObject* parent) : QObject(parent), tween_(new KxTween(this)) {
    // The last tick comes with the value 1, just before the tween reports it has finished.
    connect(tween_, &KxTween::tick, this, &ThemeAnimation::step);
}

bool ThemeAnimation::running() const { return tween_->running(); }

void ThemeAnimation::to(bool dark) {
    // Until the first call current_ holds invalid default colours, so there is nothing to blend
    // from and the theme is shown without a run.
    if (!shown_) {
        shown_ = true;
        from_ = to_ = current_ = themeFor(dark);
        emit frame(current_);
        return;
    }
    // Compares with the target, not with the colours on show, so a repeated call during a run
    // leaves it alone and the opposite one turns it round.
    if (to_.dark == dark) return;
    // Copied before the new run starts. Turning back half-way therefore runs from the half-mixed
    // colours, without a jump, over the full duration.
    from_ = current_;
    to_ = themeFor(dark);
    tween_->setValue(0);
    tween_->forward(kDurationMs);
}

void ThemeAnimation::step(double t) {
    // The end frame is the target itself, free of rounding from the blend.
    current_ = t >= 1 ? to_ : lerpTheme(from_, to_, t);
    emit frame(current_);
}

// setColor without a colour group sets the active, inactive and disabled groups alike, so disabled
// widgets get the same colours.
QPalette QzThemeData::palette() const {
    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, fieldFill);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::PlaceholderText, sub);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, popupMenu);
    p.setColor(QPalette::ToolTipText, ink);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::Mid, divider);
    return p;
}

QFont QzThemeData::font() const {
    QStringList families;
    for (const QString& name : QStringList{fontFamily} + fontFallbacks) {
        // The design's family is also the first fallback; both map to the same installed face and
        // the duplicate is dropped, leaving that face followed by the emoji fonts. The kit's list
        // must not be empty, as constFirst needs an element.
        const QString installed = name == fontFamily ? Kx::fontFamilies().constFirst() : name;
        if (!families.contains(installed)) families << installed;
    }
    QFont f(families.constFirst());
    f.setFamilies(families);
    return f;
}

QString QzThemeData::styleSheet() const {
    // Written as #AARRGGBB so that a translucent colour keeps its alpha; the light field fill
    // becomes "#fff0f2f5".
    const auto c = [](const QColor& col) { return col.name(QColor::HexArgb); };
    // Fields: filled, no border at rest, a 1.4 px accent border when focused, radius 20,
    // content padding 14 x 10.
    return QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid transparent;"
               " border-radius: 20px; padding: 10px 14px; }"
               "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 1.4px solid %3; }"
               "QMenu { background: %4; color: %2; font-size: 16px; }"
               "QDialog { background: %5; color: %2; }")
        .arg(c(fieldFill), c(ink), c(focusBorder), c(popupMenu), c(dialog));
}

} // namespace qz
