/*
 * Draws the kit's glyphs, tinted icons, emoji and soft shadows, runs its timed values, and shows
 * short messages in the middle of a window. Shadows, emoji and the pieces given to kxPaintCached
 * are kept as pictures in QPixmapCache under string keys that include the device pixel ratio;
 * under a scale or rotation they are drawn directly. A message passes from showCenterToast through
 * the text filter into ToastState, whose signal makes CenterToastHost swap boxes, with two tweens
 * and a hide timer setting the pace. The code must run on the GUI thread, as widgets, pixmaps and
 * static caches are used without locks.
 */
#include "kx_style.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <cmath>
#include <initializer_list>

#include "clock.h"
#include "server/friendly_error.h"

namespace qz {

namespace {

// Theme-dependent colours: {dark, light}.
struct Pair {
    // Stored as 0xAARRGGBB, alpha first: an alpha byte of F5 is 245 of 255, a box that is about 96
    // % opaque.
    QRgb dark;
    QRgb light;
    // Resolved against the widget at the moment of the call, so a paint after a theme change picks
    // the other half of the pair. fromRgba keeps the alpha byte, which fromRgb would replace with
    // full opacity.
    QColor of(const QWidget* w) const { return QColor::fromRgba(Kx::darkOf(w) ? dark : light); }
};
// The toast is drawn inverted against the theme.
constexpr Pair kToastBox{0xF5F2F4F5, 0xF217212B};
constexpr Pair kToastText{0xFF17212B, 0xFFFFFFFF};

// Toast metrics.
constexpr qint64 kToastLifeMs = 1400;
// Used for both directions: the new box's entry and the old box's exit run at the same time.
constexpr qint64 kToastSwitchMs = 180;
constexpr qreal kToastRadius = 16;
// The limit for the whole box with its padding, which leaves 280 - 2 * 16 = 248 pixels for a line
// of text.
constexpr qreal kToastMaxWidth = 280;
constexpr qreal kToastFontPx = 15;
constexpr int kToastWeight = 600;
constexpr qreal kToastPadH = 16;
constexpr qreal kToastPadV = 10;
constexpr qreal kToastScaleFrom = 0.96;

// The tween's timer interval. It sets how often a value is refreshed, not how fast it moves:
// progress is computed from the clock, so late frames do not stretch an animation.
constexpr qint64 kFrameMs = 16;

// Raw failure texts become the user's message; a cancellation becomes "" and shows nothing. A text
// that is already finished for the user (a translation of the current language, also with its
// values filled in) passes unchanged: friendlyError recognises those.
QString defaultToastFilter(const QString& s) { return friendlyError(s); }

// Returns a reference to the function-local static, so setToastTextFilter replaces the very object
// showCenterToast calls. It is built on first use, which avoids depending on the order of static
// initialisation.
std::function<QString(const QString&)>& toastFilter() {
    static std::function<QString(const QString&)> f = defaultToastFilter;
    return f;
}

} // namespace

// ---- glyphs -------------------------------------------------------------------------------------

namespace {

// One open stroke through the points (or, closed, an outline back to the first), added to the path.
void polyline(QPainterPath& path, std::initializer_list<QPointF> points, bool closed = false) {
    auto at = points.begin();
    // An empty list must leave here, because the next line reads the first point.
    if (at == points.end()) return;
    // moveTo begins a new subpath, so several calls can share one path without a line joining
    // their shapes. An open call leaves the path's current point at its last point, and a curve
    // may continue from there.
    path.moveTo(*at);
    for (++at; at != points.end(); ++at) path.lineTo(*at);
    if (closed) path.closeSubpath();
}

// All glyphs are drawn in a 24x24 box.
void drawGlyph(QPainter& p, KxGlyph g, const QColor& c) {
    // The width is in units of the 24-unit box and scales with the glyph: 2 units come out as 4
    // pixels in a 48-pixel square and as 1 pixel in a 12-pixel one. Round caps and joins make
    // separately drawn strokes meet without notches.
    QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // There is no default branch, so a new KxGlyph value draws nothing until it gets a case here.
    switch (g) {
    case KxGlyph::Reply:
        polyline(path, {{10, 6}, {4, 12}, {10, 18}});
        path.moveTo(4, 12);
        path.cubicTo(13, 12, 20, 12, 20, 19);
        p.drawPath(path);
        break;
    case KxGlyph::Tick:
        polyline(path, {{5, 12.5}, {10, 17}, {19, 7}});
        p.drawPath(path);
        break;
    case KxGlyph::DoubleTick:
        polyline(path, {{2, 12.5}, {7, 17}, {16, 7}});
        // The second tick starts partway down its short arm, which keeps a gap to the first tick's
        // long arm instead of crossing it.
        polyline(path, {{11.5, 15.5}, {13, 17}, {22, 7}});
        p.drawPath(path);
        break;
    case KxGlyph::Error: {
        // A disc with the mark cut out, so a tint keeps the mark see-through.
        QPainterPath mark;
        mark.addRoundedRect(QRectF(10.9, 6, 2.2, 8), 1.1, 1.1);
        mark.addEllipse(QPointF(12, 17), 1.3, 1.3);
        path.addEllipse(QRectF(2, 2, 20, 20));
        // Filled without an outline: a 2-unit stroke around the subtracted shape would eat 1 unit
        // into the mark from each side and nearly close its 2.2-unit bar.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path.subtracted(mark));
        break;
    }
    case KxGlyph::Eye:
    case KxGlyph::EyeOff:
        path.moveTo(2, 12);
        path.cubicTo(6, 5, 18, 5, 22, 12);
        path.cubicTo(18, 19, 6, 19, 2, 12);
        p.drawPath(path);
        p.drawEllipse(QRectF(9, 9, 6, 6));
        if (g == KxGlyph::EyeOff) p.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    case KxGlyph::Blocked:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
        break;
    case KxGlyph::SoundOff:
    case KxGlyph::SoundOn:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        polyline(path, {{3, 9}, {7, 9}, {12, 4}, {12, 20}, {7, 15}, {3, 15}}, true);
        p.drawPath(path);
        // The speaker's body was filled without a pen; the waves and the cross are strokes, so the
        // pen comes back and the brush goes.
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (g == KxGlyph::SoundOff) {
            p.drawLine(QPointF(15, 9), QPointF(21, 15));
            p.drawLine(QPointF(21, 9), QPointF(15, 15));
        } else {
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at -60 and spanning 120 degrees gives a wave that opens evenly above and
            // below the speaker's axis.
            p.drawArc(QRectF(11, 8, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(11, 5, 10, 14), -60 * 16, 120 * 16);
        }
        break;
    case KxGlyph::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        path.moveTo(16, 5);
        path.lineTo(6, 5);
        path.quadTo(4, 5, 4, 7);
        path.lineTo(4, 17);
        p.drawPath(path);
        break;
    case KxGlyph::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        polyline(path, {{9, 6}, {10, 3}, {14, 3}, {15, 6}});
        polyline(path, {{6, 6}, {7, 21}, {17, 21}, {18, 6}});
        p.drawPath(path);
        break;
    case KxGlyph::Forward:
        polyline(path, {{14, 6}, {20, 12}, {14, 18}});
        path.moveTo(20, 12);
        path.cubicTo(11, 12, 4, 12, 4, 19);
        p.drawPath(path);
        break;
    case KxGlyph::Pin:
        polyline(path, {{9, 3}, {15, 3}, {14, 10}, {18, 14}, {6, 14}, {10, 10}}, true);
        p.drawPath(path);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    case KxGlyph::Edit:
        polyline(path, {{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}}, true);
        p.drawPath(path);
        break;
    case KxGlyph::Select:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        polyline(path, {{7.5, 12}, {10.5, 15}, {16.5, 9}});
        p.drawPath(path);
        break;
    case KxGlyph::Info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // A point drawn with a round-capped pen is a filled dot as wide as the pen, here 2 units.
        p.drawPoint(QPointF(12, 7.5));
        break;
    case KxGlyph::Search:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        p.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
        break;
    case KxGlyph::Bell:
    case KxGlyph::BellOff:
        path.moveTo(6, 16.5);
        path.lineTo(6, 11);
        path.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
        path.cubicTo(15.5, 4.5, 18, 7, 18, 11);
        path.lineTo(18, 16.5);
        // The moveTo keeps the rim apart from the dome, and the one before the clapper does the
        // same; a lineTo would connect them.
        path.moveTo(4, 17);
        path.lineTo(20, 17);
        path.moveTo(10, 20);
        path.quadTo(12, 22, 14, 20);
        p.drawPath(path);
        if (g == KxGlyph::BellOff) p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case KxGlyph::PlusCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case KxGlyph::Exit:
        polyline(path, {{11, 4}, {5, 4}, {5, 20}, {11, 20}});
        polyline(path, {{10, 12}, {20, 12}});
        polyline(path, {{16, 8}, {20, 12}, {16, 16}});
        p.drawPath(path);
        break;
    case KxGlyph::Flag:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        polyline(path, {{5, 4}, {18, 4}, {15, 8.5}, {18, 13}, {5, 13}});
        p.drawPath(path);
        break;
    case KxGlyph::Download:
        polyline(path, {{12, 4}, {12, 15}});
        polyline(path, {{7, 10.5}, {12, 15.5}, {17, 10.5}});
        polyline(path, {{4, 16.5}, {4, 20}, {20, 20}, {20, 16.5}});
        p.drawPath(path);
        break;
    case KxGlyph::Open:
        polyline(path, {{18, 13.5}, {18, 20}, {4, 20}, {4, 6}, {10.5, 6}});
        polyline(path, {{11, 13}, {19.5, 4.5}});
        polyline(path, {{13.5, 4.5}, {19.5, 4.5}, {19.5, 10.5}});
        p.drawPath(path);
        break;
    case KxGlyph::Share:
        polyline(path, {{8.5, 9}, {6, 9}, {6, 20}, {18, 20}, {18, 9}, {15.5, 9}});
        polyline(path, {{12, 3.5}, {12, 14}});
        polyline(path, {{8.5, 7}, {12, 3.5}, {15.5, 7}});
        p.drawPath(path);
        break;
    case KxGlyph::Phone:
        // Left open on purpose of the next curve, which continues from (8.5, 10). The last curve
        // returns to (6, 3.5), so the outline meets its start without closeSubpath.
        polyline(path, {{6, 3.5}, {9.5, 3.5}, {11, 8}, {8.5, 10}});
        path.cubicTo(9.7, 12.6, 11.4, 14.3, 14, 15.5);
        path.lineTo(16, 13);
        path.lineTo(20.5, 14.5);
        path.lineTo(20.5, 18);
        path.cubicTo(20.5, 19.5, 19.5, 20.5, 18, 20.5);
        path.cubicTo(10, 20, 4, 14, 3.5, 6);
        path.cubicTo(3.5, 4.5, 4.5, 3.5, 6, 3.5);
        p.drawPath(path);
        break;
    case KxGlyph::Video:
        p.drawRoundedRect(QRectF(3, 6.5, 12.5, 11), 2, 2);
        polyline(path, {{15.5, 10.5}, {21, 7.5}, {21, 16.5}, {15.5, 13.5}});
        p.drawPath(path);
        break;
    case KxGlyph::Chat:
        polyline(path, {{4, 5}, {20, 5}, {20, 16}, {10, 16}, {6, 20}, {6, 16}, {4, 16}}, true);
        p.drawPath(path);
        break;
    case KxGlyph::PersonMinus:
        p.drawEllipse(QRectF(5, 3.5, 8, 8));
        path.moveTo(2.5, 20.5);
        path.cubicTo(3, 16, 6, 14, 9, 14);
        path.cubicTo(11, 14, 12.5, 14.6, 13.8, 15.6);
        p.drawPath(path);
        p.drawLine(QPointF(16, 17), QPointF(22, 17));
        break;
    case KxGlyph::Refresh:
        // Starts at 60 degrees and sweeps 290 to end at 350, leaving a 70-degree gap at the right
        // where the arrowhead is drawn.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        polyline(path, {{20.5, 3.5}, {20.5, 9}, {15, 9}});
        p.drawPath(path);
        break;
    }
}

// Lets QIcon draw a glyph at the requested size from its path instead of scaling a stored bitmap.
// Mode and state are ignored, so a disabled or selected icon looks the same. The glyph is drawn in
// black; kxPaintIcon uses just its coverage and puts the real colour in.
class GlyphEngine : public QIconEngine {
public:
    explicit GlyphEngine(KxGlyph g) : glyph_(g) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        drawGlyph(*p, glyph_, Qt::black);
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before antialiased strokes
        // are blended onto it.
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        return QPixmap::fromImage(img);
    }
    // QIcon needs a separate engine when a shared icon is detached; the glyph value is the whole
    // state to carry over.
    QIconEngine* clone() const override { return new GlyphEngine(glyph_); }

private:
    KxGlyph glyph_;
};

} // namespace

// QIcon takes ownership of the engine and deletes it.
QIcon kxIcon(KxGlyph glyph) { return QIcon(new GlyphEngine(glyph)); }

void kxPaintGlyph(QPainter& p, KxGlyph glyph, const QRectF& square, const QColor& color) {
    if (square.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    p.scale(square.width() / 24.0, square.height() / 24.0);
    drawGlyph(p, glyph, color);
    p.restore();
}

// Works for icons from any engine: the icon is painted into an image of its own, recoloured there
// and then copied to p. Recolouring directly on p would also tint what already lies under the
// icon.
void kxPaintIcon(QPainter& p, const QIcon& icon, const QRectF& square, const QColor& color) {
    if (icon.isNull() || square.isEmpty()) return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The image is sized in device pixels to stay sharp: a 20-pixel square at a ratio of 1.5 gets
    // a 30 x 30 image, which is marked with the ratio after painting so that it is drawn 20 wide
    // again.
    const QSize px = (square.size() * dpr).toSize();
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        icon.paint(&ip, QRect(QPoint(0, 0), px));
        // Keep the shape, take the colour.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already there, so empty pixels stay empty
        // and soft edges stay soft. The icon's own colours are lost.
        ip.fillRect(img.rect(), color);
    }
    img.setDevicePixelRatio(dpr);
    p.drawImage(square.topLeft(), img);
}

namespace {

void drawShadowRings(QPainter& p, const QRectF& r, qreal radius, const QColor& ring, int spread, qreal drop) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    const QRectF dropped = r.translated(0, drop);
    // Each fill covers the middle too, so opacity builds up inwards. With spread 4 and a ring
    // alpha of 10, the outermost pixel gets one layer (about 4 %) and the area under the box four
    // (about 15 %).
    for (int i = spread; i >= 1; --i) p.drawRoundedRect(dropped.adjusted(-i, -i, i, i), radius + i, radius + i);
}

} // namespace

