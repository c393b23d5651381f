/*
 * Lays out, paints and hit-tests a group of pictures and videos as one message bubble. The
 * constructor settles the items, caption, quote and stamp once; layoutAt then turns a body width
 * into rectangles. Painting, hit testing, the failed mark and the thumb spots all read that
 * geometry through the cache in geometry(), so they agree only when given the same width. Tiles,
 * thumbs_ and items_ share one index, with at most nine tiles. Without a caption the stamp sits on
 * the last tile, otherwise it goes with the caption.
 */
#include "album_mosaic.h"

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

// These set the bubble's width: in a body 400 wide without an avatar it is 400 - 12 - 56 = 332,
// and in one 500 wide the 432 left over is cut to 340.
constexpr qreal kAlbumSideNear = 12;
constexpr qreal kAlbumSideAvatar = 4;
constexpr qreal kAlbumFar = 56;
constexpr qreal kAlbumMarginV = 4;
constexpr qreal kAlbumMin = 160;
constexpr qreal kAlbumMax = 340;
constexpr qreal kAlbumGap = 1.5;
constexpr qreal kAlbumPad = 10;
constexpr qreal kWideRow = 0.62;
constexpr qreal kTilePlay = 36;
// Keep this equal to the upper clamp in albumRows: a tenth thumb would get no tile, and with fewer
// thumbs than row places the empty rows would still add height.
constexpr int kAlbumShown = 9;

} // namespace

// The entries add up to the clamped n, so layoutAt can hand out items row by row. Zero gives one
// row of one, and 12 gives the rows of 9.
QList<int> albumRows(int n) {
    switch (std::clamp(n, 1, 9)) {
    case 1: return {1};
    case 2: return {2};
    case 3: return {1, 2};
    case 4: return {2, 2};
    case 5: return {2, 3};
    case 6: return {3, 3};
    case 7: return {3, 2, 2};
    case 8: return {3, 3, 2};
    default: return {3, 3, 3};
    }
}

// ---- one tile's picture

MediaThumb::MediaThumb(const TextMessage& message, const MediaBodyFacts& facts) : message_(message), facts_(&facts) {
    // Only the address of the facts is kept, so they must outlive the thumb. AlbumMosaic passes
    // its own f_, which is declared before thumbs_ and therefore destroyed after them.
    VisualMedia& vm = VisualMedia::instance();
    key_ = mediaCacheKey(message_);
    if (message_.mediaKind() == u"video") {
        // A frame that already failed is not asked for again, and without an owner none is
        // requested. In both cases image_ stays null.
        if (vm.frameOf(key_)) image_ = vm.mediaPreview(message_);
        else if (!vm.frameFailed(key_) && facts.owner) askPosterFrame(facts.owner, facts.refresh, message_, key_);
        return;
    }
    // The message's own bytes come first, then those kept from sending. Both may be empty, which
    // is why the URL is passed along as well.
    QByteArray bytes = message_.localBytes().value_or(QByteArray());
    if (bytes.isEmpty()) bytes = vm.sentBytesOf(key_);
    image_ = vm.photoOf(key_, bytes, message_.mediaURL());
    animation_ = movingSourceOf(message_, bytes);
}

// A source alone only says that the picture may move; AnimatedPictures must also have found that
// it does. Videos return early from the constructor and so have no source.
bool MediaThumb::moves() const { return animation_ && AnimatedPictures::instance().moves(key_); }

void MediaThumb::paint(QPainter& p, const QRectF& box) const {
    const PictureNow now = pictureNow(image_, *facts_, key_, !VisualMedia::instance().ratioOf(key_), pictureShownIn(p, box, true));
    if (now.image.isNull()) {
        p.fillRect(box, QColor::fromRgba(facts_->dark ? 0xFF2B3947 : 0xFFD5DDE5));
        return;
    }
    // When a moving frame was painted the still picture is skipped. The narrower repaint callback
    // is preferred, with refresh as the fallback.
    if (animation_ && paintMovingFrame(p, box, now.image.size(), key_, *animation_, facts_->owner,
                                       facts_->repaint ? facts_->repaint : facts_->refresh, true))
        return;
    paintPicture(p, box, now.image, image_->key(), true);
}

// ---- the mosaic

