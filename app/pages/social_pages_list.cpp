// The painted list of the account's list pages, and their two-tab strip.

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

#include "base/kx_palette.h"
#include "kit/kx_focus.h"
#include "kit/kx_page.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style_views.h"
#include "social_pages_lists.h"

namespace qz {

namespace {

// Draws rows of several kinds on one scrolling viewport, with no child widget per row, and turns
// clicks and key presses on them into signals that carry a row index. New rows or a new width lead
// to measure(), which stacks the heights from heightOf() into tops_. Painting, hit testing and the
// keyboard stops then take their rectangles from tops_ and the scroll value, so heights and
// drawing must use the same fonts and insets. A loading arc or a centred text takes the place of
// the rows while set. The tab strip below is a separate widget that keeps one current index and
// signals its changes.
constexpr int kSocialItemMin = 68;
// The picture starts at 16 and is 44 wide, so it ends at 60 and leaves a gap of 12 before the
// texts.
constexpr int kSocialTextLeft = 72;
constexpr int kSocialSide = 16;
constexpr int kSocialButtonHeight = 32;
constexpr qreal kSocialAvatarRadius = 22;

// Rounds the text's width up so that a fraction of a pixel isn't lost, then adds pad for both
// sides together. The font must stay the one paintRow() sets for the buttons, or the label no
// longer fits its rectangle.
int socialButtonWidth(const QString& text, int pad) {
    return text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(Kx::font(14, 500)).horizontalAdvance(text))) + pad;
}

// The room the buttons of an item take at its end.
int socialButtonsWidth(const SocialRow& row) {
    // Each part adds its own width and the gap before it. A filled label 52 wide gives 52 + 28 + 8
    // = 88 and a text label 40 wide gives 40 + 20 + 4 = 64, so both take 152.
    int w = 0;
    if (!row.filledButton.isEmpty()) w += socialButtonWidth(row.filledButton, 28) + 8;
    if (!row.textButton.isEmpty()) w += socialButtonWidth(row.textButton, 20) + 4;
    if (!row.trailing.isEmpty()) w += int(std::ceil(QFontMetricsF(Kx::font(13, 600)).horizontalAdvance(row.trailing))) + 8;
    if (row.chevron) w += 24;
    return w;
}

// Only the width limits the text here: the 100000 is just a height it won't reach. Empty text or
// no width gives 0, which lets callers add the result without a check of their own.
int socialWrappedHeight(const QString& text, const QFont& font, int width) {
    if (text.isEmpty() || width <= 0) return 0;
    const QFontMetrics fm(font);
    return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

// The heights of an item's subtitle lines at the text width the row leaves them: a line longer
// than the width wraps (at least one line of 20 each), so nothing of it is cut off.
QList<int> socialSubtitleHeights(const SocialRow& row, int textWidth) {
    QList<int> out;
    if (row.subtitle.isEmpty()) return out;
    const QFont font = Kx::font(14);
    // An empty line between two breaks measures 0 and is raised to 20, so it still shows as a
    // blank line. The list has one entry for each split line, in order, and paintRow() relies on
    // that to pair them.
    for (const QString& line : row.subtitle.split(u'\n')) out << std::max(20, socialWrappedHeight(line, font, textWidth));
    return out;
}

// In a row 400 wide whose buttons take 152 this leaves 400 - 16 - 152 - 72 = 160. It stops at 0
// when the buttons need more than there is. Measuring and painting both call it, so the lines wrap
// at the same places in both.
int socialTextWidth(const SocialRow& row, int rowWidth) {
    return std::max(0, rowWidth - kSocialSide - socialButtonsWidth(row) - kSocialTextLeft);
}

// Draws around the centre of box in fixed sizes, so the box's own size doesn't scale the icon. Any
// icon other than computer and applePhone comes out as the phone with a dot; the caller keeps
// avatar and none away from here.
void paintSocialIcon(QPainter& p, SocialRow::Icon icon, const QRectF& box, const QColor& ink) {
    // The pen, brush and render hint are put back at the end, so the caller's painter state
    // survives.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    if (icon == SocialRow::Icon::computer) {
        const QRectF screen(c.x() - 12, c.y() - 10, 24, 16);
        p.drawRoundedRect(screen, 2, 2);
        p.drawLine(QPointF(c.x(), screen.bottom()), QPointF(c.x(), screen.bottom() + 4));
        p.drawLine(QPointF(c.x() - 6, screen.bottom() + 5), QPointF(c.x() + 6, screen.bottom() + 5));
    } else {
        const QRectF body(c.x() - 8, c.y() - 12, 16, 24);
        p.drawRoundedRect(body, 3, 3);
        if (icon == SocialRow::Icon::applePhone) {
            p.drawLine(QPointF(c.x() - 3, body.top() + 3), QPointF(c.x() + 3, body.top() + 3));
        } else {
            p.setBrush(ink);
            p.drawEllipse(QPointF(c.x(), body.bottom() - 4), 1.2, 1.2);
        }
    }
    p.restore();
}

} // namespace

