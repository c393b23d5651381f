#include "stamped_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLine>
#include <cmath>

#include "kx_style.h"

namespace qz {

namespace {
// The stamp's size: its size hint, or its fixed size when it gives none.
QSizeF stampSize(const QWidget* stamp) {
    if (!stamp) return {};
    const QSize hint = stamp->sizeHint();
    return hint.isValid() ? QSizeF(hint) : QSizeF(stamp->size());
}

// Layout width standing for "no limit" (QTextLayout wants a number).
constexpr qreal kWideOpen = 1e6;
// The stamp sits this far above the bottom edge.
constexpr qreal kStampLift = 1;
} // namespace

StampArrangement arrangeStamped(qreal maxWidth, QSizeF body, QSizeF stamp, qreal lastLineEnd, qreal gap, bool rightToLeft) {
    StampArrangement a;
    a.rightToLeft = rightToLeft;
    const qreal needed = lastLineEnd + gap + stamp.width();
    a.fits = std::isinf(maxWidth) || needed <= maxWidth;
    qreal w = std::max(body.width(), a.fits ? needed : stamp.width());
    qreal h = a.fits ? std::max(body.height(), stamp.height()) : body.height() + stamp.height();
    if (!std::isinf(maxWidth)) w = std::min(w, maxWidth);
    a.size = QSizeF(w, h);
    a.stampOffset = QPointF(rightToLeft ? 0 : w - stamp.width(), std::max(h - stamp.height() - kStampLift, 0.0));
    return a;
}

// ---- text layout --------------------------------------------------------------------------------

KxTextLayout::KxTextLayout(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight, KxTextFlow flow) {
    font_ = base.font();
    flatten(spans, base);
    // The line height is given as a multiple of the font size, as the kit's styles state it.
    lineHeight_ = lineHeight > 0 ? lineHeight * Kx::pixelSizeOf(font_) : 0;
    // Line separators keep the whole text one paragraph: its first strong character decides.
    rightToLeft_ = flow == KxTextFlow::OwnDirection && text_.isRightToLeft();
    layout_ = std::make_unique<QTextLayout>(text_, font_);
    layout_->setFormats(formats_);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setTextDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
    // Lines are broken against the left edge whatever the direction; right-to-left ones are put
    // against the right edge of the width they are drawn in (ensureLines), which a width answered
    // from the cache may not be the one they were broken at.
    opt.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout_->setTextOption(opt);
    // Keeps the shaped glyphs between line breaks at other widths.
    layout_->setCacheEnabled(true);
}

void KxTextLayout::flatten(const QList<KxSpan>& spans, const QTextCharFormat& inherited) {
    for (const KxSpan& s : spans) {
        QTextCharFormat f = inherited;
        if (s.style) f.merge(*s.style);
        const int start = int(text_.size());
        if (!s.text.isEmpty()) {
            // Line feeds break lines in a text layout only as line separators (same length).
            QString piece = s.text;
            piece.replace(u'\n', QChar::LineSeparator);
            text_ += piece;
            QTextLayout::FormatRange r;
            r.start = start;
            r.length = int(s.text.size());
            r.format = f;
            formats_ << r;
        }
        flatten(s.children, f);
        if (s.onTap && text_.size() > start) taps_ << Tap{start, int(text_.size()), s.onTap};
    }
}

KxTextMetrics KxTextLayout::breakLines(qreal maxWidth) const {
    ++passes_;
    const qreal width = std::isinf(maxWidth) ? kWideOpen : std::max<qreal>(maxWidth, 1);
    KxTextMetrics m;
    layout_->beginLayout();
    qreal y = 0;
    qreal longest = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const qreal natural = line.ascent() + line.descent();
        // A given line height is the line box exactly (as the kit's styles state it); the glyphs'
        // ascent and descent share it in their own proportion.
        const qreal box = lineHeight_ > 0 ? lineHeight_ : line.height();
        const qreal baseline = natural > 0 ? box * line.ascent() / natural : line.ascent();
        line.setPosition(QPointF(0, y + baseline - line.ascent()));
        y += box;
        longest = std::max(longest, line.naturalTextWidth());
    }
    layout_->endLayout();
    linesAt_ = maxWidth;
    placedAt_ = std::numeric_limits<qreal>::quiet_NaN();
    m.lineCount = layout_->lineCount();
    m.rightToLeft = rightToLeft_;
    if (text_.isEmpty()) {
        // An empty text has one line of the font's height and ends at 0.
        m.height = lineHeight_ > 0 ? lineHeight_ : QFontMetricsF(font_).height();
        return m;
    }
    m.height = y;
    m.contentWidth = std::ceil(longest);
    // The last line's end in reading order, measured from where the text starts. The caret after
    // the last character alone falls inside the line when the line ends in a run of the other
    // direction (a left-to-right line whose last word is Hebrew): the line's own extent counts too.
    const QTextLine last = layout_->lineAt(layout_->lineCount() - 1);
    const qreal caret = last.cursorToX(int(text_.size()));
    const qreal left = last.x();
    const qreal right = last.x() + last.naturalTextWidth();
    m.lastLineEnd = rightToLeft_ ? std::max(right - caret, right - left) : std::max(caret, right);
    return m;
}

