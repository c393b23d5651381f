#pragma once
// The two buttons every page of the app draws the same way: the back arrow at the start of a
// page's top bar, and the filled, rounded action button in one colour with white text.

#include <QAbstractButton>
#include <QColor>

#include "kx_style_dialogs.h"

namespace qz {

// The back arrow of a page's top bar: a 40 px square with a round hover tint and the arrow in the
// ink colour. Named "PageBack", so every page's way back is found the same way.
class KxBackButton : public KxHoverButton {
    Q_OBJECT
public:
    static constexpr int kEdge = 40;
    explicit KxBackButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kEdge, kEdge}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A filled, rounded button in one colour with white text that takes the width its layout gives
// it. Darker while pressed, lighter under the mouse, at 45 % opacity while disabled, and a light
// inner ring while it has the keyboard focus.
class KxFilledButton : public KxHoverButton {
    Q_OBJECT
public:
    KxFilledButton(const QString& text, int height, qreal radius, qreal px, int weight, QColor color,
                   QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(QColor color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int height_;
    qreal radius_;
    QColor color_;
};

} // namespace qz