AlbumMosaic::AlbumMosaic(MediaBodyFacts facts) : f_(std::move(facts)) {
    // Falling back to the message itself keeps items_ from being empty, so there is at least one
    // tile. The facts were moved from, so only f_ may be read here.
    items_ = f_.items.isEmpty() ? QList<TextMessage>{f_.message} : f_.items;
    for (int i = 0; i < std::min<int>(kAlbumShown, int(items_.size())); ++i) thumbs_.push_back(std::make_unique<MediaThumb>(items_[i], f_));
    caption_ = f_.caption.trimmed();
    bool fromItems = false;
    if (caption_.isEmpty())
        for (const TextMessage& it : items_)
            if (!it.text().trimmed().isEmpty()) {
                caption_ = it.text().trimmed();
                fromItems = true;
                break;
            }
    // All items are searched for a quote, as for a caption above, even those past the ninth that
    // get no tile.
    for (const TextMessage& it : items_)
        if (!it.quoteText().isEmpty()) {
            quoteText_ = it.quoteText();
            break;
        }
    meta_ = KxMetaLook{f_.time, f_.views, f_.edited, f_.mine, f_.mine ? f_.ticks : 0, f_.message.localStatus()};
    if (!caption_.isEmpty()) {
        MediaBodyFacts shown = f_;
        // The mention ranges came with the facts' own caption and would point at wrong characters
        // in a text taken from an item.
        if (fromItems) shown.mentionRanges.clear(), shown.mentionIds.clear();
        captionText_ = std::make_unique<MediaCaption>(caption_, shown, meta_);
    }
}

// Defined here because the header only forward-declares MediaCaption, and unique_ptr needs the
// full type to delete it.
AlbumMosaic::~AlbumMosaic() = default;

qreal AlbumMosaic::bubbleWidth(qreal width) const {
    const qreal side = f_.withAvatar ? kAlbumSideAvatar : kAlbumSideNear;
    return std::clamp(width - side - kAlbumFar, kAlbumMin, kAlbumMax);
}

AlbumMosaic::Geometry AlbumMosaic::layoutAt(qreal width) const {
    Geometry g;
    const qreal side = f_.withAvatar ? kAlbumSideAvatar : kAlbumSideNear;
    const qreal bw = bubbleWidth(width);
    const qreal inner = bw - 2 * kAlbumPad;
    qreal y = 0;
    if (!f_.sender.isEmpty()) {
        g.sender = QRectF(kAlbumPad, 6, inner, std::ceil(kxSenderSize(f_.sender, f_.role).height()));
        y = g.sender.bottom() + 4;
    }
    if (!f_.quoteName.isEmpty() || !quoteText_.isEmpty()) {
        // The quote is broken again only when the inner width changes. As the bubble stops growing
        // at 340, all wider bodies share the inner width 320.
        if (quoteAt_ != inner) {
            quote_ = kxQuoteLines(f_.quoteName, quoteText_, inner);
            quoteAt_ = inner;
        }
        g.quote = QRectF(kAlbumPad, y + (g.sender.isNull() ? 6 : 0), inner, mediaQuoteHeight(quote_));
        y = g.quote.bottom() + 6;
    }
    const QList<int> rows = albumRows(int(items_.size()));
    int item = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const int k = rows[r];
        if (r > 0) y += kAlbumGap;
        // Tiles in a shared row are square. At a bubble width of 340, three items give a row 210.8
        // high, a gap of 1.5 and two tiles of 169.25, so 381.55 in all.
        const qreal tw = (bw - (k - 1) * kAlbumGap) / k;
        const qreal th = k == 1 ? kWideRow * bw : tw;
        for (int c = 0; c < k && item < int(thumbs_.size()); ++c, ++item) g.tiles << QRectF(c * (tw + kAlbumGap), y, tw, th);
        y += th;
    }
    if (captionText_) {
        g.caption = QRectF(kAlbumPad, y + 6, inner, std::ceil(captionText_->height(inner)));
        y = g.caption.bottom() + 5;
    }
    // Everything so far was measured from the bubble's top left corner; it is moved into body
    // coordinates below. Parts that are absent stay null, which paint and hit test for.
    const qreal x = f_.mine ? width - side - bw : side;
    g.box = QRectF(x, kAlbumMarginV, bw, y);
    const QPointF shift = g.box.topLeft();
    for (QRectF* r : {&g.sender, &g.quote, &g.caption})
        if (!r->isNull()) r->translate(shift);
    for (QRectF& t : g.tiles) t.translate(shift);
    g.height = y + 2 * kAlbumMarginV;
    return g;
}

