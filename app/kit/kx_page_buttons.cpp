/*
 * Paints the two page buttons by hand, with the clicks, focus and pressed state coming from the
 * button base class. Each paint reads the state of the moment, so no look is stored apart from the
 * filled button's colour, height and radius. Sizes are fixed where the design needs it: both edges
 * of the back button, only the height of the filled one.
 */
#include "kx_page_buttons.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/kx_style.h"

namespace qz {

namespace {
constexpr qreal kArrowBox = 22;
constexpr qreal kArrowStroke = 2;
constexpr qreal kDisabledOpacity = 0.45;
// Percentages for QColor: darker(115) divides the colour's brightness by 1.15 and lighter(108)
// multiplies it by 1.08, so 200 becomes about 174 or 216.
constexpr int kPressedDarker = 115;
constexpr int kHoverLighter = 108;
constexpr int kSidePadding = 24;
// The focus ring: white at about half strength over any fill.
constexpr QRgb kFocusRing = 0x78FFFFFF;
constexpr qreal kFocusStroke = 1.5;
} // namespace

KxBackButton::KxBackButton(QWidget* parent) : KxHoverButton(parent) {
    setObjectName(QStringLiteral("PageBack"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kEdge, kEdge);
}

void KxBackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        p.drawEllipse(QRectF(rect()));
    }
    // The arrow is drawn on a 24-unit grid, scaled into its box at the centre.
    const QRectF box(QRectF(rect()).center() - QPointF(kArrowBox / 2, kArrowBox / 2), QSizeF(kArrowBox, kArrowBox));
    // The move comes before the scaling, so it counts in pixels: (40 - 22) / 2 = 9 from each edge.
    p.translate(box.topLeft());
    p.scale(kArrowBox / 24.0, kArrowBox / 24.0);
    // The scaling shrinks the pen too, so its width is enlarged first: 2 * 24 / 22 is about 2.18
    // units, drawn as 2 pixels.
    p.setPen(QPen(Kx::ink(this), kArrowStroke * 24.0 / kArrowBox, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The hover circle's brush may still be set and would fill the arrow's head.
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(19, 12);
    arrow.lineTo(5, 12);
    arrow.moveTo(11, 6);
    arrow.lineTo(5, 12);
    arrow.lineTo(11, 18);
    p.drawPath(arrow);
}

KxFilledButton::KxFilledButton(const QString& text, int height, qreal radius, qreal px, int weight, QColor color,
                               QWidget* parent)
    : KxHoverButton(parent), height_(height), radius_(radius), color_(color) {
    setText(text);
    setFont(Kx::font(px, weight));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KxFilledButton::setColor(QColor color) {
    color_ = color;
    update();
}

QSize KxFilledButton::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * kSidePadding, height_};
}

// Room for the two rounded ends only, so a narrow layout may squeeze the button below its text's
// width.
QSize KxFilledButton::minimumSizeHint() const { return {int(2 * radius_), height_}; }

void KxFilledButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    // Pressed is tested first, since the pointer is usually over the button then too.
    if (isEnabled() && isDown()) fill = fill.darker(kPressedDarker);
    else if (isEnabled() && underMouse()) fill = fill.lighter(kHoverLighter);
    // The opacity holds for the rest of the paint, so the text fades with the fill.
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus() && isEnabled()) {
        p.setPen(QPen(QColor::fromRgba(kFocusRing), kFocusStroke));
        p.setBrush(Qt::NoBrush);
        // The radius shrinks by the same 2 pixels as the rectangle, which keeps the ring parallel
        // to the edge around the corners: 20 outside gives 18 here.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), radius_ - 2, radius_ - 2);
    }
}

} // namespace qz
