#pragma once
// The full-screen picture and video viewer. It lies over the whole window as a route that is not
// opaque and draws everything itself: the flight of the tapped thumbnail into place and back, the
// veil, the pages (a PhotoPane per picture, the video page with its controls), the bars, the page
// buttons and the edge strip. Its tweens run on qz::Clock, and nothing ticks once it is settled.

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "bridge/animated_pictures.h"
#include "kit/media_pages.h"
#include "bridge/net_image.h"

namespace qz {

class KxTween;
class Timer;
class VideoController;

namespace media_view {
inline constexpr qint64 kOpenMs = 340;
inline constexpr qint64 kCloseMs = 280;
inline constexpr qint64 kSnapMs = 220;
inline constexpr qint64 kPageMs = 260;
inline constexpr qint64 kRatioWaitMs = 300;
inline constexpr qreal kTopBar = 52;
inline constexpr qreal kBottomBar = 48;
inline constexpr qreal kVideoRow = 56;
inline constexpr qreal kCaptionRow = 64;
inline constexpr qreal kEdgeStrip = 28;
inline constexpr qreal kPageStrip = 96;
inline constexpr qreal kCloseDistance = 88;
inline constexpr qreal kCloseSpeed = 760;     // logical pixels a second
inline constexpr qreal kUpDamping = 0.28;
inline constexpr qint64 kScrubSeekMs = 120;
inline constexpr qint64 kRestartWindowMs = 250;
inline constexpr qint64 kPaintedMs = 90;

// Width / height of a message's picture: its own size, else the ratio learned for its client ID,
// else 0.75.
double ratioOf(const TextMessage& m, const QHash<QString, double>& learned);
// The largest rectangle of ratio centred in area (a ratio not above 0 counts as 0.75).
QRectF containRect(const QRectF& area, double ratio);
// How far a drag-to-close went, 0..1 (280 px is all the way).
double dragFraction(QPointF drag);
// The fit rectangle shrunk by the drag (to 0.82 at most) and moved with it.
QRectF draggedRect(const QRectF& fit, QPointF drag);
// A drag step added to the drag so far; what lies upwards of the start is damped.
QPointF dragStep(QPointF drag, QPointF step);
// Whether a released drag closes the viewer: 89 px down or sideways, or a flick faster than
// 760/s down or sideways.
bool dragCloses(QPointF drag, QPointF velocity);
// Cubic easing.
double easeOutCubic(double t);
double easeInCubic(double t);
} // namespace media_view

// Reaches the current page's zoom from the viewer's keys; the active pane writes itself in.
struct ZoomRemote {
    std::function<void(double factor)> zoomBy;
};

// One picture page: chooses the best source (the local bytes, bytes it fetched itself, a finished
// download, the disk-cached network picture), shows the preview at once, decodes the picture off
// the UI thread at the pane's size times the pixel ratio (at full resolution only once zoom
// needs it), and zooms and pans while it is the current page.
class PhotoPane : public QObject {
    Q_OBJECT
public:
    PhotoPane(QString url, std::optional<QByteArray> bytes, PictureRef preview, QString key, QObject* parent = nullptr);

    void setActive(bool active, ZoomRemote* remote);
    // The picture's width / height when the message tells it (0: unknown).
    void setRatioHint(double ratio) { ratioHint_ = ratio; }
    // The file's name: a GIF or WebP by its name may move, as it does in its bubble.
    void setName(const QString& name) { name_ = name; }
    // Whether the last paint showed a frame of a moving picture.
    bool showedMovingFrame() const { return movingShown_; }
    bool active() const { return active_; }
    // Lays the pane out (logical pixels) at a pixel ratio; the first layout starts the decode.
    void setGeometry(const QRectF& pane, qreal dpr);
    const QRectF& geometry() const { return pane_; }
    void paint(QPainter& p, const QRectF& pane, bool withZoom) const;

    // Zoom by a factor about the pane's centre: 1.25 in, 0.8 out, 0 back to 1.
    void zoomBy(double factor);
    // A gesture's step: scale about a point (pinch, wheel) or pan (only while zoomed); the end of
    // an interaction reads the zoom again.
    void scaleAbout(double factor, QPointF at);
    void panBy(QPointF delta);
    void endInteraction() { readZoom(); }

