#pragma once
// An album of two or more pictures and videos sent together, as one bubble: the pictures tiled in
// rows of one to three, with the sender line, a quote, a caption and the stamp. Painted in the
// message list; each tile's picture comes from the process-wide caches (MediaThumb).

#include <QList>
#include <QSizeF>
#include <memory>

#include "bridge/animated_pictures.h"
#include "kit/kx_bubble_paint.h"
#include "kit/media_body.h"

namespace qz {

class PictureProvider;
class MediaCaption;

// Tiles per row, top to bottom, for n pictures (n clamped to 1 .. 9).
QList<int> albumRows(int n);

// The picture of one tile: the poster frame of a video, else the message's bytes, its kept file
// or its URL; a late result repaints the rows of its key.
class MediaThumb {
public:
    MediaThumb(const TextMessage& message, const MediaBodyFacts& facts);
    // Covers the box, or a flat placeholder while there is nothing to show.
    void paint(QPainter& p, const QRectF& box) const;
    const QString& mediaKey() const { return key_; }
    // Whether the tile's picture was found to move (its row is then painted afresh each time).
    bool moves() const;

private:
    TextMessage message_;
    const MediaBodyFacts* facts_;
    QString key_;
    std::shared_ptr<PictureProvider> image_;
    // A picture that may move: where its frames come from.
    std::optional<AnimatedPictures::Source> animation_;
};

class AlbumMosaic : public MediaBody {
public:
    explicit AlbumMosaic(MediaBodyFacts facts);
    ~AlbumMosaic() override;

    struct Geometry {
        QRectF box;
        QRectF sender;
        QRectF quote;
        QList<QRectF> tiles;   // one per shown item, in order
        QRectF caption;
        qreal height = 0;
    };
    const Geometry& geometry(qreal width) const {
        return geo_.at(width, [this](qreal w) { return layoutAt(w); });
    }
    // The bubble's width for a body width.
    qreal bubbleWidth(qreal width) const;

    qreal height(qreal width) const override { return geometry(width).height; }
    void paint(QPainter& p, qreal width) const override;
    QRectF box(qreal width) const override { return geometry(width).box; }
    MediaHit hit(QPointF pos, qreal width) const override;
    bool still() const override;
    bool shows(const QString& mediaKey) const override;
    QList<MediaThumbSpot> thumbs(qreal width) const override;

    int shownItems() const { return int(thumbs_.size()); }
    const QString& caption() const { return caption_; }
    bool stampOnTile() const { return caption_.isEmpty(); }
    QRectF failedMark(qreal width) const;

private:
    MediaBodyFacts f_;
    QList<TextMessage> items_;
    std::vector<std::unique_ptr<MediaThumb>> thumbs_;
    QString caption_;
    QString quoteText_;
    std::unique_ptr<MediaCaption> captionText_;
    KxMetaLook meta_;
    mutable KxQuoteLines quote_;
    mutable qreal quoteAt_ = -1;
    Geometry layoutAt(qreal width) const;
    LaidOutAt<Geometry> geo_;
};

} // namespace qz
