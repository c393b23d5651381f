/*
 * Turns a list of menu actions into a card of rows and shows it in one of three overlays: a popup
 * beside an anchor, a centred card, or a stage that lifts a chat bubble over a blurred backdrop.
 * The show functions at the end of each part build an overlay, hand it a KxAnswer and suspend
 * until that is answered; a tapped row reaches the overlay through the KxMenuHost interface, whose
 * close carries the value back. Positions come from plain functions of sizes and progress, so
 * drawing and child placement work from the same numbers. While the popup and the stage animate,
 * they hide their live widgets and paint snapshots of them, and swap the widgets back in once the
 * opening has run to its end.
 */
#include "kx_style_menu.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QWheelEvent>
#include <cmath>

#include "kx_style.h"
#include "kx_style_select.h"
#include "base/l10n.h"
#include "kx_scroll_bar.h"

namespace qz {

namespace {

// Rows.
constexpr int kRowHeight = 44;
constexpr int kRowPadH = 14;
constexpr qreal kRowIcon = 20;
constexpr int kRowIconGap = 14;
constexpr qreal kRowPx = 16;
constexpr int kRowWeight = 500;
constexpr int kDividerHeight = 1;
// List rows (a leading view in place of the icon).
constexpr int kListPadH = 12;
constexpr int kListPadV = 6;
constexpr int kListGap = 12;
constexpr qreal kListPx = 15;
constexpr int kListWeight = 500;
constexpr int kListActiveWeight = 700;
constexpr int kCountGap = 8;
constexpr qreal kSubtitlePx = 13;
constexpr int kSubtitleGap = 2;
constexpr int kSubtitlePadV = 6;
// Lines that are not tappable.
constexpr qreal kMenuTitlePx = 13;
constexpr int kMenuTitleWeight = 600;
constexpr QMargins kTitlePad{16, 8, 16, 6};
constexpr qreal kNotePx = 14;
constexpr QMargins kNotePad{16, 8, 16, 8};

// Anchored menu.
constexpr int kAnchoredMinWidth = 220;
// The popup's widest card, and also the width that the centre menu asks for when its rows need
// less.
constexpr int kAnchoredMaxWidth = 280;
// A floor for the height limit, not for the card: a single 44 px row still gives a card of 44 + 12
// = 56.
constexpr int kAnchoredMinHeight = 120;
constexpr int kAnchoredListPad = 6;
constexpr int kEdge = 8;
constexpr int kAnchorGap = 6;
// Share of the window's width; an anchor whose centre lies beyond it gets a card aligned to its
// right edge instead of its left.
constexpr qreal kRightAlignBeyond = 0.55;
constexpr qint64 kAnchoredMs = 160;
constexpr qreal kAnchoredScaleFrom = 0.92;
constexpr qreal kAnchoredRadius = 12;

// Centre menu.
constexpr int kCenterMaxWidth = 360;
constexpr int kCenterMaxHeight = 520;
constexpr int kCenterSide = 36;
constexpr int kCenterTopBottom = 24;
constexpr int kCenterListPad = 8;
constexpr qreal kCenterRadius = 20;

// Message stage.
constexpr qint64 kStageMs = 220;
constexpr int kStageGap = 8;
constexpr int kStageMenuWidth = 250;
constexpr int kStageMenuPad = 6;
constexpr qreal kStageMenuRadius = 14;
constexpr qreal kHeaderRadius = 24;
constexpr int kHeaderPadH = 6;
constexpr int kHeaderPadV = 2;
constexpr int kPeekHeaderPadH = 8;
constexpr int kPeekHeaderTop = 4;
constexpr int kPeekHeaderBottom = 2;
// In logical pixels; the stage multiplies it by the window's pixel ratio before blurring.
constexpr qreal kBlurSigma = 10;
constexpr qreal kVeilOpacity = 0.5;
constexpr qreal kBubbleScaleFrom = 0.96;
constexpr qreal kCardScaleFrom = 0.85;

// A raised card's shadow: a few widening, fading outlines.
void paintCardShadow(QPainter& p, const QRectF& r, qreal radius, int depth) {
    QColor ring = QColor::fromRgba(KxRgb::cardShadow);
    // The alpha falls as the depth grows: depth 8 multiplies the colour's own alpha by 0.35 / 8,
    // about 0.044, and depth 10 by 0.035.
    ring.setAlphaF(ring.alphaF() * 0.35 / depth);
    kxPaintShadow(p, r, radius, ring, depth, depth / 3.0);
}

// A card of rows (and dividers) painted as a raised surface.
class MenuCard : public KxCardSurface {
public:
    // Padding is vertical only, so a row's hover fill reaches the card's side edges. With no
    // spacing between rows, their summed heights plus twice the padding is exactly the card's full
    // height, which the overlays rely on when they size it.
    MenuCard(qreal radius, int pad, QWidget* parent) : KxCardSurface(radius, parent) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, pad, 0, pad);
        col->setSpacing(0);
    }
    // Adds the rows; answers their natural size (widest row, summed heights).
    QSize addRows(const QList<KxMenuAction>& rows, KxMenuHost* host);
    // The cast holds because the constructor installs a QVBoxLayout. Adding to the layout also
    // makes the card the widget's parent, which is how a header built without a parent gets its
    // owner.
    void addRow(QWidget* w) { static_cast<QVBoxLayout*>(layout())->addWidget(w); }
};

// A hairline centred in a band that is at least as high as the line itself: in a 9 px band the
// line is drawn at y = 4.
class Divider : public QWidget {
public:
    explicit Divider(int height, QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(std::max(kDividerHeight, height)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, (height() - kDividerHeight) / 2, width(), kDividerHeight), Kx::line(this));
    }
};

