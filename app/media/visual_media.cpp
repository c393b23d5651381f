/*
 * Resolves what one picture or video message shows, lays it out for a width, paints it and answers
 * hits on it. The constructor settles the ratio, the image source, the stamp and the caption once,
 * reading VisualMedia and writing a learned ratio back under key_. After that the work goes
 * through geometry(width), which caches layoutAt, so painting, hit testing and the failed mark
 * agree on where each part lies. A poster frame not yet known is asked for in the constructor with
 * the refresh callback.
 */
#include "visual_media.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "base/kx_palette.h"
#include "bridge/net_image.h"
#include "bridge/visual_media_cache.h"
#include "kit/kx_style.h"
#include "media/media_paint.h"

namespace qz {

namespace {

constexpr qreal kBubbleSideNear = 12;
constexpr qreal kBubbleSideAvatar = 4;
constexpr qreal kBubbleFar = 56;
constexpr qreal kBubbleMarginV = 4;
constexpr qreal kBubbleMinPicture = 140;
constexpr qreal kInnerPad = 10;
constexpr qreal kPlayMark = 44;
constexpr qreal kPlaceholderIcon = 36;
constexpr qreal kPlaceholderSpinner = 28;

} // namespace

// An unknown or non-positive ratio, or an area with no height, counts as needing the haze, which
// also keeps the division below valid. With ratio 1.5 the limit is 0.045: an area of 300 by 200
// differs by 0 and needs none, 300 by 210 gives about 1.429, differs by 0.071 and needs it.
bool visualNeedsHaze(QSizeF area, std::optional<double> ratio) {
    if (!ratio || *ratio <= 0 || area.height() <= 0) return true;
    return std::abs(area.width() / area.height() - *ratio) >= 0.03 * *ratio;
}

VisualBubble::VisualBubble(MediaBodyFacts facts) : f_(std::move(facts)) {
    const TextMessage& m = f_.message;
    VisualMedia& vm = VisualMedia::instance();
    key_ = mediaCacheKey(m);
    // The message's own size wins over a remembered ratio and replaces it in the cache. Requiring
    // both sides to be at least 1 avoids a division by zero.
    if (m.mediaWidth() >= 1 && m.mediaHeight() >= 1) {
        ratio_ = double(m.mediaWidth()) / double(m.mediaHeight());
        vm.rememberRatio(key_, *ratio_);
    } else {
        ratio_ = vm.ratioOf(key_);
    }
    // A video gets a provider only when its poster frame is already known. The frame's size fills
    // in the ratio only if neither the message nor the cache gave one.
    if (m.mediaKind() == u"video") {
        if (const std::optional<VideoFrame> frame = vm.frameOf(key_)) {
            provider_ = vm.mediaPreview(m);
            if (!ratio_ && frame->height > 0) {
                ratio_ = double(frame->width) / frame->height;
                vm.rememberRatio(key_, *ratio_);
            }
        } else {
            // A frame that failed before is not asked for again; the bubble starts out broken
            // instead. Without an owner nothing is requested.
            broken_ = vm.frameFailed(key_);
            if (!broken_ && f_.owner) askPosterFrame(f_.owner, f_.refresh, m, key_);
        }
    } else {
        QByteArray bytes = m.localBytes().value_or(QByteArray());
        // Bytes carried by the message come first, then those kept from sending. If both are
        // empty, photoOf still has the URL to go by.
        if (bytes.isEmpty()) bytes = vm.sentBytesOf(key_);
        provider_ = vm.photoOf(key_, bytes, m.mediaURL());
        animation_ = movingSourceOf(m, bytes);
    }
    caption_ = shownMediaCaption(f_.caption, m);
    meta_ = KxMetaLook{f_.time, f_.views, f_.edited, f_.mine, f_.mine ? f_.ticks : 0, m.localStatus()};
    if (!caption_.isEmpty()) {
        MediaBodyFacts shown = f_;
        // Mentions count in the caption the list prepared; a caption taken from the text has none.
        if (f_.caption.trimmed().isEmpty()) shown.mentionRanges.clear(), shown.mentionIds.clear();
        // captionText_ exists exactly when caption_ is not empty. The layout tests the pointer and
        // the stamp tests the string, so the two must stay in step.
        captionText_ = std::make_unique<MediaCaption>(caption_, shown, meta_);
    }
}

VisualBubble::~VisualBubble() = default;

// Stacks sender, quote, picture and caption downwards with y measured from the box's top, then
// moves them all to the box's place. The picture sets the bubble's width: at width 400 without an
// avatar it may take 400 - 12 - 56 = 332, while at 150 the minimum of 140 applies.
VisualBubble::Geometry VisualBubble::layoutAt(qreal width) const {
    Geometry g;
    const qreal side = f_.withAvatar ? kBubbleSideAvatar : kBubbleSideNear;
    const int maxWidth = int(std::max(kBubbleMinPicture, width - side - kBubbleFar));
    const QSize area = visualBoxSize(ratio_.value_or(4.0 / 3.0), maxWidth);
    const qreal bw = area.width();
    const qreal inner = std::max<qreal>(1, bw - 2 * kInnerPad);
    qreal y = 0;
    if (!f_.sender.isEmpty()) {
        g.sender = QRectF(kInnerPad, 6, inner, std::ceil(kxSenderSize(f_.sender, f_.role).height()));
        y = g.sender.bottom();
    }
    if (!f_.quoteName.isEmpty() || !f_.message.quoteText().isEmpty()) {
        // Wrapping depends only on the inner width, so the lines are remade when that changes.
        // quoteAt_ starts at -1 and inner is at least 1, so the first layout with a quote always
        // fills them.
        if (quoteAt_ != inner) {
            const_cast<VisualBubble*>(this)->quote_ = kxQuoteLines(f_.quoteName, f_.quoteText, inner);
            quoteAt_ = inner;
        }
        g.quote = QRectF(kInnerPad, y + (g.sender.isNull() ? 6 : 2), inner, mediaQuoteHeight(quote_));
        y = g.quote.bottom() + 6;
    } else if (!g.sender.isNull()) {
        y += 4;
    }
    g.picture = QRectF(0, y, bw, area.height());
    y = g.picture.bottom();
    if (captionText_) {
        g.caption = QRectF(kInnerPad, y + 6, inner, std::ceil(captionText_->height(inner)));
        y = g.caption.bottom() + 5;
    }
    // Own bubbles sit on the right edge: with width 400, side 12 and a box 300 wide, x is 88.
    // Others start at the side margin.
    const qreal x = f_.mine ? width - side - bw : side;
    g.box = QRectF(x, kBubbleMarginV, bw, y);
    const QPointF shift = g.box.topLeft();
    for (QRectF* r : {&g.sender, &g.quote, &g.picture, &g.caption})
        if (!r->isNull()) r->translate(shift);
    g.height = y + 2 * kBubbleMarginV;
    return g;
}

void VisualBubble::paintPicture(QPainter& p, const QRectF& area, QRectF* failed) const {
    const TextMessage& m = f_.message;
    const bool video = m.mediaKind() == u"video";
    const QString& status = m.localStatus();
    // A video with an address whose sending has not failed counts as playable, so lacking a poster
    // frame alone puts neither the broken icon nor the broken cover on it.
    const bool playable = video && !m.mediaURL().isEmpty() && status != u"failed";
    if (!provider_) {
        paintMediaHaze(p, area, f_.dark);
        const QRectF icon(area.center() - QPointF(kPlaceholderIcon / 2, kPlaceholderIcon / 2), QSizeF(kPlaceholderIcon, kPlaceholderIcon));
        if (broken_ && !playable) paintBrokenIcon(p, icon, video);
        else if (!broken_) paintMediaSpinner(p, area.center(), kPlaceholderSpinner, 2.4, Qt::white);
    } else {
        const PictureNow now = pictureNow(provider_, f_, key_, !ratio_, pictureShownIn(p, area, false));
        if (!now.image.isNull()) {
            // The haze goes down first, and only where the picture's ratio does not match the
            // area. The moving frame is tried next, and the still is drawn when there is none. The
            // qz:: prefix is needed because the member of the same name hides the free function.
            if (visualNeedsHaze(area.size(), ratio_)) paintMediaHaze(p, area, f_.dark);
            if (!paintMovingFrame(p, area, now.image.size())) qz::paintPicture(p, area, now.image, provider_->key(), false);
        } else {
            paintMediaHaze(p, area, f_.dark);
            const QRectF icon(area.center() - QPointF(kPlaceholderIcon / 2, kPlaceholderIcon / 2), QSizeF(kPlaceholderIcon, kPlaceholderIcon));
            if (now.failed) paintBrokenIcon(p, icon, video);
            else paintMediaSpinner(p, area.center(), kPlaceholderSpinner, 2.4, Qt::white);
        }
    }
    if (video) paintPlayMark(p, area.center(), kPlayMark);
    if (video && m.mediaSeconds() > 0) {
        const QString clock = mediaClock(m.mediaSeconds());
        const QFont f = Kx::font(MediaLook::stampPx);
        const QSizeF text(std::ceil(QFontMetricsF(f).horizontalAdvance(clock)), std::ceil(QFontMetricsF(f).height()));
        const QRectF pill(area.topLeft() + QPointF(8, 8), mediaPillSize(text));
        paintMediaPill(p, pill);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, clock);
    }
    // With a caption the stamp belongs to MediaCaption, which was given meta_. failedMark repeats
    // the pill arithmetic below, so a change to these offsets must be made there too.
    if (caption_.isEmpty()) {
        const QSizeF s = mediaStampSize(meta_);
        const QSizeF ps = mediaPillSize(s);
        const QRectF pill(area.right() - 6 - ps.width(), area.bottom() - 6 - ps.height(), ps.width(), ps.height());
        paintMediaPill(p, pill);
        paintMediaStamp(p, pill.topLeft() + QPointF(MediaLook::pillPadH, MediaLook::pillPadV), meta_, true, f_.dark, failed);
    }
    if (!playable && !provider_ && status != u"pending" && (broken_ || status == u"failed")) paintBrokenCover(p, area, false);
}

