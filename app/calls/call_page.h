#pragma once
// The call screen over the home screen: `CallStage` folds between the full window and a small
// floating window the user drags (it snaps to the nearer side); `CallOverlay` is the full
// window's content: the peer's face or video, the status line, my video tile, the controls and
// the hints. The floating window shows the peer's video during a live video call and the one-line
// `VoiceChip` otherwise.
//
// Everything is painted. Both views rebuild from a `CallLook` (a copy of what they read of the
// session) whenever the session notifies, and repaint the video only when a track has a new
// frame. The texts, controls and colours come from the pure functions below, so they are checked
// without a screen.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

#include "chat/call_session.h"

namespace qz {

class KxFaces;
class KxTween;
class Timer;
class VideoTrack;

// What the call screen shows of the session at one moment.
struct CallLook {
    CallPhase phase = CallPhase::idle;
    bool video = false;
    QString title;
    QString face;
    bool peerRinging = false;
    bool started = false;
    qint64 elapsed = 0;
    bool micOn = true;
    bool cameraOn = false;
    bool speakerOn = false;
    bool frontCamera = true;
    bool near = false;
    bool minimized = false;
    bool micBlocked = false;
    bool camBlocked = false;
    bool peerMicOn = true;
    bool peerMicBlocked = false;
    bool peerCamBlocked = false;
    CallLink link = CallLink::strong;
    QString linkLabel;
    QString error;

    static CallLook of(const CallSession& session);
    bool operator==(const CallLook&) const = default;
};

enum class CallAction { reject, accept, hangup, mic, speaker, cam, flip };
enum class CallTone { plain, red, green, blue, amber };

struct CallButton {
    QString label;
    CallAction action = CallAction::hangup;
    CallTone tone = CallTone::plain;
};

enum class CallGlyph { micOff, camOff };

struct MicHint {
    QString text;
    CallTone tone = CallTone::amber;
    CallGlyph glyph = CallGlyph::micOff;
};

// The status line under the peer's name.
QString callStatus(const CallLook& look);
// The state line of the voice chip.
QString voiceChipText(const CallLook& look);
// The round buttons at the bottom, left to right.
QList<CallButton> callControls(const CallLook& look);
// The permission bar's text; none while neither the microphone nor the camera is blocked.
std::optional<QString> permissionText(const CallLook& look);
// Which privacy page the bar's button opens: the camera's ("cam") when only the camera is
// blocked, else the microphone's ("").
QString permissionWhat(const CallLook& look);
// The microphone hints of a live call, most important first.
QList<MicHint> micHints(const CallLook& look);
QColor linkColour(CallLink link);
QColor callToneColour(CallTone tone);

// The full window's content, laid out in its own size; t is the stage's fold progress.
class CallOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CallOverlay(CallSession& session, QWidget* parent = nullptr);
    ~CallOverlay() override;

    static constexpr int kTileW = 120;
    static constexpr int kTileH = 180;
    static constexpr qint64 kHudHideMs = 4000;

    void setProgress(double t);
    double progress() const { return t_; }
    // How much of the content shows (a voice window fades it out as it folds).
    void setFade(double opacity);
    // The rounded corners of the folding window; 0 for the full window's square ones.
    void setCorner(qreal radius);
    // Compact once the stage has folded more than half way.
    bool compact() const { return t_ > 0.55; }
    void rebuild();

