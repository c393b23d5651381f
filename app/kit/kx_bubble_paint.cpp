/*
 * Measures, paints and hit-tests a chat message bubble: its box, sender line with role tag, quote,
 * body text and the stamp row with time and delivery mark. The geometry function stacks these
 * parts from a shape whose callback reports the body's size at a given width, so it doesn't depend
 * on how the body is laid out. The painter class supplies that callback from its text layout, and
 * its painting and pointer lookups take their rectangles from the same cached geometry. The body
 * has to be laid out at the geometry's inner width before it is drawn or queried. Texts and sizes
 * are taken once at construction, while the quote's cut lines are kept for the last width.
 */
#include "kx_bubble_paint.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "clock.h"
#include "kx_style.h"
#include "base/l10n.h"
#include "stamped_text.h"

namespace qz {

namespace {

namespace M = KxBubbleMetrics;

// ---- meta row ----
constexpr qreal kMetaPx = 11;
// The gaps here are added between neighbours of the stamp row by kxMetaGeometry(), which measures
// them and which the painting relies on; a changed gap needs no second edit.
constexpr int kEditedGap = 4;
constexpr int kSpinnerGap = 4;
constexpr qreal kSpinnerSize = 12;
constexpr qreal kSpinnerStroke = 1.6;
constexpr int kStateGap = 2;
constexpr qreal kStateIcon = 16;
// Read ticks keep this colour in both themes; the single tick follows the row's text colour.
constexpr QRgb kReadTicks = 0xFF5EB5F7;
constexpr qreal kOwnMetaAlpha = 0.7;
constexpr int kSpinnerTurnMs = 1000;
constexpr qreal kEyeIcon = 13;
constexpr int kEyeGap = 2;
constexpr int kViewsAfter = 6;

// ---- sender line and role tag ----
constexpr qreal kSenderPx = 13;
constexpr int kSenderWeight = 600;
constexpr int kRoleMinGap = 10;
constexpr qreal kRolePx = 11.5;
constexpr int kRoleWeight = 500;
// With the 11.5 px font this gives 14.95, rounded up to 15; kxRoleTagSize() adds 2 for a tag 17
// high.
constexpr qreal kRoleLine = 1.3;
constexpr qreal kRoleRadius = 8;
constexpr int kRolePadH = 6;
constexpr qreal kRoleFillAlpha = 0.16;
constexpr QRgb kOwnerDark = 0xFFB794F6;
constexpr QRgb kOwnerLight = 0xFF8E59E0;
constexpr QRgb kAdminDark = 0xFF5FC77B;
constexpr QRgb kAdminLight = 0xFF2E9E5B;
constexpr QRgb kSenderOwn = 0xFF7EB6F6;
constexpr QRgb kSenderOther = 0xFF5EB5F7;

// ---- bubble ----
constexpr QRgb kBodyDark = 0xFFFFFFFF;
constexpr QRgb kBodyLight = 0xFF222222;
constexpr qreal kLinkUnderlineAlpha = 0.5;
// Alpha of a black fill out of 255: 0x33 is 20%, and 0x14 is about 8%.
constexpr int kQuoteFillDarkAlpha = 0x33;
constexpr int kQuoteFillLightAlpha = 0x14;
constexpr QRgb kQuoteTextDark = 0xFFD2D8DE;
constexpr QRgb kQuoteTextLight = 0xFF707579;

QTextCharFormat formatOf(const QFont& f, const QColor& c) {
    QTextCharFormat t;
    t.setFont(f);
    t.setForeground(c);
    return t;
}

QFont titleFont() { return Kx::font(M::quotePx, M::quoteTitleWeight); }
QFont quoteFont() { return Kx::font(M::quotePx); }
qreal lineOf(const QFont& f) { return QFontMetricsF(f).height(); }
// Counts the rows of a kxElided() result: "a\nb" is 2 and an empty string is 0.
int linesOf(const QString& elided) { return elided.isEmpty() ? 0 : int(elided.count(u'\n')) + 1; }
// Rounded up, so a box made this wide does not cut the same text again over a fraction of a pixel.
qreal widestLine(const QString& elided, const QFont& f) {
    const QFontMetricsF fm(f);
    qreal w = 0;
    for (const QString& l : elided.split(u'\n')) w = std::max(w, fm.horizontalAdvance(l));
    return std::ceil(w);
}

} // namespace

// ---- meta row ----

QString kxMetaMark(const KxMetaLook& look) {
    // The status comes before the ticks, so a pending or failed message shows no tick whatever its
    // count. Ticks appear on own messages alone.
    if (look.status == u"pending") return QStringLiteral("spinner");
    if (look.status == u"failed") return QStringLiteral("error");
    if (look.mine && look.ticks >= 2) return QStringLiteral("ticks");
    if (look.mine && look.ticks == 1) return QStringLiteral("tick");
    return {};
}

// Lays the row out from left to right starting at (0, 0): view count, edited label, time, mark.
// Absent parts keep empty rectangles, which paintMetaAt() tests; the caller moves the whole row
// into place.
KxMetaGeometry kxMetaGeometry(const KxMetaLook& look) {
    KxMetaGeometry m;
    const QFontMetricsF fm(Kx::font(kMetaPx));
    qreal x = 0;
    // At least as high as a mark, so the row does not grow when a tick or an error mark appears.
    const qreal h = std::max(fm.height(), kStateIcon);
    if (!look.views.isEmpty()) {
        // The rectangle includes the eye, the gap behind it and the trailing space, so the next
        // part starts right at its edge.
        const qreal w = kEyeIcon + kEyeGap + fm.horizontalAdvance(look.views) + kViewsAfter;
        m.views = QRectF(x, 0, w, h);
        x += w;
    }
    if (look.edited) {
        const qreal w = fm.horizontalAdvance(L(QStringLiteral("已编辑")));
        m.edited = QRectF(x, 0, w, h);
        x += w + kEditedGap;
    }
    const qreal tw = fm.horizontalAdvance(look.time);
    m.time = QRectF(x, 0, tw, h);
    x += tw;
    const QString state = kxMetaMark(look);
    if (state == u"spinner") {
        x += kSpinnerGap;
        // Centred in the row: at a height of 16 the 12 px spinner sits 2 px down.
        m.state = QRectF(x, (h - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
        x += kSpinnerSize;
    } else if (!state.isEmpty()) {
        x += kStateGap;
        m.state = QRectF(x, (h - kStateIcon) / 2, kStateIcon, kStateIcon);
        x += kStateIcon;
    }
    m.size = QSizeF(std::ceil(x), std::ceil(h));
    return m;
}

QColor kxMetaColor(bool mine, bool dark) {
    if (mine && dark) {
        QColor c = Qt::white;
        c.setAlphaF(kOwnMetaAlpha);
        return c;
    }
    return Kx::quietGrey();
}

namespace {
// Draws at the painter's origin. The geometry must come from the same look, as the mark is worked
// out again here.
void paintMetaAt(QPainter& p, const KxMetaGeometry& m, const KxMetaLook& look, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = kxMetaColor(look.mine, dark);
    p.setFont(Kx::font(kMetaPx));
    if (!m.views.isEmpty()) {
        kxPaintGlyph(p, KxGlyph::Eye, QRectF(m.views.left(), (m.views.height() - kEyeIcon) / 2, kEyeIcon, kEyeIcon), c);
        p.setPen(c);
        p.drawText(m.views.adjusted(kEyeIcon + kEyeGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, look.views);
    }
    p.setPen(c);
    if (!m.edited.isEmpty()) p.drawText(m.edited, Qt::AlignVCenter | Qt::AlignLeft, L(QStringLiteral("已编辑")));
    p.drawText(m.time, Qt::AlignVCenter | Qt::AlignLeft, look.time);
    const QString state = kxMetaMark(look);
    if (state == u"spinner") {
        // The angle comes from the clock and not from a stored phase, so spinners on screen turn
        // together: a quarter turn, 90 degrees, at 250 ms into the second.
        const int angle = int((Clock::monotonic() % kSpinnerTurnMs) * 360 / kSpinnerTurnMs);
        p.setPen(QPen(c, kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // A pen draws half its width outside the path, so the arc is inset by that half to stay
        // within its rectangle.
        const QRectF r = m.state.adjusted(kSpinnerStroke / 2, kSpinnerStroke / 2, -kSpinnerStroke / 2, -kSpinnerStroke / 2);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negative start makes it
        // turn clockwise, and the 270-degree span leaves a quarter open.
        p.drawArc(r, -angle * 16, 270 * 16);
    } else if (state == u"error") {
        kxPaintGlyph(p, KxGlyph::Error, m.state, Kx::danger());
    } else if (state == u"tick") {
        kxPaintGlyph(p, KxGlyph::Tick, m.state, c);
    } else if (state == u"ticks") {
        kxPaintGlyph(p, KxGlyph::DoubleTick, m.state, QColor::fromRgba(kReadTicks));
    }
    p.restore();
}
} // namespace

void kxPaintMeta(QPainter& p, QPointF at, const KxMetaLook& look, bool dark) {
    const QString state = kxMetaMark(look);
    // Every row on screen repaints its stamp on each scroll step; shaping the time there each
    // time was a good part of a step. The turning spinner is drawn as it turns.
    if (state == u"spinner") {
        p.save();
        p.translate(at);
        paintMetaAt(p, kxMetaGeometry(look), look, dark);
        p.restore();
        return;
    }
    // The key has to hold whatever changes the picture: the texts, the edited label in the current
    // language, the mark, the side and the theme. A new visual input to the row must be added
    // here, or an old picture would be shown for it. The tick count is covered by the mark.
    const QString key = QStringLiteral("kxMeta:%1|%2|%3|%4|%5|%6")
                            .arg(look.time, look.views, look.edited ? L(QStringLiteral("已编辑")) : QString(), state)
                            .arg(int(look.mine))
                            .arg(int(dark));
    // Measuring shapes the texts as well: the few stamps a chat shows are measured once.
    static QHash<QString, KxMetaGeometry> measured;
    auto it = measured.constFind(key);
    if (it == measured.constEnd()) {
        // Past 4096 stamps the whole table is dropped, which bounds its memory; rows still shown
        // are simply measured again.
        if (measured.size() > 4096) measured.clear();
        it = measured.insert(key, kxMetaGeometry(look));
    }
    // Copied out, because a later insertion or clearing would invalidate a reference into the
    // table.
    const KxMetaGeometry m = *it;
    kxPaintCached(p, QRectF(at, m.size), key, [&](QPainter& ip) { paintMetaAt(ip, m, look, dark); });
}

// ---- sender line and role tag ----

QColor kxRoleColor(const QString& label, bool dark) {
    // The owner label is recognised both translated and in its source form. Other labels get the
    // admin colours.
    if (label == L(QStringLiteral("群主")) || label == u"群主") return QColor::fromRgba(dark ? kOwnerDark : kOwnerLight);
    return QColor::fromRgba(dark ? kAdminDark : kAdminLight);
}

// The label is translated before it is measured, as in kxPaintRoleTag(), so the tag fits the text
// it will show.
QSizeF kxRoleTagSize(const QString& label) {
    const QFontMetrics fm(Kx::font(kRolePx, kRoleWeight));
    return QSizeF(fm.horizontalAdvance(L(label)) + 2 * kRolePadH, int(std::ceil(kRolePx * kRoleLine)) + 2);
}

void kxPaintRoleTag(QPainter& p, const QRectF& r, const QString& label, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = kxRoleColor(label, dark);
    QColor fill = c;
    // The background is the label's own colour at 16%, so a new role colour needs no matching
    // fill.
    fill.setAlphaF(kRoleFillAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, kRoleRadius, kRoleRadius);
    p.setPen(c);
    p.setFont(Kx::font(kRolePx, kRoleWeight));
    p.drawText(r, Qt::AlignCenter, L(label));
    p.restore();
}

QColor kxSenderColor(bool mine) { return QColor::fromRgba(mine ? kSenderOwn : kSenderOther); }

// The natural size with the name uncut. The bubble may give the line less width, and then the name
// is shortened, not the tag.
QSizeF kxSenderSize(const QString& name, const QString& role) {
    const QFontMetrics fm(Kx::font(kSenderPx, kSenderWeight));
    qreal w = fm.horizontalAdvance(name);
    qreal h = fm.height();
    if (!role.isEmpty()) {
        const QSizeF tag = kxRoleTagSize(role);
        w += kRoleMinGap + tag.width();
        h = std::max(h, tag.height());
    }
    return QSizeF(w, h);
}

QRectF kxSenderNameRect(const QRectF& line, const QString& role) {
    if (role.isEmpty()) return line;
    // The name gets what the tag and the gap leave: with a line of 200 and a tag of 50, that is
    // 140. Painting and hit testing share this, so a tap on the tag does not count as one on the
    // name.
    return QRectF(line.left(), line.top(), std::max<qreal>(0, line.width() - kxRoleTagSize(role).width() - kRoleMinGap), line.height());
}

void kxPaintSender(QPainter& p, const QRectF& line, const QString& name, const QColor& color, const QString& role, bool dark) {
    p.save();
    const QFont f = Kx::font(kSenderPx, kSenderWeight);
    p.setFont(f);
    // A deleted account's name is grey whatever colour the caller passed.
    p.setPen(isDeletedName(name) ? Kx::deletedGrey() : color);
    const QRectF r = kxSenderNameRect(line, role);
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(name, Qt::ElideRight, int(r.width())));
    p.restore();
    if (!role.isEmpty()) {
        const QSizeF s = kxRoleTagSize(role);
        // The tag is set against the line's right end and centred in its height, independent of
        // how long the name is.
        kxPaintRoleTag(p, QRectF(line.right() - s.width(), line.top() + (line.height() - s.height()) / 2, s.width(), s.height()), role, dark);
    }
}

// ---- bubble box and quote ----

QColor kxBubbleColor(bool mine, bool dark) {
    if (mine) return QColor::fromRgba(dark ? KxRgb::ownBubbleDark : KxRgb::ownBubbleLight);
    return QColor::fromRgba(dark ? KxRgb::otherBubbleDark : KxRgb::otherBubbleLight);
}

QColor kxBubbleTextColor(bool dark) { return QColor::fromRgba(dark ? kBodyDark : kBodyLight); }
QColor kxQuoteTextColor(bool dark) { return QColor::fromRgba(dark ? kQuoteTextDark : kQuoteTextLight); }

void kxPaintBubbleBox(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, M::radius, M::radius);
    p.restore();
}

void kxPaintQuoteBox(QPainter& p, const QRectF& box, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, M::quoteRadius, M::quoteRadius);
    // The clip rounds the fill and the accent bar together, so the bar follows the box's left
    // corners.
    p.setClipPath(clip);
    QColor fill = Qt::black;
    fill.setAlpha(dark ? kQuoteFillDarkAlpha : kQuoteFillLightAlpha);
    p.fillRect(box, fill);
    p.fillRect(QRectF(box.left(), box.top(), M::quoteBar, box.height()), Kx::accent());
    p.restore();
}

// Cuts title and text to the room inside a quote box of this width. An empty title stays empty,
// and kxPaintQuote() then leaves out its row.
KxQuoteLines kxQuoteLines(const QString& title, const QString& text, qreal boxWidth) {
    const qreal qw = std::max<qreal>(1, boxWidth - M::quoteBar - M::quotePadLeft - M::quotePadRight);
    KxQuoteLines out;
    if (!title.isEmpty()) out.title = kxElided(title, titleFont(), qw, 1);
    out.text = kxElided(text, quoteFont(), qw, M::quoteMaxLines).split(u'\n');
    return out;
}

void kxPaintQuote(QPainter& p, const QRectF& box, const KxQuoteLines& lines, bool dark) {
    kxPaintQuoteBox(p, box, dark);
    p.save();
    const qreal qx = box.left() + M::quoteBar + M::quotePadLeft;
    // The same inner width as in kxQuoteLines(). If the two differed, lines cut there would not
    // fit the rectangles drawn here.
    const qreal qw = std::max<qreal>(1, box.width() - M::quoteBar - M::quotePadLeft - M::quotePadRight);
    qreal y = box.top() + M::quotePadV;
    if (!lines.title.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(Kx::accent());
        // The title row is rounded up on its own, as in kxBubbleGeometry(), so that text and box
        // height agree.
        const qreal h = std::ceil(lineOf(titleFont()));
        p.drawText(QRectF(qx, y, qw, h), Qt::AlignLeft | Qt::AlignVCenter, lines.title);
        y += h;
    }
    p.setFont(quoteFont());
    p.setPen(kxQuoteTextColor(dark));
    const qreal lh = lineOf(quoteFont());
    for (const QString& line : lines.text) {
        p.drawText(QRectF(qx, y, qw, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lh;
    }
    p.restore();
}

void kxPaintQuoteLine(QPainter& p, const QRectF& line, const QString& title) {
    p.save();
    p.setFont(titleFont());
    p.setPen(Kx::accent());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kxElided(title, titleFont(), line.width(), 1));
    p.restore();
}

// Returns at most maxLines lines joined by '\n', the last one cut with an ellipsis if text is left
// over. Callers count or split on that character.
QString kxElided(const QString& source, const QFont& font, qreal width, int maxLines) {
    // A line feed ends a line here (the layout breaks only at its own separator); left in, it would
    // add lines past the limit when the lines are drawn.
    // One line needs no layout: the whole text on one line, cut at its end. A layout would shape
    // the text once for its line and elidedText a second time.
    if (maxLines == 1) return QFontMetricsF(font).elidedText(source.simplified(), Qt::ElideRight, std::max<qreal>(1, width));
    QString text = source;
    // Pairs are replaced first; handled one by one, a carriage return and line feed would make two
    // breaks.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) c = QChar::LineSeparator;
    QTextLayout l(text, font);
    QTextOption opt;
    // Breaks between words where it can, and inside a word too long for a line, such as an
    // address.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.setTextOption(opt);
    l.beginLayout();
    QStringList lines;
    const qreal w = std::max<qreal>(1, width);
    for (;;) {
        QTextLine line = l.createLine();
        if (!line.isValid()) break;
        // The line's length is known once its width is set, so this has to come before the text is
        // read.
        line.setLineWidth(w);
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the whole remainder, with breaks turned into spaces.
            // With two lines, "a\nb\nc" becomes "a" and "b c", cut if that is too wide.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, w);
            break;
        }
        // Trimming removes the separator or the space at which the line broke.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    l.endLayout();
    return lines.join(u'\n');
}

// ---- the bubble's geometry ----

qreal kxBubbleMarginLeft(bool mine, bool besideAvatar) { return besideAvatar ? M::marginBesideAvatar : (mine ? M::marginFar : M::marginNear); }
// Own bubbles sit at the right with the near margin there; others mirror this, so the far margin
// keeps the opposite side free.
qreal kxBubbleMarginRight(bool mine) { return mine ? M::marginNear : M::marginFar; }

// Works in two passes: first the widest part, capped by the row, fixes the inner width; then the
// parts are stacked at that width from the box's top and moved into the row together. The body
// callback is called in both passes, so it must give the same answer for the same width.
KxBubbleGeometry kxBubbleGeometry(const KxBubbleShape& shape, qreal width) {
    KxBubbleGeometry g;
    // Whole pixels, so the widget's children and the painted list land on the same ones.
    const qreal left = std::round(shape.left);
    const qreal right = std::round(shape.right);
    const qreal boxMax = std::max<qreal>(0, std::min<qreal>(M::maxWidth, std::floor(width) - left - right));
    // Kept at 1 or more, so a very narrow row still gives the text layouts a usable width.
    const qreal innerMax = std::max<qreal>(1, boxMax - 2 * M::padH);
    // As wide as the widest of its parts.
    qreal inner = std::ceil(shape.body(innerMax).size.width());
    if (!shape.sender.isEmpty()) inner = std::max(inner, std::min(innerMax, std::ceil(shape.sender.width())));
    // A title without text is a single quoted line; any quote text makes a box, with the title as
    // an optional first row. The two do not occur together.
    const bool quoteLine = !shape.quoteTitle.isEmpty() && shape.quoteText.isEmpty();
    const bool quoteBox = !shape.quoteText.isEmpty();
    const qreal pads = M::quoteBar + M::quotePadLeft + M::quotePadRight;
    if (quoteLine) inner = std::max(inner, std::min(innerMax, widestLine(kxElided(shape.quoteTitle, titleFont(), innerMax, 1), titleFont())));
    if (quoteBox) {
        // Measured after cutting, so a long quote asks for the width of its longest shown line and
        // not of its whole text. The bar and paddings are added back below.
        qreal q = widestLine(kxElided(shape.quoteText, quoteFont(), innerMax - pads, M::quoteMaxLines), quoteFont());
        if (!shape.quoteTitle.isEmpty()) q = std::max(q, widestLine(kxElided(shape.quoteTitle, titleFont(), innerMax - pads, 1), titleFont()));
        inner = std::max(inner, std::min(innerMax, q + pads));
    }
    inner = std::min(inner, innerMax);
    qreal y = M::padTop;
    if (!shape.sender.isEmpty()) {
        g.sender = QRectF(M::padH, y, inner, std::ceil(shape.sender.height()));
        y += g.sender.height() + M::senderGap;
    }
    if (quoteLine) {
        g.quoteLine = QRectF(M::padH, y, inner, std::ceil(lineOf(titleFont())));
        y += g.quoteLine.height() + M::quoteLineGap;
    }
    if (quoteBox) {
        const qreal qInner = std::max<qreal>(1, inner - pads);
        // Cut again at the final width, which may be narrower than the first pass and wrap into
        // more lines. It is the width kxPaintQuote() will use, so the height matches the lines
        // drawn.
        qreal h = 2 * M::quotePadV + std::ceil(linesOf(kxElided(shape.quoteText, quoteFont(), qInner, M::quoteMaxLines)) * lineOf(quoteFont()));
        if (!shape.quoteTitle.isEmpty()) h += std::ceil(lineOf(titleFont()));
        g.quote = QRectF(M::padH, y, inner, h);
        y += h + M::quoteGap;
    }
    // The body was first measured at the largest width; at the final one its wrapping and the
    // stamp's place can differ.
    const StampArrangement a = shape.body(inner);
    // The stamp offset absorbs what rounding and widening add. If the body needs 100 in an inner
    // width of 160, the stamp moves 60 to the right; a height of 37.4 rounded to 38 moves it down
    // by 0.6.
    const qreal bodyH = std::ceil(a.size.height());
    g.body = QRectF(M::padH, y, inner, bodyH);
    // The stamp keeps its place above the body's bottom once the height is rounded up.
    // Right-to-left text ends at the left, where its stamp then sits.
    g.stamp = g.body.topLeft() + QPointF(a.rightToLeft ? 0 : a.stampOffset.x() + (inner - a.size.width()),
                                         a.stampOffset.y() + (bodyH - a.size.height()));
    y += bodyH + M::padBottom;
    const qreal boxW = inner + 2 * M::padH;
    // Own bubbles are placed from the right edge, so a narrow one still ends at the right margin.
    const qreal x = shape.mine ? std::floor(width) - right - boxW : left;
    g.box = QRectF(x, M::marginV, boxW, y);
    const QPointF shift(x, M::marginV);
    // Absent parts can be shifted as well: their size stays zero, so isEmpty() still reports them
    // as missing.
    g.sender.translate(shift);
    g.quoteLine.translate(shift);
    g.quote.translate(shift);
    g.body.translate(shift);
    g.stamp += shift;
    // The row's height includes the vertical margin above and below the box.
    g.height = y + 2 * M::marginV;
    return g;
}

// ---- the text bubble ----

QList<KxSpan> KxBubblePainter::bodySpans(const KxBubbleLook& look, bool dark) {
    // The base format for plain text. Mentions are marked first, and links are then searched in
    // the resulting spans.
    const QTextCharFormat style = formatOf(Kx::font(M::bodyPx), kxBubbleTextColor(dark));
    QTextCharFormat mention = style;
    mention.setForeground(mentionColor(dark, look.mine));
    mention.setFontWeight(M::mentionWeight);
    const QList<KxSpan> spans = mentionSpans(look.text, look.mentionRanges, style, mention, look.mentionIds, look.onMention);
    const QColor link = linkColor(dark, look.mine);
    // The link style starts from the span's own format and changes colour and underline, so its
    // font and weight are kept. The underline has its own, fainter colour.
    return linkSpans(spans, [link](const QTextCharFormat& own) {
        QTextCharFormat l = own;
        l.setForeground(link);
        l.setFontUnderline(true);
        QColor u = link;
        u.setAlphaF(kLinkUnderlineAlpha);
        l.setUnderlineColor(u);
        return l;
    });
}

// Formats, stamp and sender sizes are worked out here once. A change of text, status, theme or
// language therefore needs a new painter.
KxBubblePainter::KxBubblePainter(KxBubbleLook look, bool dark) : look_(std::move(look)), dark_(dark) {
    // The spans are built from look_, not from the parameter, which has already been moved from.
    body_ = std::make_unique<KxTextLayout>(bodySpans(look_, dark_), formatOf(Kx::font(M::bodyPx), kxBubbleTextColor(dark_)), M::bodyLine,
                                           KxTextFlow::OwnDirection);
    meta_ = KxMetaLook{look_.time, look_.views, look_.edited, look_.mine, look_.ticks, look_.status};
    metaSize_ = kxMetaGeometry(meta_).size;
    if (!look_.sender.isEmpty()) senderSize_ = kxSenderSize(look_.sender, look_.role);
}

KxBubblePainter::~KxBubblePainter() = default;

KxBubblePainter::Geometry KxBubblePainter::geometryFor(qreal width) const {
    // Asked on every paint and every pointer move; the quote's elided lines cost a text layout each.
    if (width == geometryAt_) return geometry_;
    KxBubbleShape shape;
    // The margins depend on the side and on whether an avatar stands beside the bubble, not on the
    // row's width.
    shape.left = kxBubbleMarginLeft(look_.mine, look_.besideAvatar);
    shape.right = kxBubbleMarginRight(look_.mine);
    shape.mine = look_.mine;
    if (!look_.sender.isEmpty()) shape.sender = senderSize_;
    shape.quoteTitle = look_.quoteTitle;
    shape.quoteText = look_.quoteText;
    // The stamp's size goes into the arrangement, so the body reports room for text and stamp
    // together. The callback borrows this object and is used up within the call below.
    shape.body = [this](qreal w) {
        const KxTextMetrics m = body_->measure(w);
        return arrangeStamped(w, QSizeF(m.contentWidth, m.height), metaSize_, m.lastLineEnd, M::stampGap, m.rightToLeft);
    };
    geometry_ = kxBubbleGeometry(shape, width);
    geometryAt_ = width;
    return geometry_;
}

// Lays the body out unless it already has this width. Paint, tap and cursor lookups each call it
// first, since lines left from another width would put text and hits in the wrong places.
void KxBubblePainter::layoutBody(qreal innerWidth) const {
    if (laidAt_ == innerWidth) return;
    const_cast<KxTextLayout&>(*body_).layout(innerWidth);
    laidAt_ = innerWidth;
}

// Paints from back to front: box, sender, quote, body, stamp. The selection is passed on to the
// body alone.
void KxBubblePainter::paint(QPainter& p, qreal width, const QList<QTextLayout::FormatRange>& selection) const {
    const Geometry g = geometryFor(width);
    kxPaintBubbleBox(p, g.box, kxBubbleColor(look_.mine, dark_));
    if (!g.sender.isEmpty()) kxPaintSender(p, g.sender, look_.sender, kxSenderColor(look_.mine), look_.role, dark_);
    if (!g.quoteLine.isEmpty()) kxPaintQuoteLine(p, g.quoteLine, look_.quoteTitle);
    if (!g.quote.isEmpty()) {
        // Cutting the quote takes text layouts, so the lines are reused until the quote's width
        // changes.
        if (quoteAt_ != g.quote.width()) {
            quote_ = kxQuoteLines(look_.quoteTitle, look_.quoteText, g.quote.width());
            quoteAt_ = g.quote.width();
        }
        kxPaintQuote(p, g.quote, quote_, dark_);
    }
    layoutBody(g.body.width());
    p.setPen(kxBubbleTextColor(dark_));
    body_->draw(p, g.body.topLeft(), selection);
    kxPaintMeta(p, g.stamp, meta_, dark_);
}

KxBubblePainter::Part KxBubblePainter::partAt(QPointF pos, qreal width) const {
    const Geometry g = geometryFor(width);
    if (!g.box.contains(pos)) return Part::None;
    if (look_.status == u"failed") {
        // Worked out again because the painter keeps the row's size, not the position of its mark.
        const KxMetaGeometry m = kxMetaGeometry(meta_);
        // Checked before the other parts, since the stamp lies in the body's area. Four pixels on
        // each side turn the 16 px mark into a 24 px target.
        if (m.state.translated(g.stamp).adjusted(-4, -4, 4, 4).contains(pos)) return Part::Retry;
    }
    if (g.quote.contains(pos)) return Part::Quote;
    // A hit beside the name, such as on the role tag, falls through and counts as the body. So do
    // the paddings and a quote's single title line.
    if (g.sender.contains(pos) && kxSenderNameRect(g.sender, look_.role).contains(pos)) return Part::Sender;
    return Part::Body;
}

// Returns the action under the point without running it. Outside the body the function is empty,
// so callers must test it before calling.
std::function<void()> KxBubblePainter::tapAt(QPointF pos, qreal width) const {
    const Geometry g = geometryFor(width);
    if (!g.body.contains(pos)) return {};
    layoutBody(g.body.width());
    return body_->tapAt(pos - g.body.topLeft());
}

// Points outside the body are passed on too, relative to its corner, so a drag that leaves the
// text still gets an answer from the layout.
int KxBubblePainter::cursorAt(QPointF pos, qreal width) const {
    const Geometry g = geometryFor(width);
    layoutBody(g.body.width());
    return body_->cursorAt(pos - g.body.topLeft());
}

QString KxBubblePainter::plainText() const {
    QString t = body_->text();
    // Line separators of the layout become ordinary line feeds for use outside it.
    t.replace(QChar::LineSeparator, u'\n');
    return t;
}

} // namespace qz
