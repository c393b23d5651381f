/*
 * Measures, paints and hit-tests the card of a shared moment in a painted message list. The
 * geometry is worked out first from the look and the row's width, and painting and hit testing
 * then read the same rectangles, so they need the look it was made from. A part that does not
 * apply keeps a null rectangle, which the painter takes as a sign to skip it. Text is elided once
 * to count lines and again to draw them, so fonts, widths and line heights must agree in both
 * places.
 */
#include "kit/moment_share_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

constexpr qreal kSharePad = 10;
constexpr qreal kShareGap = 6;
constexpr qreal kShareRadius = 12;
constexpr qreal kShareAvatar = 22;
constexpr QRgb kShareAccent = 0xFF3390EC;
constexpr QRgb kShareFailed = 0xFFE53935;
constexpr QRgb kShareTicks = 0xFF5EB5F7;

QColor shareBackground(bool mine, bool dark) {
    if (mine) return QColor::fromRgba(dark ? 0xFF2B5278 : 0xFFEEFFDE);
    return dark ? QColor::fromRgba(0xFF182533) : QColor(Qt::white);
}
QColor shareMain(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF222222); }
QColor shareMeta(bool mine, bool dark) {
    if (mine && dark) return QColor(255, 255, 255, 178);
    return QColor::fromRgba(0xFF8B939A);
}
QColor shareSub(bool dark) { return QColor::fromRgba(dark ? 0xFF708499 : 0xFF707579); }

// Rounding up keeps a fractional font height from clipping the text or letting the next part
// overlap it.
qreal lineOf(const QFont& f) { return std::ceil(QFontMetricsF(f).height()); }

QString shareCut(const QString& s, int n) {
    if (s.size() <= n) return s;
    int at = n;
    // The limit counts UTF-16 units, so a cut could fall inside a surrogate pair; stepping back
    // one unit drops the whole character instead of leaving half of it. The ellipsis comes on top
    // of the limit.
    if (at > 0 && s.at(at - 1).isHighSurrogate()) --at;
    return s.left(at) + QStringLiteral("…");
}

} // namespace

KxMomentShareLook kxMomentShareCut(KxMomentShareLook look) {
    look.text = shareCut(look.text, KxMomentShareSizes::textCut);
    look.name = shareCut(look.name, KxMomentShareSizes::nameCut);
    look.sender = shareCut(look.sender, KxMomentShareSizes::nameCut);
    return look;
}

