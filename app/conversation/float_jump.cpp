/*
 * Draws a round button with an arrow or an @ sign and an optional count badge, and calls onTap
 * when it is clicked. setCount changes the badge text, which is part of the key under which
 * paintEvent caches the finished picture. A press is taken inside the circle's box, and the tap
 * fires if the release is inside it too.
 */
#include "float_jump.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/kx_style.h"

namespace qz {

namespace {
constexpr qreal kButton = 46;
constexpr qreal kIcon = 26;
constexpr qreal kBadgeMin = 20;
constexpr QRgb kBadge = 0xFF3390EC;
} // namespace

FloatJump::FloatJump(Icon icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), icon_(icon), onTap_(std::move(onTap)) {
    setObjectName(icon == Icon::At ? QStringLiteral("floatJumpMention") : QStringLiteral("floatJumpNewest"));
    // The 46 px circle sits at the bottom of the 52 px height, so the 20 px badge rises 6 px above
    // it and overlaps the rest.
    setFixedSize(46, 52);
    setCursor(Qt::PointingHandCursor);
}

void FloatJump::setCount(int count) {
    if (count_ == count) return;
    count_ = count;
    update();
}

QString FloatJump::badgeText() const {
    // Zero and negative counts have no badge; 99 shows as "99" and 100 as "99+".
    if (count_ <= 0) return {};
    return count_ >= 100 ? QStringLiteral("99+") : QString::number(count_);
}

QRectF FloatJump::circle() const { return QRectF(0, height() - kButton, kButton, kButton); }

void FloatJump::paintEvent(QPaintEvent*) {
    // Over the timeline, the button is painted again on every scroll step: it is drawn once per
    // look and copied after that.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Kx::darkOf(this);
    const QColor line = Kx::line(this), surface = Kx::surface(this), ink = Kx::sub(this);
    const QString badge = badgeText();
    // Everything the drawing depends on has to be in the key, or an old look would be copied after
    // a change. The badge text stands in for the count, so 100 and 250 share one picture.
    const QString key = QStringLiteral("floatJump:%1|%2|%3|%4|%5|%6|%7x%8")
                            .arg(int(icon_))
                            .arg(int(dark))
                            .arg(line.rgba())
                            .arg(surface.rgba())
                            .arg(ink.rgba())
                            .arg(badge)
                            .arg(width())
                            .arg(height());
    kxPaintCached(p, QRectF(rect()), key, [&](QPainter& ip) {
        // The inset leaves room for the outline and part of the shadow inside the widget.
        const QRectF c = circle().adjusted(1, 1, -1, -1);
        kxPaintShadow(ip, c, c.width() / 2, QColor(0, 0, 0, dark ? 40 : 16), 3, 1.5);
        ip.setPen(QPen(line, 1));
        ip.setBrush(surface);
        ip.drawEllipse(c);
        const QRectF icon(c.center().x() - kIcon / 2, c.center().y() - kIcon / 2, kIcon, kIcon);
        if (icon_ == Icon::At) {
            ip.setPen(ink);
            ip.setFont(Kx::font(20, 600));
            ip.drawText(icon, Qt::AlignCenter, QStringLiteral("@"));
        } else {
            ip.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            ip.setBrush(Qt::NoBrush);
            QPainterPath chevron;
            chevron.moveTo(icon.left() + 6, icon.top() + 10);
            chevron.lineTo(icon.center().x(), icon.bottom() - 8);
            chevron.lineTo(icon.right() - 6, icon.top() + 10);
            ip.drawPath(chevron);
        }
        if (!badge.isEmpty()) {
            const QFont f = Kx::font(12, 600);
            // The minimum equals the badge's height, so with a corner radius of 10 a short number
            // sits in a full circle; longer text widens it to a pill.
            const qreal w = std::max(kBadgeMin, QFontMetricsF(f).horizontalAdvance(badge) + 10);
            const QRectF b((width() - w) / 2, 0, w, kBadgeMin);
            ip.setPen(Qt::NoPen);
            ip.setBrush(QColor::fromRgba(kBadge));
            ip.drawRoundedRect(b, 10, 10);
            ip.setPen(Qt::white);
            ip.setFont(f);
            ip.drawText(b, Qt::AlignCenter, badge);
        }
    });
}

void FloatJump::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton && circle().contains(e->position());
    // A press with another button or in the strip above the circle is left unaccepted, so Qt
    // offers it to the parent widget.
    e->setAccepted(pressed_);
}

void FloatJump::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = pressed_;
    // The state is reset before the callback, which comes last, so nothing here touches the button
    // after the tap has run.
    pressed_ = false;
    if (was && circle().contains(e->position()) && onTap_) onTap_();
}

} // namespace qz