// A divider wins over a text line, and a text line over a tappable row, when an action sets more
// than one. The answer leaves out the card's padding, so callers add it. Rows keep the host
// pointer and use it on a click, so the host must live as long as they do.
QSize MenuCard::addRows(const QList<KxMenuAction>& rows, KxMenuHost* host) {
    QSize natural(0, 0);
    for (const KxMenuAction& a : rows) {
        QWidget* w;
        if (a.divider) w = new Divider(a.height, this);
        else if (a.line != KxMenuAction::Line::none) w = new KxMenuLine(a.label, a.line == KxMenuAction::Line::title, this);
        else w = new KxMenuRow(a, host, this);
        addRow(w);
        const QSize hint = w->sizeHint();
        // A Divider has no size hint of its own, so it counts as 0 wide, and its height repeats
        // the rule of its constructor.
        natural.setWidth(std::max(natural.width(), a.divider ? 0 : hint.width()));
        natural.rheight() += a.divider ? std::max(kDividerHeight, a.height) : hint.height();
    }
    return natural;
}

// Scales and fades a snapshot about a point of its rectangle.
void paintSnapshot(QPainter& p, const QPixmap& snap, const QRectF& r, qreal scale, QPointF pivot, qreal opacity) {
    if (snap.isNull() || opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    // Moving the pivot to the origin, scaling and moving back leaves the pivot in place: with the
    // pivot at x = 100 and scale 0.9, a point at 200 lands on 190.
    p.translate(pivot);
    p.scale(scale, scale);
    p.translate(-pivot);
    // The source rectangle is in the pixmap's own pixels. On a high-density screen a grab has more
    // of them than r has units, and naming the full size keeps the whole picture in the target.
    p.drawPixmap(r, snap, QRectF(QPointF(0, 0), QSizeF(snap.size())));
    p.restore();
}

// Null when there is no context; the show functions then answer with an empty QVariant instead of
// opening anything.
QWidget* windowOf(QWidget* context) { return context ? context->window() : nullptr; }

} // namespace

// ---- rows ---------------------------------------------------------------------------------------

QString kxCountText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(std::max(0, count)); }

namespace {
QFont countFont(bool compact) { return Kx::font(compact ? 10 : 12, 700); }
} // namespace

// The pill is never narrower than it is high, so short numbers sit in a circle: text 7 wide needs
// 7 + 12 = 19 and gets 20, while text 25 wide gives 37 by 20.
QSizeF kxCountSize(int count, bool compact) {
    const qreal h = compact ? 17 : 20;
    const qreal pad = compact ? 4 : 6;
    return QSizeF(std::max(h, QFontMetricsF(countFont(compact)).horizontalAdvance(kxCountText(count)) + 2 * pad), h);
}

// Placed by its top right corner, so a longer number grows to the left. The radius is half the
// height in both sizes, and the ring colour is used only for the compact pill. Returns the
// rectangle that was covered.
QRectF kxPaintCount(QPainter& p, QPointF topRight, int count, const QColor& color, bool compact, const QColor& ring) {
    const QSizeF size = kxCountSize(count, compact);
    const QRectF pill(topRight.x() - size.width(), topRight.y(), size.width(), size.height());
    const qreal radius = compact ? 8.5 : 10;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(compact ? QPen(ring, 1.4) : QPen(Qt::NoPen));
    p.drawRoundedRect(pill, radius, radius);
    p.setPen(Qt::white);
    QFont f = countFont(compact);
    p.setFont(f);
    p.drawText(pill, Qt::AlignCenter, kxCountText(count));
    p.restore();
    return pill;
}

KxMenuRow::KxMenuRow(KxMenuAction action, KxMenuHost* host, QWidget* parent)
    : KxHoverButton(parent), action_(std::move(action)), host_(host) {
    setText(action_.label);
    setAccessibleName(action_.label);
    if (!action_.subtitle.isEmpty()) setAccessibleDescription(action_.subtitle);
    setCursor(Qt::PointingHandCursor);
    // leading is a factory, called once here. It may answer null; the row then still uses the list
    // metrics, because the later checks look at action_.leading and not at the view.
    if (action_.leading) {
        leading_ = action_.leading();
        if (leading_) {
            leading_->setParent(this);
            // Hover and clicks over the leading view must go to the row, not stop at the child.
            leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
            leading_->resize(leading_->sizeHint());
        }
    }
    // Has to come after the leading view exists, since sizeHint reads its height.
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row with its own onTap gets the host and decides itself whether and with what value to
    // close; one without just closes the menu. Exceptions stop here because Qt does not support
    // them passing through its signal and event code.
    connect(this, &QAbstractButton::clicked, this, [this] {
        try {
            if (action_.onTap) action_.onTap(*host_);
            else host_->close();
        } catch (...) {
            kxReportCaught("menu row");
        }
    });
}

namespace {
// The bolder weight for an active action applies to list rows only; a plain row looks the same
// either way.
QFont rowFont(const KxMenuAction& a) {
    if (!a.leading) return Kx::font(kRowPx, kRowWeight);
    return Kx::font(kListPx, a.active ? kListActiveWeight : kListWeight);
}
QFont subtitleFont() { return Kx::font(kSubtitlePx); }

// The label's and the subtitle's line heights (the subtitle's 0 without one).
std::pair<int, int> lineHeights(const KxMenuAction& a) {
    const int label = QFontMetrics(rowFont(a)).height();
    return {label, a.subtitle.isEmpty() ? 0 : QFontMetrics(subtitleFont()).height()};
}

// Both lines with the gap between them, padded above and below (0 without a subtitle).
int twoLineHeight(const KxMenuAction& a) {
    // With a 19 px label and a 16 px subtitle this is 12 + 19 + 2 + 16 = 49, more than the 44 of a
    // plain row, so the row grows to hold both lines.
    const auto [label, sub] = lineHeights(a);
    return sub == 0 ? 0 : 2 * kSubtitlePadV + label + kSubtitleGap + sub;
}
} // namespace