void AlbumMosaic::paint(QPainter& p, qreal width) const {
    const Geometry g = geometry(width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(g.box, MediaLook::bubbleRadius, MediaLook::bubbleRadius);
    // Intersecting rounds the outer tiles at the bubble's corners while keeping the clip the
    // painter came with.
    p.setClipPath(shape, Qt::IntersectClip);
    p.fillRect(g.box, kxBubbleColor(f_.mine, f_.dark));
    if (!g.sender.isNull()) kxPaintSender(p, g.sender, f_.sender, kxSenderColor(f_.mine), f_.role, f_.dark);
    if (!g.quote.isNull()) kxPaintQuote(p, g.quote, quote_, f_.dark);
    for (int i = 0; i < g.tiles.size(); ++i) {
        const QRectF& t = g.tiles[i];
        const TextMessage& it = items_[i];
        thumbs_[size_t(i)]->paint(p, t);
        if (it.mediaKind() == u"video") {
            paintPlayMark(p, t.center(), kTilePlay);
            if (it.mediaSeconds() > 0) {
                const QString clock = mediaClock(it.mediaSeconds());
                const QFont f = Kx::font(MediaLook::stampPx);
                const QSizeF text(std::ceil(QFontMetricsF(f).horizontalAdvance(clock)), std::ceil(QFontMetricsF(f).height()));
                const QRectF pill(t.topLeft() + QPointF(6, 6), mediaPillSize(text));
                paintMediaPill(p, pill);
                p.setFont(f);
                p.setPen(Qt::white);
                p.drawText(pill, Qt::AlignCenter, clock);
            }
        }
        // failedMark works out this same pill position, so the two must change together.
        if (stampOnTile() && i == g.tiles.size() - 1) {
            const QSizeF ps = mediaPillSize(mediaStampSize(meta_));
            const QRectF pill(t.right() - 6 - ps.width(), t.bottom() - 6 - ps.height(), ps.width(), ps.height());
            paintMediaPill(p, pill);
            paintMediaStamp(p, pill.topLeft() + QPointF(MediaLook::pillPadH, MediaLook::pillPadV), meta_, true, f_.dark);
        }
        if (it.localStatus() == u"failed" && it.mediaURL().isEmpty() && (!it.localBytes() || it.localBytes()->isEmpty()))
            paintBrokenCover(p, t, true);
    }
    if (captionText_) captionText_->paint(p, g.caption.topLeft(), g.caption.width(), f_.dark, nullptr);
    p.restore();
}

// The result is null unless the message itself failed; a failed status on another item does not
// count here.
QRectF AlbumMosaic::failedMark(qreal width) const {
    if (f_.message.localStatus() != u"failed") return {};
    const Geometry g = geometry(width);
    const QSizeF s = mediaStampSize(meta_);
    const KxMetaGeometry mg = kxMetaGeometry(meta_);
    if (stampOnTile()) {
        if (g.tiles.isEmpty()) return {};
        const QRectF& t = g.tiles.last();
        const QSizeF ps = mediaPillSize(s);
        return mg.state.translated(QPointF(t.right() - 6 - ps.width() + MediaLook::pillPadH, t.bottom() - 6 - ps.height() + MediaLook::pillPadV));
    }
    return mg.state.translated(QPointF(g.caption.right() - s.width(), g.caption.bottom() - s.height()));
}

MediaHit AlbumMosaic::hit(QPointF pos, qreal width) const {
    const Geometry g = geometry(width);
    if (!g.box.contains(pos)) return {};
    // Tested before the tiles because the mark can lie on the last one, where a tap would
    // otherwise open the picture. The 6 pixels on each side make it easier to hit.
    if (const QRectF mark = failedMark(width); !mark.isNull() && mark.adjusted(-6, -6, 6, 6).contains(pos)) return {MediaHit::Kind::Retry, {}, {}};
    if (!g.sender.isNull() && kxSenderNameRect(g.sender, f_.role).contains(pos)) return {MediaHit::Kind::Sender, {}, {}};
    for (int i = 0; i < g.tiles.size(); ++i)
        if (g.tiles[i].contains(pos)) return {MediaHit::Kind::Media, items_[i].clientMsgID(), {}};
    if (captionText_ && g.caption.contains(pos))
        if (auto tap = captionText_->tapAt(pos - g.caption.topLeft(), g.caption.width())) return {MediaHit::Kind::Link, {}, std::move(tap)};
    return {MediaHit::Kind::Content, {}, {}};
}

bool AlbumMosaic::still() const {
    if (f_.message.localStatus() == u"pending") return false;
    return std::none_of(thumbs_.begin(), thumbs_.end(), [](const auto& t) { return t->moves(); });
}

bool AlbumMosaic::shows(const QString& mediaKey) const {
    for (const auto& t : thumbs_)
        if (t->mediaKey() == mediaKey) return true;
    return false;
}

QList<MediaThumbSpot> AlbumMosaic::thumbs(qreal width) const {
    const Geometry g = geometry(width);
    QList<MediaThumbSpot> out;
    for (int i = 0; i < g.tiles.size(); ++i) out << MediaThumbSpot{items_[i].clientMsgID(), g.tiles[i], 6};
    return out;
}

} // namespace qz
