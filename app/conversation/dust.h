#pragma once
// The delete animation's pictures and grains: the rows of deleted messages are captured as
// pictures, cut into square grains, and the grains drift up and to the right while they shrink and
// fade. The maths are plain functions (tests read them exactly); DustPainter draws one frame and
// DustCloud runs the 1100 ms animation on the window's top overlay, outliving the view that
// started it.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <functional>

class QPainter;
class QRandomGenerator;

namespace qz {

class KxTween;

namespace Dust {
constexpr qint64 kCloudMs = 1100;      // the cloud's clock
constexpr qint64 kPlayMs = 320;        // play() returns this long after the rows vanished
constexpr qint64 kCollapseMs = 320;    // the vanished rows shrink to nothing in this time
constexpr qint64 kDustingMs = 4000;    // rows stay hidden this long (the messages are gone by then)
constexpr int kMaxPieces = 30;
constexpr qreal kMaxRatio = 2;
constexpr int kAlphaMin = 24;          // a cell whose middle is fainter gets no grain
constexpr qreal kMove = 0.44;          // each grain moves for this share of the clock
constexpr qreal kStagger = 0.42;       // left to right start spread
constexpr qreal kJitter = 0.14;        // random extra start delay
constexpr qreal kGrainBudget = 14000 / 0.45;   // about this many grains for any area
// The farthest a grain drifts (right, up): a row this close outside the list can still show.
constexpr qreal kDriftRight = 24 + 70;
constexpr qreal kDriftUp = 18 + 64;
} // namespace Dust

// One captured row.
struct DustPiece {
    QImage image;    // the row's picture at `ratio`
    QRectF rect;     // its place on the overlay (logical pixels)
    qreal ratio = 1; // picture pixels per logical pixel
    // The picture readable pixel by pixel (32-bit premultiplied ARGB), null when reading it failed.
    QImage pixels;
};

struct DustGrain {
    QRect src;       // a square of the picture (picture pixels), cut at the picture's edges
    QPointF home;    // start point on the overlay (logical pixels)
    QPointF drift;   // the offset it travels (logical pixels)
    qreal delay = 0; // its start as a share of the clock, 0 .. 0.56
};

// The grain edge in logical pixels for pieces covering `area` square logical pixels in all.
qreal dustStep(qreal area);
// The grain edge in picture pixels for a piece of this ratio: at least 2.
int dustGrainSize(qreal step, qreal ratio);
// The grains of one piece, every cell of the picture whose middle is opaque enough (every cell
// when the piece has no readable pixels).
QList<DustGrain> grainsOf(const DustPiece& piece, qreal step, QRandomGenerator& random);
// The grains of every piece, with the step for their total area.
QList<QList<DustGrain>> grainsOfAll(const QList<DustPiece>& pieces, QRandomGenerator& random);

// Where and how a grain is drawn at clock value t (0..1).
struct DustPose {
    bool shown = false;
    QPointF topLeft;   // logical pixels
    qreal scale = 1;   // picture pixels to logical pixels
    qreal opacity = 1;
};
DustPose dustPose(const DustGrain& grain, qreal t, qreal ratio);
// The easing of a grain's travel (ease-out cubic).
qreal dustEase(qreal d);

// Draws the pieces' grains for a clock value, clipped to the list's box. Each piece's grains are
// drawn in one pass over its picture with nearest-pixel sampling into a frame buffer that the
// painter then draws once.
class DustPainter {
public:
    DustPainter(const QList<DustPiece>* pieces, const QList<QList<DustGrain>>* grains, QRectF clip);
    void paint(QPainter& p, qreal t);
    QRectF clip() const { return clip_; }

private:
    const QList<DustPiece>* pieces_;
    const QList<QList<DustGrain>>* grains_;
    QRectF clip_;
    QImage frame_;
};

// The running animation over the window: ignores the pointer and removes itself (releasing the
// pictures) when its clock completes.
class DustCloud : public QWidget {
    Q_OBJECT
public:
    // `host` is the top overlay (the window); pieces and clip in its coordinates. The grains are
    // made here when none are given.
    DustCloud(QWidget* host, QList<DustPiece> pieces, QRectF clip, QList<QList<DustGrain>> grains = {});
    ~DustCloud() override;
    // Called once when the clock completes, just before the cloud removes itself.
    void setOnDone(std::function<void()> done) { onDone_ = std::move(done); }
    qreal clock() const;
    int grainCount() const;
    const QList<DustPiece>& pieces() const { return pieces_; }
    // How many clouds are alive now (tests and the idle check).
    static int alive();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void done();
    QList<DustPiece> pieces_;
    QList<QList<DustGrain>> grains_;
    DustPainter painter_;
    KxTween* clock_ = nullptr;
    std::function<void()> onDone_;
};

} // namespace qz
