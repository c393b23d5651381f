#pragma once
// A message's rich text with a small trailing view (the stamp: time, ticks, edited mark) in its
// bottom-right corner: on the last line when it fits there after the gap, else on a line of its own.
// The decision uses where the last laid-out line really ends, so the measuring is done here and
// kept in pure functions.

#include <QPointer>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QWidget>
#include <limits>
#include <memory>

#include "kx_style_select.h"
#include "kx_style_text.h"

namespace qz {

inline constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

// Where the stamp goes, given the maximum width, the body's and the stamp's sizes and how far the
// body's last line reaches from the text's leading edge. A right-to-left text ends at its left:
// the stamp then follows it there, at the left edge, as a left-to-right one has it at the right.
struct StampArrangement {
    QSizeF size;
    bool fits = false;
    QPointF stampOffset;
    bool rightToLeft = false;
};
StampArrangement arrangeStamped(qreal maxWidth, QSizeF body, QSizeF stamp, qreal lastLineEnd, qreal gap = 10,
                                bool rightToLeft = false);

// The measurements of a text laid out at one maximum width.
struct KxTextMetrics {
    qreal height = 0;
    qreal contentWidth = 0;   // the longest line, rounded up
    // How far the last line reaches from the leading edge to its end in reading order (for
    // left-to-right text the x of the caret after the last character); 0 when empty.
    qreal lastLineEnd = 0;
    int lineCount = 0;
    bool rightToLeft = false; // the text reads from the right (see KxTextFlow)
};

// Which way a text's lines run. Labels keep the interface's left-to-right order; a message body
// takes its own direction from its first strong character, so a Hebrew or Arabic message is
// right-aligned and ends at its left.
enum class KxTextFlow { LeftToRight, OwnDirection };

// Rich text laid out at a width: spans flattened into one text with formats, lines with a fixed
// line height (a multiple of the base font's pixel size, never less than the font's own).
//
// The text is shaped once; measurements for a width come from a small cache. A layout at width W
// whose longest line is L breaks its lines the same way at every width from L to W (each line
// still fits, and none could take more), so one entry answers a whole range of widths: a message
// list asking the height of thousands of rows for a few pane widths lays each one out once or
// twice.
class KxTextLayout {
public:
    KxTextLayout(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight = 0,
                 KxTextFlow flow = KxTextFlow::LeftToRight);
    KxTextLayout(const KxTextLayout&) = delete;
    KxTextLayout& operator=(const KxTextLayout&) = delete;

    // The measurements at a maximum width (kUnbounded for one line per paragraph), from the cache
    // when a laid-out width answers for it.
    KxTextMetrics measure(qreal maxWidth) const;
    // Lays the lines out at a maximum width for drawing and hit testing.
    void layout(qreal maxWidth);
    const QString& text() const { return text_; }
    // The measurements at the width of the last layout().
    const KxTextMetrics& metrics() const { return laid_; }
    int lineCount() const { return laid_.lineCount; }
    qreal height() const { return laid_.height; }
    // The longest line.
    qreal contentWidth() const { return laid_.contentWidth; }
    // How far the last line reaches from the leading edge (see KxTextMetrics); 0 when empty.
    qreal lastLineEnd() const { return laid_.lastLineEnd; }
    // Lines of a right-to-left text sit against the right edge of the width laid out at (or of
    // the longest line when none was given).
    bool rightToLeft() const { return rightToLeft_; }
    qreal firstBaseline() const;
    void draw(QPainter& p, const QPointF& at, const QList<QTextLayout::FormatRange>& extra = {}) const;
    // The tap of the clickable span under a point (in layout coordinates), or none.
    std::function<void()> tapAt(const QPointF& pos) const;
    bool clickableAt(const QPointF& pos) const { return bool(tapAt(pos)); }
    // The text position nearest to a point (in layout coordinates) of the current layout.
    int cursorAt(const QPointF& pos) const;
    // How many times the lines were really broken (tests and benchmarks).
    int passes() const { return passes_; }

private:
    struct Tap {
        int start;
        int end;
        std::function<void()> onTap;
    };
    // One cached layout: it answers every width in [from, to].
    struct Entry {
        qreal from = 0;
        qreal to = 0;
        KxTextMetrics metrics;
    };
    static constexpr int kCacheSize = 4;
    void flatten(const QList<KxSpan>& spans, const QTextCharFormat& inherited);
    KxTextMetrics breakLines(qreal width) const;
    const Entry* cached(qreal width) const;
    void remember(qreal width, const KxTextMetrics& m) const;
    bool sameLines(qreal a, qreal b) const;
    // Breaks the lines again at the width of layout() when a measurement moved them, and puts
    // right-to-left lines against that width's right edge.
    void ensureLines() const;
    QString text_;
    QList<QTextLayout::FormatRange> formats_;
    QList<Tap> taps_;
    QFont font_;
    qreal lineHeight_ = 0;
    bool rightToLeft_ = false;
    std::unique_ptr<QTextLayout> layout_;
    // The right edge right-to-left lines were put against since they were last broken (NaN: none).
    mutable qreal placedAt_ = std::numeric_limits<qreal>::quiet_NaN();
    // The width the lines of layout_ are broken at now, and the one layout() asked for (NaN: none).
    mutable qreal linesAt_ = std::numeric_limits<qreal>::quiet_NaN();
    mutable qreal laidAt_ = std::numeric_limits<qreal>::quiet_NaN();
    mutable KxTextMetrics laid_;
    mutable Entry cache_[kCacheSize];
    mutable int cacheUsed_ = 0;
    mutable int cacheNext_ = 0;
    mutable int passes_ = 0;
};

// Measures where the last line ends without a widget: {lastLineEnd, contentWidth, height}.
struct LastLineMetrics {
    qreal lastLineEnd = 0;
    qreal contentWidth = 0;
    qreal height = 0;
};
LastLineMetrics measureLastLine(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight, qreal maxWidth);

class StampedText : public QWidget, public KxSelectableText {
    Q_OBJECT
public:
    explicit StampedText(QWidget* parent = nullptr);
    ~StampedText() override;

    // lineHeight: a multiple of the font's pixel size (0 for the font's own). The text runs in its
    // own direction (KxTextFlow::OwnDirection).
    void setText(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight = 0);
    // Takes the stamp as a child; its sizeHint is its size.
    void setStamp(QWidget* stamp);
    QWidget* stamp() const { return stamp_; }
    qreal gap() const { return gap_; }

    // The size under a maximum width (the dry layout).
    QSize sizeForWidth(int maxWidth) const;
    StampArrangement arrangementFor(qreal maxWidth) const;
    QString plainText() const;
    // The text layout (tests and benchmarks look at its cache).
    const KxTextLayout* body() const { return body_.get(); }

    // Selection (a selection area around it drives these).
    QWidget* selectionWidget() override { return this; }
    QString selectionSource() const override { return plainText(); }
    int selectionCursorAt(QPointF local) const override;
    void setSelectionRange(int start, int end) override;
    std::pair<int, int> selectionRange() const { return {selStart_, selEnd_}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return sizeForWidth(w).height(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void relayout();
    QList<KxSpan> spans_;
    QTextCharFormat base_;
    qreal lineHeight_ = 0;
    std::unique_ptr<KxTextLayout> body_;
    QPointer<QWidget> stamp_;
    qreal gap_ = 10;
    bool pressedOnTap_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;
};

} // namespace qz
