/*
 * Draws the moving parts of the conversation view: voice waveforms, the rings and elapsed time of
 * a recording, and the veil over a drop target. The painting functions take a phase or progress
 * from 0 to 1, and the two recording widgets derive theirs from Clock::monotonic() and the moment
 * they were made. FrameDriver supplies the beat by calling a frame function while its widget is
 * visible, and that function asks for a repaint. Since paintEvent works out the phase afresh, a
 * late frame affects smoothness but not speed.
 */
#include "conversation_effects.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <vector>

#include "clock.h"
#include "kit/kx_style.h"
#include "base/l10n.h"

namespace qz {

namespace {
// About 60 frames a second.
constexpr qint64 kFrameMs = 16;
constexpr QRgb kRecordRed = 0xFFE53935;
constexpr QRgb kEffectAccent = 0xFF3390EC;
constexpr QRgb kWavePlayed = 0xFF3390EC;
constexpr QRgb kWaveRest = 0xFF8E9BA7;
// The leading byte is alpha: 0xD9 is 217 of 255, so about 15 percent of the view still shows
// through.
constexpr QRgb kVeil = 0xD91F6FF0;

// The part after the decimal point, which wraps a growing phase back into 0..1: 1.25 gives 0.25.
qreal fraction(qreal x) { return x - std::floor(x); }

// A repeating value 0..1 over `period` since `since`.
qreal cycle(qint64 since, qint64 period) { return qreal((Clock::monotonic() - since) % period) / period; }

} // namespace

qreal easeOutCubic(qreal t) { return KxCurve::bezier(0.215, 0.61, 0.355, 1.0, t); }
qreal easeOut(qreal t) { return KxCurve::bezier(0.25, 0.1, 0.25, 1.0, t); }

// The first value grows from 0.2 towards 1 along an elastic curve, so it overshoots before it
// settles. The second is a swing that is zero at both ends and 5 at v = 0.5, from 10 * 1 * 0.5.
PopInPose popInPose(qreal v) {
    v = std::clamp(v, 0.0, 1.0);
    return {KxCurve::elasticOut(v) * 0.8 + 0.2, 10 * std::sin(M_PI * v) * (1 - v)};
}

// The two values run against each other: at v = 0 they are 0 and 1.05, at v = 1 they are 1 and 0.
// Input outside 0..1 is held at the nearer end.
ArrivePose arrivePose(qreal v) {
    const qreal e = easeOutCubic(std::clamp(v, 0.0, 1.0));
    return {e, 1.05 * (1 - e)};
}

// Makes an uneven but repeatable bar height from the column number alone, with no audio data.
// Columns 0, 1 and 2 give remainders 0, 7 and 4, so levels of 0.35, about 0.74 and about 0.57, and
// the pattern repeats after ten columns. Playing adds up to 0.25, shifted from column to column by
// the sine; 0.85 + 0.25 would pass 1, hence the clamp.
qreal waveLevel(int column, bool playing, qreal phase) {
    qreal level = ((17 * column) % 10) / 18.0 + 0.35;
    if (playing) level += (std::sin(column + 2 * M_PI * phase) * 0.5 + 0.5) * 0.25;
    return std::clamp(level, 0.25, 1.0);
}

// A column counts as played once progress has reached its right edge. Progress 0 marks none, and
// progress 1 marks the last column too.
bool wavePlayed(int column, qreal progress) { return qreal(column + 1) / Fx::kWaveColumns <= progress; }

// Has two looks. Dots use `color`, or white without one, and ignore `playing` and `phase`; bars
// use the fixed played and rest colours and ignore `color`. The save and restore keep the changed
// opacity, pen and brush from reaching the caller.
void paintWaveform(QPainter& p, const QRectF& box, bool playing, qreal progress, qreal phase, bool dots, std::optional<QColor> color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal step = box.width() / Fx::kWaveColumns;
    const qreal mid = box.center().y();
    if (dots) {
        p.setPen(Qt::NoPen);
        QColor c = color.value_or(QColor(Qt::white));
        for (int i = 0; i < Fx::kWaveColumns; ++i) {
            const bool played = wavePlayed(i, progress);
            p.setOpacity(played ? 1.0 : 0.7);
            p.setBrush(c);
            const qreal r = played ? 2.2 : 1.6;
            // Half a step is added so that the marks sit in the middle of their columns and the
            // first and last keep clear of the box's edges.
            p.drawEllipse(QPointF(box.left() + (i + 0.5) * step, mid), r, r);
        }
    } else {
        QPen pen(QColor::fromRgba(kWaveRest), 2.4, Qt::SolidLine, Qt::RoundCap);
        for (int i = 0; i < Fx::kWaveColumns; ++i) {
            pen.setColor(QColor::fromRgba(wavePlayed(i, progress) ? kWavePlayed : kWaveRest));
            p.setPen(pen);
            const qreal x = box.left() + (i + 0.5) * step;
            const qreal h = box.height() * waveLevel(i, playing, phase);
            p.drawLine(QPointF(x, mid - h / 2), QPointF(x, mid + h / 2));
        }
    }
    p.restore();
}

// Rings 0, 1 and 2 run a third of a cycle apart. As m goes from 0 to 1 a ring widens from radius
// 40 to 132, thins from 14 to 6 and fades from 0.5 to 0, so its jump back to the start is not
// seen. Ring 0 at t = 0.5 has radius 86, width 10 and opacity 0.25.
MicRing micRing(int i, qreal t) {
    const qreal m = fraction(i / 3.0 + t);
    return {40 + 92 * m, 14 - 8 * m, (1 - m) * 0.5};
}

namespace {

// The rings are drawn pixel by pixel from each pixel's distance to the centre: four antialiased
// rings over 260 x 260 pixels cost a fraction of what the raster engine's path filling does.
struct RingCanvas {
    int size = 0;
    std::vector<float> distance;   // per pixel, from the box's centre
    QImage image;
    void prepare(int px) {
        // The distances depend on the size alone, so they are worked out once and reused for the
        // following frames.
        if (size == px) return;
        size = px;
        distance.resize(size_t(px) * size_t(px));
        const float c = px / 2.0f;
        // The added 0.5 measures from the middle of each pixel, which keeps the rings symmetric
        // about the centre.
        for (int y = 0; y < px; ++y)
            for (int x = 0; x < px; ++x) distance[size_t(y) * px + x] = std::hypot(x + 0.5f - c, y + 0.5f - c);
        // The new image's pixels are uninitialised; paintMicWaves writes every one of them on each
        // call, so no clearing is needed.
        image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
    }
};

// One canvas shared by all calls, holding a single size at a time. Painting at a different pixel
// ratio makes prepare() rebuild it.
RingCanvas& ringCanvas() {
    static RingCanvas canvas;
    return canvas;
}

struct Ring {
    float radius, half, alpha, r, g, b;   // colour channels 0..1
};

} // namespace

void paintMicWaves(QPainter& p, QPointF centre, qreal t) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Works in device pixels so the rings stay sharp on scaled screens: a 260 pixel box at a ratio
    // of 1.5 gives 390. The radii and widths below are multiplied by k for the same reason.
    const int px = int(std::ceil(Fx::kMicWavesSize * dpr));
    RingCanvas& canvas = ringCanvas();
    canvas.prepare(px);
    const float k = float(dpr);
    std::array<Ring, 4> rings;
    // A still, half-transparent black ring from radius 35 to 57. Being first, it lies under the
    // red ones.
    rings[0] = {46 * k, 11 * k, 0.45f, 0, 0, 0};
    const QColor red = QColor::fromRgba(kRecordRed);
    for (int i = 0; i < 3; ++i) {
        const MicRing r = micRing(i, t);
        rings[size_t(i) + 1] = {float(r.radius) * k, float(r.width / 2) * k, float(r.opacity), float(red.redF()), float(red.greenF()), float(red.blueF())};
    }
    // The farthest reach of a moving ring: the largest radius 132 plus half the largest width, 7,
    // and one pixel for the soft edge. Beyond it a pixel is transparent and the ring loop is
    // skipped.
    const float outer = (40 + 92 + 7) * k + 1;
    quint32* out = reinterpret_cast<quint32*>(canvas.image.bits());
    // Counted in pixels of four bytes, to step through the rows with a quint32 pointer.
    const qsizetype stride = canvas.image.bytesPerLine() / 4;
    for (int y = 0; y < px; ++y) {
        const float* d = canvas.distance.data() + size_t(y) * px;
        quint32* line = out + y * stride;
        for (int x = 0; x < px; ++x) {
            const float dist = d[x];
            if (dist > outer) {
                line[x] = 0;
                continue;
            }
            // Source-over of each ring in turn, premultiplied.
            float a = 0, r = 0, g = 0, b = 0;
            for (const Ring& ring : rings) {
                // Gives an edge one pixel wide. With a radius of 40 and a half width of 7, a
                // distance of 46.5 is fully covered, 47 half covered and 47.5 not at all.
                const float cover = std::clamp(ring.half + 0.5f - std::abs(dist - ring.radius), 0.0f, 1.0f);
                if (cover <= 0) continue;
                const float sa = cover * ring.alpha;
                r = ring.r * sa + r * (1 - sa);
                g = ring.g * sa + g * (1 - sa);
                b = ring.b * sa + b * (1 - sa);
                a = sa + a * (1 - sa);
            }
            // The channels are already multiplied by alpha, as the image's format demands. Adding
            // 0.5 rounds to the nearest step instead of cutting off.
            line[x] = qRgba(int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f), int(a * 255 + 0.5f));
        }
    }
    // The offset below is in logical units: 390 pixels at a ratio of 1.5 are 260 units wide, so
    // the image starts 130 units left of and above the centre.
    canvas.image.setDevicePixelRatio(dpr);
    p.drawImage(centre - QPointF(px / (2 * dpr), px / (2 * dpr)), canvas.image);
}

