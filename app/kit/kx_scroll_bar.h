#pragma once
// The kit's scroll bar: a thin rounded handle in the theme's quiet colour on no track, without
// step arrows, wider while the pointer is on it. Scroll areas get it with kxUseScrollBars.

#include <QScrollBar>

class QAbstractScrollArea;

namespace qz {

class KxScrollBar : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kThickness = 10;

    explicit KxScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // The handle's colour now (the theme's, stronger while hovered or dragged).
    QColor handleColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    QSize sizeHint() const override;

private:
    QRectF handleRect() const;
    bool hovered_ = false;
};

// Gives a scroll area the kit's bars in place of the platform's.
void kxUseScrollBars(QAbstractScrollArea* area);

// A kit bar laid over the right edge of a painted list whose rows take the viewport's whole
// width, or of the area where margins narrow the viewport (its own bars stay off): it follows the area's vertical bar both ways and shows only
// while there is more than a pixel to scroll.
KxScrollBar* kxOverlayScrollBar(QAbstractScrollArea* area);

} // namespace qz
