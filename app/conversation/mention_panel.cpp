/*
 * Draws the list from the stored candidates and turns mouse and wheel events into callbacks or
 * scrolling. The pixel offset ties the parts together: painting places rows by it, hit testing
 * adds it to the pointer's position, and the wheel and the selection reveal change it. Hovering
 * and clicking only report a row, while the selection itself changes in setCandidates alone, so
 * the owner has to pass a hovered row back for its highlight to appear.
 */
#include "mention_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "chat/emoji_text.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "kit/stamped_text.h"

namespace qz {

namespace {
constexpr qreal kRadius = 14;
constexpr int kSide = 12;
constexpr qreal kAvatarRadius = 17;
constexpr int kGap = 12;

// One line of a row, emoji in the emoji font, cut with an ellipsis at the width.
void drawLine(QPainter& p, const QString& text, const QTextCharFormat& style, qreal lineHeight, const QPointF& at,
              qreal width) {
    // Eliding first keeps the text to one line, since the layout below is given no width limit.
    // The widths are measured in the plain font, so the clip cuts off whatever emoji glyphs add
    // beyond them.
    const QFontMetricsF fm(style.font());
    const QString shown = fm.elidedText(text, Qt::ElideRight, width);
    KxTextLayout layout(emojiSpans(shown, style), style, lineHeight);
    layout.layout(kUnbounded);
    p.save();
    p.setClipRect(QRectF(at, QSizeF(width, layout.height())));
    layout.draw(p, at);
    p.restore();
}
} // namespace

MentionPanel::MentionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MentionPanel"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and hovering would report
    // nothing.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The second lines are translated while painting, so a repaint is enough after a language
    // change.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] { update(); });
}

void MentionPanel::setCandidates(const QList<Mention>& candidates, int selected) {
    candidates_ = candidates;
    // The empty case is split off because std::clamp needs its upper bound to be no lower than its
    // lower one. Index 0 then points at no row.
    selected_ = candidates.isEmpty() ? 0 : std::clamp(selected, 0, int(candidates.size()) - 1);
    // Has to follow the new list, whose length sets the largest offset.
    offset_ = std::clamp(offset_, 0, maxOffset());
    update();
}

int MentionPanel::panelHeight() const { return std::min(contentHeight(), kMaxHeight); }

void MentionPanel::jumpTo(int offset) {
    // Ten rows make 520 px in a 286 px panel, so the offset stops at 234. A list that fits stays
    // at 0.
    const int o = std::clamp(offset, 0, std::max(0, contentHeight() - panelHeight()));
    if (o == offset_) return;
    offset_ = o;
    update();
}

void MentionPanel::revealSelected() {
    const int top = selected_ * kRowHeight;
    const int view = panelHeight();
    // Scrolls by the least that shows the whole row. With offset 0 and a 286 px view, row 6 spans
    // 312 to 364, so the offset becomes 78.
    if (top < offset_) jumpTo(top);
    else if (top + kRowHeight > offset_ + view) jumpTo(top + kRowHeight - view);
}

QString MentionPanel::secondLine(const Mention& m) {
    if (!m.name.isEmpty() && m.name != m.label) return L(QStringLiteral("昵称 %s · ID %s"), m.name, m.userID);
    return QStringLiteral("ID ") + m.userID;
}

int MentionPanel::rowAt(const QPoint& pos) const {
    // Tested first because integer division rounds towards zero: a point just above the panel
    // would otherwise count as row 0.
    if (!rect().contains(pos)) return -1;
    const int row = (pos.y() + offset_) / kRowHeight;
    return row >= 0 && row < candidates_.size() ? row : -1;
}

void MentionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Kx::darkOf(this);
    // The half pixel inset puts the 1 px border on pixel centres, inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor shadow(0, 0, 0, int(255 * (dark ? 0.5 : 0.18) / 6));
    kxPaintShadow(p, card, kRadius, shadow, 6, 2);
    QPainterPath clip;
    clip.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(clip, Kx::surface(this));
    p.save();
    // Keeps the square row fills inside the rounded corners. The clip is lifted again before the
    // border is drawn.
    p.setClipPath(clip);

    QTextCharFormat labelStyle;
    labelStyle.setFont(Kx::font(15, 500));
    labelStyle.setForeground(Kx::ink(this));
    QTextCharFormat subStyle;
    subStyle.setFont(Kx::font(12.5));
    subStyle.setForeground(Kx::sub(this));
    const QFontMetricsF roleMetrics(Kx::font(12.5));

    // Starts at the row cut by the top edge: at offset 78 that is row 1, drawn from -26.
    const int first = offset_ / kRowHeight;
    for (int i = first; i < candidates_.size(); ++i) {
        const int top = i * kRowHeight - offset_;
        if (top >= height()) break;
        const Mention& m = candidates_[i];
        const QRect row(0, top, width(), kRowHeight);
        if (i == selected_) p.fillRect(row, Kx::pick(this));
        // The avatar's disc and initial, as the kit's avatar draws them without a picture.
        const QPointF centre(kSide + kAvatarRadius, top + kRowHeight / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::avatarColor(m.label));
        p.drawEllipse(centre, kAvatarRadius, kAvatarRadius);
        p.setPen(Qt::white);
        p.setFont(Kx::font(kAvatarRadius * 0.8, 600));
        p.drawText(QRectF(centre.x() - kAvatarRadius, centre.y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius),
                   Qt::AlignCenter, Kx::initial(m.label));

        const qreal textLeft = kSide + 2 * kAvatarRadius + kGap;
        qreal roleWidth = 0;
        if (!m.role.isEmpty()) {
            // The extra 8 px is the gap between the label and the role. The role is drawn past
            // that gap, so its text ends at the side margin.
            roleWidth = roleMetrics.horizontalAdvance(m.role) + 8;
            p.setPen(Kx::sub(this));
            p.setFont(Kx::font(12.5));
            p.drawText(QRectF(width() - kSide - roleWidth + 8, top, roleWidth, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, m.role);
        }
        const qreal textWidth = std::max<qreal>(0, width() - kSide - roleWidth - textLeft);
        // The heights of both lines, 18 + 15.625 px, centred as one block in the row.
        const qreal block = 15 * 1.2 + 12.5 * 1.25;
        const qreal y0 = top + (kRowHeight - block) / 2;
        drawLine(p, m.label, labelStyle, 1.2, QPointF(textLeft, y0), textWidth);
        drawLine(p, secondLine(m), subStyle, 1.25, QPointF(textLeft, y0 + 15 * 1.2), textWidth);
    }
    p.restore();
    p.setPen(QPen(Kx::line(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card, kRadius, kRadius);
}

void MentionPanel::mouseMoveEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (row >= 0 && row != selected_ && onHover_) onHover_(row);
}

void MentionPanel::mousePressEvent(QMouseEvent* e) {
    pressedRow_ = e->button() == Qt::LeftButton ? rowAt(e->position().toPoint()) : -1;
    e->accept();
}

void MentionPanel::mouseReleaseEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    const int pressed = pressedRow_;
    // Cleared before the callback runs, so each press can pick once at most.
    pressedRow_ = -1;
    e->accept();
    // A pick needs press and release on the same row. The callback receives a reference into the
    // list, so it must copy the mention before replacing the candidates.
    if (row >= 0 && row == pressed && onPick_) onPick_(candidates_[row]);
}

void MentionPanel::wheelEvent(QWheelEvent* e) {
    // A notch (120) is one row; touchpads and fine wheels send parts of a notch, which add up.
    wheelAngle_ -= e->angleDelta().y();
    // Converts the whole sum instead of each event, so fractions of a pixel are not lost. Three
    // steps of 8 give totals of 3, 6 and 10 px, where rounding each alone would give 9.
    const int moved = wheelAngle_ * kRowHeight / 120;
    // Only the pixels not yet scrolled for the sum are added to the offset.
    const int want = offset_ + moved - wheelMoved_;
    wheelMoved_ = moved;
    jumpTo(want);
    // Held at an end: what was wheeled past it does not count.
    if (offset_ != want) wheelAngle_ = wheelMoved_ = 0;
    e->accept();
}

// A release after the pointer has left picks nothing.
void MentionPanel::leaveEvent(QEvent*) { pressedRow_ = -1; }

} // namespace qz
