/*
 * Lays out and paints a channel's card as a chat bubble and turns taps on it into callbacks. The
 * constructor shortens the texts, and geometryFor() works out the rectangles and wrapped lines for
 * a width and keeps them. Painting and hit testing both start from that geometry, so what is drawn
 * and what is tapped agree. The kind icon and face discs are free functions that can be used
 * without a card.
 */
#include "channel_card_bubble.h"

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

constexpr qreal kCardMin = 220;
constexpr qreal kCardMax = 280;
// Near is the gap on the side the bubble leans to, right for my own card and left for others; far
// is the room kept free on the opposite side.
constexpr qreal kCardFar = 56;
constexpr qreal kCardNear = 12;
constexpr qreal kCardOuterV = 2;
constexpr qreal kCardCorner = 12;
constexpr qreal kCardSideIn = 12;
constexpr qreal kCardTopIn = 10;
constexpr qreal kCardBottomIn = 8;
constexpr qreal kCardFaceRadius = 22;
constexpr qreal kCardBarHeight = 34;
constexpr qreal kCardAboutLine = 1.35;
constexpr QRgb kCardAccent = 0xFF3390EC;
constexpr QRgb kCardRed = 0xFFE53935;
constexpr QRgb kCardRead = 0xFF5EB5F7;
// More than one line of the narrowest glyphs (the name) and than two (the about text): a cut
// text still overflows, so its elision shows.
constexpr int kCardNameCut = 64;
constexpr int kCardAboutCut = 200;

// Cuts to n UTF-16 units and adds an ellipsis. If the cut would split a surrogate pair it steps
// back one: with n = 64 and a pair at indexes 63 and 64, 63 units are kept. n must be at least 1.
QString cardTextCut(const QString& s, int n) {
    if (s.size() <= n) return s;
    int at = n;
    if (s.at(at - 1).isHighSurrogate()) --at;
    return s.left(at) + QStringLiteral("…");
}

QColor cardInk(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF222222); }
QColor cardSub(bool dark) { return QColor::fromRgba(dark ? 0xFF708499 : 0xFF707579); }
QColor cardMeta(bool mine, bool dark) {
    if (mine && dark) return QColor(255, 255, 255, 178);
    return QColor::fromRgba(0xFF8B939A);
}
QColor cardFill(bool mine, bool dark) {
    if (mine) return QColor::fromRgba(dark ? KxRgb::ownBubbleDark : KxRgb::ownBubbleLight);
    return QColor::fromRgba(dark ? KxRgb::otherBubbleDark : KxRgb::otherBubbleLight);
}

// The loud-hailer of a public card.
void paintHailer(QPainter& p, const QRectF& r, const QColor& c) {
    p.save();
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The shape is drawn on a grid of 16 units across the width, so a 32 pixel square doubles the
    // coordinates while the pen stays 1.6 wide. The height is not read: the rect is expected to be
    // square.
    const qreal x = r.left(), y = r.top(), s = r.width() / 16.0;
    QPainterPath cone;
    cone.moveTo(x + 2 * s, y + 6 * s);
    cone.lineTo(x + 5 * s, y + 6 * s);
    cone.lineTo(x + 12 * s, y + 2.5 * s);
    cone.lineTo(x + 12 * s, y + 13.5 * s);
    cone.lineTo(x + 5 * s, y + 10 * s);
    cone.lineTo(x + 2 * s, y + 10 * s);
    cone.closeSubpath();
    p.drawPath(cone);
    p.drawLine(QPointF(x + 5 * s, y + 10 * s), QPointF(x + 6.5 * s, y + 14 * s));
    p.drawLine(QPointF(x + 14 * s, y + 6.5 * s), QPointF(x + 14 * s, y + 9.5 * s));
    p.restore();
}