    bool swapped() const { return swapped_; }
    bool hudVisible() const { return hudVisible_; }
    const CallLook& look() const { return look_; }
    // Where things are, for the clicks of tests and the stage: empty when not shown.
    QRectF tileRect() const;
    QRectF buttonRect(CallAction action) const;
    QRectF foldButtonRect() const;
    QRectF settingsButtonRect() const;
    bool tileShown() const;
    // The tracks in the big picture and in the tile.
    VideoTrack* bigTrack() const;
    VideoTrack* tileTrack() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    enum class Target { none, tile, control, fold, settings, screen };
    void paintContent(QPainter& p) const;
    void armHud();
    void setHud(bool visible);
    void watchTracks();
    void placeTile(bool animate);
    void press(CallAction action);
    QPointF clampTile(QPointF at) const;
    bool tileWanted() const;
    QList<QRectF> controlRects() const;
    double hudOpacity() const;
    void paintBig(QPainter& p, const QImage& frame, bool mirrored, const QRectF& box) const;
    void paintFace(QPainter& p, const QRectF& circle) const;
    void paintCentre(QPainter& p) const;
    // Where the centred status line lies (what a ticking clock repaints).
    QRectF centreStatusRect() const;
    void paintTopLines(QPainter& p) const;
    qreal paintLiveExtras(QPainter& p, qreal top) const;
    void paintTile(QPainter& p) const;
    void paintHud(QPainter& p) const;

    QPointer<CallSession> session_;
    CallLook look_;
    double t_ = 0;
    double fade_ = 1;
    qreal corner_ = 0;
    bool swapped_ = false;
    QPointF tile_{0, 72};
    QPointF tileShownAt_{0, 72};
    QPointF tileFrom_;
    bool tilePlaced_ = false;
    bool dragging_ = false;
    bool pressed_ = false;
    QPointF downAt_;
    QPointF grab_;
    Target target_ = Target::none;
    int targetIndex_ = -1;
    bool hudVisible_ = true;
    qint64 hudShownAt_ = 0;
    Timer* hudTimer_ = nullptr;
    KxTween* hudFade_ = nullptr;
    KxTween* tileMove_ = nullptr;
    KxFaces* faces_ = nullptr;
    QPointer<VideoTrack> big_;
    QPointer<VideoTrack> tileVideo_;
    QList<QMetaObject::Connection> trackLinks_;
};

// The floating voice window's content: the peer, the call's state and an icon.
class VoiceChip : public QWidget {
    Q_OBJECT
public:
    explicit VoiceChip(QWidget* parent = nullptr);
    void setLook(const CallLook& look);
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CallLook look_;
    double opacity_ = 0;
    KxFaces* faces_ = nullptr;
};

// The outer view: the full window or the floating window, folding between them.
class CallStage : public QWidget {
    Q_OBJECT
public:
    explicit CallStage(CallSession& session, QWidget* parent = nullptr);
    ~CallStage() override;

    static constexpr qint64 kFoldMs = 340;
    static constexpr qint64 kSnapMs = 260;
    static constexpr int kEdge = 8;

    // 0 = full window, 1 = floating window.
    double fold() const;
    // The floating window's size for the call as it is now.
    QSizeF windowSize() const;
    bool videoWindow() const;
    // Where the stage's box lies in the stage's own coordinates.
    QRectF box() const { return box_; }
    QPointF windowPos() const { return pos_; }
    // The folded video window's red button, empty when not shown.
    QRectF hangupRect() const;
    // The radius of the box's rounded corners as far as it has folded.
    qreal corner() const { return corner_; }
    CallOverlay* overlay() const { return overlay_; }
    VoiceChip* chip() const { return chip_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void sync();
    void relayout();
    void clampWindow();
    void snap();
    void repaintUncovered();

    QPointer<CallSession> session_;
    CallLook look_;
    CallOverlay* overlay_ = nullptr;
    VoiceChip* chip_ = nullptr;
    QWidget* cover_ = nullptr;
    KxTween* fold_ = nullptr;
    bool folding_ = false;   // running (or last run) towards the floating window
    KxTween* snap_ = nullptr;
    QPointF pos_{0, 88};
    bool placed_ = false;
    QPointF snapFrom_;
    QPointF snapTo_;
    QRectF box_;
    qreal corner_ = 0;
    // Where the window has been since its last motion ended (this widget's coordinates).
    QRect trail_;
    bool shaped_ = false;
    // A press on the floating window: where, and whether it became a drag or began on the button.
    std::optional<QPointF> down_;
    QPointF grab_;
    bool moved_ = false;
    bool onHangup_ = false;
};

} // namespace qz