// On a cache hit draw is not called, so it must do nothing but paint. On a miss it gets a fresh
// painter that carries over the render hints but not p's font, pen or brush; draw has to set those
// itself. In both cases (0, 0) is area's top left.
void kxPaintCached(QPainter& p, const QRectF& area, const QString& key, const std::function<void(QPainter&)>& draw) {
    if (area.isEmpty()) return;
    const QTransform world = p.worldTransform();
    // A stored picture fits one pixel grid, so it would blur under a scale or rotation. Under
    // another composition mode, copying the flattened picture would not give the same result as
    // the separate drawing steps.
    if (world.type() > QTransform::TxTranslate || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        p.save();
        p.translate(area.topLeft());
        draw(p);
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString full = key + QStringLiteral("@%1").arg(dpr);
    QPixmap pm;
    if (!QPixmapCache::find(full, &pm)) {
        // The size is rounded, kept to at least one pixel, and given one spare pixel each way:
        // 20.4 x 12 at ratio 1.5 is 30.6 x 18, rounded to 31 x 18, then 32 x 19.
        QImage img((area.size() * dpr).toSize().expandedTo(QSize(1, 1)) + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Set before the painter opens, so that draw can work in logical coordinates and the
        // painter scales them to the image.
        img.setDevicePixelRatio(dpr);
        {
            QPainter ip(&img);
            ip.setRenderHints(p.renderHints());
            draw(ip);
        }
        pm = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(full, pm);
    }
    // Placed on whole device pixels: half a pixel matters nothing for text or a disc.
    const QPointF device = world.map(area.topLeft()) * dpr;
    p.save();
    // The position already includes the world transform, which must be cleared or it would be
    // applied twice. The device's own pixel ratio stays in force, hence the division by dpr below.
    p.setWorldTransform(QTransform());
    p.drawPixmap(QPointF(std::round(device.x()), std::round(device.y())) / dpr, pm);
    p.restore();
}

void kxPaintShadow(QPainter& p, const QRectF& r, qreal radius, const QColor& ring, int spread, qreal drop) {
    if (spread < 1 || r.isEmpty()) return;
    p.save();
    // Shadows sit under views that repaint on every scroll step; the rings are many antialiased
    // fills each time, so they are drawn once into a picture and copied from then on. Under a
    // scale or rotation, or another composition, they are drawn directly.
    const QTransform world = p.worldTransform();
    if (world.type() > QTransform::TxTranslate || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        drawShadowRings(p, r, radius, ring, spread, drop);
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The outermost ring reaches spread pixels beyond the dropped rectangle; the extra pixel on
    // each side holds its antialiased edge.
    const QRectF outer = r.translated(0, drop).adjusted(-spread - 1, -spread - 1, spread + 1, spread + 1);
    // Where the picture's corner lands in device pixels: the whole part places the copy, the
    // fraction is drawn into the picture so the edges keep their exact coverage.
    const QPointF device = world.map(outer.topLeft()) * dpr;
    // Floor rather than truncation keeps the fraction between 0 and 1 for negative positions as
    // well: -0.5 becomes whole -1 and fraction 0.5.
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    const QPointF frac = device - whole;
    // The key holds the size but not the position, so equal boxes share a picture wherever they
    // stand. The fraction is counted in steps of 1/64 pixel: 10.25 gives 16. Without those steps,
    // tiny differences in position during a scroll would each add a picture.
    const QString key = QStringLiteral("kxShadow:%1:%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(r.width())
                            .arg(r.height())
                            .arg(radius)
                            .arg(ring.rgba())
                            .arg(spread)
                            .arg(drop)
                            .arg(dpr)
                            .arg(qRound(frac.x() * 64))
                            .arg(qRound(frac.y() * 64));
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        // Room for the fractional shift as well as the shadow: an outer width of 110 at ratio 1
        // with a fraction of 0.25 needs 111 pixels, and one spare makes 112.
        const QSize px(int(std::ceil(outer.width() * dpr + frac.x())) + 1, int(std::ceil(outer.height() * dpr + frac.y())) + 1);
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            // These calls act on coordinates in reverse order: the outer corner moves to the
            // origin, logical units become device pixels, and the fraction is added last, in
            // device pixels.
            ip.translate(frac);
            ip.scale(dpr, dpr);
            ip.translate(-outer.topLeft());
            drawShadowRings(ip, r, radius, ring, spread, drop);
        }
        // Set after painting, unlike in kxPaintCached, because the painter above scales by dpr
        // itself; an image already marked with the ratio would be scaled twice.
        img.setDevicePixelRatio(dpr);
        pm = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(key, pm);
    }
    p.setWorldTransform(QTransform());
    p.drawPixmap(whole / dpr, pm);
    p.restore();
}

// Measures a run once per text and size. The separator in the key keeps the two parts apart, so a
// text ending in a digit cannot collide with another text at another size. When the table has
// grown past 4096 entries it is emptied as a whole, and widths are then measured again on demand.
qreal kxEmojiWidth(const QString& emoji, qreal px) {
    static QHash<QString, qreal> widths;
    const QString key = emoji + u'\x1F' + QString::number(px);
    if (const auto it = widths.constFind(key); it != widths.constEnd()) return *it;
    if (widths.size() > 4096) widths.clear();
    const qreal w = QFontMetricsF(Kx::font(px)).horizontalAdvance(emoji);
    widths.insert(key, w);
    return w;
}

// The run keeps its natural width, even when r is narrower, and is centred on r's height. Both
// paths need the line height or width from the same font, so the measured and the painted size
// agree.
void kxPaintEmoji(QPainter& p, const QRectF& r, const QString& emoji, qreal px, const QColor& ink) {
    if (emoji.isEmpty()) return;
    const QFont font = Kx::font(px);
    const qreal lineH = QFontMetricsF(font).height();
    const qreal w = kxEmojiWidth(emoji, px);
    const QTransform world = p.worldTransform();
    if (world.type() > QTransform::TxTranslate) {
        p.save();
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(r.left(), r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignLeft, emoji);
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("kxEmoji:%1:%2:%3:%4").arg(emoji).arg(px).arg(ink.rgba()).arg(dpr);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        // Two spare pixels of width leave room for glyphs that reach a little past their advance.
        QImage img((QSizeF(std::ceil(w) + 2, std::ceil(lineH)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            ip.setFont(font);
            ip.setPen(ink);
            ip.drawText(QRectF(0, 0, w, lineH), Qt::AlignVCenter | Qt::AlignLeft, emoji);
        }
        pm = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(key, pm);
    }
    // The top is rounded to a whole logical pixel: in a box at 10 with height 30, a 17-pixel line
    // lands at 10 + 6.5 = 16.5, drawn at 17.
    p.drawPixmap(QPointF(r.left(), std::round(r.top() + (r.height() - lineH) / 2)), pm);
}

// ---- motion -------------------------------------------------------------------------------------

double KxCurve::easeOut(double t) { return 1 - (1 - t) * (1 - t); }
double KxCurve::easeIn(double t) { return t * t; }
double KxCurve::easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
// The cubic and square terms cancel at t = 0 (1 - 2.70158 + 1.70158) and vanish at t = 1. In
// between the value peaks at about 1.1 near t = 0.58, so users of it must cope with values above
// 1.
double KxCurve::easeOutBack(double t) {
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

// t is the curve's x, not its parameter, so the parameter s with x(s) = t is found first and y(s)
// is the answer. x1 and x2 should lie in 0..1: x then rises steadily and has one solution, which
// the bisection relies on. y1 and y2 may lie outside for an overshoot.
double KxCurve::bezier(double x1, double y1, double x2, double y2, double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The Bézier polynomial for end points 0 and 1, with a and b as the control values of one
    // axis. With a = 1/3 and b = 2/3 the higher terms vanish and it returns s itself.
    const auto at = [](double a, double b, double s) { return ((1 - 3 * b + 3 * a) * s + (3 * b - 6 * a)) * s * s + 3 * a * s; };
    const auto slope = [](double a, double b, double s) { return 3 * (1 - 3 * b + 3 * a) * s * s + 2 * (3 * b - 6 * a) * s + 3 * a; };
    // Newton's method on x(s) = t converges in a few steps; bisection where the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double dx = at(x1, x2, s) - t;
        if (std::abs(dx) < 1e-9) return at(y1, y2, s);
        const double d = slope(x1, x2, s);
        // Dividing by a slope near zero would throw s far off, so the search moves on to
        // bisection.
        if (std::abs(d) < 1e-6) break;
        s = std::clamp(s - dx / d, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    s = t;
    // Halving the interval gets below 1e-10 after 34 rounds; 50 is just the upper bound.
    for (int i = 0; i < 50 && hi - lo > 1e-10; ++i) {
        s = (lo + hi) / 2;
        (at(x1, x2, s) < t ? lo : hi) = s;
    }
    return at(y1, y2, s);
}

double KxCurve::elasticOut(double t, double period) {
    if (t <= 0) return 0;
    // The formula alone would end slightly off: with a period of 0.4 it gives 1 + 2^-10, about
    // 1.001, at t = 1.
    if (t >= 1) return 1;
    return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * M_PI / period) + 1;
}

KxTween::KxTween(QObject* parent) : QObject(parent), timer_(new Timer(this)) {
    timer_->setInterval(kFrameMs);
    connect(timer_, &Timer::timeout, this, &KxTween::step);
}

bool KxTween::running() const { return timer_->isActive(); }

void KxTween::forward(qint64 ms) { run(1.0, ms); }
void KxTween::reverse(qint64 ms) { run(0.0, ms); }

// Jumps to a value and cancels a run in progress. It emits tick but not finished, so code waiting
// for the end of a run is not triggered.
void KxTween::setValue(double v) {
    timer_->stop();
    value_ = v;
    Q_EMIT tick(value_);
}

// Starts from the present value, so reversing midway does not jump. forward and reverse share it
// with targets 1 and 0.
void KxTween::run(double target, qint64 ms) {
    from_ = value_;
    to_ = target;
    // A partly run tween takes only its share of the duration to get there.
    duration_ = qint64(std::llround(ms * std::abs(to_ - from_)));
    started_ = Clock::monotonic();
    // Already at the target, or no time given: both signals are emitted before the call returns,
    // so callers must have their own state ready first. It also keeps zero out of the division in
    // step.
    if (duration_ <= 0) {
        timer_->stop();
        value_ = to_;
        Q_EMIT tick(value_);
        Q_EMIT finished(value_);
        return;
    }
    timer_->start(kFrameMs);
}

void KxTween::step() {
    const qint64 elapsed = Clock::monotonic() - started_;
    const double f = std::clamp(double(elapsed) / double(duration_), 0.0, 1.0);
    value_ = from_ + (to_ - from_) * f;
    if (f >= 1.0) {
        // Stopped before the signals, so a slot that starts a new run from finished is not undone
        // here.
        timer_->stop();
        Q_EMIT tick(value_);
        Q_EMIT finished(value_);
        return;
    }
    // The last frame lands on the end of the duration, not up to a frame later.
    const qint64 left = duration_ - elapsed;
    // With 170 of 180 ms gone, the next timeout is set to 10 ms instead of 16. The minimum of 1
    // avoids a zero interval, and run restores the normal interval.
    if (left < kFrameMs) timer_->start(std::max<qint64>(1, left));
    Q_EMIT tick(value_);
}

// ---- centre toast -------------------------------------------------------------------------------

namespace {

struct ToastNotice {
    // Identifies a toast: a notice with the same stamp as the one on show updates its text, a
    // different one starts a switch.
    qint64 stamp = 0;
    QString text;
};

// The newest toast; one per process.
class ToastState : public QObject {
    Q_OBJECT
public:
    static ToastState* instance() {
        // Parented to the application object, so qApp must exist before the first toast.
        static ToastState* s = new ToastState(qApp);
        return s;
    }
    std::optional<ToastNotice> notice;
    void set(ToastNotice n) {
        // Stored before the signal, because the host's slot reads the notice from here. A host
        // created later reads it too, in its constructor.
        notice = std::move(n);
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    using QObject::QObject;
};

// Covers its window, lets every click through, and draws the newest toast in the middle.
class CenterToastHost : public QWidget {
    Q_OBJECT
public:
    explicit CenterToastHost(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("kxCenterToast"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide_ = new Timer(this);
        hide_->setSingleShot(true);
        // When the time is up the box is swapped for nothing, which plays the ordinary exit.
        connect(hide_, &Timer::timeout, this, [this] { swapTo(std::nullopt); });
        in_ = new KxTween(this);
        out_ = new KxTween(this);
        connect(in_, &KxTween::tick, this, qOverload<>(&QWidget::update));
        connect(out_, &KxTween::tick, this, qOverload<>(&QWidget::update));
        // out_ is run only in reverse, so finished means the old box has faded out completely and
        // its text can go.
        connect(out_, &KxTween::finished, this, [this] { leaving_.reset(); update(); });
        connect(ToastState::instance(), &ToastState::changed, this, &CenterToastHost::sync);
        attachTo(window);
        // Last, because the first notice was stored before this host existed and its signal was
        // missed; the timer and tweens that sync uses must be in place.
        sync();
    }

    void attachTo(QWidget* window) {
        if (parentWidget() != window) {
            // The old window must stop reporting to this filter before the host leaves it;
            // otherwise two windows would be watched.
            parentWidget()->removeEventFilter(this);
            setParent(window);
        }
        window->installEventFilter(this);
        setGeometry(window->rect());
        // setParent hides a widget, so it has to be shown again after a move.
        show();
        raise();
    }

    // Empties as soon as the exit starts; the text still fading out is not counted.
    QString shownText() const { return current_ ? current_->text : QString(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parentWidget()) {
            // The host is not in a layout, so it has to follow the window's size itself to keep
            // the toast centred.
            if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
            // Overlays opened later must not cover the toast.
            if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) raise();
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The leaving box is painted first, so that the new one lies on top while both are
        // visible.
        if (leaving_) paintBox(p, leaving_->text, KxCurve::easeIn(out_->value()));
        if (current_) paintBox(p, current_->text, KxCurve::easeOut(in_->value()));
    }

private:
    void sync() {
        const auto& n = ToastState::instance()->notice;
        if (!n) return;
        // Restarts the full 1400 ms for a new toast as well as for a changed text.
        hide_->start(kToastLifeMs);
        if (current_ && current_->stamp == n->stamp) {
            // Same key: the text changes in place, without a new switch.
            current_->text = n->text;
            update();
            return;
        }
        swapTo(*n);
        raise();
    }

    // Moves the box on show to leaving_ and brings in the next one, or none. A box still leaving
    // from an earlier switch is dropped, so at most two are painted.
    void swapTo(std::optional<ToastNotice> next) {
        if (current_) {
            leaving_ = current_;
            // The exit starts from how far the entry had come: a box replaced at 0.5 leaves in 90
            // ms instead of 180. leaving_ is set first because at value 0 reverse finishes at once
            // and clears it.
            out_->setValue(in_->value());
            out_->reverse(kToastSwitchMs);
        }
        current_ = std::move(next);
        if (current_) {
            in_->setValue(0);
            in_->forward(kToastSwitchMs);
        }
        update();
    }

    void paintBox(QPainter& p, const QString& text, double t) {
        if (t <= 0) return;
        const QFont f = Kx::font(kToastFontPx, kToastWeight);
        const QFontMetricsF fm(f);
        const qreal textMax = kToastMaxWidth - 2 * kToastPadH;
        // The height of 1e6 is simply no limit, so that the text wraps by width alone and the
        // result gives the height it needs.
        const QRectF tr = fm.boundingRect(QRectF(0, 0, textMax, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
        // Short text gets a narrow box: 100 pixels of text make 132. A single word too long to
        // wrap can measure wider than the limit, which the minimum holds at 280.
        const QSizeF box(std::min(kToastMaxWidth, tr.width() + 2 * kToastPadH), tr.height() + 2 * kToastPadV);
        QRectF r(QPointF(0, 0), box);
        r.moveCenter(QRectF(rect()).center());
        p.save();
        p.setOpacity(t);
        const qreal s = kToastScaleFrom + (1 - kToastScaleFrom) * t;
        // Moving the centre to the origin and back makes the box grow from its middle; a plain
        // scale would also shift it.
        p.translate(r.center());
        p.scale(s, s);
        p.translate(-r.center());
        // While the box is still scaled, kxPaintShadow draws its rings directly; at full size it
        // copies the cached picture.
        kxPaintShadow(p, r, kToastRadius, QColor(0, 0, 0, 10), 4, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kToastBox.of(this));
        p.drawRoundedRect(r, kToastRadius, kToastRadius);
        p.setPen(kToastText.of(this));
        p.setFont(f);
        p.drawText(r.adjusted(kToastPadH, kToastPadV, -kToastPadH, -kToastPadV), Qt::AlignCenter | Qt::TextWordWrap, text);
        p.restore();
    }

    Timer* hide_;
    KxTween* in_;
    KxTween* out_;
    std::optional<ToastNotice> current_;
    std::optional<ToastNotice> leaving_;
};

// The window owns the host as its child and deletes it with itself; the QPointer then turns null
// and the next toast creates a new one.
QPointer<CenterToastHost>& toastHost() {
    static QPointer<CenterToastHost> host;
    return host;
}

} // namespace

void kxSetDark(bool dark) {
    if (KxTheme::instance()->dark() == dark) return;
    // update only queues a paint, so the windows are painted after the palette has been switched
    // on the next line.
    for (QWidget* w : QApplication::topLevelWidgets()) w->update();
    KxTheme::instance()->setDark(dark);
}

void setToastTextFilter(std::function<QString(const QString&)> filter) {
    // An empty std::function would throw when called, so it is replaced by the default filter.
    toastFilter() = filter ? std::move(filter) : std::function<QString(const QString&)>(defaultToastFilter);
}

void showCenterToast(QWidget* context, const QString& text) {
    QString shown;
    // An exception from the filter is reported and ends here; the toast is dropped and the caller
    // carries on.
    try {
        shown = toastFilter()(text);
    } catch (...) {
        kxReportCaught("toast filter");
        return;
    }
    if (shown.isEmpty()) return;
    QWidget* window = context ? context->window() : nullptr;
    // Checked before the notice is stored, so a call without a window leaves the toast on show
    // untouched.
    if (!window) return;
    // An existing host reacts inside this call, before it is moved to the asking window below.
    // Without a host the notice waits for the new one's constructor.
    ToastState::instance()->set({Clock::now(), shown});
    auto& host = toastHost();
    if (!host) {
        host = new CenterToastHost(window);
    } else if (host->parentWidget() != window) {
        // The entry follows the window that asks, so a toast is never shown in a hidden window.
        host->attachTo(window);
    }
}

QString centerToastText() { return toastHost() ? toastHost()->shownText() : QString(); }

} // namespace qz

#include "kx_style.moc"
