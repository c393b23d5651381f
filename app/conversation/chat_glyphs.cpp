/*
 * Draws an icon either through the kit or from shapes defined here. paintChatGlyph first asks
 * kitGlyph for a kit counterpart and hands the whole job over if there is one. Otherwise it maps a
 * 24 x 24 design onto the target square, sets a round outline pen with no fill, and lets the
 * glyph's case change pen or brush as it needs. The painter's state is restored at the end.
 */
#include "chat_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <optional>

#include "kit/kx_style.h"

namespace qz {

namespace {

// The glyphs the kit already draws come from the kit, so the conversation's buttons and the
// kit's menus show one and the same drawing.
std::optional<KxGlyph> kitGlyph(ChatGlyph glyph) {
    switch (glyph) {
    case ChatGlyph::Reply: return KxGlyph::Reply;
    case ChatGlyph::Edit: return KxGlyph::Edit;
    case ChatGlyph::Delete: return KxGlyph::Delete;
    case ChatGlyph::Forward: return KxGlyph::Forward;
    // No counterpart means the switch in paintChatGlyph must draw the glyph itself.
    default: return std::nullopt;
    }
}

} // namespace

void paintChatGlyph(QPainter& p, ChatGlyph glyph, const QRectF& square, const QColor& color) {
    if (const auto kit = kitGlyph(glyph)) {
        kxPaintGlyph(p, *kit, square, color);
        return;
    }
    // Pairs with the restore at the end, so a case must leave by break, not return, or the caller
    // keeps the changed transform, pen and brush.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    // The pen scales with the shapes: its width of 2 becomes 4 in a 48 pixel square and 1 in a 12
    // pixel one.
    p.scale(square.width() / 24.0, square.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (glyph) {
    case ChatGlyph::Back:
        path.moveTo(20, 12);
        path.lineTo(4.5, 12);
        // The shaft ends at 4.5, just short of the tip at 4, so its round cap stays inside the
        // head.
        path.moveTo(11, 5);
        path.lineTo(4, 12);
        path.lineTo(11, 19);
        p.drawPath(path);
        break;
    case ChatGlyph::Folder:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        path.moveTo(3, 6.5);
        // Each rounded corner is a curve whose control point is the sharp corner, here (3, 5).
        path.quadTo(3, 5, 4.5, 5);
        path.lineTo(9.5, 5);
        path.lineTo(11.5, 7);
        path.lineTo(19.5, 7);
        path.quadTo(21, 7, 21, 8.5);
        path.lineTo(21, 17.5);
        path.quadTo(21, 19, 19.5, 19);
        path.lineTo(4.5, 19);
        path.quadTo(3, 19, 3, 17.5);
        path.closeSubpath();
        p.drawPath(path);
        break;
    case ChatGlyph::Megaphone:
    case ChatGlyph::MegaphoneOutline: {
        path.moveTo(4, 10);
        path.lineTo(4, 14);
        path.lineTo(8, 14);
        path.lineTo(17, 19);
        path.lineTo(17, 5);
        path.lineTo(8, 10);
        path.closeSubpath();
        if (glyph == ChatGlyph::Megaphone) {
            p.setBrush(color);
            p.drawPath(path);
        } else {
            p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        }
        // Two separate strokes: the grip below the body and a short bar in front of the horn.
        QPainterPath handle;
        handle.moveTo(8, 14);
        handle.lineTo(9.5, 19);
        handle.moveTo(20, 10);
        handle.lineTo(20, 14);
        p.drawPath(handle);
        break;
    }
    case ChatGlyph::Star: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Even points are the outer tips and odd ones the inner notches. Point 0 is at -90
            // degrees, which is up because y grows downwards, so it lands on (12, 2.8). The lower
            // tips reach only about y 20.9, so a centre at 12.8 instead of 12 balances the star in
            // the square.
            const qreal r = i % 2 == 0 ? 10 : 4.3;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.8 + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    case ChatGlyph::More:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Centres fall at y 5.5, 12 and 18.5, even about the middle.
        for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(12, 5.5 + 6.5 * i), 2, 2);
        break;
    case ChatGlyph::Clip:
        path.moveTo(16.5, 7);
        path.lineTo(8.5, 15);
        // arcTo joins the current point to the arc's start with a line, which keeps the clip one
        // unbroken stroke. Angles run counterclockwise from three o'clock, so this one goes from
        // upper left round the bottom to lower right.
        path.arcTo(QRectF(6.5, 13, 4, 4), 135, 180);
        path.lineTo(18, 8.5);
        path.arcTo(QRectF(14, 3, 8, 8), -45, 180);
        path.lineTo(6, 13);
        path.arcTo(QRectF(2.5, 13, 8, 8), 135, 180);
        path.lineTo(19, 11);
        p.drawPath(path);
        break;
    case ChatGlyph::Smiley:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(8, 14);
        path.quadTo(12, 18, 16, 14);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 9.5), 1.3, 1.3);
        p.drawEllipse(QPointF(15, 9.5), 1.3, 1.3);
        break;
    case ChatGlyph::Mic:
    case ChatGlyph::MicOutline:
        if (glyph == ChatGlyph::Mic) p.setBrush(color);
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // The stand is an open curve, and a brush left on would fill its bowl.
        p.setBrush(Qt::NoBrush);
        path.moveTo(5.5, 11);
        path.quadTo(5.5, 17.5, 12, 17.5);
        path.quadTo(18.5, 17.5, 18.5, 11);
        path.moveTo(12, 17.5);
        path.lineTo(12, 21);
        p.drawPath(path);
        break;
    case ChatGlyph::Send:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        path.moveTo(3, 20.5);
        path.lineTo(21.5, 12);
        path.lineTo(3, 3.5);
        // These points cut a wedge into the left edge, with its inner end at (15, 12).
        path.lineTo(3, 10);
        path.lineTo(15, 12);
        path.lineTo(3, 14);
        path.closeSubpath();
        p.drawPath(path);
        break;
    case ChatGlyph::Check:
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        path.moveTo(4.5, 12.5);
        path.lineTo(9.5, 17.5);
        path.lineTo(19.5, 6.5);
        p.drawPath(path);
        break;
    // These cases must match kitGlyph: one dropped there would paint nothing here.
    case ChatGlyph::Reply:
    case ChatGlyph::Edit:
    case ChatGlyph::Delete:
    case ChatGlyph::Forward:
        break;  // drawn by the kit above
    case ChatGlyph::Close:
        path.moveTo(6, 6);
        path.lineTo(18, 18);
        path.moveTo(18, 6);
        path.lineTo(6, 18);
        p.drawPath(path);
        break;
    case ChatGlyph::Refresh:
        // Moving to the arc's start first avoids a line from the origin. The 300 degree sweep from
        // 60 ends at three o'clock, leaving the gap at the upper right.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        path.arcTo(QRectF(4, 4, 16, 16), 60, 300);
        p.drawPath(path);
        // A fresh path keeps the arc from being stroked again with the arrowhead, which would show
        // in a translucent colour.
        path = QPainterPath();
        path.moveTo(16, 3);
        path.lineTo(16.5, 7.5);
        path.lineTo(12, 7.8);
        p.drawPath(path);
        break;
    }
    p.restore();
}

} // namespace qz
