/*
 * Paints the small pieces of the call screen with a caller's QPainter and keeps no state between
 * calls. Colours come from fixed ARGB constants, with only the screen ground computed, from the
 * fold. Icons take one of two paths: kit glyphs drawn straight into the target square, or local
 * shapes drawn in 24 x 24 units after scaling. Those shape helpers leave pen and brush changed and
 * rely on icon() to save and restore the painter around them.
 */
#include "call_page_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "kit/kx_style.h"
#include "kit/kx_style_views.h"

namespace qz::callpaint {

namespace {
// These are 0xAARRGGBB, so the first byte is opacity: 0x8C in kVeil is 140 of 255, about 55%.
constexpr QRgb kScreenFull = 0xFF15181C;
constexpr QRgb kScreenFolded = 0xFF2A2F36;
constexpr QRgb kInk = 0xFFFFFFFF;
constexpr QRgb kQuiet = 0xB3FFFFFF;
constexpr QRgb kTileBorder = 0x59FFFFFF;
constexpr QRgb kVeil = 0x8C000000;
constexpr qreal kPillHeight = 26;
constexpr qreal kPillText = 12.5;

// A microphone in a 24 x 24 design: capsule, cradle and stand.
void micShape(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
    QPainterPath cradle;
    cradle.moveTo(5.5, 11);
    cradle.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
    p.drawPath(cradle);
    // The cradle's lowest point is y = 0.25 * 11 + 0.75 * 19 = 17, so a stand starting at 17.5
    // joins it under the 2-wide pen.
    p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
}

void camShape(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 7, 12.5, 10), 2, 2);
    QPolygonF lens;
    lens << QPointF(15.5, 10.5) << QPointF(21, 7.5) << QPointF(21, 16.5) << QPointF(15.5, 13.5);
    p.drawPolygon(lens);
}

void slash(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 3), QPointF(20, 21));
}

// Heights are 6, 11 and 16, all standing on y = 20. Bars from index lit upward are dimmed: lit = 2
// fades only the tallest, 0 fades all three.
void bars(QPainter& p, const QColor& c, int lit) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const qreal h = 6 + 5 * i;
        QColor col = c;
        if (i >= lit) col.setAlphaF(0.3);
        p.setBrush(col);
        p.drawRoundedRect(QRectF(4 + 6 * i, 20 - h, 4, h), 1, 1);
    }
}
} // namespace

// Mixes each channel linearly and gives an opaque colour. At fold 0.5, red lies midway between 21
// and 42; a fold outside 0 to 1 is clamped.
QColor screen(double fold) {
    const QColor a = QColor::fromRgba(kScreenFull), b = QColor::fromRgba(kScreenFolded);
    const double t = std::clamp(fold, 0.0, 1.0);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}
// fromRgba keeps the alpha byte; the plain QColor(QRgb) constructor would drop it and make the
// translucent colours opaque.
QColor ink() { return QColor::fromRgba(kInk); }
QColor quiet() { return QColor::fromRgba(kQuiet); }
QColor tileBorder() { return QColor::fromRgba(kTileBorder); }
QColor veil() { return QColor::fromRgba(kVeil); }

Icon linkIcon(CallLink link) {
    switch (link) {
    case CallLink::strong: return Icon::bars3;
    case CallLink::weak: return Icon::bars2;
    case CallLink::worse: return Icon::bars1;
    // Leaves the switch for the barsOff return, which also catches a value outside the enum.
    case CallLink::dead: break;
    }
    return Icon::barsOff;
}

