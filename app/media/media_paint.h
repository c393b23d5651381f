#pragma once
// The small painted pieces the media bodies share: the on-picture pill and stamp, the blurred
// placeholder haze, the broken-media cover, the spinner, pictures fitted or covering a box, the
// caption with its stamp and the quote box. Painters only: no widget, nothing that waits.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

#include "bridge/animated_pictures.h"
#include "kit/kx_bubble_paint.h"
#include "kit/media_body.h"
#include "kit/stamped_text.h"

class QPainter;

namespace qz {

class PictureProvider;

namespace MediaLook {
inline constexpr qreal bubbleRadius = 14;
inline constexpr qreal pillRadius = 9;
inline constexpr qreal pillPadH = 7;
inline constexpr qreal pillPadV = 3;
inline constexpr qreal stampPx = 11;
inline constexpr QRgb stampGrey = 0xFF8B939A;
inline constexpr QRgb readBlue = 0xFF5EB5F7;
inline constexpr QRgb failRed = 0xFFE53935;
inline constexpr QRgb failLight = 0xFFFF8A80;
} // namespace MediaLook

// The stamp row (views, "已编辑 ", time, state) at size 11; on a picture white, else grey (70 %
// white for my own in the dark theme). `failedMark` answers where the tappable failed mark lies.
QSizeF mediaStampSize(const KxMetaLook& look);
void paintMediaStamp(QPainter& p, QPointF at, const KxMetaLook& look, bool onPicture, bool dark, QRectF* failedMark = nullptr);
// A rounded label of black at 55 % around content of this size, padded 7 by 3.
QSizeF mediaPillSize(QSizeF content);
void paintMediaPill(QPainter& p, const QRectF& pill);
// The placeholder: a flat slate with two soft blobs, blurred (made once per size and theme).
void paintMediaHaze(QPainter& p, const QRectF& area, bool dark);
// Black at 60 % with "打不开这个文件" centred in white, 11 px compact else 13 px.
void paintBrokenCover(QPainter& p, const QRectF& area, bool compact);
void paintMediaSpinner(QPainter& p, QPointF centre, qreal diameter, qreal stroke, const QColor& color);
// A crossed-out camera (video) or a broken picture, white, in a square.
void paintBrokenIcon(QPainter& p, const QRectF& square, bool video);
// A round mark of black at 45 % with a white play arrow.
void paintPlayMark(QPainter& p, QPointF centre, qreal diameter);
// The picture scaled to the device size once (kept in the pixmap cache) and drawn inside the
// area (contain) or over it (cover, cut to the area).
void paintPicture(QPainter& p, const QRectF& area, const QImage& image, const QString& key, bool cover);

// Where the frames of a message's picture come from when it may move (a GIF or WebP by its name,
// URL or bytes): its bytes in hand, else the file it was kept in, else its URL's disk copy. None
// for a still picture.
std::optional<AnimatedPictures::Source> movingSourceOf(const TextMessage& m, const QByteArray& bytes);

// Paints the frame of a moving picture due now inside the area (contain) or over it (cover, cut to
// the area), sized as the still picture of that size shows; false while there is none to paint
// (the still shows then). Frames are decoded at the size shown, in the process-wide bounded store,
// and a painted frame asks refresh(key) once when it is over: the picture moves while it is
// painted, and stops when nothing paints it (scrolled away, the page closed).
bool paintMovingFrame(QPainter& p, const QRectF& area, QSize still, const QString& key, const AnimatedPictures::Source& source,
                      QObject* owner, const std::function<void(const QString&)>& refresh, bool cover);

// What a picture provider gives a body now: its picture when decoded; whether it failed lately
// (a failure is not asked again for a minute, so a broken picture does not loop); and a load
// started for `facts` when neither, whose end asks facts.refresh(mediaKey) to repaint.
struct PictureNow {
    QImage image;
    bool failed = false;
};
// Where the body shows the picture (its area, the device scale, cover or contain): a decode that
// lands is scaled to it on the decoders before the body is asked to repaint, so the frame that
// first shows it only copies.
struct PictureShown {
    QSizeF area;
    qreal dpr = 1;
    bool cover = false;
};
PictureShown pictureShownIn(const QPainter& p, const QRectF& area, bool cover);
PictureNow pictureNow(const std::shared_ptr<PictureProvider>& provider, const MediaBodyFacts& facts, const QString& mediaKey,
                      bool learnRatio, std::optional<PictureShown> shown = std::nullopt);
void forgetPictureFailuresForTesting();

// The caption below a picture, with mentions and links, and the grey stamp after it.
class MediaCaption {
public:
    MediaCaption(const QString& text, const MediaBodyFacts& f, const KxMetaLook& meta);
    // Height at an inner width (the text with its stamp).
    qreal height(qreal inner) const;
    void paint(QPainter& p, QPointF at, qreal inner, bool dark, QRectF* failedMark) const;
    std::function<void()> tapAt(QPointF pos, qreal inner) const;

private:
    std::unique_ptr<KxTextLayout> text_;
    KxMetaLook meta_;
    QSizeF stamp_;
};

// The caption shown: the given one trimmed, else the message's text trimmed.
QString shownMediaCaption(const QString& caption, const TextMessage& m);

// The height of a body's quote box for its lines.
qreal mediaQuoteHeight(const KxQuoteLines& q);

// Starts the request for a video's poster frame. Its end remembers the frame's ratio when none is
// known yet and, while owner lives, asks refresh(key) to repaint (a failure too: it shows).
void askPosterFrame(QObject* owner, std::function<void(const QString&)> refresh, const TextMessage& message, const QString& key);

} // namespace qz