// The padlock of a private card.
void paintPadlock(QPainter& p, const QRectF& r, const QColor& c) {
    p.save();
    const qreal s = r.width() / 16.0;
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so this is
    // the upper half. The oval runs from 1.5 to 10.5 and its middle is at 6, where the two short
    // legs take over down to the body at 7.
    p.drawArc(QRectF(r.left() + 4.5 * s, r.top() + 1.5 * s, 7 * s, 9 * s), 0, 180 * 16);
    p.drawLine(QPointF(r.left() + 4.5 * s, r.top() + 6 * s), QPointF(r.left() + 4.5 * s, r.top() + 7 * s));
    p.drawLine(QPointF(r.left() + 11.5 * s, r.top() + 6 * s), QPointF(r.left() + 11.5 * s, r.top() + 7 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + 3 * s, r.top() + 7 * s, 10 * s, 8 * s), 1.5 * s, 1.5 * s);
    p.restore();
}

void paintClock(QPainter& p, const QRectF& r, const QColor& c) {
    p.save();
    p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF d = r.adjusted(1.5, 1.5, -1.5, -1.5);
    p.drawEllipse(d);
    p.drawLine(d.center(), d.center() - QPointF(0, d.height() * 0.3));
    p.drawLine(d.center(), d.center() + QPointF(d.width() * 0.25, 0));
    p.restore();
}

} // namespace

void kxPaintChannelKind(QPainter& p, const QRectF& square, bool isPublic, const QColor& color) {
    if (isPublic) paintHailer(p, square, color);
    else paintPadlock(p, square, color);
}

void kxPaintFaceDisc(QPainter& p, const QRectF& circle, const QString& name, const QImage& face) {
    kxPaintFaceDisc(p, circle, name, face, Kx::avatarColor(name));
}

void kxPaintInitialDisc(QPainter& p, const QRectF& circle, const QString& name, const QColor& color, const QFont& font) {
    // The same few discs in every list row and beside every message of a group, painted again with
    // each frame of a burst: filled and shaped once per colour, letter, size and font.
    const QString initial = Kx::initial(name);
    // What the drawing depends on has to be in the key, or a disc could be reused where it does
    // not fit. The name counts only through its initial, so two names with the same letter and
    // colour share one disc.
    const QString key = QStringLiteral("initialDisc:%1|%2|%3x%4|%5")
                            .arg(color.rgba())
                            .arg(initial)
                            .arg(circle.width())
                            .arg(circle.height())
                            .arg(font.key());
    kxPaintCached(p, circle, key, [&](QPainter& ip) {
        // The cached drawing has its own origin, so it uses the circle's size but not its
        // position.
        const QRectF disc(QPointF(0, 0), circle.size());
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(Qt::NoPen);
        ip.setBrush(color);
        ip.drawEllipse(disc);
        ip.setPen(Qt::white);
        ip.setFont(font);
        ip.drawText(disc, Qt::AlignCenter, initial);
    });
}