SocialList::SocialList(QWidget* parent) : QAbstractScrollArea(parent), faces_(new KxFaces(this)) {
    setObjectName(QStringLiteral("SocialList"));
    // A picture that arrives later needs only a repaint, since the disc has a fixed size and no
    // row changes height.
    faces_->onReady = [this] { viewport()->update(); };
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt no longer clears the viewport before a paint, so paintEvent() has to fill the whole
    // exposed rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    kxOverlayScrollBar(this);
    // The keyboard walks what a click acts on: each tappable row, then its buttons.
    kxPartStops(
        this, [this] { return keyParts().first; },
        [this](int i) {
            // The parts are built again at the moment of the key press, so the index is read
            // against the rows as they are now; the check below covers a list that has become
            // shorter meanwhile.
            const auto [rects, acts] = keyParts();
            if (i >= acts.size()) return;
            const auto [row, what] = acts[i];
            // A busy row still takes the tap on the row itself; only its two buttons are held
            // back, the same as with the mouse.
            if (what == 0) emit tapped(row);
            else if (rows_[row].busy) return;
            else if (what == 1) emit textButtonClicked(row);
            else emit filledButtonClicked(row);
        });
}

// Returns two lists of equal length: where each stop lies, and the row with the part it stands
// for, 0 for the row, 1 for the text button and 2 for the filled one. add() appends to both or to
// neither, so one index fits both. An item with both buttons gives three stops, one without
// buttons gives a single stop.
std::pair<QList<QRect>, QList<std::pair<int, int>>> SocialList::keyParts() const {
    using K = SocialRow::Kind;
    QList<QRect> rects;
    QList<std::pair<int, int>> acts;
    const auto add = [&](const QRect& r, int row, int what) {
        if (r.isEmpty()) return;
        // The row rectangles are in viewport coordinates, while the viewport sits inside the
        // widget with margins at its sides; the shift turns them into the widget's coordinates.
        rects << r.translated(viewport()->pos());
        acts.append({row, what});
    };
    for (int i = 0; i < rows_.size(); ++i) {
        const SocialRow& row = rows_[i];
        if (row.kind == K::item) {
            add(rowRect(i), i, 0);
            add(textButtonRect(i), i, 1);
            // Headings, notes, bands and dividers get no stop, nor does a disabled toggle. The
            // kinds named here match those that mouseReleaseEvent() answers.
            add(filledButtonRect(i), i, 2);
        } else if ((row.kind == K::toggle && row.enabled) || row.kind == K::action || row.kind == K::choice || row.kind == K::link) {
            add(rowRect(i), i, 0);
        }
    }
    return {rects, acts};
}

void SocialList::setRows(QList<SocialRow> rows) {
    rows_ = std::move(rows);
    // Without this, a new list with as many rows as the old one at the same width would pass
    // measure()'s early return and keep the old heights.
    measuredWidth_ = -1;
    // A press that began on the old rows must not count as a click on whichever row now has that
    // index.
    pressed_ = -1;
    measure();
    viewport()->update();
}

void SocialList::setLoading(bool on) {
    if (loading_ == on) return;
    loading_ = on;
    viewport()->update();
}

// An empty text brings the rows back, as they are kept while the text shows. The loading arc goes
// before this text when both are set.
void SocialList::setCentreText(const QString& text, bool error) {
    centre_ = text;
    centreError_ = error;
    viewport()->update();
}

// Gives the first match when a key occurs twice, and -1 when there is none.
int SocialList::indexOf(const QString& key) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key) return i;
    return -1;
}

