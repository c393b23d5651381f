/*
 * Measures and paints the small text, button, row and icon views by hand. Colours arrive as
 * functions of the widget and are called while painting, or in ToneLabel's render(), which runs
 * again on a theme change. The check row uses one text layout routine both for its height and for
 * drawing, so the room it asks for matches what it paints. The list row places its trailing parts
 * from the right edge inwards and leaves the rest to the title, cut with an ellipsis if needed.
 * Setters store a value and ask for a repaint, and for a new layout where the size depends on it.
 */
#include "terms_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "clock.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_scroll_bar.h"

namespace qz {

namespace {
constexpr qreal kCheckBox = 20;
constexpr qreal kCheckPadH = 12;
constexpr qreal kCheckPadV = 12;
constexpr qreal kCheckGap = 12;
constexpr qreal kCheckTextPx = 15;
constexpr qreal kCheckLine = 1.45;
constexpr int kRowHeight = 52;
constexpr int kRowHeightTwoLines = 64;
constexpr int kTrailIcon = 20;

// Scales the alpha the colour already has instead of replacing it: 1.0 becomes 0.45, and a
// half-transparent 0.5 becomes 0.225.
QColor dimmed(QColor c, bool enabled) {
    if (!enabled) c.setAlphaF(c.alphaF() * 0.45);
    return c;
}

// Lays text out at a width with a line height factor; answers the height used.
qreal layoutText(const QString& text, const QFont& font, qreal width, qreal lineFactor, QList<QTextLayout*>* keep = nullptr,
                 QTextLayout* into = nullptr) {
    Q_UNUSED(keep);
    QTextLayout local(text, font);
    // With a layout from the caller the lines stay in it, ready to draw; otherwise a local one is
    // used and only the height outlives the call.
    QTextLayout& layout = into ? *into : local;
    if (into) {
        into->setText(text);
        into->setFont(font);
    }
    QTextOption opt;
    // Breaks inside a word when no word boundary fits, so a long unbroken run cannot stick out
    // past the width.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    const qreal step = lineFactor * Kx::pixelSizeOf(font);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        const qreal lh = std::max(step, line.height());
        line.setPosition(QPointF(0, y + (lh - line.height()) / 2));
        y += lh;
    }
    layout.endLayout();
    return y;
}
} // namespace

// --- glyphs

void paintAccountGlyph(QPainter& p, AccountGlyph glyph, const QRectF& sq, const QColor& color) {
    // Saved here and restored at the end, so the caller's pen, brush and transform survive.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(sq.topLeft());
    // Only the width sets the scale, so the rectangle has to be square. Pen widths scale too: at
    // 56 px the factor is about 2.33, and a 1.6 pen comes out some 3.7 px wide.
    const qreal s = sq.width() / 24.0;  // drawn on a 24-unit grid
    p.scale(s, s);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case AccountGlyph::Document: {
        QPainterPath page;
        page.moveTo(6, 2.5);
        page.lineTo(14, 2.5);
        page.lineTo(19, 7.5);
        page.lineTo(19, 21.5);
        page.lineTo(6, 21.5);
        page.closeSubpath();
        QColor fill = color;
        // Sets the alpha outright, so the page's tint is 0.16 whatever the alpha of the colour
        // passed in; the outline keeps that colour as it is.
        fill.setAlphaF(0.16);
        p.setBrush(fill);
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(page);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{14, 2.5}, {14, 7.5}, {19, 7.5}});
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        p.drawLine(QPointF(9, 18), QPointF(13.5, 18));
        break;
    }
    case AccountGlyph::OpenInNew:
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{{11, 5}, {5, 5}, {5, 19}, {19, 19}, {19, 13}});
        p.drawLine(QPointF(12, 12), QPointF(19, 5));
        p.drawPolyline(QPolygonF{{14, 5}, {19, 5}, {19, 10}});
        break;
    case AccountGlyph::Chevron:
        p.drawPolyline(QPolygonF{{9.5, 6}, {15.5, 12}, {9.5, 18}});
        break;
    case AccountGlyph::Back:
        p.drawPolyline(QPolygonF{{14.5, 5.5}, {8, 12}, {14.5, 18.5}});
        break;
    case AccountGlyph::ErrorOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // The dot is filled without an outline, unlike the ring and the stroke above it.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
        break;
    case AccountGlyph::SystemUpdate:
        p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
        p.drawLine(QPointF(12, 7), QPointF(12, 15));
        p.drawPolyline(QPolygonF{{9, 12.5}, {12, 15.5}, {15, 12.5}});
        break;
    }
    p.restore();
}

// --- ToneLabel

ToneLabel::ToneLabel(const QString& text, qreal px, int weight, ToneFn color, Qt::Alignment align, qreal lineHeight, QWidget* parent)
    : QLabel(parent), text_(text), color_(std::move(color)), lineHeight_(lineHeight), align_(align) {
    setFont(Kx::font(px, weight));
    setWordWrap(true);
    setAlignment(align);
    // Only rich text can carry a fixed line height. With a factor of 0 the label stays plain text
    // and render() passes the text through unchanged.
    setTextFormat(lineHeight > 0 ? Qt::RichText : Qt::PlainText);
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] { render(); });
    render();
}

