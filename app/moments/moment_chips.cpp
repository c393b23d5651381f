/*
 * Draws pill buttons and wraps them into rows. A chip reports a fixed size from its text, and the
 * flow layout reads that size in place, which serves both to measure the height for a width and to
 * set the positions. Sharing that one pass keeps the reserved height equal to the height used.
 */
#include "moments/moment_chips.h"

#include <QPainter>
#include <algorithm>

#include "kit/kx_style.h"

namespace qz {

namespace {
constexpr int kChipHeight = 30;
constexpr int kChipPad = 12;
constexpr int kChipFontPx = 14;
const QString kChipCross = QStringLiteral("✕");
} // namespace

MomentChip::MomentChip(const QString& text, bool removable, QWidget* parent) : QAbstractButton(parent), removable_(removable) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MomentChip::sizeHint() const {
    const QFontMetrics fm(Kx::font(kChipFontPx, 500));
    int w = fm.horizontalAdvance(text()) + 2 * kChipPad;
    if (removable_) w += 6 + QFontMetrics(Kx::font(11)).horizontalAdvance(kChipCross);
    return {w, kChipHeight};
}

void MomentChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the 1 px outline inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isChecked() ? Kx::accent() : Kx::field(this);
    if (isChecked()) fill.setAlphaF(0.14);
    p.setPen(isChecked() ? QPen(Kx::accent(), 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    if (underMouse() || isDown()) {
        QColor h = Kx::ink(this);
        h.setAlphaF(isDown() ? 0.10 : 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
    const QFont f = Kx::font(kChipFontPx, 500);
    p.setFont(f);
    p.setPen(isChecked() ? Kx::accent() : Kx::ink(this));
    const QRect label(kChipPad, 0, QFontMetrics(f).horizontalAdvance(text()), height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (removable_) {
        p.setFont(Kx::font(11));
        p.setPen(Kx::sub(this));
        // QRect::right() is the last pixel inside, so + 7 leaves the 6 px gap counted in sizeHint:
        // a 40 px text ends at 51 and the cross starts at 58.
        p.drawText(QRect(label.right() + 7, 0, width() - label.right() - 7, height()), Qt::AlignVCenter | Qt::AlignLeft, kChipCross);
    }
}

MomentChipFlow::MomentChipFlow(QWidget* parent, int gap) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }

// A QLayout subclass must delete its own items; takeAt returns null once the list is empty, which
// ends the loop.
MomentChipFlow::~MomentChipFlow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void MomentChipFlow::addItem(QLayoutItem* item) { items_ << item; }

QLayoutItem* MomentChipFlow::takeAt(int i) { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }

QSize MomentChipFlow::minimumSize() const {
    QSize s;
    // The largest single item is enough, since rows can wrap down to one chip each.
    for (const QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void MomentChipFlow::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    place(r, true);
}

int MomentChipFlow::place(const QRect& r, bool apply) const {
    const QRect area = r.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), line = 0;
    for (QLayoutItem* item : items_) {
        // Hidden widgets take neither room nor a gap.
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // The first item of a row never wraps, even when too wide. In 100 px with gap 8, two 46 px
        // chips fit exactly (54 + 46); two of 47 px take two rows, 68 px high at 30 px each.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += line + gap_;
            line = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + gap_;
        line = std::max(line, s.height());
    }
    return y + line - r.y() + contentsMargins().bottom();
}

} // namespace qz