// Each sum here mirrors the offsets paintRow() draws at, so a change to one needs the same change
// in the other. The width must be the viewport's, as that is what the rows are painted at.
int SocialList::heightOf(const SocialRow& row, int width) const {
    using K = SocialRow::Kind;
    switch (row.kind) {
    case K::item: {
        int sub = 0;
        for (const int h : socialSubtitleHeights(row, socialTextWidth(row, width))) sub += h;
        // One subtitle line of 20 makes 12 + 22 + 20 + 12 = 66, which is raised to 68; two such
        // lines make 86 and the row grows.
        return std::max(kSocialItemMin, 12 + 22 + sub + 12);
    }
    case K::heading: return 40;
    // The extra 20 is the 10 above and the 10 below the text that paintRow() insets.
    case K::note: return socialWrappedHeight(row.title, Kx::font(row.textPx), width - 2 * kSocialSide) + 20;
    case K::band: return 8;
    case K::action: return 52;
    case K::divider: return 1;
    case K::toggle:
    case K::choice:
    case K::link: {
        const int left = row.kind == K::choice ? 56 : kSocialSide;
        // A toggle keeps 72 free: 16 at the edge, 40 for the track and 16 before the text. With an
        // empty subtitle the height is 14 + 22 + 14 = 50.
        const int right = row.kind == K::toggle ? 72 : row.kind == K::link ? 40 : kSocialSide;
        return 14 + 22 + socialWrappedHeight(row.subtitle, Kx::font(13), width - left - right) + 14;
    }
    }
    return 0;
}

// Fills tops_ with the top of each row and, as one more entry, the total height. Heights of 68, 8
// and 40 give 0, 68, 76, 116, so row i always spans tops_[i] to tops_[i + 1]. When neither the
// width nor the row count has changed it returns at once, which makes it cheap to call from every
// paint.
void SocialList::measure() {
    const int w = viewport()->width();
    if (w == measuredWidth_ && tops_.size() == rows_.size() + 1) return;
    measuredWidth_ = w;
    tops_.resize(rows_.size() + 1);
    int y = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        y += heightOf(rows_[i], w);
    }
    tops_[rows_.size()] = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
}

// In viewport coordinates, with the scroll value taken off, so the result holds only until the
// next scroll. It is empty for a bad index or when tops_ doesn't fit the rows yet, and the button
// rectangles pass that emptiness on.
QRect SocialList::rowRect(int index) const {
    if (index < 0 || index >= rows_.size() || tops_.size() != rows_.size() + 1) return {};
    return QRect(0, tops_[index] - verticalScrollBar()->value(), viewport()->width(), tops_[index + 1] - tops_[index]);
}

QRect SocialList::filledButtonRect(int index) const {
    const QRect r = rowRect(index);
    if (r.isEmpty() || rows_[index].filledButton.isEmpty()) return {};
    const int w = socialButtonWidth(rows_[index].filledButton, 28);
    // QRect::right() is the last pixel inside, one less than the width. In a row 400 wide a button
    // of 80 starts at 399 - 16 - 80 = 303.
    return QRect(r.right() - kSocialSide - w, r.center().y() - kSocialButtonHeight / 2, w, kSocialButtonHeight);
}

QRect SocialList::textButtonRect(int index) const {
    const QRect r = rowRect(index);
    if (r.isEmpty() || rows_[index].textButton.isEmpty()) return {};
    const int w = socialButtonWidth(rows_[index].textButton, 20);
    const QRect filled = filledButtonRect(index);
    // Sits 8 before the filled button, or takes its place at the edge when there is none. With the
    // filled one at 303 and a width of 60 it starts at 303 - 8 - 60 = 235.
    const int right = filled.isEmpty() ? r.right() - kSocialSide : filled.left() - 8;
    return QRect(right - w, r.center().y() - kSocialButtonHeight / 2, w, kSocialButtonHeight);
}

int SocialList::rowAt(int y) const {
    if (tops_.size() != rows_.size() + 1 || rows_.isEmpty()) return -1;
    const int cy = y + verticalScrollBar()->value();
    // Finds the first top beyond cy and steps one back, leaving the total at the end out of the
    // search. With tops 0, 68, 76 and cy 70 both row tops are passed, so i is 1, and 70 < 76
    // confirms it. A point on a border belongs to the lower row; one above the first or below the
    // last row gives -1.
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, cy);
    const int i = int(it - tops_.begin()) - 1;
    return i >= 0 && i < rows_.size() && cy < tops_[i + 1] ? i : -1;
}

