#include "list_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "base/kx_palette.h"
#include "kit/channel_card_bubble.h"
#include "kit/kx_style.h"

namespace qz {

namespace {
void drawListIcon(QPainter& p, ListIcon icon, const QRectF& sq, const QColor& color, bool filled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = sq.width() / 24.0;
    p.translate(sq.topLeft());
    p.scale(s, s);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
    case ListIcon::chats:
        path.addRoundedRect(QRectF(3, 4, 18, 13), 5, 5);
        path.moveTo(7, 17);
        path.lineTo(5, 21);
        path.lineTo(11, 17);
        p.drawPath(path);
        break;
    case ListIcon::people:
        p.drawEllipse(QRectF(5, 4, 7, 7));
        p.drawEllipse(QRectF(13, 5, 6, 6));
        path.moveTo(2, 20);
        path.cubicTo(2, 13, 15, 13, 15, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.drawArc(QRectF(12, 12, 10, 12), 0, 180 * 16);
        break;
    case ListIcon::gear: {
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)));
        }
        // The hole is cut out of the disc, not drawn over it: filled, an outline in the same
        // colour would vanish into the fill.
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(QPointF(12, 12), 7, 7);
        path.addEllipse(QPointF(12, 12), 2.8, 2.8);
        p.drawPath(path);
        break;
    }
    case ListIcon::plus:
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ListIcon::megaphone:
        path.moveTo(4, 10);
        path.lineTo(4, 14);
        path.lineTo(8, 14);
        path.lineTo(17, 19);
        path.lineTo(17, 5);
        path.lineTo(8, 10);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(8, 14), QPointF(10, 20));
        break;
    case ListIcon::folder:
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        p.drawPath(path);
        break;
    case ListIcon::bell:
    case ListIcon::bellOff:
        path.moveTo(6, 17);
        path.lineTo(6, 11);
        path.cubicTo(6, 4, 18, 4, 18, 11);
        path.lineTo(18, 17);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
        if (icon == ListIcon::bellOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case ListIcon::pin:
        p.setBrush(Qt::NoBrush);
        path.moveTo(9, 4);
        path.lineTo(15, 4);
        path.lineTo(14, 10);
        path.lineTo(17, 14);
        path.lineTo(7, 14);
        path.lineTo(10, 10);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    case ListIcon::star: {
        p.setBrush(color);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal r = i % 2 ? 4.2 : 10;
            star << QPointF(12 + r * qCos(a), 12.5 + r * qSin(a));
        }
        p.setPen(Qt::NoPen);
        p.drawPolygon(star);
        break;
    }
    case ListIcon::chevron:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)});
        break;
    case ListIcon::camera:
        // The lens is a hole in the body, so a filled camera still shows it.
        path.setFillRule(Qt::OddEvenFill);
        path.addRoundedRect(QRectF(3, 7, 18, 13), 3, 3);
        path.addEllipse(QPointF(12, 13.5), 3.5, 3.5);
        p.drawPath(path);
        p.drawRect(QRectF(8, 4.5, 8, 2.5));
        break;
    case ListIcon::personPlus:
        p.drawEllipse(QRectF(5, 4, 8, 8));
        path.moveTo(2, 20);
        path.cubicTo(2, 13, 16, 13, 16, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case ListIcon::trash:
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawPolyline(QPolygonF{QPointF(6, 7), QPointF(7, 20), QPointF(17, 20), QPointF(18, 7)});
        p.drawPolyline(QPolygonF{QPointF(9, 7), QPointF(9, 4), QPointF(15, 4), QPointF(15, 7)});
        break;
    case ListIcon::eyeOff:
        p.setBrush(Qt::NoBrush);
        path.moveTo(2, 12);
        path.cubicTo(7, 4, 17, 4, 22, 12);
        path.cubicTo(17, 20, 7, 20, 2, 12);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case ListIcon::refresh:
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
        p.drawPolyline(QPolygonF{QPointF(15, 3), QPointF(17.5, 6), QPointF(14, 8)});
        break;
    case ListIcon::download:
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 4), QPointF(12, 16));
        p.drawPolyline(QPolygonF{QPointF(7, 11), QPointF(12, 16), QPointF(17, 11)});
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case ListIcon::search:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    }
    p.restore();
}
} // namespace

void paintListIcon(QPainter& p, ListIcon icon, const QRectF& sq, const QColor& color, bool filled) {
    // Drawn once per kind, size and colour: the tabs and a chat's row are painted again with
    // every frame of a burst.
    const QString key = QStringLiteral("listIcon:%1|%2x%3|%4|%5").arg(int(icon)).arg(sq.width()).arg(sq.height()).arg(color.rgba()).arg(int(filled));
    kxPaintCached(p, sq, key, [&](QPainter& ip) { drawListIcon(ip, icon, QRectF(QPointF(0, 0), sq.size()), color, filled); });
}

QRectF pillRect(const QPointF& topRight, const QString& text, qreal px, qreal height) {
    const qreal w = std::max(height, QFontMetricsF(Kx::font(px, 600)).horizontalAdvance(text) + height * 0.6);
    return QRectF(topRight.x() - w, topRight.y(), w, height);
}

void paintPill(QPainter& p, const QRectF& r, const QString& text, qreal px, const QColor& fill, const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(ink);
    p.setFont(Kx::font(px, 600));
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

void paintSpinner(QPainter& p, const QRectF& sq, const QColor& color, int phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, std::max<qreal>(1.5, sq.width() / 8), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal inset = sq.width() / 8;
    p.drawArc(sq.adjusted(inset, inset, -inset, -inset), -(phase % 12) * 30 * 16, 270 * 16);
    p.restore();
}

void paintAvatarDisc(QPainter& p, const QRectF& circle, const QString& name, const QImage& face, const QColor& color) {
    kxPaintFaceDisc(p, circle, name, face, color);
}

} // namespace qz