    double scale() const;
    bool zoomed() const { return zoomed_; }
    const QTransform& transform() const { return transform_; }
    std::function<void(bool)> onZoomed;

    // What shows: a decoded picture, the preview, nothing yet, or the failure text.
    bool hasPicture() const { return !image_.isNull(); }
    bool hasPreview() const { return !preview_.isNull(); }
    bool failed() const;
    bool pulling() const { return pulling_; }
    int decodedWidth() const { return decodedWidth_; }
    const QImage& image() const { return image_; }

Q_SIGNALS:
    void changed();

private:
    void load();
    void loadFrom(PictureRef source, int width);
    void pictureFailed();
    void pullIfNeeded();
    QCoro::Task<void> pull();
    void readZoom();
    void setZoomed(bool zoomed);
    void clampPan();
    PictureRef sourceAt(int width) const;
    // Where the frames of a picture that may move come from; none for a still one.
    std::optional<AnimatedPictures::Source> movingSource() const;
    // Paints the frame due now at the picture's place; false while there is none.
    bool paintMovingFrame(QPainter& p, const QRectF& at) const;

    QString url_;
    std::optional<QByteArray> bytes_;
    PictureRef previewRef_;
    QString key_;
    QRectF pane_;
    qreal dpr_ = 1;
    double ratioHint_ = 0;
    bool active_ = false;
    QTransform transform_;
    bool zoomed_ = false;
    std::optional<QByteArray> pulled_;
    bool pulling_ = false;
    bool pullFailed_ = false;
    bool loadFailed_ = false;
    QImage image_;
    QImage preview_;
    QString name_;
    mutable bool movingShown_ = false;
    int decodedWidth_ = -1;   // -1: nothing asked yet; 0: full resolution
    int wantedWidth_ = -1;
};

class MediaViewer : public QWidget {
    Q_OBJECT
public:
    // What a press can land on.
    enum class Part { none, close, reply, save, copy, forward, previous, next, play, bigPlay, slider, edge };

    explicit MediaViewer(MediaViewerArgs args, QWidget* parent = nullptr);
    ~MediaViewer() override;

    // Test seam: what makes players (local: a file path; else a product URL already resolved).
    using PlayerMaker = std::function<std::unique_ptr<VideoController>(const QString& source, bool local)>;
    static void setPlayerMakerForTesting(PlayerMaker maker);

    int index() const { return index_; }
    int count() const { return int(args_.items.size()); }
    const TextMessage& item() const { return args_.items[index_]; }
    bool chrome() const { return chrome_; }
    bool zoomed() const { return zoomed_; }
    QPointF drag() const { return drag_; }
    bool opened() const { return opened_; }
    bool closing() const { return closing_; }
    bool saving() const { return saving_; }
    bool copying() const { return copying_; }
    bool settled() const { return opened_ && !closing_; }
    // Where the picture flies now, how round, and how dark the veil is.
    QRectF flightRect() const;
    qreal flightRadius() const;
    double veil() const;
    std::optional<QRectF> closeTo() const { return closeTo_; }
    const std::optional<MediaOrigin>& origin() const { return args_.origin; }
    // The texts of the top bar.
    QString nameText() const;
    QString timeText() const;
    // Where a part is, in the viewer's pixels; empty when it is not shown (or lets presses through).
    QRectF partRect(Part part) const;
    QString partTip(Part part) const;
    bool hasCopy() const;
    bool saveEnabled() const;
    PhotoPane* currentPane() const;
    int livePanes() const { return int(panes_.size()); }
    ZoomRemote& zoomRemote() { return zoom_; }

    // The video page.
    VideoController* video() const { return video_.get(); }
    bool videoFailed() const { return videoFailed_; }
    bool painted() const { return painted_; }
    std::optional<double> scrub() const { return scrub_; }
    int pendingPlayers() const { return int(pending_.size()); }
    // "mm:ss" of a duration, minutes not wrapped.
    static QString clock(qint64 ms);

    void commitClose();
    void go(int step) { goTo(index_ + step); }
    void goTo(int position);
    void togglePlay();
    void seekBy(qint64 ms);

Q_SIGNALS:
    // A save or copy ended (tests wait on it).
    void actionDone();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    struct Insets {
        qreal top = 0;
        qreal bottom = 0;
    };
    bool isVideo() const;
    bool isVideo(const TextMessage& m) const;
    bool single() const { return args_.items.size() == 1; }
    qreal chromeBottom(const TextMessage& m) const;
    Insets chromeInsets() const;
    QRectF screen() const { return QRectF(rect()); }
    QRectF fitRect(bool withBars) const;
    QRectF pagerArea() const;
    QRectF pageRect(int position) const;
    bool barsLive() const;
    bool dragOffered() const;