void SocialList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The rows keep to the pages' column in the middle; the sides are the page's.
    const int spare = std::max(0, width() - kKxPageColumn);
    // An odd spare pixel goes to the right side: 101 splits into 50 and 51.
    const QMargins sides(spare / 2, 0, spare - spare / 2, 0);
    // Setting the margins resizes the viewport, so they are set only when they differ.
    if (viewportMargins() != sides) setViewportMargins(sides);
    measure();
    // measure() returns early when only the height has changed, so the page step and the range are
    // set here again for the new height.
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, (tops_.isEmpty() ? 0 : tops_.last()) - viewport()->height()));
}

// No pixels are shifted: the row positions come from the scroll bar at each paint, so a full
// repaint is enough.
void SocialList::scrollContentsBy(int, int) { viewport()->update(); }

void SocialList::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    const QRect all = viewport()->rect();
    if (loading_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Kx::accent(), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree. The arc starts at the top and runs three
        // quarters of a circle clockwise.
        p.drawArc(QRectF(all.center().x() - 14, all.center().y() - 14, 28, 28), 90 * 16, -270 * 16);
        return;
    }
    if (!centre_.isEmpty()) {
        p.setPen(centreError_ ? QColor::fromRgba(0xFFE53935) : Kx::sub(this));
        p.setFont(Kx::font(15));
        p.drawText(all.adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, centre_);
        return;
    }
    measure();
    // Starts at the row under the top of the exposed area and stops at the first one below it, so
    // a long list paints only what shows. The -1 of an empty hit becomes 0.
    const int first = std::max(0, rowAt(e->rect().top()));
    for (int i = first; i < rows_.size(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > e->rect().bottom()) break;
        paintRow(p, rows_[i], r);
    }
}

