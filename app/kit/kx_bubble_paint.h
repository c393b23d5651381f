#pragma once
// The text bubble and its small pieces (meta row, sender line, role tag, quote) as painters and
// measurers without widgets. The kit's widgets paint through these, and a painted message list
// lays out and draws thousands of bubbles with them, so both look alike to the pixel.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>

#include "kx_style_text.h"
#include "stamped_text.h"

class QPainter;

namespace qz {

class KxTextLayout;

// The sizes of the text bubble.
namespace KxBubbleMetrics {
inline constexpr int maxWidth = 480;
inline constexpr qreal radius = 12;
inline constexpr int marginV = 2;
inline constexpr int marginBesideAvatar = 4;
inline constexpr int marginNear = 12;
inline constexpr int marginFar = 56;
inline constexpr int padH = 10;
inline constexpr int padTop = 6;
inline constexpr int padBottom = 6;
inline constexpr int senderGap = 2;
inline constexpr int quoteLineGap = 2;
inline constexpr int quoteGap = 4;
inline constexpr qreal bodyPx = 15.5;
inline constexpr qreal bodyLine = 1.25;
inline constexpr int mentionWeight = 500;
inline constexpr qreal quoteRadius = 8;
inline constexpr qreal quoteBar = 3;
inline constexpr int quotePadLeft = 8;
inline constexpr int quotePadRight = 8;
inline constexpr int quotePadV = 4;
inline constexpr qreal quotePx = 13;
inline constexpr int quoteTitleWeight = 600;
inline constexpr int quoteMaxLines = 2;
inline constexpr qreal stampGap = 10;
} // namespace KxBubbleMetrics

// ---- meta row: views, edited mark, time and delivery state ----

struct KxMetaLook {
    QString time;
    QString views;
    bool edited = false;
    bool mine = false;
    int ticks = 0;
    QString status;
};
struct KxMetaGeometry {
    QRectF views, edited, time, state;
    QSizeF size;
};
// What the row shows at its end: "spinner", "error", "tick", "ticks" or "".
QString kxMetaMark(const KxMetaLook& look);
KxMetaGeometry kxMetaGeometry(const KxMetaLook& look);
QColor kxMetaColor(bool mine, bool dark);
void kxPaintMeta(QPainter& p, QPointF at, const KxMetaLook& look, bool dark);

// ---- sender line and role tag ----

QColor kxRoleColor(const QString& label, bool dark);
QSizeF kxRoleTagSize(const QString& label);
void kxPaintRoleTag(QPainter& p, const QRectF& r, const QString& label, bool dark);
QColor kxSenderColor(bool mine);
QSizeF kxSenderSize(const QString& name, const QString& role);
// The name's part of a sender line of this width (the role tag sits at its right end).
QRectF kxSenderNameRect(const QRectF& line, const QString& role);
void kxPaintSender(QPainter& p, const QRectF& line, const QString& name, const QColor& color, const QString& role, bool dark);

// ---- bubble box and quote ----

QColor kxBubbleColor(bool mine, bool dark);
QColor kxBubbleTextColor(bool dark);
QColor kxQuoteTextColor(bool dark);
void kxPaintBubbleBox(QPainter& p, const QRectF& box, const QColor& color);
void kxPaintQuoteBox(QPainter& p, const QRectF& box, bool dark);
// The quote box's title (may be empty) and up to two lines of the quoted text, cut to fit a box
// of this width.
struct KxQuoteLines {
    QString title;
    QStringList text;
};
KxQuoteLines kxQuoteLines(const QString& title, const QString& text, qreal boxWidth);
void kxPaintQuote(QPainter& p, const QRectF& box, const KxQuoteLines& lines, bool dark);
// The one-line title above a forwarded text (no quoted text).
void kxPaintQuoteLine(QPainter& p, const QRectF& line, const QString& title);
// One line (or up to maxLines) of plain text cut with an ellipsis at a width.
QString kxElided(const QString& text, const QFont& font, qreal width, int maxLines);

// ---- the bubble's geometry ----

// The bubble's side margins at rest.
qreal kxBubbleMarginLeft(bool mine, bool besideAvatar);
qreal kxBubbleMarginRight(bool mine);

// What decides where a bubble's parts go: its margins (the widget moves them when its fields or
// the theme change), the sender line's size (empty: none), the quote's texts and the stamped
// body's arrangement at an inner width.
struct KxBubbleShape {
    qreal left = 0;
    qreal right = 0;
    bool mine = false;
    QSizeF sender;
    QString quoteTitle;
    QString quoteText;
    std::function<StampArrangement(qreal innerWidth)> body;
};
struct KxBubbleGeometry {
    QRectF box;
    QRectF sender;
    QRectF quoteLine;
    QRectF quote;
    QRectF body;
    QPointF stamp;     // the meta row's top left, inside the body's rectangle
    qreal height = 0;  // with the bubble's vertical margins
};
// The one geometry of a text bubble, for the painted list and the kit's widget alike.
KxBubbleGeometry kxBubbleGeometry(const KxBubbleShape& shape, qreal width);

// ---- the whole text bubble ----

struct KxBubbleLook {
    QString text;
    QString time;
    bool mine = false;
    QString quoteTitle;
    QString quoteText;
    QString sender;
    QString role;
    int ticks = 0;
    QString status;
    // The taps the bubble widget answers (the painter only tells where they land).
    std::function<void()> onRetry;
    std::function<void()> onReply;
    std::function<void()> onQuoteTap;
    bool besideAvatar = false;
    bool edited = false;
    QString views;
    QList<TextRange> mentionRanges;
    QStringList mentionIds;
    std::function<void(const QString&)> onMention;
    std::function<void()> onSender;
};

// A text bubble laid out without widgets. The body is shaped once; measuring it at other widths
// comes from the text layout's cache.
class KxBubblePainter {
public:
    using Geometry = KxBubbleGeometry;
    enum class Part { None, Body, Quote, Sender, Retry };

    KxBubblePainter(KxBubbleLook look, bool dark);
    ~KxBubblePainter();
    KxBubblePainter(const KxBubblePainter&) = delete;
    KxBubblePainter& operator=(const KxBubblePainter&) = delete;

    const KxBubbleLook& look() const { return look_; }
    // The height for a row of this width (only the body's measurement cache is used).
    qreal heightFor(qreal width) const { return geometryFor(width).height; }
    Geometry geometryFor(qreal width) const;
    // Paints at this row width with the rows's top left at the painter's origin.
    void paint(QPainter& p, qreal width, const QList<QTextLayout::FormatRange>& selection = {}) const;
    // What lies under a point of a row of this width.
    Part partAt(QPointF pos, qreal width) const;
    // The link or mention tap under a point, or none.
    std::function<void()> tapAt(QPointF pos, qreal width) const;
    const KxTextLayout& body() const { return *body_; }
    // The text position nearest to a point (for selection).
    int cursorAt(QPointF pos, qreal width) const;
    QString plainText() const;

    // The spans of a message text as the bubble styles them (mentions, links).
    static QList<KxSpan> bodySpans(const KxBubbleLook& look, bool dark);

private:
    void layoutBody(qreal innerWidth) const;
    KxBubbleLook look_;
    bool dark_;
    std::unique_ptr<KxTextLayout> body_;
    KxMetaLook meta_;
    QSizeF metaSize_;
    QSizeF senderSize_;
    mutable qreal laidAt_ = -1;
    mutable qreal geometryAt_ = -1;
    mutable Geometry geometry_;
    mutable qreal quoteAt_ = -1;
    mutable KxQuoteLines quote_;
};

} // namespace qz