// Minutes are not padded but seconds are: 65 gives 1:05. Negative input reads as 0:00.
QString recordingLabel(int seconds) {
    seconds = std::max(0, seconds);
    return L(QStringLiteral("正在录音 %s"), QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0')));
}

// Switches from the release hint to a countdown at kBannerWarnAt. The rest is held at zero in case
// the count runs past the limit.
QString recordingHint(int seconds) {
    if (seconds < Fx::kBannerWarnAt) return L(QStringLiteral("松手结束"));
    return countL(std::max(0, Fx::kRecordLimit - seconds), QStringLiteral("还剩 1 秒"), QStringLiteral("还剩 %s 秒"));
}

// ---- FrameDriver ----

FrameDriver::FrameDriver(QWidget* watched, std::function<bool()> frame)
    : QObject(watched), watched_(watched), frame_(std::move(frame)), timer_(new Timer(this)) {
    // `watched` is also the parent, so the driver goes when the widget does.
    timer_->setInterval(kFrameMs);
    connect(timer_, &Timer::timeout, this, &FrameDriver::tick);
    if (watched) watched->installEventFilter(this);
}

// Remembers the wish even if the widget is hidden; eventFilter then starts the timer when the
// widget is shown.
void FrameDriver::start() {
    wanted_ = true;
    if (!timer_->isActive() && watched_ && watched_->isVisible()) timer_->start(kFrameMs);
}

void FrameDriver::stop() {
    wanted_ = false;
    timer_->stop();
}

bool FrameDriver::running() const { return timer_->isActive(); }

bool FrameDriver::eventFilter(QObject* o, QEvent* e) {
    // A hidden view paints nothing and its driver rests; it picks up where the clock is on show.
    if (o == watched_ && e->type() == QEvent::Show && wanted_ && !timer_->isActive()) timer_->start(kFrameMs);
    return false;
}

// For a hidden widget just the timer stops and wanted_ stays set, so showing it resumes the beat.
// A frame function that returns false, or a missing one, goes through stop(), which clears the
// wish and needs a new start().
void FrameDriver::tick() {
    if (!watched_ || !watched_->isVisible()) {
        timer_->stop();
        return;
    }
    if (!frame_ || !frame_()) stop();
}

// ---- MicWaves ----

MicWaves::MicWaves(QWidget* anchor) : QWidget(anchor->window()), anchor_(anchor), since_(Clock::monotonic()) {
    // The parent is the anchor's window, not the anchor, because the rings are larger than the
    // button box and would be clipped by it. raise() then puts them above the window's other
    // children.
    setObjectName(QStringLiteral("MicWaves"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(Fx::kMicWavesSize, Fx::kMicWavesSize);
    driver_ = new FrameDriver(this, [this] {
        update();
        return true;
    });
    // Watches both the window and the anchor, since a change to either can move the spot the rings
    // belong on.
    window()->installEventFilter(this);
    anchor->installEventFilter(this);
    place();
    show();
    raise();
    driver_->start();
}

qreal MicWaves::pulse() const { return cycle(since_, Fx::kMicPulseMs); }

void MicWaves::place() {
    if (!anchor_) return;
    const QPoint c = anchor_->mapTo(window(), anchor_->rect().center());
    // QRect::center() rounds down for even sizes: a 56 pixel box gives 27, and the added 1 brings
    // it to the true middle, 28.
    move(c.x() - width() / 2 + 1, c.y() - height() / 2 + 1);
}

// Being outside the anchor's own tree, the widget has to copy the anchor's showing and hiding by
// hand. It returns false so that the watched widgets still get their events.
bool MicWaves::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest: place(); break;
    case QEvent::Show:
        if (o == anchor_) {
            show();
            driver_->start();
        }
        break;
    case QEvent::Hide:
        if (o == anchor_) hide();
        break;
    default: break;
    }
    return false;
}

void MicWaves::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMicWaves(p, QRectF(rect()).center(), pulse());
}