bool VisualBubble::paintMovingFrame(QPainter& p, const QRectF& area, QSize still) const {
    return animation_ && qz::paintMovingFrame(p, area, still, key_, *animation_, f_.owner, f_.repaint ? f_.repaint : f_.refresh, false);
}

void VisualBubble::paint(QPainter& p, qreal width) const {
    const Geometry g = geometry(width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(g.box, MediaLook::bubbleRadius, MediaLook::bubbleRadius);
    // Intersecting keeps whatever clip the caller had set, and the restore at the end brings it
    // back.
    p.setClipPath(shape, Qt::IntersectClip);
    p.fillRect(g.box, kxBubbleColor(f_.mine, f_.dark));
    if (!g.sender.isNull()) kxPaintSender(p, g.sender, f_.sender, kxSenderColor(f_.mine), f_.role, f_.dark);
    if (!g.quote.isNull()) kxPaintQuote(p, g.quote, quote_, f_.dark);
    paintPicture(p, g.picture, nullptr);
    if (captionText_) captionText_->paint(p, g.caption.topLeft(), g.caption.width(), f_.dark, nullptr);
    p.restore();
}

// kxMetaGeometry gives the mark relative to the stamp, so this finds the stamp's top left: inside
// the pill on the picture, or at the bottom right of the caption.
QRectF VisualBubble::failedMark(qreal width) const {
    if (f_.message.localStatus() != u"failed") return {};
    const Geometry g = geometry(width);
    const QSizeF s = mediaStampSize(meta_);
    const KxMetaGeometry mg = kxMetaGeometry(meta_);
    QPointF at;
    if (caption_.isEmpty()) {
        const QSizeF ps = mediaPillSize(s);
        at = QPointF(g.picture.right() - 6 - ps.width() + MediaLook::pillPadH, g.picture.bottom() - 6 - ps.height() + MediaLook::pillPadV);
    } else {
        at = QPointF(g.caption.right() - s.width(), g.caption.bottom() - s.height());
    }
    return mg.state.translated(at);
}

// The order decides overlaps: without a caption the failed mark lies on the picture, so it must be
// tested first or a tap on it would open the media. Whatever remains inside the box counts as
// content.
MediaHit VisualBubble::hit(QPointF pos, qreal width) const {
    const Geometry g = geometry(width);
    if (!g.box.contains(pos)) return {};
    // The failed mark is a larger target than it looks.
    if (const QRectF mark = failedMark(width); !mark.isNull() && mark.adjusted(-6, -6, 6, 6).contains(pos)) return {MediaHit::Kind::Retry, {}, {}};
    if (!g.sender.isNull() && kxSenderNameRect(g.sender, f_.role).contains(pos)) return {MediaHit::Kind::Sender, {}, {}};
    if (g.picture.contains(pos)) return {MediaHit::Kind::Media, f_.message.clientMsgID(), {}};
    if (captionText_ && g.caption.contains(pos))
        if (auto tap = captionText_->tapAt(pos - g.caption.topLeft(), g.caption.width())) return {MediaHit::Kind::Link, {}, std::move(tap)};
    return {MediaHit::Kind::Content, {}, {}};
}

bool VisualBubble::still() const {
    return f_.message.localStatus() != u"pending" && !(animation_ && AnimatedPictures::instance().moves(key_));
}

QList<MediaThumbSpot> VisualBubble::thumbs(qreal width) const {
    return {MediaThumbSpot{f_.message.clientMsgID(), geometry(width).picture, 14}};
}

} // namespace qz