void ToneLabel::setPlain(const QString& text) {
    text_ = text;
    render();
}

// Rebuilds both the palette and the shown text from the stored members. text_ keeps the original,
// so plain() never returns the markup made here.
void ToneLabel::render() {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color_ ? color_(this) : Kx::ink(this));
    setPalette(pal);
    if (lineHeight_ > 0) {
        const char* alignName = (align_ & Qt::AlignHCenter) ? "center" : "left";
        // Escape first, then add the breaks; the other way round the br tags would be escaped and
        // shown as text.
        QString html = text_.toHtmlEscaped();
        html.replace(u'\n', QStringLiteral("<br>"));
        // The line height is a factor of the font size (as the kit's texts have it), not of the
        // font's own line spacing, which is already some 1.45 times the size for these fonts.
        const qreal line = lineHeight_ * Kx::pixelSizeOf(font());
        // A 14 px font with factor 1.5 gives a line of 21.0px. All three values go into one arg()
        // call, which fills them in a single pass, so a %1 inside the text itself is left alone.
        setText(QStringLiteral("<div style=\"line-height:%1px; -qt-line-height-type:fixed; text-align:%2\">%3</div>")
                    .arg(QString::number(line, 'f', 1), QLatin1String(alignName), html));
    } else {
        setText(text_);
    }
}

// --- PlainTextButton

PlainTextButton::PlainTextButton(const QString& text, qreal px, int weight, ToneFn color, QWidget* parent)
    : KxHoverButton(parent), px_(px), weight_(weight), color_(std::move(color)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
}

QSize PlainTextButton::sizeHint() const {
    const QFontMetrics fm(Kx::font(px_, weight_));
    // Leaves 12 px at each side and 8 above and below, but at least 36 in height: a font height of
    // 18 gives 34 and so 36, while 22 gives 38.
    return {fm.horizontalAdvance(text()) + 24, std::max(36, fm.height() + 16)};
}

void PlainTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hover plate is left out when disabled, and the text below is dimmed instead.
    if (isEnabled() && underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setFont(Kx::font(px_, weight_));
    p.setPen(dimmed(color_ ? color_(this) : Kx::sub(this), isEnabled()));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- CheckTextRow

CheckTextRow::CheckTextRow(const QString& text, QWidget* parent) : KxHoverButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and wrapped text would be cut
    // off.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// The text starts after padding, box and gap, at 12 + 20 + 12 = 44. At a width of 360 it gets 360
// - 44 - 12 = 304; a row too narrow for that still gets 1, so the layout has a positive width.
QRectF CheckTextRow::textRect(int width) const {
    const qreal left = kCheckPadH + kCheckBox + kCheckGap;
    const qreal w = std::max<qreal>(1, width - left - kCheckPadH);
    const qreal h = layoutText(text(), Kx::font(kCheckTextPx), w, kCheckLine);
    return QRectF(left, kCheckPadV, w, h);
}

int CheckTextRow::heightForWidth(int w) const {
    const QRectF t = textRect(w);
    // The taller of text and box counts, rounded up so no fraction is cut off. One line of 21.75
    // gives 21.75 + 24 = 45.75, so 46; two lines give 67.5, so 68.
    return int(std::ceil(std::max<qreal>(t.height(), kCheckBox) + 2 * kCheckPadV));
}

QSize CheckTextRow::sizeHint() const { return {360, heightForWidth(360)}; }

// Centres the box on the first line rather than on the whole row, so it stays beside the start of
// a text that wraps. The top is 12 + (21.75 - 20) / 2 = 12.875, rounded to 13.
QRect CheckTextRow::boxRect() const {
    const QRectF t = textRect(width());
    const qreal firstLine = kCheckLine * kCheckTextPx;
    const qreal y = t.top() + (firstLine - kCheckBox) / 2;
    return QRectF(kCheckPadH, y, kCheckBox, kCheckBox).toRect();
}

void CheckTextRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus shows the same plate as the mouse, since the row can be reached with Tab.
    if (isEnabled() && (underMouse() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QRectF box = boxRect();
    const QColor accent = dimmed(Kx::accent(), isEnabled());
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(box, 4, 4);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick's points are fixed offsets for a 20 px box and have to change along with
        // kCheckBox.
        p.drawPolyline(QPolygonF{box.topLeft() + QPointF(4.5, 10), box.topLeft() + QPointF(8.5, 14),
                                 box.topLeft() + QPointF(15.5, 6.5)});
    } else {
        p.setPen(QPen(dimmed(Kx::sub(this), isEnabled()), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the outline, so the rectangle shrinks by 1 to keep the stroke
        // inside the box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
    QTextLayout layout;
    const QRectF t = textRect(width());
    // Laid out again at the width textRect() measured with, so the lines break where the row's
    // height expects them to.
    layoutText(text(), Kx::font(kCheckTextPx), t.width(), kCheckLine, nullptr, &layout);
    p.setPen(dimmed(Kx::ink(this), isEnabled()));
    layout.draw(&p, t.topLeft());
}

// --- ListRow

ListRow::ListRow(const QString& title, QWidget* parent) : KxHoverButton(parent), title_(title) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleColor_ = [](const QWidget* w) { return Kx::ink(w); };
    subColor_ = [](const QWidget* w) { return Kx::sub(w); };
}

void ListRow::setTitle(const QString& title) {
    title_ = title;
    update();
}

void ListRow::setTitleStyle(ToneFn color, int weight) {
    titleColor_ = std::move(color);
    titleWeight_ = weight;
    update();
}

// A null colour function keeps the one set before. The row's height depends on whether there is a
// subtitle (52 without, 64 with), hence the new layout here, which the title and trail setters do
// not need.
void ListRow::setSubtitle(const QString& text, ToneFn color) {
    subtitle_ = text;
    if (color) subColor_ = std::move(color);
    updateGeometry();
    update();
}

void ListRow::setTrailText(const QString& text) {
    trailText_ = text;
    update();
}

void ListRow::setTrail(RowTrail trail) {
    trail_ = trail;
    update();
}

void ListRow::setBusy(bool busy) {
    // An unchanged state returns early, so repeated calls do not restart the timer.
    if (busy_ == busy) return;
    busy_ = busy;
    // The timer is made on first use, belongs to the row and is kept for later, so its signal is
    // connected only once.
    if (busy && !spin_) {
        spin_ = new Timer(this);
        connect(spin_, &Timer::timeout, this, [this] {
            // 360 / 24 makes 15 ticks for a full turn; the modulo keeps the angle below 360.
            angle_ = (angle_ + 24) % 360;
            update();
        });
    }
    if (spin_) {
        if (busy) spin_->start(40);
        else spin_->stop();
    }
    update();
}

QSize ListRow::sizeHint() const { return {320, subtitle_.isEmpty() ? kRowHeight : kRowHeightTwoLines}; }
QSize ListRow::minimumSizeHint() const { return {120, sizeHint().height()}; }

void ListRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && underMouse()) p.fillRect(rect(), Kx::hover(this));
    // The right edge still free, moved left by each trailing part. A row 320 wide with padding 16
    // starts at 304; an icon leaves 274, and a trail text 40 wide leaves 222, so the title runs
    // from 16 to 222.
    int right = width() - side_;
    const int cy = height() / 2;
    // While busy the ring takes the place of the icon; the trail text is still drawn, to the left
    // of it.
    if (busy_) {
        const QRectF ring(right - 18, cy - 9, 18, 18);
        p.setPen(QPen(Kx::accent(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // turns the ring clockwise. The span of 270 leaves a quarter open, which makes the turning
        // visible.
        p.drawArc(ring.adjusted(1, 1, -1, -1), -angle_ * 16, 270 * 16);
        right -= 18 + 10;
    } else if (trail_ != RowTrail::None) {
        const QRectF sq(right - kTrailIcon, cy - kTrailIcon / 2.0, kTrailIcon, kTrailIcon);
        paintAccountGlyph(p, trail_ == RowTrail::OpenInNew ? AccountGlyph::OpenInNew : AccountGlyph::Chevron, sq, Kx::sub(this));
        right -= kTrailIcon + 10;
    }
    if (!trailText_.isEmpty()) {
        const QFont f = Kx::font(15);
        p.setFont(f);
        p.setPen(Kx::sub(this));
        const int w = QFontMetrics(f).horizontalAdvance(trailText_);
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, trailText_);
        right -= w + 12;
    }
    const int left = side_;
    const QFont tf = Kx::font(16, titleWeight_);
    const QFontMetrics tfm(tf);
    p.setFont(tf);
    p.setPen(dimmed(titleColor_(this), isEnabled()));
    // Without a second line the title is centred over the full height and the painting ends here.
    if (subtitle_.isEmpty()) {
        p.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   tfm.elidedText(title_, Qt::ElideRight, right - left));
        return;
    }
    const QFont sf = Kx::font(13);
    const QFontMetrics sfm(sf);
    // Title, a gap of 3 and subtitle are centred as one block: with font heights of 20 and 16 the
    // total is 39, and in a row 64 high the block starts at 25 / 2 = 12.
    const int total = tfm.height() + 3 + sfm.height();
    const int top = (height() - total) / 2;
    p.drawText(QRect(left, top, right - left, tfm.height()), Qt::AlignVCenter | Qt::AlignLeft,
               tfm.elidedText(title_, Qt::ElideRight, right - left));
    p.setFont(sf);
    p.setPen(subColor_(this));
    p.drawText(QRect(left, top + tfm.height() + 3, right - left, sfm.height()), Qt::AlignVCenter | Qt::AlignLeft,
               sfm.elidedText(subtitle_, Qt::ElideRight, right - left));
}

} // namespace qz
