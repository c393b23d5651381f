#pragma once
// The conversation's small animations and painted decorations, besides the delete animation
// (dust.h): the reaction chip's pop, the press-and-hold shrink, the slide-in of arriving
// messages, the voice clip waveform, and the widgets shown while recording (rings around the
// microphone, the elapsed-time banner) and while files are dragged over the window (the veil).
//
// Every animation reads qz::Clock through a frame driver that runs only while something moves,
// so an idle window fires no timer.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace qz {

class Timer;

// ---- curves and values ----

namespace Fx {
constexpr qint64 kPopMs = 650;
constexpr qint64 kPopWindowMs = 1500;    // a live reaction this recent pops its chip
constexpr qint64 kArriveMs = 280;
constexpr qint64 kPressArmMs = 180;
constexpr qint64 kPressShrinkMs = 220;
constexpr qint64 kPressSpringMs = 460;
constexpr qreal kPressScale = 0.95;
constexpr qreal kPressMin = 0.84;
constexpr qreal kPressMax = 1.14;
constexpr qint64 kWavePhaseMs = 700;
constexpr qint64 kMicPulseMs = 1400;
constexpr qint64 kBannerPulseMs = 700;
constexpr int kBannerWarnAt = 540;       // from here the hint counts down
constexpr int kRecordLimit = 600;
constexpr int kWaveColumns = 18;
constexpr int kMicWavesSize = 260;
} // namespace Fx

// The standard curves the effects name.
qreal easeOutCubic(qreal t);   // cubic Bézier (0.215, 0.61, 0.355, 1)
qreal easeOut(qreal t);        // cubic Bézier (0.25, 0.1, 0.25, 1)

// A reaction chip's pop at value v (0..1): scale about its centre and lift in pixels.
struct PopInPose {
    qreal scale = 1;
    qreal lift = 0;
};
PopInPose popInPose(qreal v);

// An arriving row at value v (0..1): its opacity and how far below its place it is drawn
// (a share of its own height).
struct ArrivePose {
    qreal opacity = 1;
    qreal below = 0;
};
ArrivePose arrivePose(qreal v);

// The waveform's column i (0..17): its level (0.25..1) and whether it counts as played.
qreal waveLevel(int column, bool playing, qreal phase);
bool wavePlayed(int column, qreal progress);
// Paints the waveform into a box: bars (22 px high in bubbles) or dots (18 px in the draft bar,
// in `color`, white when none).
void paintWaveform(QPainter& p, const QRectF& box, bool playing, qreal progress, qreal phase, bool dots,
                   std::optional<QColor> color = std::nullopt);

// One of the three rings around the microphone at pulse value t.
struct MicRing {
    qreal radius = 0;
    qreal width = 0;
    qreal opacity = 0;
};
MicRing micRing(int i, qreal t);
// Paints the rings centred in a 260 x 260 box.
void paintMicWaves(QPainter& p, QPointF centre, qreal t);

// The recording banner's texts after `seconds`.
QString recordingLabel(int seconds);   // "正在录音 0:05"
QString recordingHint(int seconds);    // "松手结束", from 540 s "还剩 %s 秒"

// ---- frame driver ----

// Calls `frame` every 16 ms on qz::Clock while started; stops itself when `frame` answers false,
// and rests while the watched widget is hidden.
class FrameDriver : public QObject {
    Q_OBJECT
public:
    FrameDriver(QWidget* watched, std::function<bool()> frame);
    void start();
    void stop();
    bool running() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void tick();
    QPointer<QWidget> watched_;
    std::function<bool()> frame_;
    Timer* timer_;
    bool wanted_ = false;
};

// ---- widgets ----

// The pulsing rings around the microphone while a clip is recorded. It lies on the window (so
// the rings pass the composer's edges), centred on `anchor`, and lets the pointer through.
class MicWaves : public QWidget {
    Q_OBJECT
public:
    explicit MicWaves(QWidget* anchor);
    qreal pulse() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void place();
    QPointer<QWidget> anchor_;
    FrameDriver* driver_;
    qint64 since_ = 0;
};

// Shown in place of the composer field while a clip is recorded: a pulsing dot, the elapsed
// time counted from its creation, and the hint (a countdown near the limit).
class RecordingBanner : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBanner(QWidget* parent = nullptr);
    int seconds() const { return seconds_; }
    QString label() const { return recordingLabel(seconds_); }
    QString hint() const { return recordingHint(seconds_); }
    qreal dotOpacity() const;
    QSize sizeHint() const override { return {240, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Timer* ticker_;
    FrameDriver* pulse_;
    int seconds_ = 0;
    qint64 since_ = 0;
};

// Covers the conversation while files are dragged over the window; lets the pointer through.
class DropVeil : public QWidget {
    Q_OBJECT
public:
    explicit DropVeil(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace qz