// The row must be an element of rows_ itself, not a copy, because its index is worked out from its
// address further down. Kinds other than item are finished inside the switch.
void SocialList::paintRow(QPainter& p, const SocialRow& row, const QRect& r) {
    using K = SocialRow::Kind;
    const QColor ink = Kx::ink(this);
    const QColor sub = Kx::sub(this);
    const bool dark = Kx::darkOf(this);
    // Covers the last pixel line of the row and so adds no height. A negative indent means no line
    // at all.
    auto divider = [&] {
        if (row.dividerIndent >= 0)
            p.fillRect(QRect(row.dividerIndent, r.bottom(), r.width() - row.dividerIndent, 1),
                       dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0xFFE6E6E6));
    };
    switch (row.kind) {
    case K::band: p.fillRect(r, dark ? QColor::fromRgba(0xFF0E1621) : QColor::fromRgba(0xFFF4F4F5)); return;
    case K::divider:
        p.fillRect(QRect(std::max(0, row.dividerIndent), r.top(), r.width(), 1), Kx::line(this));
        return;
    case K::heading:
        p.setPen(sub);
        p.setFont(Kx::font(row.textPx, 500));
        p.drawText(r.adjusted(kSocialSide, 12, -kSocialSide, -4), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        return;
    case K::note:
        p.setPen(sub);
        p.setFont(Kx::font(row.textPx));
        p.drawText(r.adjusted(kSocialSide, 10, -kSocialSide, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.title);
        return;
    case K::action:
        p.setPen(QColor::fromRgba(0xFFE53935));
        p.setFont(Kx::font(16, 500));
        p.drawText(r.adjusted(kSocialSide, 0, -kSocialSide, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        divider();
        return;
    case K::toggle:
    case K::choice:
    case K::link: {
        p.setRenderHint(QPainter::Antialiasing);
        const int left = row.kind == K::choice ? 56 : kSocialSide;
        const int right = row.kind == K::toggle ? 72 : row.kind == K::link ? 40 : kSocialSide;
        // Dims the title and the switch of a disabled row; the subtitle keeps its colour.
        const qreal fade = row.enabled ? 1.0 : 0.5;
        if (row.kind == K::choice) {
            // The title's box runs from 14 to 36, so 25 is its middle, and the mark stays level
            // with the title however tall the subtitle is.
            const QPointF c(28, r.top() + 25);
            p.setPen(QPen(row.on ? Kx::accent() : sub, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 9, 9);
            if (row.on) {
                p.setPen(Qt::NoPen);
                p.setBrush(Kx::accent());
                p.drawEllipse(c, 5, 5);
            }
        } else if (row.kind == K::toggle) {
            const QRectF track(r.right() - kSocialSide - 40, r.top() + 16, 40, 22);
            QColor t = row.on ? Kx::accent() : sub;
            t.setAlphaF(row.on ? 0.5 * fade : 0.35 * fade);
            p.setPen(Qt::NoPen);
            p.setBrush(t);
            p.drawRoundedRect(track, 11, 11);
            QColor thumb = row.on ? Kx::accent() : (dark ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
            thumb.setAlphaF(fade);
            p.setBrush(thumb);
            p.setPen(row.on ? Qt::NoPen : QPen(QColor(0, 0, 0, 40), 1));
            // A thumb of radius 9 set 11 in from the track's end leaves 2 pixels around it.
            p.drawEllipse(QPointF(row.on ? track.right() - 11 : track.left() + 11, track.center().y()), 9, 9);
        } else {
            p.setPen(QPen(sub, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const qreal cx = r.right() - kSocialSide - 6, cy = r.top() + 25;
            p.drawPolyline(QPolygonF({QPointF(cx - 4, cy - 6), QPointF(cx + 2, cy), QPointF(cx - 4, cy + 6)}));
        }
        QColor titleInk = ink;
        titleInk.setAlphaF(fade);
        p.setPen(titleInk);
        p.setFont(Kx::font(16));
        p.drawText(QRect(left, r.top() + 14, r.width() - left - right, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(Kx::font(16)).elidedText(row.title, Qt::ElideRight, r.width() - left - right));
        p.setPen(sub);
        p.setFont(Kx::font(13));
        p.drawText(QRect(left, r.top() + 36, r.width() - left - right, r.height() - 36), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   row.subtitle);
        divider();
        return;
    }
    case K::item: break;
    }
    // An item: the picture, the two texts, then the end's buttons and marks.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(kSocialSide, r.center().y() - kSocialAvatarRadius, 2 * kSocialAvatarRadius, 2 * kSocialAvatarRadius);
    if (row.icon == SocialRow::Icon::avatar) {
        // While there is no picture, or the row names none, the coloured disc with the initial is
        // drawn instead.
        const QImage face = row.face.isEmpty() ? QImage() : faces_->face(row.face, kSocialAvatarRadius);
        if (!face.isNull()) {
            QPainterPath clip;
            clip.addEllipse(disc);
            p.save();
            p.setClipPath(clip);
            p.drawImage(disc, face);
            p.restore();
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(row.avatarColor.value_or(Kx::avatarColor(row.title)));
            p.drawEllipse(disc);
            p.setPen(Qt::white);
            p.setFont(Kx::font(18, 600));
            p.drawText(disc, Qt::AlignCenter, Kx::initial(row.title));
        }
    } else if (row.icon != SocialRow::Icon::none) {
        paintSocialIcon(p, row.icon, disc, row.iconAccent ? Kx::accent() : sub);
    }
    const int tw = socialTextWidth(row, r.width());
    const QList<int> heights = socialSubtitleHeights(row, tw);
    int block = 22;
    for (const int h : heights) block += h;
    // The title and the subtitle lines are centred as one block. In a row of 68 with one line of
    // 20 the block is 42, and the title starts 33 - 21 = 12 below the top.
    int y = r.center().y() - block / 2;
    p.setPen(ink);
    const QFont titleFont = Kx::font(16, 600);
    p.setFont(titleFont);
    p.drawText(QRect(kSocialTextLeft, y, tw, 22), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, tw));
    y += 22;
    if (!heights.isEmpty()) {
        p.setFont(Kx::font(14));
        p.setPen(sub);
        const QStringList lines = row.subtitle.split(u'\n');
        for (int i = 0; i < lines.size() && i < heights.size(); ++i) {
            p.drawText(QRect(kSocialTextLeft, y, tw, heights[i]), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, lines[i]);
            y += heights[i];
        }
    }
    int end = r.width() - kSocialSide;
    if (row.chevron) {
        p.setPen(QPen(dark ? QColor::fromRgba(0xFF708499) : QColor::fromRgba(0xFF707579), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal cx = end - 6, cy = r.center().y();
        p.drawPolyline(QPolygonF({QPointF(cx - 4, cy - 6), QPointF(cx + 2, cy), QPointF(cx - 4, cy + 6)}));
        // The same 24 that socialButtonsWidth() counts for the chevron, so the trailing text ends
        // before it.
        end -= 24;
    }
    if (!row.trailing.isEmpty()) {
        p.setPen(Kx::accent());
        p.setFont(Kx::font(13, 600));
        p.drawText(QRect(end - 200, r.top(), 200, r.height()), Qt::AlignRight | Qt::AlignVCenter, row.trailing);
    }
    // Pointer distance from the start of the list gives the index that the rectangle methods need.
    const int index = int(&row - rows_.constData());
    if (const QRect fb = filledButtonRect(index); !fb.isEmpty()) {
        QColor fill = Kx::accent();
        if (row.busy) fill.setAlphaF(0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(fb), 8, 8);
        p.setPen(Qt::white);
        p.setFont(Kx::font(14, 500));
        p.drawText(fb, Qt::AlignCenter, row.filledButton);
    }
    if (const QRect tb = textButtonRect(index); !tb.isEmpty()) {
        QColor t = row.dangerButton ? QColor::fromRgba(0xFFE53935) : Kx::accent();
        if (row.busy) t.setAlphaF(0.5);
        p.setPen(t);
        p.setFont(Kx::font(14, 500));
        p.drawText(tb, Qt::AlignCenter, row.textButton);
    }
    divider();
}

void SocialList::mousePressEvent(QMouseEvent* e) {
    // Nothing can be pressed while the arc or the centred text covers the rows. Another button's
    // press also drops a row already held.
    pressed_ = e->button() == Qt::LeftButton && !loading_ && centre_.isEmpty() ? rowAt(e->position().toPoint().y()) : -1;
}

void SocialList::mouseReleaseEvent(QMouseEvent* e) {
    const int i = pressed_;
    pressed_ = -1;
    // A click counts only when it ends on the row it began on. Within that row the release point
    // decides whether it was a button or the row itself.
    if (i < 0 || e->button() != Qt::LeftButton || rowAt(e->position().toPoint().y()) != i) return;
    const SocialRow& row = rows_[i];
    const QPoint at = e->position().toPoint();
    using K = SocialRow::Kind;
    if (row.kind == K::item) {
        if (filledButtonRect(i).contains(at) || textButtonRect(i).contains(at)) {
            // A row whose answer runs takes no second one.
            if (row.busy) return;
            // A slot may call setRows() and replace the list that row refers to, so nothing reads
            // row after a signal goes out.
            if (filledButtonRect(i).contains(at)) emit filledButtonClicked(i);
            else emit textButtonClicked(i);
            return;
        }
        emit tapped(i);
        return;
    }
    if (row.kind == K::toggle && !row.enabled) return;
    if (row.kind == K::action || row.kind == K::toggle || row.kind == K::choice || row.kind == K::link) emit tapped(i);
}

// ---- SocialTabs

SocialTabs::SocialTabs(QStringList labels, QWidget* parent) : QWidget(parent), labels_(std::move(labels)) {
    setObjectName(QStringLiteral("SocialTabs"));
    setFixedHeight(44);
    // Tab walks the tabs, Enter or Space picks one.
    kxPartStops(
        this,
        [this] {
            QList<QRect> tabs;
            for (int i = 0; i < labels_.size(); ++i) tabs << tabRect(i);
            return tabs;
        },
        [this](int i) { setCurrent(i); });
}

QSize SocialTabs::sizeHint() const { return {320, 44}; }

// Clicks and keys both come through here. An index out of range or already current is ignored, so
// changed() goes out only for a real change, and current_ is set first so that a slot sees the new
// state.
void SocialTabs::setCurrent(int index) {
    if (index < 0 || index >= labels_.size() || index == current_) return;
    current_ = index;
    update();
    emit changed(index);
}

QRect SocialTabs::tabRect(int index) const {
    // Whole pixels only: three tabs in 320 get 106 each and the last 2 pixels belong to none. The
    // check for no labels avoids a division by zero.
    const int w = labels_.isEmpty() ? width() : width() / int(labels_.size());
    return QRect(index * w, 0, w, height());
}

void SocialTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    p.fillRect(QRect(0, height() - 1, width(), 1), Kx::line(this));
    for (int i = 0; i < labels_.size(); ++i) {
        const QRect r = tabRect(i);
        const bool on = i == current_;
        p.setPen(on ? Kx::accent() : Kx::sub(this));
        p.setFont(Kx::font(15, 600));
        p.drawText(r, Qt::AlignCenter, labels_[i]);
        if (on) p.fillRect(QRect(r.left() + 16, height() - 3, r.width() - 32, 3), Kx::accent());
    }
}

void SocialTabs::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < labels_.size(); ++i)
        if (tabRect(i).contains(e->position().toPoint())) setCurrent(i);
}

} // namespace qz