// Parts are stacked from the top in the box's own coordinates, with y as the running bottom edge,
// and moved to the box's place at the end, once its height is known.
KxMomentShareGeometry kxMomentShareGeometry(const KxMomentShareLook& look, qreal width, qreal near) {
    using namespace KxMomentShareSizes;
    KxMomentShareGeometry g;
    const qreal room = std::max<qreal>(60, width - farMargin - near);
    // The clamp may raise a small room to minWidth, but the outer min brings it back, so the box
    // does not outgrow the room: a room below minWidth is used as it is.
    const qreal w = std::min(room, std::clamp(room, minWidth, maxWidth));
    const qreal inner = w - 2 * kSharePad;
    qreal y = kSharePad;
    if (!look.sender.isEmpty()) {
        g.sender = QRectF(kSharePad, y, inner, lineOf(Kx::font(14, 600)));
        y = g.sender.bottom() + 2;
    }
    g.header = QRectF(kSharePad, y, inner, lineOf(Kx::font(13, 600)));
    y = g.header.bottom() + kShareGap;
    const qreal top = y;
    // With a thumbnail, the name and body give up its side plus a gap of 8.
    const qreal textW = look.thumb ? inner - thumbSide - 8 : inner;
    g.avatar = QRectF(kSharePad, y, kShareAvatar, kShareAvatar);
    g.name = QRectF(g.avatar.right() + 6, y, std::max<qreal>(10, textW - kShareAvatar - 6), kShareAvatar);
    y = g.avatar.bottom();
    if (!look.text.isEmpty()) {
        const QFont f = Kx::font(14);
        // 14 x 1.35 is 18.9, rounded up to 19, so three lines take 57. The painter steps by the
        // same amount; change both together.
        const qreal line = std::ceil(14 * 1.35);
        const QString shown = kxElided(look.text, f, textW, bodyLines);
        const int lines = std::max<int>(1, int(shown.count(u'\n')) + 1);
        g.body = QRectF(kSharePad, y + 2, textW, lines * line);
        y = g.body.bottom();
    }
    if (look.thumb) {
        g.thumb = QRectF(kSharePad + inner - thumbSide, top, thumbSide, thumbSide);
        // The thumbnail starts level with the avatar and may reach below a short text, so the
        // footer starts under whichever ends lower.
        y = std::max(y, g.thumb.bottom());
    }
    y += kShareGap;
    g.footer = QRectF(kSharePad, y, inner, 18);
    qreal right = g.footer.right();
    // The footer fills from the right: mark, time, then the link text in what is left. With a
    // right edge at 230 and a mark of 12, the mark spans 218 to 230 and the time ends at 214.
    if (look.status == u"pending" || look.status == u"failed" || (look.mine && look.ticks > 0)) {
        const qreal side = look.status == u"failed" ? 16 : 12;
        g.mark = QRectF(right - side, g.footer.center().y() - side / 2, side, side);
        right = g.mark.left() - 4;
    }
    const qreal timeW = std::ceil(QFontMetricsF(Kx::font(11)).horizontalAdvance(look.time));
    g.time = QRectF(right - timeW, g.footer.top(), timeW, g.footer.height());
    // A long time on a narrow card could leave a negative width, hence the floor at 0.
    g.more = QRectF(g.footer.left(), g.footer.top(), std::max<qreal>(0, g.time.left() - 6 - g.footer.left()), g.footer.height());
    y = g.footer.bottom() + kSharePad;
    // near is the margin on the side the card hugs: the right for one's own message, the left for
    // the others.
    const qreal x = look.mine ? width - near - w : near;
    g.box = QRectF(x, marginV, w, y);
    // QRectF is null when both width and height are 0, so absent parts stay put, while a time or
    // link of zero width still moves because it has the footer's height.
    for (QRectF* r : {&g.sender, &g.header, &g.avatar, &g.name, &g.body, &g.thumb, &g.footer, &g.more, &g.time, &g.mark})
        if (!r->isNull()) r->translate(g.box.topLeft());
    g.height = y + 2 * marginV;
    return g;
}