// ---- RecordingBanner ----

RecordingBanner::RecordingBanner(QWidget* parent) : QWidget(parent), ticker_(new Timer(this)), since_(Clock::monotonic()) {
    setObjectName(QStringLiteral("RecordingBanner"));
    setFixedHeight(40);
    ticker_->setInterval(1000);
    connect(ticker_, &Timer::timeout, this, [this] {
        // The elapsed time is a count of one-second ticks, while the dot's pulse is taken from the
        // clock.
        ++seconds_;
        update();
    });
    ticker_->start();
    pulse_ = new FrameDriver(this, [this] {
        // Repaints just the strip with the dot, which spans x = 4 to 18. The text starts at 26 and
        // is redrawn by the ticker.
        update(QRect(0, 0, 24, height()));
        return true;
    });
    pulse_->start();
}

qreal RecordingBanner::dotOpacity() const {
    // Forth and back: 700 ms up, 700 ms down.
    const qreal c = cycle(since_, 2 * Fx::kBannerPulseMs) * 2;
    const qreal v = c <= 1 ? c : 2 - c;
    return 0.35 + 0.65 * v;
}

void RecordingBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setOpacity(dotOpacity());
    p.setBrush(QColor::fromRgba(kRecordRed));
    p.drawEllipse(QRectF(4, mid - 7, 14, 14));
    p.setOpacity(1);
    const QFont lf = Kx::font(14, 600);
    p.setFont(lf);
    p.setPen(QColor::fromRgba(kEffectAccent));
    const QString text = label();
    const qreal lx = 4 + 14 + 8;
    const qreal lw = QFontMetricsF(lf).horizontalAdvance(text);
    p.drawText(QRectF(lx, 0, lw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    const bool warn = seconds_ >= Fx::kBannerWarnAt;
    const QFont hf = Kx::font(13);
    p.setFont(hf);
    p.setPen(warn ? QColor::fromRgba(kRecordRed) : Kx::sub(this));
    // Centred in the banner, but never over the elapsed time.
    const QString h = hint();
    const qreal hw = QFontMetricsF(hf).horizontalAdvance(h);
    // With a width of 300 and a 60 pixel hint, the centre would put it at 120. If the label is 100
    // wide it ends at 126, so the hint moves to 138.
    const qreal hx = std::max((width() - hw) / 2, lx + lw + 12);
    p.drawText(QRectF(hx, 0, hw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, h);
}

// ---- DropVeil ----

DropVeil::DropVeil(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DropVeil"));
    // The veil is there to be seen; mouse events pass through to the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void DropVeil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(kVeil));
    const QString text = L(QStringLiteral("松手即可发送"));
    QFont f = Kx::font(22, 700);
    f.setUnderline(false);
    const QFontMetricsF fm(f);
    const qreal icon = 64, gap = 14;
    // Icon, gap and text are centred as one block. With a text height of 30 the block is 108 high,
    // so in a 400 pixel view it starts at 146.
    const qreal total = icon + gap + fm.height();
    const qreal top = (height() - total) / 2;
    const QRectF box((width() - icon) / 2, top, icon, icon);
    // A download mark: an arrow into an open tray.
    const qreal u = icon / 24;
    QPen pen(Qt::white, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    p.drawLine(o + QPointF(12 * u, 3 * u), o + QPointF(12 * u, 15 * u));
    QPainterPath head;
    head.moveTo(o + QPointF(7 * u, 10.5 * u));
    head.lineTo(o + QPointF(12 * u, 15.5 * u));
    head.lineTo(o + QPointF(17 * u, 10.5 * u));
    p.drawPath(head);
    QPainterPath tray;
    tray.moveTo(o + QPointF(4 * u, 15 * u));
    tray.lineTo(o + QPointF(4 * u, 20 * u));
    tray.lineTo(o + QPointF(20 * u, 20 * u));
    tray.lineTo(o + QPointF(20 * u, 15 * u));
    p.drawPath(tray);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, top + icon + gap, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
}

} // namespace qz