const KxTextLayout::Entry* KxTextLayout::cached(qreal width) const {
    for (int i = 0; i < cacheUsed_; ++i) {
        const Entry& e = cache_[i];
        if (width >= e.from && width <= e.to) return &e;
    }
    return nullptr;
}

void KxTextLayout::remember(qreal width, const KxTextMetrics& m) const {
    // The lines stay the same down to the longest line (kept a little clear of it, so rounding in
    // the line breaker never decides differently) and up to the width they were broken at; one
    // line without any break is the same at every wider width.
    Entry e;
    e.metrics = m;
    e.from = std::min(width, m.contentWidth + 1);
    e.to = (std::isinf(width) || m.lineCount <= 1) ? kUnbounded : width;
    if (cacheUsed_ < kCacheSize) {
        cache_[cacheUsed_++] = e;
        return;
    }
    cache_[cacheNext_] = e;
    cacheNext_ = (cacheNext_ + 1) % kCacheSize;
}

bool KxTextLayout::sameLines(qreal a, qreal b) const {
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a == b) return true;
    for (int i = 0; i < cacheUsed_; ++i) {
        const Entry& e = cache_[i];
        if (a >= e.from && a <= e.to && b >= e.from && b <= e.to) return true;
    }
    return false;
}

void KxTextLayout::ensureLines() const {
    if (std::isnan(laidAt_)) {
        // Never laid out: one line per paragraph.
        laidAt_ = kUnbounded;
        laid_ = measure(kUnbounded);
    }
    if (!sameLines(linesAt_, laidAt_)) breakLines(laidAt_);
    if (!rightToLeft_) return;
    const qreal edge = std::isinf(laidAt_) ? laid_.contentWidth : laidAt_;
    if (placedAt_ == edge) return;
    placedAt_ = edge;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        QTextLine line = layout_->lineAt(i);
        line.setPosition(QPointF(edge - line.naturalTextWidth(), line.y()));
    }
}

KxTextMetrics KxTextLayout::measure(qreal maxWidth) const {
    if (const Entry* e = cached(maxWidth)) return e->metrics;
    const KxTextMetrics m = breakLines(maxWidth);
    remember(maxWidth, m);
    return m;
}

void KxTextLayout::layout(qreal maxWidth) {
    laid_ = measure(maxWidth);
    laidAt_ = maxWidth;
}

qreal KxTextLayout::firstBaseline() const {
    ensureLines();
    if (layout_->lineCount() == 0) return QFontMetricsF(font_).ascent();
    const QTextLine l = layout_->lineAt(0);
    return l.y() + l.ascent();
}

void KxTextLayout::draw(QPainter& p, const QPointF& at, const QList<QTextLayout::FormatRange>& extra) const {
    ensureLines();
    layout_->draw(&p, at, extra);
}

std::function<void()> KxTextLayout::tapAt(const QPointF& pos) const {
    ensureLines();
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine l = layout_->lineAt(i);
        const QRectF r = l.naturalTextRect();
        if (pos.y() < l.y() || pos.y() >= l.y() + l.height()) continue;
        if (pos.x() < r.left() || pos.x() > r.right()) return {};
        const int c = l.xToCursor(pos.x(), QTextLine::CursorOnCharacter);
        for (const Tap& t : taps_)
            if (c >= t.start && c < t.end) return t.onTap;
        return {};
    }
    return {};
}

int KxTextLayout::cursorAt(const QPointF& pos) const {
    ensureLines();
    const int n = layout_->lineCount();
    if (n == 0) return 0;
    if (pos.y() < layout_->lineAt(0).y()) return 0;
    for (int i = 0; i < n; ++i) {
        const QTextLine l = layout_->lineAt(i);
        if (pos.y() < l.y() + l.height() || i == n - 1) {
            if (pos.y() >= l.y() + l.height()) return int(text_.size()); // below the last line
            return l.xToCursor(pos.x(), QTextLine::CursorBetweenCharacters);
        }
    }
    return int(text_.size());
}

LastLineMetrics measureLastLine(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight, qreal maxWidth) {
    KxTextLayout l(spans, base, lineHeight);
    const KxTextMetrics m = l.measure(maxWidth);
    return {m.lastLineEnd, m.contentWidth, m.height};
}

