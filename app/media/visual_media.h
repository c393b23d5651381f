#pragma once
// The chat bubble of one picture or video: sender line, quote, the picture (or the video's poster
// frame) sized to its ratio, an optional caption, and the stamp on the picture or after the
// caption. Painted in the message list, never a widget; what it learns (ratio, poster frame)
// lives in VisualMedia under the media key, so a bubble made again paints at the right size at once.

#include <QSizeF>
#include <optional>

#include "bridge/animated_pictures.h"
#include "kit/kx_bubble_paint.h"
#include "kit/media_body.h"

namespace qz {

class PictureProvider;
class MediaCaption;

// Whether a picture of this ratio needs the haze behind it in an area of this size: when the
// ratio is unknown or the area's ratio differs from it by 3 % of it or more.
bool visualNeedsHaze(QSizeF area, std::optional<double> ratio);

class VisualBubble : public MediaBody {
public:
    explicit VisualBubble(MediaBodyFacts facts);
    ~VisualBubble() override;

    struct Geometry {
        QRectF box;
        QRectF sender;
        QRectF quote;
        QRectF picture;
        QRectF caption;
        qreal height = 0;
    };
    const Geometry& geometry(qreal width) const {
        return geo_.at(width, [this](qreal w) { return layoutAt(w); });
    }

    qreal height(qreal width) const override { return geometry(width).height; }
    void paint(QPainter& p, qreal width) const override;
    QRectF box(qreal width) const override { return geometry(width).box; }
    MediaHit hit(QPointF pos, qreal width) const override;
    bool still() const override;
    bool shows(const QString& mediaKey) const override { return mediaKey == key_; }
    QList<MediaThumbSpot> thumbs(qreal width) const override;

    // For tests: what the bubble resolved.
    const QString& mediaKey() const { return key_; }
    std::optional<double> ratio() const { return ratio_; }
    bool broken() const { return broken_; }
    bool hasProvider() const { return bool(provider_); }
    const QString& caption() const { return caption_; }
    bool stampOnPicture() const { return caption_.isEmpty(); }
    // Where the failed mark lies (empty when none) at a width.
    QRectF failedMark(qreal width) const;

private:
    void paintPicture(QPainter& p, const QRectF& area, QRectF* failed) const;
    // Paints the frame of a moving picture due now; false while it has none (the still shows).
    bool paintMovingFrame(QPainter& p, const QRectF& area, QSize still) const;
    MediaBodyFacts f_;
    QString key_;
    std::optional<double> ratio_;
    std::shared_ptr<PictureProvider> provider_;
    // A picture that may move: where its frames come from.
    std::optional<AnimatedPictures::Source> animation_;
    bool broken_ = false;
    QString caption_;
    std::unique_ptr<MediaCaption> captionText_;
    KxMetaLook meta_;
    KxQuoteLines quote_;
    mutable qreal quoteAt_ = -1;
    Geometry layoutAt(qreal width) const;
    LaidOutAt<Geometry> geo_;
};

} // namespace qz