    void bootPage();
    void learnRatio(const TextMessage& m, std::function<void()> then);
    void startOpen();
    void toggleChrome();
    void dismissUpdate(QPointF step);
    void dismissEnd(QPointF velocity);
    void snapBack();
    void landOn(int position);
    void syncPanes();
    void leaveNow();
    void onKey(QKeyEvent* e);
    void zoomKey(double factor);
    void save();
    void copy();
    QCoro::Task<void> runSave(TextMessage m);
    QCoro::Task<void> runCopy(TextMessage m);
    void tapPart(Part part);
    Part partAt(QPointF p) const;
    void hover(QPointF p);

    // video
    QCoro::Task<void> bootVideo(quint64 generation);
    void playController(std::unique_ptr<VideoController> player, QString url, quint64 generation, std::function<void(bool)> then);
    void onVideo();
    void armPainted();
    bool videoReady() const;
    void scrubTo(double value, bool end);
    double sliderValueAt(qreal x) const;
    double sliderMax() const;
    std::unique_ptr<VideoController> makePlayer(const QString& source, bool local);
    static PlayerMaker& playerMaker();
    void disposeLater(std::unique_ptr<VideoController> player);

    // painting
    void paintPages(QPainter& p) const;
    void paintVideoPage(QPainter& p, const QRectF& page, const TextMessage& m, bool current) const;
    void paintHero(QPainter& p) const;
    void paintTopBar(QPainter& p) const;
    void paintBottomBar(QPainter& p) const;
    void paintPageButtons(QPainter& p) const;
    qreal barsShown() const;
    QRectF bottomBarRect() const;
    QRectF captionRect() const;
    QRectF controlsRect() const;

    MediaViewerArgs args_;
    int index_ = 0;
    bool chrome_ = true;
    bool zoomed_ = false;
    QPointF drag_;
    bool opened_ = false;
    bool closing_ = false;
    bool saving_ = false;
    bool copying_ = false;
    KxTween* open_;
    KxTween* close_;
    KxTween* snap_;
    KxTween* bars_;       // 1 while the bars show
    KxTween* insets_;     // the pager's inset follows the bars
    KxTween* pageTween_;  // the pager's move between pages
    KxTween* buttonsFade_[2];
    QMetaObject::Connection snapListener_;
    QPointF snapFrom_;
    double pageFrom_ = 0;
    double pageTo_ = 0;
    double pagePos_ = 0;  // the pager's place in pages (fractional while it moves)
    Insets insetFrom_;
    Insets insetTo_;
    std::optional<QRectF> closeFrom_;
    std::optional<QRectF> closeTo_;
    qreal closeRadius_ = 14;
    QHash<QString, double> learned_;
    ZoomRemote zoom_;
    int hoverSide_ = 0;
    std::map<int, std::unique_ptr<PhotoPane>> panes_;
    QImage heroImage_;
    QString heroKey_;
    QRectF openFrom_;
    qreal openRadius_ = 14;
    bool leaving_ = false;

    // pointer
    enum class Gesture { none, undecided, dismiss, swipe, pan, slider, edge };
    Gesture gesture_ = Gesture::none;
    bool dismissVertical_ = true;
    Part pressed_ = Part::none;
    QPointF pressAt_;
    QPointF lastAt_;
    QElapsedTimer moveClock_;
    QPointF velocity_;
    qint64 lastMoveMs_ = 0;
    qreal captionScroll_ = 0;

    // video
    std::unique_ptr<VideoController> video_;
    std::map<quint64, std::unique_ptr<VideoController>> pending_;
    quint64 generation_ = 0;
    bool videoFailed_ = false;
    bool painted_ = false;
    Timer* paintTimer_;
    std::optional<double> scrub_;
    bool resumeAfterScrub_ = false;
    qint64 lastScrubSeek_ = std::numeric_limits<qint64>::min() / 2;
    QImage poster_;
    QString posterKey_;
};

// Registers the viewer under its route name (routes::kMediaViewer).
void installMediaViewer();

} // namespace qz
