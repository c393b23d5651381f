/*
 * Paints one-colour line symbols with plain QPainter calls, each laid out in fractions of the box
 * it is given, so the same code serves any size. The painters share one pattern: save the painter,
 * turn on antialiasing, take a pen from linePen, draw, restore. A caller therefore gets its
 * painter back with the pen, brush and hints it had. Nothing is cached between calls, and the
 * order of calls does not matter.
 */
#include "qr_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qz {

namespace {
// The stroke is a twelfth of the box width but at least 1.5: a 24-wide box gets 2, and any box up
// to 18 wide gets 1.5, so small symbols do not fade. Round caps and joins are also what turns a
// single drawn point into a dot.
QPen linePen(const QRectF& box, QColor color) {
    QPen pen(color, std::max<qreal>(1.5, box.width() / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}
} // namespace

// Insets and strokes come from the box width alone, so the box is expected to be square. The
// drawing area r leaves a tenth free on each side, which keeps half the stroke width inside the
// box.
void paintQrIcon(QPainter& p, QrIcon icon, const QRectF& box, QColor color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(box, color));
    p.setBrush(Qt::NoBrush);
    const qreal s = box.width();
    const QRectF r = box.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
    const QPointF c = r.center();
    switch (icon) {
    case QrIcon::globe:
        p.drawEllipse(r);
        p.drawEllipse(QRectF(c.x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        break;
    case QrIcon::wifi:
        for (int i = 1; i <= 3; ++i) {
            const qreal rad = r.width() * 0.17 * i;
            // The three circles share a centre just above the bottom edge, with radii of 17, 34
            // and 51 percent of r. Qt counts arc angles in sixteenths of a degree,
            // counter-clockwise from three o'clock, so this is the quarter from 45 to 135 degrees,
            // facing up.
            p.drawArc(QRectF(c.x() - rad, r.bottom() - rad - s * 0.05, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
        }
        // The dot is filled, unlike the arcs; the restore at the end drops this brush again.
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x(), r.bottom() - s * 0.07), s * 0.05, s * 0.05);
        break;
    case QrIcon::phone: {
        const QRectF body(c.x() - r.width() * 0.28, r.top(), r.width() * 0.56, r.height());
        p.drawRoundedRect(body, s * 0.08, s * 0.08);
        p.drawLine(QPointF(c.x() - s * 0.06, body.bottom() - s * 0.12), QPointF(c.x() + s * 0.06, body.bottom() - s * 0.12));
        break;
    }
    case QrIcon::envelope: {
        const QRectF body = r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15);
        p.drawRoundedRect(body, s * 0.06, s * 0.06);
        p.drawPolyline(QPolygonF({body.topLeft(), QPointF(c.x(), c.y() + s * 0.04), body.topRight()}));
        break;
    }
    case QrIcon::message: {
        const QRectF body = r.adjusted(0, 0, 0, -r.height() * 0.25);
        p.drawRoundedRect(body, s * 0.12, s * 0.12);
        p.drawPolyline(QPolygonF({QPointF(body.left() + s * 0.2, body.bottom()), QPointF(body.left() + s * 0.15, r.bottom()),
                                  QPointF(body.left() + s * 0.38, body.bottom())}));
        break;
    }
    case QrIcon::place: {
        QPainterPath pin;
        const qreal rad = r.width() * 0.32;
        const QPointF head(c.x(), r.top() + rad);
        pin.moveTo(c.x(), r.bottom());
        // The sweep is negative, so it runs clockwise: from 210 degrees (lower left) over the top
        // to -30 (lower right). arcTo first joins the tip to the arc's start, and closing the path
        // draws the other flank back to the tip.
        pin.arcTo(QRectF(head.x() - rad, head.y() - rad, 2 * rad, 2 * rad), 210, -240);
        pin.closeSubpath();
        p.drawPath(pin);
        p.drawEllipse(head, rad * 0.35, rad * 0.35);
        break;
    }
    case QrIcon::contact:
        p.drawEllipse(QPointF(c.x(), r.top() + r.height() * 0.3), r.width() * 0.2, r.width() * 0.2);
        // The ellipse reaches below the box, but its centre lies on the bottom of r and just the
        // upper half is drawn, so the shoulders end there.
        p.drawArc(QRectF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.6, r.width() * 0.76, r.height() * 0.8), 0, 180 * 16);
        break;
    case QrIcon::text:
        for (int i = 0; i < 4; ++i) {
            // Lines sit at 12, 37, 62 and 87 percent of the height; the last stops at the middle
            // like the end of a paragraph.
            const qreal y = r.top() + r.height() * (0.12 + 0.25 * i);
            p.drawLine(QPointF(r.left(), y), QPointF(i == 3 ? c.x() : r.right(), y));
        }
        break;
    }
    p.restore();
}

void paintQrCross(QPainter& p, const QRectF& box, QColor color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(box, color));
    const QRectF r = box.adjusted(box.width() * 0.22, box.height() * 0.22, -box.width() * 0.22, -box.height() * 0.22);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    p.restore();
}

// The brush stays the caller's, so the frame and the small circle are filled with whatever brush
// the painter carries.
void paintQrPhoto(QPainter& p, const QRectF& box, QColor color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(box, color));
    const QRectF r = box.adjusted(box.width() * 0.08, box.height() * 0.15, -box.width() * 0.08, -box.height() * 0.15);
    p.drawRoundedRect(r, box.width() * 0.1, box.width() * 0.1);
    p.drawPolyline(QPolygonF({QPointF(r.left(), r.bottom() - r.height() * 0.2), QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45),
                              QPointF(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.25),
                              QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.6), QPointF(r.right(), r.bottom() - r.height() * 0.2)}));
    p.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.28), box.width() * 0.06, box.width() * 0.06);
    p.restore();
}

void paintPageCamera(QPainter& p, const QRectF& box, QColor color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(box, color));
    p.setBrush(Qt::NoBrush);
    // Drawn on a 24-unit square, as the kit's glyphs are.
    const qreal u = box.width() / 24.0;
    // Both axes use the unit taken from the width. In a box 48 wide a unit is 2, so at(12, 14)
    // lies 24 right of and 28 below the box's corner.
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    p.drawPolygon(QPolygonF({at(3, 8.5), at(7.5, 8.5), at(9.5, 5.5), at(14.5, 5.5), at(16.5, 8.5), at(21, 8.5), at(21, 19), at(3, 19)}));
    p.drawEllipse(at(12, 14), 3.5 * u, 3.5 * u);
    p.restore();
}

void paintQrWarning(QPainter& p, const QRectF& box, QColor color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(box, color));
    const QRectF r = box.adjusted(box.width() * 0.06, box.height() * 0.1, -box.width() * 0.06, -box.height() * 0.08);
    p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.35), QPointF(r.center().x(), r.top() + r.height() * 0.65));
    // A point drawn with the round-capped pen is a dot as wide as the stroke.
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.83));
    p.restore();
}

} // namespace qz