// ---- view ---------------------------------------------------------------------------------------

StampedText::StampedText(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText({}, QTextCharFormat());
}

StampedText::~StampedText() = default;

void StampedText::setText(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight) {
    spans_ = spans;
    base_ = base;
    lineHeight_ = lineHeight;
    body_ = std::make_unique<KxTextLayout>(spans_, base_, lineHeight_, KxTextFlow::OwnDirection);
    selStart_ = selEnd_ = 0;
    relayout();
    updateGeometry();
    update();
}

void StampedText::setStamp(QWidget* stamp) {
    if (stamp_ && stamp_ != stamp) stamp_->deleteLater();
    stamp_ = stamp;
    if (stamp_) {
        stamp_->setParent(this);
        stamp_->show();
    }
    relayout();
    updateGeometry();
}

StampArrangement StampedText::arrangementFor(qreal maxWidth) const {
    // From the text's measurement cache: asking the height for a width lays nothing out again.
    const KxTextMetrics m = body_->measure(maxWidth);
    return arrangeStamped(maxWidth, QSizeF(m.contentWidth, m.height), stampSize(stamp_), m.lastLineEnd, gap_, m.rightToLeft);
}

QSize StampedText::sizeForWidth(int maxWidth) const {
    const QSizeF s = arrangementFor(maxWidth < 0 ? kUnbounded : qreal(maxWidth)).size;
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

QSize StampedText::sizeHint() const {
    const QSizeF s = arrangementFor(kUnbounded).size;
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

QSize StampedText::minimumSizeHint() const {
    const int stampW = int(std::ceil(stampSize(stamp_).width()));
    return QSize(stampW, sizeForWidth(std::max(stampW, 1)).height());
}

QString StampedText::plainText() const {
    if (!body_) return {};
    QString t = body_->text();
    t.replace(QChar::LineSeparator, u'\n');
    return t;
}

int StampedText::selectionCursorAt(QPointF local) const { return body_ ? body_->cursorAt(local) : 0; }

void StampedText::setSelectionRange(int start, int end) {
    if (kxStoreSelection(selStart_, selEnd_, start, end, body_ ? int(body_->text().size()) : 0)) update();
}

void StampedText::relayout() {
    if (!body_) return;
    const qreal w = width() > 0 ? width() : kUnbounded;
    body_->layout(w);
    if (!stamp_) return;
    const QSizeF stamp = stampSize(stamp_);
    const StampArrangement a = arrangeStamped(w, QSizeF(body_->contentWidth(), body_->height()), stamp, body_->lastLineEnd(), gap_,
                                              body_->rightToLeft());
    // Flush right (flush left after a right-to-left text) against the view's own edges (whole
    // pixels), which the parent may have made wider or taller than the arranged size, and 1 above
    // the bottom.
    const qreal right = std::max<qreal>(width(), a.size.width());
    const qreal bottom = std::max<qreal>(height(), a.size.height());
    const qreal y = std::max<qreal>(0, bottom - stamp.height() - 1);
    stamp_->setGeometry(QRectF(QPointF(a.rightToLeft ? 0 : right - stamp.width(), y), stamp).toAlignedRect());
}

void StampedText::resizeEvent(QResizeEvent*) { relayout(); }

void StampedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!body_) return;
    QList<QTextLayout::FormatRange> selection;
    if (selEnd_ > selStart_) {
        QTextLayout::FormatRange r;
        r.start = selStart_;
        r.length = selEnd_ - selStart_;
        r.format.setBackground(kxSelectionColor(this));
        selection << r;
    }
    body_->draw(p, QPointF(0, 0), selection);
}

void StampedText::mousePressEvent(QMouseEvent* e) {
    pressedOnTap_ = e->button() == Qt::LeftButton && body_ && body_->clickableAt(e->position());
    // Only presses on links and mentions are ours; the rest go to the rows and gestures around.
    if (pressedOnTap_) e->accept();
    else e->ignore();
}

void StampedText::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = pressedOnTap_;
    pressedOnTap_ = false;
    if (!was || e->button() != Qt::LeftButton || !body_) {
        e->ignore();
        return;
    }
    if (auto tap = body_->tapAt(e->position())) {
        try {
            tap();
        } catch (...) {
            kxReportCaught("text tap");
        }
    }
    e->accept();
}

void StampedText::mouseMoveEvent(QMouseEvent* e) {
    const bool on = body_ && body_->clickableAt(e->position());
    if (on) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    e->ignore();
}

bool StampedText::event(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) relayout();
    return QWidget::event(e);
}

} // namespace qz