// A row given no icon keeps no room for one: its label starts at the padding, not after a blank.
int KxMenuRow::iconColumn() const { return action_.icon.isNull() ? 0 : int(kRowIcon) + kRowIconGap; }

QSize KxMenuRow::sizeHint() const {
    const QFontMetrics fm(rowFont(action_));
    // Both lines start at the same x, so the wider one sets the text width.
    const int textW = std::max(fm.horizontalAdvance(text()),
                               action_.subtitle.isEmpty() ? 0 : QFontMetrics(subtitleFont()).horizontalAdvance(action_.subtitle));
    // The action's height can raise a plain row but not bring it below 44, and the two-line height
    // is 0 without a subtitle, so it drops out of the maximum.
    if (!action_.leading)
        return QSize(2 * kRowPadH + iconColumn() + textW, std::max({kRowHeight, action_.height, twoLineHeight(action_)}));
    const QSize lead = leading_ ? leading_->sizeHint() : QSize(0, 0);
    // The gap after the leading view is counted even when the factory gave none, matching the x
    // where paintEvent starts the text.
    int w = 2 * kListPadH + lead.width() + kListGap + textW;
    if (action_.count > 0) w += kCountGap + int(std::ceil(kxCountSize(action_.count, false).width()));
    // The height of a count pill is reserved with or without a count (20 + 12 = 32), so list rows
    // with and without one are equally high. The action's own height plays no part here.
    return QSize(w, std::max({lead.height() + 2 * kListPadV, int(std::ceil(kxCountSize(0, false).height())) + 2 * kListPadV,
                              twoLineHeight(action_)}));
}

// An empty rectangle means no pill; paintEvent tests for that to decide how far the text may run
// and whether to draw a count.
QRectF KxMenuRow::countRect() const {
    if (action_.count <= 0) return {};
    const QSizeF s = kxCountSize(action_.count, false);
    const qreal right = action_.leading ? width() - kListPadH : width() - kRowPadH;
    return QRectF(right - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

void KxMenuRow::resizeEvent(QResizeEvent* e) {
    QAbstractButton::resizeEvent(e);
    if (leading_) leading_->move(kListPadH, (height() - leading_->height()) / 2);
}

void KxMenuRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // isDown also covers a press made from the keyboard, when the pointer may be elsewhere.
    if (underMouse() || isDown()) p.fillRect(rect(), Kx::hover(this));
    QColor ink = action_.danger ? Kx::danger() : Kx::ink(this);
    int x;
    if (action_.leading) {
        // The accent replaces the danger colour too, so an active list row is never drawn as
        // dangerous.
        if (action_.active) ink = Kx::accent();
        x = kListPadH + (leading_ ? leading_->width() : 0) + kListGap;
    } else {
        if (!action_.icon.isNull()) {
            const QRectF icon(kRowPadH, (height() - kRowIcon) / 2, kRowIcon, kRowIcon);
            kxPaintIcon(p, action_.icon, icon, ink);
        }
        x = kRowPadH + iconColumn();
    }
    const QRectF pill = countRect();
    // The text stops short of the pill. In a plain row 220 wide with an icon and a 20 px pill, the
    // pill starts at 186, the text runs from 48 to 178, and 130 px are left for it.
    const int right = pill.isEmpty() ? width() - (action_.leading ? kListPadH : kRowPadH) : int(pill.left()) - kCountGap;
    // A very narrow row would give a negative width, which must not reach the elision or the text
    // rectangle.
    const int w = std::max(0, right - x);
    p.setPen(ink);
    p.setFont(rowFont(action_));
    if (action_.subtitle.isEmpty()) {
        p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, w));
    } else {
        const auto [labelH, subH] = lineHeights(action_);
        // Centres the two lines as one block. In a row of exactly its natural height this gives
        // back the padding: (49 - 37) / 2 = 6.
        const int top = (height() - (labelH + kSubtitleGap + subH)) / 2;
        p.drawText(QRect(x, top, w, labelH), Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, w));
        p.setPen(Kx::sub(this));
        // The font is set before the elision, because the metrics are taken from whatever font the
        // painter holds at that moment.
        p.setFont(subtitleFont());
        p.drawText(QRect(x, top + labelH + kSubtitleGap, w, subH), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(action_.subtitle, Qt::ElideRight, w));
    }
    if (!pill.isEmpty()) kxPaintCount(p, pill.topRight(), action_.count, Kx::accent(), false, Kx::surface(this));
}

// A title or note between the rows. It is a plain widget with no click handling, and its height is
// fixed from the font and padding, so longer text is elided, not wrapped.
KxMenuLine::KxMenuLine(const QString& text, bool title, QWidget* parent) : QWidget(parent), text_(text), title_(title) {
    setObjectName(title ? QStringLiteral("kxMenuTitle") : QStringLiteral("kxMenuNote"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

namespace {
QFont lineFont(bool title) { return title ? Kx::font(kMenuTitlePx, kMenuTitleWeight) : Kx::font(kNotePx); }
QMargins linePad(bool title) { return title ? kTitlePad : kNotePad; }
} // namespace

QSize KxMenuLine::sizeHint() const {
    const QFontMetrics fm(lineFont(title_));
    const QMargins m = linePad(title_);
    // Uses the same margins that paintEvent takes off again, so a line given its hinted width has
    // room for the whole text.
    return QSize(m.left() + fm.horizontalAdvance(text_) + m.right(), m.top() + fm.height() + m.bottom());
}

void KxMenuLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Kx::sub(this));
    p.setFont(lineFont(title_));
    const QRect r = rect().marginsRemoved(linePad(title_));
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(p.font()).elidedText(text_, Qt::ElideRight, r.width()));
}

// ---- layout rules -------------------------------------------------------------------------------

