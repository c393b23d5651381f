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

#include "kx_style_text.h"

namespace qz {

inline constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

// Where the stamp goes, given the maximum width, the body's and the stamp's sizes and the x where
// the body's last line ends.
struct StampArrangement {
    QSizeF size;
    bool fits = false;
    QPointF stampOffset;
};
StampArrangement arrangeStamped(qreal maxWidth, QSizeF body, QSizeF stamp, qreal lastLineEnd, qreal gap = 10);

// Rich text laid out at a width: spans flattened into one text with formats, lines with a fixed
// line height (a multiple of the base font's pixel size, never less than the font's own).
class KxTextLayout {
public:
    KxTextLayout(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight = 0);
    KxTextLayout(const KxTextLayout&) = delete;
    KxTextLayout& operator=(const KxTextLayout&) = delete;

    // Lays out at a maximum width (kUnbounded for one line per paragraph).
    void layout(qreal maxWidth);
    const QString& text() const { return text_; }
    int lineCount() const;
    qreal height() const { return height_; }
    // The longest line.
    qreal contentWidth() const { return contentWidth_; }
    // The x offset of the caret after the last character (the end of the last line); 0 when empty.
    qreal lastLineEnd() const { return lastLineEnd_; }
    qreal firstBaseline() const;
    void draw(QPainter& p, const QPointF& at) const;
    // The tap of the clickable span under a point (in layout coordinates), or none.
    std::function<void()> tapAt(const QPointF& pos) const;
    bool clickableAt(const QPointF& pos) const { return bool(tapAt(pos)); }

private:
    struct Tap {
        int start;
        int end;
        std::function<void()> onTap;
    };
    void flatten(const QList<KxSpan>& spans, const QTextCharFormat& inherited);
    QString text_;
    QList<QTextLayout::FormatRange> formats_;
    QList<Tap> taps_;
    QFont font_;
    qreal lineHeight_ = 0;
    std::unique_ptr<QTextLayout> layout_;
    qreal height_ = 0;
    qreal contentWidth_ = 0;
    qreal lastLineEnd_ = 0;
};

// Measures where the last line ends without a widget: {lastLineEnd, contentWidth, height}.
struct LastLineMetrics {
    qreal lastLineEnd = 0;
    qreal contentWidth = 0;
    qreal height = 0;
};
LastLineMetrics measureLastLine(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight, qreal maxWidth);

class StampedText : public QWidget {
    Q_OBJECT
public:
    explicit StampedText(QWidget* parent = nullptr);
    ~StampedText() override;

    // lineHeight: a multiple of the font's pixel size (0 for the font's own).
    void setText(const QList<KxSpan>& spans, const QTextCharFormat& base, qreal lineHeight = 0);
    // Takes the stamp as a child; its sizeHint is its size.
    void setStamp(QWidget* stamp);
    QWidget* stamp() const { return stamp_; }
    qreal gap() const { return gap_; }

    // The size under a maximum width (the dry layout).
    QSize sizeForWidth(int maxWidth) const;
    StampArrangement arrangementFor(qreal maxWidth) const;
    QString plainText() const { return body_ ? body_->text() : QString(); }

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
};

} // namespace qz