void kxPaintFaceDisc(QPainter& p, const QRectF& circle, const QString& name, const QImage& face, const QColor& color) {
    if (face.isNull()) {
        // The letter grows with the disc: 44 pixels across gives 0.72 * 44 / 2 = 15.84.
        kxPaintInitialDisc(p, circle, name, color, Kx::font(0.72 * circle.width() / 2, 600));
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    // The colour goes under the face as well, so it shows wherever the image is transparent.
    p.setBrush(color);
    p.drawEllipse(circle);
    // Cut round and scaled once per face and size: a scroll step only copies it.
    const QString key = QStringLiteral("faceDisc:%1|%2x%3").arg(face.cacheKey()).arg(circle.width()).arg(circle.height());
    kxPaintCached(p, circle, key, [&](QPainter& ip) {
        const QRectF disc(QPointF(0, 0), circle.size());
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(disc);
        ip.setClipPath(clip);
        // Scales the face until it covers the disc and centres it, leaving the clip to trim the
        // rest. A 200 by 100 image in a 44 pixel disc becomes 88 by 44 and loses 22 at the left
        // and right.
        const QSizeF s = QSizeF(face.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
        ip.drawImage(QRectF(disc.center() - QPointF(s.width() / 2, s.height() / 2), s), face);
    });
    p.restore();
}

ChannelCardBubble::ChannelCardBubble(ChannelCardLook look, bool dark) : look_(std::move(look)), dark_(dark) {
    // The sender may make these any length: only what the card can show is ever laid out.
    look_.card.name = cardTextCut(look_.card.name, kCardNameCut);
    look_.card.about = cardTextCut(look_.card.about, kCardAboutCut);
    look_.sender = cardTextCut(look_.sender, kCardNameCut);
}

QString ChannelCardBubble::header() const {
    if (look_.card.isPublic) return L(QStringLiteral("公开频道"));
    return look_.mine ? L(QStringLiteral("私有频道邀请")) : L(QStringLiteral("邀请你加入私有频道"));
}

QString ChannelCardBubble::shownTitle() const {
    const QString name = look_.card.name.trimmed();
    return name.isEmpty() ? L(QStringLiteral("频道")) : name;
}

QString ChannelCardBubble::line() const {
    return channelKindLabel(look_.card.isPublic) + QStringLiteral(" · ") + channelSubsLine(look_.card.subs);
}

// The order decides: joined comes before public, and public before mine. Only a private card of my
// own that is not joined reads as waiting.
QString ChannelCardBubble::barText() const {
    if (look_.joined) return L(QStringLiteral("已加入，点开查看"));
    if (look_.card.isPublic) return L(QStringLiteral("查看频道"));
    if (look_.mine) return L(QStringLiteral("等待对方加入"));
    return L(QStringLiteral("加入频道"));
}

// True for the two texts of barText() that offer nothing to join or discover. It changes only the
// bar's colours; partAt() does not ask it, so the card can still be tapped.
bool ChannelCardBubble::barMuted() const { return look_.joined || (look_.mine && !look_.card.isPublic); }

// Blank text gives an empty string, on which geometryFor() drops the whole block. Otherwise the
// result has at most two lines, parted by line breaks.
QString ChannelCardBubble::aboutShown(qreal width) const {
    if (look_.card.about.trimmed().isEmpty()) return {};
    return kxElided(look_.card.about, Kx::font(14), width, 2);
}

QString ChannelCardBubble::lineShown(qreal width) const { return kxElided(line(), Kx::font(13), width, 3); }

// Keeps the result for one width only. The width is all that is compared, so the texts and state
// in look_ must not change once a layout is cached. The returned reference is overwritten by a
// call with another width.
const ChannelCardBubble::Geometry& ChannelCardBubble::geometryFor(qreal width) const {
    if (width == cachedWidth_) return cached_;
    Geometry g;
    // A width of 320 leaves 320 - 56 - 12 = 252 for the card; 400 would leave 332 and is held to
    // 280, and 250 would leave 182 and is raised to 220.
    const qreal cardW = std::clamp(width - kCardFar - kCardNear, kCardMin, kCardMax);
    // At a width of 320 my card of 252 starts at 56. At 220 it would start at -12, so it is held
    // at 0 and runs up to the right edge.
    const qreal x = look_.mine ? std::max<qreal>(0, width - kCardNear - cardW) : kCardNear;
    const qreal inner = cardW - 2 * kCardSideIn;
    const qreal left = x + kCardSideIn;
    qreal y = kCardOuterV + kCardTopIn;
    if (!look_.sender.isEmpty()) {
        const qreal h = std::ceil(QFontMetricsF(Kx::font(14, 600)).height());
        g.sender = QRectF(left, y, inner, h);
        y += h + 4;
    }
    g.header = QRectF(left, y, inner, 18);
    y += 18 + 8;
    g.face = QRectF(left, y, 2 * kCardFaceRadius, 2 * kCardFaceRadius);
    const qreal tx = g.face.right() + 10;
    // The face and its gap take 54 off the inner width: a card of 252 has 228 inside and 174 for
    // the title and the line.
    const qreal tw = std::max<qreal>(20, left + inner - tx);
    g.title = QRectF(tx, y + 1, tw, 22);
    cachedLine_ = lineShown(tw);
    const int lineCount = int(cachedLine_.count(u'\n')) + 1;
    g.line = QRectF(tx, y + 24, tw, 18 * lineCount);
    // The row is as tall as the face or the text, whichever reaches lower. One line ends at 24 +
    // 18 = 42, so the face's 44 counts; two lines end at 60 and three at 78.
    y += std::max(2 * kCardFaceRadius, g.line.bottom() - y);
    cachedAbout_ = aboutShown(inner);
    if (!cachedAbout_.isEmpty()) {
        const int lines = int(cachedAbout_.count(u'\n')) + 1;
        // Rounded up to whole pixels: a line is 18.9 high, so one takes 19 and two take 38.
        const qreal h = std::ceil(lines * 14 * kCardAboutLine);
        y += 8;
        g.about = QRectF(left, y, inner, h);
        y += h;
    }
    y += 10;
    g.bar = QRectF(left, y, inner, kCardBarHeight);
    y += kCardBarHeight + 4;
    g.corner = QRectF(left, y, inner, 16);
    y += 16 + kCardBottomIn;
    g.box = QRectF(x, kCardOuterV, cardW, y - kCardOuterV);
    g.height = y + kCardOuterV;
    // Reaches 4 pixels past the 16 pixel error icon on each side, to make it easier to hit. A null
    // retry means there is nothing to send again.
    if (look_.mine && look_.status == u"failed") g.retry = QRectF(g.corner.right() - 20, g.corner.top() - 4, 24, 24);
    cachedWidth_ = width;
    cached_ = g;
    return cached_;
}

void ChannelCardBubble::paint(QPainter& p, qreal width, const QImage& face) const {
    // Has to come first: it also fills cachedLine_ and cachedAbout_, which are drawn below.
    const Geometry& g = geometryFor(width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardFill(look_.mine, dark_));
    p.drawRoundedRect(g.box, kCardCorner, kCardCorner);
    const QColor ink = cardInk(dark_);
    const QColor sub = cardSub(dark_);
    const QColor accent = QColor::fromRgba(kCardAccent);
    if (!g.sender.isNull()) {
        const QFont f = Kx::font(14, 600);
        p.setFont(f);
        p.setPen(Kx::avatarColor(look_.sender));
        p.drawText(g.sender, Qt::AlignLeft | Qt::AlignVCenter, kxElided(look_.sender, f, g.sender.width(), 1));
    }
    const QRectF icon(g.header.left(), g.header.center().y() - 8, 16, 16);
    if (look_.card.isPublic) paintHailer(p, icon, accent);
    else paintPadlock(p, icon, accent);
    const QFont hf = Kx::font(13, 600);
    p.setFont(hf);
    p.setPen(accent);
    // Leaves 16 for the icon and 6 for the gap after it.
    const QRectF headerText = g.header.adjusted(22, 0, 0, 0);
    p.drawText(headerText, Qt::AlignLeft | Qt::AlignVCenter, kxElided(header(), hf, headerText.width(), 1));
    const QString title = shownTitle();
    // Gets the shown title instead of the raw name, so a channel without a name takes its letter
    // and colour from the fallback text.
    kxPaintFaceDisc(p, g.face, title, face);
    const QFont tf = Kx::font(16, 600);
    p.setFont(tf);
    p.setPen(ink);
    p.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, kxElided(title, tf, g.title.width(), 1));
    const QFont lf = Kx::font(13);
    p.setFont(lf);
    p.setPen(sub);
    qreal lineTop = g.line.top();
    // The steps of 18 match the height geometryFor() reserved for each line break it counted.
    for (const QString& l : cachedLine_.split(u'\n')) {
        p.drawText(QRectF(g.line.left(), lineTop, g.line.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, l);
        lineTop += 18;
    }
    if (!g.about.isNull()) {
        const QFont af = Kx::font(14);
        p.setFont(af);
        p.setPen(ink);
        const qreal step = 14 * kCardAboutLine;
        qreal y = g.about.top();
        for (const QString& l : cachedAbout_.split(u'\n')) {
            p.drawText(QRectF(g.about.left(), y, g.about.width(), step), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += step;
        }
    }
    const bool muted = barMuted();
    p.setPen(Qt::NoPen);
    // The muted fill is translucent, about 20% white on dark and 8% black on light, so it tints
    // the bubble's own colour.
    p.setBrush(muted ? QColor::fromRgba(dark_ ? 0x33FFFFFF : 0x14000000) : accent);
    p.drawRoundedRect(g.bar, 8, 8);
    const QFont bf = Kx::font(14, 600);
    p.setFont(bf);
    p.setPen(muted ? sub : QColor(Qt::white));
    p.drawText(g.bar, Qt::AlignCenter, kxElided(barText(), bf, g.bar.width() - 16, 1));
    // The corner: time, then my message's state.
    const QColor meta = cardMeta(look_.mine, dark_);
    // The corner is filled from the right. A state icon moves this edge left by its width and 3
    // more, 19 for the error icon for instance, and the time is then set right-aligned against it.
    // Without an icon the time sits at the edge.
    qreal right = g.corner.right();
    if (look_.mine) {
        if (look_.status == u"failed") {
            kxPaintGlyph(p, KxGlyph::Error, QRectF(right - 16, g.corner.top(), 16, 16), QColor::fromRgba(kCardRed));
            right -= 16 + 3;
        } else if (look_.status == u"pending") {
            paintClock(p, QRectF(right - 14, g.corner.top() + 1, 14, 14), meta);
            // A failed or pending state hides the ticks, whatever checks holds.
            right -= 14 + 3;
        } else if (look_.checks > 0) {
            const bool read = look_.checks >= 2;
            kxPaintGlyph(p, read ? KxGlyph::DoubleTick : KxGlyph::Tick, QRectF(right - 15, g.corner.top() + 0.5, 15, 15),
                         read ? QColor::fromRgba(kCardRead) : meta);
            right -= 15 + 3;
        }
    }
    const QFont mf = Kx::font(11);
    p.setFont(mf);
    p.setPen(meta);
    p.drawText(QRectF(g.corner.left(), g.corner.top(), right - g.corner.left(), g.corner.height()), Qt::AlignRight | Qt::AlignVCenter,
               look_.time);
    p.restore();
}

// The retry and sender areas lie within the card, so they are tested before it. Without an onRetry
// callback, a tap on the error icon counts as a tap on the card.
ChannelCardBubble::Part ChannelCardBubble::partAt(QPointF pos, qreal width) const {
    const Geometry& g = geometryFor(width);
    if (!g.box.contains(pos)) return Part::None;
    if (!g.retry.isNull() && look_.onRetry && g.retry.contains(pos)) return Part::Retry;
    if (!g.sender.isNull() && g.sender.contains(pos)) return Part::Sender;
    return look_.onTap ? Part::Card : Part::None;
}

// Returns true only if a callback ran. partAt() names Retry and Card only when their callbacks are
// set, so they are called unchecked. The sender has no callback here and gives false like a miss;
// partAt() tells the two apart.
bool ChannelCardBubble::tap(QPointF pos, qreal width) const {
    switch (partAt(pos, width)) {
    case Part::Retry: look_.onRetry(); return true;
    case Part::Card: look_.onTap(); return true;
    case Part::Sender:
    case Part::None: break;
    }
    return false;
}

} // namespace qz