QSize anchoredMenuSize(QSize window, QMargins insets, int rowsH) {
    // What the window leaves after insets and an 8 px edge on both sides, but at least 120. A 600
    // px window allows 584; one of 100 px still allows 120, so there the card can be higher than
    // the window.
    const int maxH = std::max(kAnchoredMinHeight, window.height() - insets.top() - insets.bottom() - 2 * kEdge);
    // The width is only the minimum; AnchoredMenu replaces it with the clamped natural width of
    // its rows.
    return QSize(kAnchoredMinWidth, std::min(maxH, rowsH + 2 * kAnchoredListPad));
}

QRect anchoredMenuRect(QSize window, QMargins insets, QRect anchor, QSize card) {
    const int maxH = std::max(kAnchoredMinHeight, window.height() - insets.top() - insets.bottom() - 2 * kEdge);
    const int w = std::min(card.width(), kAnchoredMaxWidth);
    const int h = std::min(card.height(), maxH);
    const qreal centre = anchor.x() + anchor.width() / 2.0;
    // In a 400 px window the limit is 220. An anchor at x = 300, 40 wide, has its centre at 320,
    // so a 220 px card ends at the anchor's right edge and starts at 120.
    int left = centre > kRightAlignBeyond * window.width() ? anchor.x() + anchor.width() - w : anchor.x();
    const int loX = insets.left() + kEdge;
    const int hiX = window.width() - w - insets.right() - kEdge;
    // std::clamp is undefined when its upper bound is below the lower one. In a window too narrow
    // for the card the left edge wins and the card runs over on the right.
    left = hiX < loX ? loX : std::clamp(left, loX, hiX);
    int top = anchor.y() + anchor.height() + kAnchorGap;
    // Below the anchor is preferred; if the card would cross the bottom edge it goes above. In a
    // 600 px window an anchor at y = 500, 40 high, puts a 232 px card at 546, ending at 778, so it
    // moves to 500 - 6 - 232 = 262.
    if (top + h > window.height() - insets.bottom() - kEdge) top = anchor.y() - kAnchorGap - h;
    const int loY = insets.top() + kEdge;
    const int hiY = window.height() - h - insets.bottom() - kEdge;
    // When neither side has room, this pulls the card back into the window, even if it then covers
    // the anchor.
    top = hiY < loY ? loY : std::clamp(top, loY, hiY);
    return QRect(left, top, w, h);
}

// The whole-width test allows one pixel of rounding at each side. A pane that passes it is
// replaced by the window altogether, so its own top and bottom no longer count.
QRect stageArea(QRect window, std::optional<QRect> area) {
    if (!area) return window;
    const QRect a = *area;
    // A pane that spans the whole width is the whole window.
    if (a.x() <= window.x() + 1 && a.x() + a.width() >= window.x() + window.width() - 1) return window;
    return a;
}

// Lays out header, bubble and menu as one column for progress t. At t = 0 the bubble lies exactly
// on its anchor, at t = 1 the column is at its resting place, and between them only the vertical
// position moves. It keeps no state, so calls with the same input agree.
StageLayout layoutMessageStage(const StageInput& in, double t) {
    StageLayout out;
    const double a = KxCurve::easeOutCubic(std::clamp(t, 0.0, 1.0));
    const QRect area = stageArea(in.window, in.area);
    out.area = area;
    const int areaBottom = area.y() + area.height();
    // The stricter of the pane's edge and the window's inset applies, with 8 px kept free; the
    // bottom limit follows the same rule.
    out.topLimit = std::max(area.y(), in.window.y() + in.insets.top()) + kEdge;
    out.bottomLimit = std::min(areaBottom, in.window.y() + in.window.height() - in.insets.bottom()) - kEdge;
    const int hh = in.header.height();
    // Without a header, its gap goes as well. An absent header may come as a default QSize, whose
    // height is -1, hence the test for more than 0.
    const int headerGap = hh > 0 ? hh + kStageGap : 0;
    const int bubbleH = in.anchor.height();
    const int menuH = in.menu.height();
    const int needed = headerGap + bubbleH + kStageGap + menuH;
    const int available = out.bottomLimit - out.topLimit;
    // Finds the left edge for the header or the menu: centred on the bubble, or at its right or
    // left side moved in by the inset. Centred takes precedence over mine. If the pane is too
    // narrow, the left limit wins.
    const auto placeX = [&](int w) -> qreal {
        qreal x;
        if (in.centred) x = in.anchor.x() + in.anchor.width() / 2.0 - w / 2.0;
        else if (in.mine) x = in.anchor.x() + in.anchor.width() - in.inset - w;
        else x = in.anchor.x() + in.inset;
        const qreal lo = area.x() + kEdge;
        const qreal hi = area.x() + area.width() - kEdge - w;
        return hi < lo ? lo : std::clamp(x, lo, hi);
    };
    const qreal anchorTop = in.anchor.y();
    out.fits = needed <= available;
    qreal bubbleTop;
    if (out.fits) {
        const qreal lo = out.topLimit + headerGap;
        const qreal hi = out.bottomLimit - menuH - kStageGap - bubbleH;
        // The bubble moves only as far as header and menu need. With limits 8 and 592, a 48 px
        // header, a 60 px bubble and a 200 px menu, it may rest between 64 and 324; from an anchor
        // at 500 it goes to 324 and passes 412 when a is 0.5. Since the column fits, lo is not
        // above hi.
        const qreal target = std::max(lo, std::min(anchorTop, hi));
        bubbleTop = anchorTop + (target - anchorTop) * a;
        if (hh > 0) out.header = QRectF(placeX(in.header.width()), bubbleTop - kStageGap - hh, in.header.width(), hh);
    } else {
        out.scrollViewport = QRect(area.x(), out.topLimit, area.width(), std::max(0, available));
        out.columnHeight = needed;
        // The column rests scrolled to its end, so the menu is in view and the top of the bubble
        // is cut off.
        const qreal scrolled = std::max(0, needed - available);
        // Cancels the distance between the anchor and the resting place at the start, then fades
        // to 0. With limits 8 and 592, a 56 px header gap, a 700 px bubble and a 200 px menu, 964
        // px are needed and 584 available; the bubble rests at 8 - 380 + 56 = -316.
        out.columnShift = (anchorTop - (out.bottomLimit - menuH - kStageGap - bubbleH)) * (1 - a);
        bubbleTop = out.topLimit - scrolled + out.columnShift + headerGap;
        // The header stays pinned at the top limit here instead of moving with the column.
        if (hh > 0) out.header = QRectF(placeX(in.header.width()), out.topLimit, in.header.width(), hh);
    }
    // The bubble keeps the anchor's x and width, so it only travels up or down; the inset shifts
    // just the header and the menu.
    out.bubble = QRectF(in.anchor.x(), bubbleTop, in.anchor.width(), bubbleH);
    out.menu = QRectF(placeX(in.menu.width()), bubbleTop + bubbleH + kStageGap, in.menu.width(), menuH);
    return out;
}