void icon(QPainter& p, Icon which, const QRectF& square, const QColor& colour) {
    switch (which) {
    case Icon::speaker: return kxPaintGlyph(p, KxGlyph::SoundOn, square, colour);
    case Icon::earpiece:
    case Icon::answer: return kxPaintGlyph(p, KxGlyph::Phone, square, colour);
    case Icon::flip: return kxPaintGlyph(p, KxGlyph::Refresh, square, colour);
    case Icon::cam: return kxPaintGlyph(p, KxGlyph::Video, square, colour);
    // The remaining icons are drawn below in design units.
    default: break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    // Pen widths scale too: in a 48 px square a 2-unit stroke is 4 px wide.
    p.scale(square.width() / 24.0, square.height() / 24.0);
    switch (which) {
    case Icon::mic: micShape(p, colour); break;
    case Icon::micOff:
        micShape(p, colour);
        slash(p, colour);
        break;
    case Icon::camOff:
        camShape(p, colour);
        slash(p, colour);
        break;
    case Icon::hangup:
        // The handset lying down.
        p.restore();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(square.center());
        p.rotate(135);
        p.translate(-square.center());
        kxPaintGlyph(p, KxGlyph::Phone, square, colour);
        break;
    case Icon::down: {
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygonF v;
        v << QPointF(5, 9) << QPointF(12, 16) << QPointF(19, 9);
        p.drawPolyline(v);
        break;
    }
    case Icon::devices:
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(5, 19), QPointF(13, 19));
        p.drawRoundedRect(QRectF(17, 8, 5, 12), 1.5, 1.5);
        break;
    case Icon::bars3: bars(p, colour, 3); break;
    case Icon::bars2: bars(p, colour, 2); break;
    case Icon::bars1: bars(p, colour, 1); break;
    case Icon::barsOff:
        bars(p, colour, 0);
        slash(p, colour);
        break;
    // An Icon value handled in neither switch draws nothing.
    default: break;
    }
    p.restore();
}

void face(QPainter& p, KxFaces* faces, const QString& url, const QString& name, const QRectF& circle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A null faces is allowed and leads to the initial, as a null image does.
    const QImage img = faces ? faces->face(url, circle.width() / 2) : QImage();
    p.setPen(Qt::NoPen);
    if (!img.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // Fills the circle without distortion: a 200 x 100 picture in a 40 px circle becomes 80 x
        // 40, and the clip hides the overhang.
        const QSizeF s = QSizeF(img.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(circle.center() - QPointF(s.width() / 2, s.height() / 2), s), img);
    } else {
        p.setBrush(Kx::avatarColor(name));
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(Kx::font(circle.width() * 0.42, 600));
        p.drawText(circle, Qt::AlignCenter, Kx::initial(name));
    }
    p.restore();
}

void cover(QPainter& p, const QImage& frame, const QRectF& box, bool mirrored) {
    if (frame.isNull() || box.isEmpty()) return;
    // The part of the frame with the box's shape, centred.
    const qreal scale = std::max(box.width() / frame.width(), box.height() / frame.height());
    const QSizeF part(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((frame.width() - part.width()) / 2, (frame.height() - part.height()) / 2), part);
    p.save();
    if (mirrored) {
        // Together these map x to 2 * centre - x, which flips the picture while the box stays in
        // place.
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    p.drawImage(box, frame, source);
    p.restore();
}

// Returns the label's rectangle; with paint false it only measures and leaves p untouched. Width
// is the text plus 39, so 60 px of text gives 99, centred on centreTop.x().
QRectF pill(QPainter& p, const QPointF& centreTop, const QString& text, const QColor& colour, Icon glyph, bool paint) {
    const QFont font = Kx::font(kPillText, 500);
    const qreal textW = QFontMetricsF(font).horizontalAdvance(text);
    const qreal g = 14, pad = 10, gap = 5;
    const qreal w = pad + g + gap + textW + pad;
    const QRectF r(centreTop.x() - w / 2, centreTop.y(), w, kPillHeight);
    if (!paint) return r;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(veil());
    p.drawRoundedRect(r, kPillHeight / 2, kPillHeight / 2);
    icon(p, glyph, QRectF(r.left() + pad, r.center().y() - g / 2, g, g), colour);
    p.setPen(colour);
    p.setFont(font);
    // The extra pixel keeps rounding from clipping the last letter.
    p.drawText(QRectF(r.left() + pad + g + gap, r.top(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
    return r;
}

void linkDot(QPainter& p, const QPointF& centre, CallLink link) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(linkColour(link));
    // The 4s are radii, not the width and height.
    p.drawEllipse(centre, 4, 4);
    p.restore();
}

} // namespace qz::callpaint
