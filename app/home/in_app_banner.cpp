/*
 * Draws a notification card with an avatar, a title, up to two lines of text and a close cross,
 * and turns left clicks on it into onClose or onTap. Text, cross and avatar are placed from
 * cardRect, and painting and hit testing share those rectangles, so a change of geometry moves
 * both together. setFields stores the content and replaces the avatar child when needed; the title
 * and lines are fitted again to the current width on each paint.
 */
#include "in_app_banner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "base/kx_palette.h"
#include "kit/kx_style_views.h"

namespace qz {

namespace {
constexpr int kPad = 12;
constexpr int kGap = 12;

// The near-opaque dark slate of the dark theme; white in the light one.
QColor cardColor(const QWidget* w) { return Kx::darkOf(w) ? QColor(0x1E, 0x29, 0x36, 0xF5) : QColor(Qt::white); }

// Lines of text laid out in width, at most maxLines, the last cut with "…" when more remains.
// Plain text: whatever markup the text holds is shown as it stands.
QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList out;
    if (text.isEmpty() || width <= 0) return out;
    QString flat = text;
    flat.replace(u'\n', u' ');
    flat.replace(u'\r', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Index just past the last character laid out; it tells below whether text was left over.
    qsizetype used = 0;
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the line's start and length are read, as this call is what
        // breaks the line.
        line.setLineWidth(width);
        out << flat.mid(line.textStart(), line.textLength());
        used = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (used < flat.size() && !out.isEmpty()) {
        const QFontMetrics fm(font);
        out.last() = fm.elidedText(out.last().trimmed() + flat.mid(used), Qt::ElideRight, width);
    }
    // A wrapped line still holds the space it was broken at.
    for (QString& l : out) l = l.trimmed();
    return out;
}
} // namespace

InAppBanner::InAppBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InAppBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    avatar_ = new KxAvatar({.name = QString(), .radius = kAvatarRadius}, this);
}

void InAppBanner::setFields(const Fields& fields) {
    if (fields == f_ && avatar_) return;
    // Compared before f_ is overwritten. A change of the text alone keeps the avatar and only
    // repaints.
    const bool newFace = fields.faceName != f_.faceName || fields.title != f_.title || fields.iconURL != f_.iconURL;
    f_ = fields;
    if (newFace) {
        // The face name, or the title when there is none, names the avatar.
        delete avatar_;
        const QString name = f_.faceName.isEmpty() ? f_.title : f_.faceName;
        avatar_ = new KxAvatar({.name = name, .radius = kAvatarRadius, .faceURL = f_.iconURL}, this);
        // Clicks on the avatar fall through to the banner and count as clicks on the card.
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar_->show();
        // The new child has no geometry yet, and show() does not trigger the banner's own resize.
        // The handler ignores its argument, so null will do.
        resizeEvent(nullptr);
    }
    update();
}

QRect InAppBanner::cardRect() const {
    return QRect(kSideMargin, kTopMargin, std::max(0, width() - 2 * kSideMargin), kCardHeight);
}

QRect InAppBanner::closeRect() const {
    const QRect c = cardRect();
    // The click target reaches 4 pixels beyond the cross on each side, so the cross itself ends
    // kPad before the card's right edge while the target runs into the padding.
    return QRect(c.right() - kPad - kCross - 4, c.top() + (c.height() - kCross - 8) / 2, kCross + 8, kCross + 8);
}

QRect InAppBanner::textRect() const {
    const QRect c = cardRect();
    const int left = c.left() + kPad + 2 * kAvatarRadius + kGap;
    // Stops 6 pixels short of the close target. On a narrow banner the width falls to 0, and
    // fitLines then returns no lines.
    return QRect(left, c.top() + kPad, std::max(0, closeRect().left() - 6 - left), c.height() - 2 * kPad);
}

QString InAppBanner::shownTitle() const {
    const QFontMetrics fm(Kx::font(15, 600));
    QString t = f_.title;
    t.replace(u'\n', u' ');
    return fm.elidedText(t, Qt::ElideRight, textRect().width());
}

QStringList InAppBanner::shownLines() const { return fitLines(f_.text, Kx::font(13), textRect().width(), 2); }

void InAppBanner::resizeEvent(QResizeEvent*) {
    if (!avatar_) return;
    const QRect c = cardRect();
    const int d = 2 * kAvatarRadius;
    avatar_->setGeometry(c.left() + kPad, c.top() + (c.height() - d) / 2, d, d);
}

void InAppBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // A soft shadow: a few widening translucent outlines under the card.
    for (int i = 1; i <= 6; ++i) {
        QPainterPath shade;
        // Each outline contains the previous one, so the tint adds up towards the card: six layers
        // of alpha 18 come to about 35 %, one alone to 7 %. The sixth reaches 4.8 pixels sideways,
        // 1.8 up and 7.2 down, which puts most of the shadow below.
        shade.addRoundedRect(card.adjusted(-i * 0.8, -i * 0.3, i * 0.8, i * 1.2), kRadius + i, kRadius + i);
        p.fillPath(shade, QColor(0, 0, 0, Kx::darkOf(this) ? 18 : 10));
    }
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(path, cardColor(this));

    const QRect t = textRect();
    const QFont titleFont = Kx::font(15, 600);
    const QFont textFont = Kx::font(13);
    const QFontMetrics tm(titleFont);
    const QFontMetrics bm(textFont);
    const QStringList lines = shownLines();
    const int block = tm.height() + 2 + int(lines.size()) * bm.height();
    // Centres title and lines as one block, or starts at the top when they are too tall. In a 48
    // pixel area, a 38 pixel block starts 5 down and a 54 pixel one at 0.
    int y = t.top() + std::max(0, (t.height() - block) / 2);
    p.setFont(titleFont);
    p.setPen(Kx::ink(this));
    p.drawText(QRect(t.left(), y, t.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
    y += tm.height() + 2;
    p.setFont(textFont);
    p.setPen(Kx::sub(this));
    for (const QString& line : lines) {
        p.drawText(QRect(t.left(), y, t.width(), bm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += bm.height();
    }
    // The close cross.
    const QRectF x = QRectF(closeRect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(Kx::sub(this), 1.8, Qt::SolidLine, Qt::RoundCap));
    const qreal in = x.width() * 0.25;
    p.drawLine(x.topLeft() + QPointF(in, in), x.bottomRight() - QPointF(in, in));
    p.drawLine(x.topRight() + QPointF(-in, in), x.bottomLeft() + QPointF(in, -in));
}

void InAppBanner::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton && cardRect().contains(e->position().toPoint());
    // An ignored press goes on to the parent, so the margin around the card does not swallow
    // clicks.
    e->setAccepted(pressed_);
}

void InAppBanner::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const bool was = pressed_;
    pressed_ = false;
    if (!was || e->button() != Qt::LeftButton || !cardRect().contains(at)) return;
    // Where the release lands decides, not where the press began. The cross lies inside the card,
    // so it is tested first, and a click on it never counts as a tap, even with no onClose set.
    if (closeRect().contains(at)) {
        if (onClose) onClose();
    } else if (onTap) {
        onTap();
    }
}

} // namespace qz