// ---- blur ---------------------------------------------------------------------------------------

QImage kxBlur(const QImage& src, qreal sigma) {
    if (src.isNull() || sigma <= 0) return src;
    // Averaging premultiplied channels keeps the colour of transparent pixels from bleeding into
    // their neighbours. The work happens on this image, and src stays as it was.
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width();
    const int h = img.height();
    // Box width for three passes approximating the Gaussian.
    const int r = std::max(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / 3 + 1) - 1) / 2)));
    // Shared by both directions, so it has to be as long as the longer side.
    QList<QRgb> line(std::max(w, h));
    const auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            const auto px = [&](int i) -> QRgb& {
                const int c = std::clamp(i, 0, n - 1);
                return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(l))[c] : reinterpret_cast<QRgb*>(img.scanLine(c))[l];
            };
            // The results overwrite the image, while the sliding window still needs the old pixels
            // behind it; it reads them from this copy.
            for (int i = 0; i < n; ++i) line[i] = px(i);
            int sa = 0, sr = 0, sg = 0, sb = 0;
            const auto add = [&](QRgb c, int sign) {
                sa += sign * qAlpha(c);
                sr += sign * qRed(c);
                sg += sign * qGreen(c);
                sb += sign * qBlue(c);
            };
            // Fills the first window. Positions outside the line repeat the edge pixel, so the
            // borders do not darken.
            for (int i = -r; i <= r; ++i) add(line[std::clamp(i, 0, n - 1)], 1);
            const int d = 2 * r + 1;
            for (int i = 0; i < n; ++i) {
                px(i) = qRgba(sr / d, sg / d, sb / d, sa / d);
                // One pixel leaves and one enters, so the cost per pixel does not depend on the
                // radius. With r = 1 and values 10, 20, 30 the sums are 40, 60, 80 and the results
                // 13, 20, 26.
                add(line[std::clamp(i - r, 0, n - 1)], -1);
                add(line[std::clamp(i + r + 1, 0, n - 1)], 1);
            }
        }
    };
    // Repeated box blurs come close to a Gaussian, and blurring rows and columns separately gives
    // the same square box at far less cost.
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    return img;
}

// ---- anchored and centre menus ------------------------------------------------------------------

namespace {

// The see-through scroller a menu card lies in: only taller lists scroll, and only up and down.
QScrollArea* cardScroller(MenuCard* card, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card takes the viewport's width, and its height down to its minimum height. The overlays
    // therefore set that minimum, which makes a long list scroll instead of being squeezed.
    scroll->setWidgetResizable(true);
    kxUseScrollBars(scroll);
    // Hands the card to the scroll area, which owns it from here on; that is why the overlays
    // create it without a parent.
    scroll->setWidget(card);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The header above the rows of an anchored message menu.
class PaddedHeader : public QWidget {
public:
    explicit PaddedHeader(QWidget* header) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(kPeekHeaderPadH, kPeekHeaderTop, kPeekHeaderPadH, kPeekHeaderBottom);
        l->addWidget(header);
    }
};

// The popup beside an anchor. open shows the overlay and runs the tween forward over a snapshot;
// close answers at once and runs it backward, and the tween's end then finishes the overlay.
class AnchoredMenu : public KxOverlay, public KxMenuHost {
public:
    AnchoredMenu(QWidget* window, KxAnswer* answer, QRect anchor, const QList<KxMenuAction>& rows, QWidget* header = nullptr)
        : KxOverlay(window, answer, Qt::transparent, true), anchor_(anchor) {
        setObjectName(QStringLiteral("kxAnchoredMenu"));
        // The card fades and scales on its own.
        setFades(false);
        setAccessibleName(L(QStringLiteral("关闭")));
        card_ = new MenuCard(kAnchoredRadius, kAnchoredListPad, nullptr);
        card_->setObjectName(QStringLiteral("kxMenuCard"));
        int headerW = 0;
        if (header) {
            // The header rides in the card above the rows.
            auto* padded = new PaddedHeader(header);
            card_->addRow(padded);
            rowsH_ += padded->sizeHint().height();
            // The card is at least as wide as the header needs (the reaction row's whole targets).
            headerW = padded->minimumSizeHint().width();
        }
        // Counts the rows only; the header's height was added to rowsH_ separately, as addRow does
        // not measure anything.
        const QSize natural = card_->addRows(rows, this);
        rowsH_ += natural.height();
        naturalW_ = std::max(natural.width(), headerW);
        scroll_ = cardScroller(card_, this);
        scroll_->setObjectName(QStringLiteral("kxAnchoredCard"));
        tween_ = new KxTween(this);
        connect(tween_, &KxTween::tick, this, qOverload<>(&QWidget::update));
        // Both directions end here. At 1 the live, clickable scroller takes over from the
        // snapshot; at the other end the overlay is finished, but only if a close asked for it.
        connect(tween_, &KxTween::finished, this, [this](double v) {
            if (v >= 1) {
                scroll_->show();
                update();
            } else if (closing_) {
                finish(value_);
            }
        });
    }