void kxPaintMomentShare(QPainter& p, const KxMomentShareGeometry& g, const KxMomentShareLook& look) {
    const bool dark = look.dark;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shareBackground(look.mine, dark));
    p.drawRoundedRect(g.box, kShareRadius, kShareRadius);
    if (!g.sender.isNull()) kxPaintSender(p, g.sender, look.sender, Kx::avatarColor(look.sender), look.role, dark);
    // The header: a camera and the word, in the accent colour.
    const QColor accent = QColor::fromRgba(kShareAccent);
    const qreal gs = g.header.height() - 2;
    kxPaintGlyph(p, KxGlyph::Video, QRectF(g.header.left(), g.header.top() + 1, gs, gs), accent);
    p.setFont(Kx::font(13, 600));
    p.setPen(accent);
    p.drawText(g.header.adjusted(gs + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, L(QStringLiteral("朋友圈")));
    // The author.
    if (!look.face.isNull()) {
        QPainterPath clip;
        clip.addEllipse(g.avatar);
        // The inner save and restore keep the round clip from cutting off everything drawn after
        // the face.
        p.save();
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(g.avatar, look.face);
        p.restore();
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::avatarColor(look.name));
        p.drawEllipse(g.avatar);
        p.setPen(Qt::white);
        p.setFont(Kx::font(11, 600));
        p.drawText(g.avatar, Qt::AlignCenter, Kx::initial(look.name));
    }
    const QColor main = shareMain(dark);
    const QFont nf = Kx::font(15, 600);
    p.setFont(nf);
    p.setPen(main);
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, kxElided(look.name, nf, g.name.width(), 1));
    if (!g.body.isNull()) {
        const QFont bf = Kx::font(14);
        p.setFont(bf);
        // The body's width is the textW it was measured with, so this elision gives the same lines
        // that set the body's height.
        const qreal line = std::ceil(14 * 1.35);
        qreal y = g.body.top();
        for (const QString& l : kxElided(look.text, bf, g.body.width(), KxMomentShareSizes::bodyLines).split(u'\n')) {
            p.drawText(QRectF(g.body.left(), y, g.body.width(), line), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += line;
        }
    }
    if (!g.thumb.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(g.thumb, 4, 4);
        p.save();
        p.setClipPath(clip);
        // The fill shows while no picture is there, and through the transparent parts of one.
        p.fillRect(g.thumb, dark ? QColor::fromRgba(0xFF242F3D) : QColor::fromRgba(0xFFF1F1F4));
        if (!look.picture.isNull()) {
            const QSizeF img = look.picture.size();
            // The larger ratio makes the picture cover the square, and the clip trims the rest. In
            // a square of 50, a 200 x 100 picture scales by 0.5 to 100 x 50 and loses 25 on each
            // side.
            const qreal s = std::max(g.thumb.width() / img.width(), g.thumb.height() / img.height());
            const QSizeF drawn = img * s;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(g.thumb.center().x() - drawn.width() / 2, g.thumb.center().y() - drawn.height() / 2, drawn.width(), drawn.height()),
                        look.picture);
        }
        p.restore();
        if (look.video) {
            const QRectF c(g.thumb.center().x() - 12, g.thumb.center().y() - 12, 24, 24);
            p.setPen(QPen(Qt::white, 1.6));
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawEllipse(c);
            QPainterPath tri;
            // The tip reaches 6 to the right but the base only 3.5 to the left, which puts the
            // triangle's centre of mass close to the circle's centre.
            tri.moveTo(c.center().x() - 3.5, c.center().y() - 6);
            tri.lineTo(c.center().x() - 3.5, c.center().y() + 6);
            tri.lineTo(c.center().x() + 6, c.center().y());
            tri.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(tri);
        }
    }
    // The footer.
    const QFont mf = Kx::font(12);
    p.setFont(mf);
    p.setPen(shareSub(dark));
    p.drawText(g.more, Qt::AlignLeft | Qt::AlignVCenter, kxElided(L(QStringLiteral("查看 TA 的朋友圈")), mf, g.more.width(), 1));
    const QColor meta = shareMeta(look.mine, dark);
    p.setFont(Kx::font(11));
    p.setPen(meta);
    p.drawText(g.time, Qt::AlignRight | Qt::AlignVCenter, look.time);
    if (!g.mark.isNull()) {
        if (look.status == u"pending") {
            p.setPen(QPen(meta, 1.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs
            // clockwise for 270 degrees, leaving the upper left quarter open. The inset of 1 keeps
            // the stroke inside the mark.
            p.drawArc(g.mark.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        } else if (look.status == u"failed") {
            kxPaintGlyph(p, KxGlyph::Error, g.mark, QColor::fromRgba(kShareFailed));
        } else if (look.ticks >= 2) {
            kxPaintGlyph(p, KxGlyph::DoubleTick, g.mark, QColor::fromRgba(kShareTicks));
        } else {
            // With neither status set, a mark exists only for one's own message with ticks above
            // 0, so this is the single tick.
            kxPaintGlyph(p, KxGlyph::Tick, g.mark, meta);
        }
    }
    p.restore();
}

KxMomentShareHit kxMomentShareHit(const KxMomentShareGeometry& g, const KxMomentShareLook& look, QPointF at) {
    if (!g.box.contains(at)) return KxMomentShareHit::none;
    // Retry is tested before the card's general tap, which would otherwise swallow it. The margin
    // of 6 turns the mark of 16 into a target of 28 x 28.
    if (look.status == u"failed" && g.mark.adjusted(-6, -6, 6, 6).contains(at)) return KxMomentShareHit::retry;
    if (!g.sender.isNull() && kxSenderNameRect(g.sender, look.role).contains(at)) return KxMomentShareHit::sender;
    return KxMomentShareHit::open;
}

} // namespace qz