    QRect cardRect() const override { return rect_; }
    void close(const QVariant& value) override {
        // Only the first close counts, so a second tap during the fade can change neither the
        // value nor the animation.
        if (closing_) return;
        closing_ = true;
        value_ = value;
        // The caller's answer comes now; the card fades out on its own.
        settleOnly(value);
        releaseFocus();
        // Taken before the scroller is hidden, so the fading picture shows the list at its current
        // scroll position.
        snapshot_ = scroll_->grab();
        scroll_->hide();
        // While the card fades, clicks go through to what lies under the overlay.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        tween_->reverse(kAnchoredMs);
    }
    void dismiss() override { close({}); }

    void open() {
        showOver();
        // The tween scales one picture instead of live widgets. The scroller is grabbed first,
        // then hidden until the tween has ended.
        snapshot_ = scroll_->grab();
        scroll_->hide();
        tween_->forward(kAnchoredMs);
    }

protected:
    void placeCard() override {
        const QSize win = size();
        QSize card = anchoredMenuSize(win, {}, rowsH_);
        // Natural width, held between 220 and 280; wider rows elide their text.
        card.setWidth(std::clamp(naturalW_, kAnchoredMinWidth, kAnchoredMaxWidth));
        rect_ = anchoredMenuRect(win, {}, anchor_, card);
        scroll_->setGeometry(rect_);
        // Keeps the rows at full height when the card is cut down to the window, so the surplus
        // scrolls.
        card_->setMinimumHeight(rowsH_ + 2 * kAnchoredListPad);
        // A list that fits shows no scroll bar at all; only a taller one scrolls.
        scroll_->setVerticalScrollBarPolicy(rowsH_ + 2 * kAnchoredListPad <= rect_.height() ? Qt::ScrollBarAlwaysOff
                                                                                             : Qt::ScrollBarAsNeeded);
        // Clips the scroller's square corners, and rows passing under them, to the card's outline.
        // A mask is in the widget's own coordinates, so its rectangle starts at 0, 0.
        scroll_->setMask(QRegion(roundedPath(QRectF(QPointF(0, 0), rect_.size()), kAnchoredRadius).toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double t = tween_->value();
        // easeOutBack goes a little past 1 before it settles, so the card briefly grows beyond its
        // size; the opacity follows the plain progress.
        const qreal scale = kAnchoredScaleFrom + (1 - kAnchoredScaleFrom) * KxCurve::easeOutBack(t);
        const QPointF pivot(rect_.center().x(), rect_.top());
        p.save();
        p.setOpacity(t);
        p.translate(pivot);
        p.scale(scale, scale);
        p.translate(-pivot);
        paintCardShadow(p, rect_, kAnchoredRadius, 8);
        // Undone before the snapshot is drawn, because paintSnapshot applies the same scale itself
        // and would otherwise scale twice.
        p.restore();
        if (!scroll_->isVisible()) paintSnapshot(p, snapshot_, rect_, scale, pivot, t);
    }

private:
    static QPainterPath roundedPath(const QRectF& r, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    QRect anchor_;
    QRect rect_;
    MenuCard* card_;
    QScrollArea* scroll_;
    KxTween* tween_;
    QPixmap snapshot_;
    // Rows plus header, without the card's padding.
    int rowsH_ = 0;
    int naturalW_ = 0;
    bool closing_ = false;
    // Kept from close until the reverse tween ends and finish needs it.
    QVariant value_;
};

// The centred card on a dimmed window. It has no tween or snapshot of its own, and close goes
// straight to finish.
class CenterMenu : public KxOverlay, public KxMenuHost {
public:
    CenterMenu(QWidget* window, KxAnswer* answer, const QList<KxMenuAction>& rows)
        : KxOverlay(window, answer, QColor::fromRgba(KxRgb::heavyBarrier), true) {
        setObjectName(QStringLiteral("kxCenterMenu"));
        card_ = new MenuCard(kCenterRadius, kCenterListPad, nullptr);
        card_->setObjectName(QStringLiteral("kxMenuCard"));
        const QSize natural = card_->addRows(rows, this);
        rowsH_ = natural.height();
        naturalW_ = natural.width();
        scroll_ = cardScroller(card_, this);
    }
    QRect cardRect() const override { return scroll_->geometry(); }
    void close(const QVariant& value) override { finish(value); }
    void open() { showOver(); }

protected:
    void placeCard() override {
        // Wants at least 280 and at most 360, but yields to the window: rows 300 wide get 300 in
        // an 800 px window, while a 340 px window leaves 340 - 72 = 268.
        const int w = std::min({kCenterMaxWidth, std::max(naturalW_, kAnchoredMaxWidth), std::max(0, width() - 2 * kCenterSide)});
        // Twelve plain rows need 528 + 16 = 544, so the card stops at 520 and the list scrolls.
        const int h = std::min({kCenterMaxHeight, rowsH_ + 2 * kCenterListPad, std::max(0, height() - 2 * kCenterTopBottom)});
        scroll_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        card_->setMinimumHeight(rowsH_ + 2 * kCenterListPad);
        scroll_->setVerticalScrollBarPolicy(rowsH_ + 2 * kCenterListPad <= h ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }

private:
    MenuCard* card_;
    QScrollArea* scroll_;
    int rowsH_ = 0;
    int naturalW_ = 0;
};

} // namespace

QCoro::Task<QVariant> showAnchoredMenuValue(QWidget* context, QRect anchor, QList<KxMenuAction> rows) {
    QWidget* window = windowOf(context);
    if (!window) co_return QVariant();
    // Lives in the coroutine's frame, so its address stays valid for the overlay while the
    // coroutine is suspended. The context is not read after the wait begins.
    KxAnswer answer;
    auto* m = new AnchoredMenu(window, &answer, anchor, rows);
    m->open();
    co_return co_await answer.wait();
}

QCoro::Task<QVariant> showCenterMenuValue(QWidget* context, QList<KxMenuAction> rows) {
    QWidget* window = windowOf(context);
    if (!window) co_return QVariant();
    KxAnswer answer;
    auto* m = new CenterMenu(window, &answer, rows);
    m->open();
    co_return co_await answer.wait();
}

// ---- message stage ------------------------------------------------------------------------------

namespace {

// A rounded card around the header view. It has no layout, so resizeEvent places the child inside
// the padding, and the stage may make the card narrower than its hint.
class HeaderCard : public KxCardSurface {
public:
    HeaderCard(QWidget* header, QWidget* parent) : KxCardSurface(kHeaderRadius, parent), header_(header) {
        header_->setParent(this);
        setObjectName(QStringLiteral("kxStageHeader"));
    }
    QSize sizeHint() const override {
        const QSize s = header_->sizeHint();
        return QSize(s.width() + 2 * kHeaderPadH, s.height() + 2 * kHeaderPadV);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        header_->setGeometry(kHeaderPadH, kHeaderPadV, std::max(0, width() - 2 * kHeaderPadH), height() - 2 * kHeaderPadV);
    }

private:
    QWidget* header_;
};

// The bubble, its menu and an optional header over a blurred pane. layoutNow supplies the
// positions for both placeCard, which moves the live widgets, and paintEvent, which draws
// snapshots until the opening tween is done. Unlike the anchored popup, it keeps the value back
// until the closing animation has run.
class MessageStage : public KxOverlay, public KxMenuHost {
public:
    MessageStage(QWidget* window, KxAnswer* answer, const QList<KxMenuAction>& rows, MessagePeek peek, QWidget* header)
        : KxOverlay(window, answer, Qt::transparent, true), peek_(std::move(peek)) {
        setObjectName(QStringLiteral("kxMessageStage"));
        setFades(false);
        setAccessibleName(L(QStringLiteral("关闭")));
        setTakesFocus(false);
        const QRect area = stageArea(window->rect(), peek_.area);
        // The backdrop: what the pane shows now, blurred once.
        backdrop_ = kxBlur(window->grab(area).toImage(), kBlurSigma * window->devicePixelRatioF());
        menu_ = new MenuCard(kStageMenuRadius, kStageMenuPad, this);
        menu_->setObjectName(QStringLiteral("kxStageMenu"));
        const QSize natural = menu_->addRows(rows, this);
        // The width is 250 whatever the rows ask for, less only when the pane is narrower than 250
        // + 16. The natural size supplies just the height.
        menu_->resize(std::min(kStageMenuWidth, std::max(0, area.width() - 2 * kEdge)), natural.height() + 2 * kStageMenuPad);
        if (header) {
            header_ = new HeaderCard(header, this);
            const QSize s = header_->sizeHint();
            header_->resize(std::min(s.width(), std::max(0, area.width() - 2 * kEdge)), s.height());
        }
        if (peek_.bubble) {
            // The lifted bubble's text can be selected (and copied from the selection's menu); a
            // plain tap on it closes the stage like a tap anywhere else.
            auto* lift = new QzSelectionArea(peek_.bubble, false, this);
            lift->setObjectName(QStringLiteral("kxLiftedBubble"));
            connect(lift, &QzSelectionArea::tapped, this, [this] { dismiss(); });
            bubble_ = lift;
            // The same size as the anchor, so the lifted bubble covers the original exactly when
            // the animation starts.
            bubble_->resize(peek_.anchor.size());
        }
        tween_ = new KxTween(this);
        // Placing the children on each tick also brings the live widgets back, as placeCard shows
        // them once the tween reaches 1.
        connect(tween_, &KxTween::tick, this, [this] { placeCard(); update(); });
        connect(tween_, &KxTween::finished, this, [this](double v) {
            if (v <= 0 && closing_) finish(value_);
        });
    }

    QRect cardRect() const override { return menu_->geometry(); }
    void close(const QVariant& value) override {
        if (closing_) return;
        closing_ = true;
        value_ = value;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Fresh pictures, since the text selection or the scroll position may have changed since
        // the stage opened.
        takeSnapshots();
        tween_->reverse(kStageMs);
    }
    void dismiss() override { close({}); }

    void open() {
        showOver();
        takeSnapshots();
        tween_->forward(kStageMs);
    }

    StageLayout layoutNow() const {
        StageInput in;
        in.window = parentWidget()->rect();
        in.area = peek_.area;
        in.anchor = peek_.anchor;
        in.mine = peek_.mine;
        in.centred = peek_.centred;
        in.inset = peek_.inset;
        // A default QSize has height -1, which the layout reads as no header.
        in.header = header_ ? header_->size() : QSize();
        in.menu = menu_->size();
        return layoutMessageStage(in, tween_->value());
    }

protected:
    // Presses arrive here when no child has taken them; accepting stops them from going on to the
    // parent.
    void mousePressEvent(QMouseEvent* e) override {
        // Every tap outside the menu and header closes the stage.
        e->accept();
        dismiss();
    }
    void wheelEvent(QWheelEvent* e) override {
        const StageLayout l = layoutNow();
        if (l.fits) return;
        // The part of the column that does not fit: 964 - 584 = 380 in the layout's terms, which
        // brings a bubble resting at -316 down to 64, right under the pinned header.
        const int most = std::max(0, l.columnHeight - l.scrollViewport.height());
        // A usual wheel notch is 120, so it moves the column by 60 px. Scrolling up raises the
        // value and moves the column down towards its beginning.
        scrollBack_ = std::clamp(scrollBack_ + e->angleDelta().y() / 2, 0, most);
        placeCard();
        update();
    }
    void placeCard() override {
        if (!menu_) return;
        const StageLayout l = layoutNow();
        const QPointF back(0, l.fits ? 0 : scrollBack_);
        // The live widgets are shown only at rest; in both animations the snapshots stand in for
        // them.
        const bool settled = tween_->value() >= 1 && !closing_;
        menu_->move((l.menu.topLeft() + back).toPoint());
        // Once scrolled wholly out of the viewport, the menu is hidden, so it cannot be clicked
        // there.
        menu_->setVisible(settled && visibleIn(l, l.menu.translated(back)));
        if (header_) {
            // Left out of the scroll offset, because the header is pinned.
            header_->move(l.header.topLeft().toPoint());
            header_->setVisible(settled);
        }
        if (bubble_) {
            bubble_->move((l.bubble.topLeft() + back).toPoint());
            bubble_->setVisible(settled);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double t = tween_->value();
        const StageLayout l = layoutNow();
        if (t > 0) {
            p.save();
            p.setClipRect(l.area);
            p.setOpacity(t);
            p.drawImage(QRectF(l.area), backdrop_);
            p.setOpacity(1);
            // A black veil over the blurred picture, deepening with the progress up to an alpha of
            // 127.
            p.fillRect(l.area, QColor(0, 0, 0, int(255 * kVeilOpacity * t)));
            p.restore();
        }
        const double a = KxCurve::easeOutCubic(t);
        const double b = KxCurve::easeOutBack(t);
        const QPointF back(0, l.fits ? 0 : scrollBack_);
        // A column that is too tall must not be painted beyond the limits at the top and bottom.
        if (!l.fits) p.setClipRect(l.scrollViewport);
        const bool settled = t >= 1 && !closing_;
        if (!settled) {
            const QRectF bubble = l.bubble.translated(back);
            // Drawn at full opacity throughout, growing from 0.96; the menu and the header fade in
            // beside it.
            paintSnapshot(p, bubbleSnap_, bubble, kBubbleScaleFrom + (1 - kBubbleScaleFrom) * b, bubble.center(), 1);
            const qreal cardScale = kCardScaleFrom + (1 - kCardScaleFrom) * b;
            const QRectF menu = l.menu.translated(back);
            paintCardShadow(p, menu, kStageMenuRadius, 10);
            paintSnapshot(p, menuSnap_, menu, cardScale, pivot(menu, true), a);
            if (header_) {
                // The header is not part of the scrolling column, so the column's clip must not
                // cut it.
                p.setClipping(false);
                paintSnapshot(p, headerSnap_, l.header, cardScale, pivot(l.header, false), a);
            }
        } else {
            // At rest the child widgets draw themselves; the stage adds only the menu's shadow,
            // which lies outside the menu's own rectangle.
            paintCardShadow(p, l.menu.translated(back), kStageMenuRadius, 10);
        }
    }

private:
    bool visibleIn(const StageLayout& l, const QRectF& r) const { return l.fits || l.scrollViewport.intersects(r.toRect()); }
    // The fixed point lies on the edge facing the bubble, the menu's top or the header's bottom,
    // and at the side the card is aligned to, so both seem to grow out of the bubble.
    QPointF pivot(const QRectF& r, bool top) const {
        const qreal y = top ? r.top() : r.bottom();
        if (peek_.centred) return QPointF(r.center().x(), y);
        if (peek_.mine) return QPointF(r.right(), y);
        return QPointF(r.left(), y);
    }
    // Grabs everything before hiding anything. placeCard makes the widgets visible again when the
    // stage is at rest.
    void takeSnapshots() {
        menuSnap_ = menu_->grab();
        if (header_) headerSnap_ = header_->grab();
        if (bubble_) bubbleSnap_ = bubble_->grab();
        menu_->hide();
        if (header_) header_->hide();
        if (bubble_) bubble_->hide();
    }

    MessagePeek peek_;
    MenuCard* menu_ = nullptr;
    HeaderCard* header_ = nullptr;
    // Turns null by itself if the widget is deleted, and the checks before each use then skip it.
    QPointer<QWidget> bubble_;
    KxTween* tween_ = nullptr;
    QImage backdrop_;
    QPixmap menuSnap_, headerSnap_, bubbleSnap_;
    // Distance scrolled back from the column's end; 0 is the resting place with the menu in view.
    int scrollBack_ = 0;
    bool closing_ = false;
    QVariant value_;
};

} // namespace

// Takes over the header: it goes into the overlay, or is deleted when there is no window to show
// one in. The value is empty when nothing was opened.
QCoro::Task<QVariant> showMessageMenuValue(QWidget* context, QList<KxMenuAction> rows, MessagePeek peek, QWidget* header) {
    QWidget* window = windowOf(context);
    if (!window) {
        delete header;
        co_return QVariant();
    }
    // Without a stage the rows open in the anchored popup, with the header inside its card. onOpen
    // and onClose are not called on this path.
    if (!peek.stage) {
        KxAnswer answer;
        auto* m = new AnchoredMenu(window, &answer, peek.anchor, rows, header);
        m->open();
        co_return co_await answer.wait();
    }
    // Copied now, because peek is moved into the stage below and the callback is needed after the
    // wait.
    const std::function<void()> onClose = peek.onClose;
    if (peek.onOpen) {
        // A throwing callback is reported and the menu still opens; the same guard around onClose
        // keeps the chosen value from being lost.
        try {
            peek.onOpen();
        } catch (...) {
            kxReportCaught("message menu open");
        }
    }
    KxAnswer answer;
    auto* stage = new MessageStage(window, &answer, rows, std::move(peek), header);
    stage->open();
    const QVariant v = co_await answer.wait();
    // Runs after the stage has answered and before the caller gets the value.
    if (onClose) {
        try {
            onClose();
        } catch (...) {
            kxReportCaught("message menu close");
        }
    }
    co_return v;
}

} // namespace qz
