/*
 * Plays a video, lets the user choose a span, a quality and mute, and closes with the exported
 * clip. The constructor starts opening the player and loading the strip's frames; the player waits
 * in pending_ until its length is known or a wait runs out, then moves to player_, and the
 * controls do nothing before that. The video box and the strip hold no selection: they read the
 * page's fields and hand input back to it. Changes of span, quality or mute end in refresh(),
 * which pushes the fields to the widgets, and busy_ marks a running export.
 */
#include "video_trim_page.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <any>
#include <cmath>

#include <QCoro/QCoroFuture>

#include "base/l10n.h"
#include "bridge/media_export_io.h"
#include "kit/media_pages.h"
#include "bridge/video_source_io.h"
#include "clock.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "media/picture_tool.h"
#include "media/video_size.h"
#include "media/video_trim_model.h"

namespace qz {

namespace {

constexpr QRgb kTrimPageDark = 0xFF0E1621;
constexpr QRgb kTrimAccent = 0xFF3390EC;
constexpr QRgb kTrimChipDark = 0xFF242F3D;
constexpr int kTrimStripHeight = 64;
constexpr qint64 kTrimColourMs = 160;
// How long the page waits for a player that opened without a duration to report one.
constexpr qint64 kTrimDurationWaitMs = 3000;
// A press that moves further than this is a drag of the strip, not a tap.
constexpr double kTrimTapSlop = 4;

// Mixes each channel on its own, alpha included: k 0 gives a and k 1 gives b. With x 36, y 51 and
// k 0.5, mix rounds 43.5 to 44.
QColor trimBlend(QColor a, QColor b, double k) {
    const auto mix = [k](int x, int y) { return int(std::lround(x + (y - x) * k)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// Any id but the first three gets the last label, the same fallback the size estimate uses for its
// rate.
QString trimChipLabel(const QString& id) {
    if (id == u"original") return L(QStringLiteral("原图"));
    if (id == u"high") return L(QStringLiteral("高"));
    if (id == u"medium") return L(QStringLiteral("中"));
    return L(QStringLiteral("低"));
}

// Runs on a worker thread, hence QImage and not QPixmap. Frames that do not decode are dropped, so
// the result can be shorter than the input or empty. Converting here keeps that work out of the
// strip's painting.
QList<QImage> decodeTrimThumbs(const QList<QByteArray>& frames) {
    QList<QImage> out;
    for (const QByteArray& bytes : frames) {
        QImage img = QImage::fromData(bytes);
        if (!img.isNull()) out << img.convertToFormat(QImage::Format_RGB32);
    }
    return out;
}

// The title bar's × (close) button.
class TrimCloseButton : public KxHoverButton {
public:
    explicit TrimCloseButton(QWidget* parent) : KxHoverButton(parent) {
        setObjectName(QStringLiteral("TrimClose"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 80), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = rect().center() + QPointF(0.5, 0.5);
        p.drawLine(c + QPointF(-7, -7), c + QPointF(7, 7));
        p.drawLine(c + QPointF(7, -7), c + QPointF(-7, 7));
    }
};

// The mute toggle of the options row: accent while muted, the colour changing over 160 ms.
class TrimMuteButton : public KxHoverButton {
public:
    explicit TrimMuteButton(QWidget* parent) : KxHoverButton(parent), tween_(new KxTween(this)) {
        setObjectName(QStringLiteral("TrimMute"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        connect(tween_, &KxTween::tick, this, [this] { update(); });
    }
    void setMuted(bool muted) {
        // refresh() calls this after every change, so an equal value must leave a running tween
        // alone.
        if (muted == muted_) return;
        muted_ = muted;
        if (muted) tween_->forward(kTrimColourMs);
        else tween_->reverse(kTrimColourMs);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(trimBlend(QColor::fromRgba(kTrimChipDark), QColor::fromRgba(kTrimAccent), tween_->value()));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        kxPaintGlyph(p, muted_ ? KxGlyph::SoundOff : KxGlyph::SoundOn, QRectF(rect()).adjusted(10, 10, -10, -10), Qt::white);
    }

private:
    KxTween* tween_;
    bool muted_ = false;
};

} // namespace

// A quality chip: its label and, under it, the estimated size.
class TrimChip : public KxHoverButton {
public:
    TrimChip(const QString& id, QWidget* parent) : KxHoverButton(parent), id_(id), tween_(new KxTween(this)) {
        setObjectName(QStringLiteral("TrimChip_") + id);
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        connect(tween_, &KxTween::tick, this, [this] { update(); });
    }
    const QString& id() const { return id_; }
    void setSelected(bool on, bool animate) {
        // Only an animated call may skip an unchanged state. The constructor of the page calls
        // without animation, which puts the tween straight at its end value, so the chosen chip is
        // accent from its first paint.
        if (on == selected_ && animate) return;
        selected_ = on;
        if (!animate) tween_->setValue(on ? 1 : 0);
        else if (on) tween_->forward(kTrimColourMs);
        else tween_->reverse(kTrimColourMs);
        update();
    }
    void setEstimate(const QString& text) {
        // A drag refreshes the chips on each move, but the rounded text often stays the same and
        // then needs no repaint.
        if (text == estimate_) return;
        estimate_ = text;
        update();
    }
    const QString& estimate() const { return estimate_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double k = tween_->value();
        p.setBrush(trimBlend(QColor::fromRgba(kTrimChipDark), QColor::fromRgba(kTrimAccent), k));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setPen(Qt::white);
        p.setFont(Kx::font(14, 600));
        p.drawText(QRectF(0, 3, width(), 21), Qt::AlignCenter, trimChipLabel(id_));
        // The estimate brightens with the chip: alpha 150 unselected, 230 selected.
        p.setPen(QColor(255, 255, 255, int(150 + 80 * k)));
        p.setFont(Kx::font(11, 400));
        p.drawText(QRectF(0, 22, width(), 18), Qt::AlignCenter, p.fontMetrics().elidedText(estimate_, Qt::ElideRight, width() - 4));
    }

private:
    QString id_;
    QString estimate_;
    KxTween* tween_;
    bool selected_ = false;
};

// The video at its aspect ratio, centred, painted from the player's latest frame, with the round
// play symbol (while not playing) and the muted badge painted over it; a tap toggles playback.
class VideoTrimBox : public QWidget {
public:
    explicit VideoTrimBox(VideoTrimPage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("TrimVideo"));
        setMinimumHeight(80);
    }
    // Called on every change of the player: a size learnt late moves the picture, and a new frame,
    // position or state repaints it with its marks.
    void sync() {
        const QSize s = page_->player_ ? page_->player_->size() : QSize();
        // Laying out again also sends the player a new frame bound, so it is done only when the
        // video size really changed.
        if (s != videoSize_) relayout();
        update();
    }
    void relayout() {
        videoSize_ = page_->player_ ? page_->player_->size() : QSize();
        // An unknown or empty size counts as square, which also keeps the division by aspect below
        // away from zero.
        const double aspect = videoSize_.width() > 0 && videoSize_.height() > 0 ? double(videoSize_.width()) / videoSize_.height() : 1.0;
        QSizeF fit(width(), width() / aspect);
        // Fits the width first and falls back to the height. A 1920x1080 video in a 400x200 box
        // would be 400x225, too tall, so it becomes about 356x200.
        if (fit.height() > height()) fit = QSizeF(height() * aspect, height());
        const QRectF r(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        shown_ = r.toRect();
        // Frames come scaled to what is shown, so a paint only copies them.
        if (page_->player_) page_->player_->setFrameBound(shown_.size() * devicePixelRatioF());
        update();
    }
    QRect shown() const { return shown_; }
    // An empty rect means the mark is not shown. QRect::center() rounds down, so 31 is right for a
    // size of 64: in a picture 200 wide at x 0 the centre is 99 and the mark covers 68 to 131,
    // leaving 68 pixels on both sides.
    QRect playMark() const {
        const bool on = page_->player_ && !page_->player_->playing() && !page_->busy_;
        return on ? QRect(shown_.center() - QPoint(31, 31), QSize(64, 64)) : QRect();
    }
    // QRect::right() is the last pixel inside the rect, so taking off 8 and 29 leaves a margin of
    // 8 pixels beside a badge 30 wide.
    QRect muteBadge() const {
        const bool on = page_->player_ && page_->mute_ && !page_->busy_;
        return on ? QRect(shown_.right() - 8 - 29, shown_.top() + 8, 30, 30) : QRect();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!page_->player_) return;
        const QImage frame = page_->player_->frame();
        // Until the player has a first frame, black holds the picture's place.
        if (frame.isNull()) {
            p.fillRect(shown_, Qt::black);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(shown_), frame);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor disc(0, 0, 0, 128);
        if (const QRect r = playMark(); !r.isEmpty()) {
            p.setBrush(disc);
            p.drawEllipse(QRectF(r));
            const QPointF o = r.topLeft();
            const double w = r.width();
            QPainterPath tri;
            tri.moveTo(o + QPointF(w * 0.4, w * 0.3));
            tri.lineTo(o + QPointF(w * 0.72, w * 0.5));
            tri.lineTo(o + QPointF(w * 0.4, w * 0.7));
            tri.closeSubpath();
            p.fillPath(tri, Qt::white);
        }
        if (const QRect r = muteBadge(); !r.isEmpty()) {
            p.setBrush(disc);
            p.drawRoundedRect(QRectF(r), 8, 8);
            kxPaintGlyph(p, KxGlyph::SoundOff, QRectF(r).adjusted(5, 5, -5, -5), Qt::white);
        }
    }
    // Only the picture takes taps, not the empty bands beside it. togglePlay() itself turns down a
    // tap without a player or during an export.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && shown_.contains(e->position().toPoint())) page_->togglePlay();
    }

private:
    VideoTrimPage* page_;
    QSize videoSize_;
    QRect shown_;
};

// The strip of frames with the selection and its two handles.
class VideoTrimStrip : public QWidget {
public:
    explicit VideoTrimStrip(VideoTrimPage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("TrimStrip"));
        setFixedHeight(kTrimStripHeight);
        // Qt no longer clears the background before a paint, so paintEvent must fill the whole
        // rect first, or the rounded corners would keep old pixels.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Painting and input both go through these two with the current width and totalMs_, so a
    // handle is found where it was drawn.
    double xOf(int ms) const { return trim_model::xOf(ms, width(), page_->totalMs_); }
    int msOf(double x) const { return trim_model::msOf(x, width(), page_->totalMs_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(kTrimPageDark));
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        QPainterPath round;
        round.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
        // The clip rounds off the frames and the dimming only. It has to be lifted by restore()
        // before the outline and the handles, which would otherwise be cut at the corners.
        p.save();
        p.setClipPath(round);
        const QList<QImage>& thumbs = page_->thumbs_;
        // Ten plain cells stand in until the frames arrive, or for good if none do.
        const int n = thumbs.isEmpty() ? 10 : int(thumbs.size());
        const double cell = w / n;
        for (int i = 0; i < n; ++i) {
            const QRectF c(i * cell, 0, cell, h);
            if (thumbs.isEmpty()) {
                p.fillRect(c.adjusted(0.5, 0, -0.5, 0), QColor(0x2A, 0x32, 0x3E));
                continue;
            }
            const QImage& img = thumbs[i];
            // Fills the cell and crops what is over, with src in the image's own pixels. A 160x90
            // frame in a 40x64 cell scales to about 113.8x64, so src starts at x 51.875, is 56.25
            // wide and takes the full height of 90.
            const QSizeF cover = QSizeF(img.size()).scaled(c.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF src((cover.width() - c.width()) / 2 * img.width() / cover.width(),
                             (cover.height() - c.height()) / 2 * img.height() / cover.height(), c.width() * img.width() / cover.width(),
                             c.height() * img.height() / cover.height());
            p.drawImage(c, img, src);
        }
        const double sx = xOf(page_->startMs_), ex = xOf(page_->endMs_);
        const QColor dim(0, 0, 0, 153);
        p.fillRect(QRectF(0, 0, sx, h), dim);
        p.fillRect(QRectF(ex, 0, w - ex, h), dim);
        p.restore();
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(Qt::NoBrush);
        // The outline stays at least 8 pixels wide when the handles nearly meet, and max(8.0, w)
        // keeps the clamp bounds in order on a very narrow strip. The inset of 1.25 is half the
        // pen, so the stroke stays inside.
        p.drawRoundedRect(QRectF(sx, 0, std::clamp(ex - sx, 8.0, std::max(8.0, w)), h).adjusted(1.25, 1.25, -1.25, -1.25), 8, 8);
        // Each handle is 12 pixels wide and lies mostly inside the selection: from sx - 2 to sx +
        // 10, and from ex - 10 to ex + 2.
        for (const double left : {sx - 2, ex - 10}) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(left, 10, 12, h - 20), 6, 6);
            p.fillRect(QRectF(left + 5, h / 2 - 11, 2, 22), QColor(0x9E, 0x9E, 0x9E));
        }
        // The position can run slightly past the span before keepInRange() seeks back, so the line
        // is held between the handles.
        const double at = std::clamp(xOf(int(page_->positionMs())), sx, ex);
        p.fillRect(QRectF(at - 1, 0, 2, h), QColor::fromRgba(kTrimAccent));
    }
    // A press only records where it happened. Movement decides later whether it becomes a drag,
    // and a release without one is a tap.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        pressX_ = e->position().x();
        dragging_ = false;
        pressed_ = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
        const double x = e->position().x();
        if (!dragging_) {
            if (std::abs(x - pressX_) <= kTrimTapSlop) return;
            dragging_ = true;
            // The drag starts from the press point, not from the current x, so the handle is
            // chosen by where the user pressed, even when a fast move has already left it.
            page_->stripDragStart(pressX_);
        }
        // Also runs for the move that started the drag, so the span follows without waiting for
        // another event.
        page_->stripDragUpdate(x);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!pressed_ || e->button() != Qt::LeftButton) return;
        pressed_ = false;
        if (dragging_) page_->stripDragEnd();
        else page_->stripTap(e->position().x());
        dragging_ = false;
    }

private:
    VideoTrimPage* page_;
    double pressX_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
};

namespace {

// The shade over the whole page while the host makes the clip: nothing under it reacts.
class TrimShade : public QWidget {
public:
    explicit TrimShade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("TrimBusy"));
        auto* col = new QVBoxLayout(this);
        col->addStretch(1);
        col->addWidget(new picture_tool::Spinner(this, Qt::white), 0, Qt::AlignCenter);
        col->addWidget(picture_tool::textLabel(L(QStringLiteral("正在压缩视频…")), 15, 500, Qt::white, this));
        col->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 153)); }
    // A plain QWidget ignores mouse events, which passes them on to its parent; accepting them
    // ends them here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

} // namespace

// The order here is the order of the chips. The ids are compared as text by trimChipLabel() and
// the size estimate, and the chosen one is handed to the export.
const QStringList& VideoTrimPage::qualities() {
    static const QStringList ids{QStringLiteral("original"), QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")};
    return ids;
}

VideoTrimPage::VideoTrimPage(QString path, QString quality, qint64 size, int maxMs, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), size_(size), maxMs_(maxMs), quality_(std::move(quality)) {
    setObjectName(QStringLiteral("VideoTrimPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kTrimPageDark));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    status_ = new QWidget(this);
    auto* statusCol = new QVBoxLayout(status_);
    statusCol->addStretch(1);
    auto* spin = new picture_tool::Spinner(status_);
    spin->setObjectName(QStringLiteral("TrimSpinner"));
    statusCol->addWidget(spin, 0, Qt::AlignCenter);
    statusText_ = picture_tool::textLabel(QString(), 15, 400, Qt::white, status_);
    statusText_->setObjectName(QStringLiteral("TrimOpenError"));
    statusText_->hide();
    statusCol->addWidget(statusText_);
    statusCol->addStretch(1);
    // status_ and body_ share the column with equal stretch, but only one of them is visible at a
    // time, so it gets the full height.
    col->addWidget(status_, 1);

    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 12);
    inner->setSpacing(8);
    auto* bar = new QWidget(body_);
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 0, 8, 0);
    close_ = new TrimCloseButton(bar);
    // Leaving this way closes with an empty Value, where a finished export closes with the clip.
    connect(close_, &QAbstractButton::clicked, this, [this] { picture_tool::closeWith(this, Value()); });
    barRow->addWidget(close_);
    barRow->addWidget(picture_tool::textLabel(L(QStringLiteral("剪辑")), 18, 600, Qt::white, bar), 1);
    done_ = new picture_tool::BarAction(QColor::fromRgba(kTrimAccent), bar);
    done_->setObjectName(QStringLiteral("TrimDone"));
    connect(done_, &QAbstractButton::clicked, this, &VideoTrimPage::exportClip);
    barRow->addWidget(done_);
    inner->addWidget(bar);

    // The box takes the page as its constructor argument because it reads the page's state. It is
    // then moved under body_, so that it shows and hides together with the other controls.
    box_ = new VideoTrimBox(this);
    box_->setParent(body_);
    inner->addWidget(box_, 1);

    time_ = new QLabel(body_);
    time_->setObjectName(QStringLiteral("TrimTime"));
    // Digits of equal width keep the centred time line from shifting while a handle is dragged.
    QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    figures.setPixelSize(14);
    time_->setFont(figures);
    time_->setAlignment(Qt::AlignCenter);
    QPalette white = time_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    time_->setPalette(white);
    inner->addWidget(time_);
    if (maxMs_ > 0) {
        limit_ = picture_tool::textLabel(countL(maxMs_ / 1000, QStringLiteral("最长 1 秒"), QStringLiteral("最长 %s 秒")), 13, 400,
                                         QColor(255, 255, 255, 150), body_);
        limit_->setObjectName(QStringLiteral("TrimLimit"));
        inner->addWidget(limit_);
    }

    strip_ = new VideoTrimStrip(this);
    strip_->setParent(body_);
    auto* stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(16, 0, 16, 0);
    stripRow->addWidget(strip_);
    inner->addLayout(stripRow);

    auto* options = new QHBoxLayout;
    options->setContentsMargins(16, 4, 16, 0);
    options->setSpacing(8);
    auto* mute = new TrimMuteButton(body_);
    muteButton_ = mute;
    connect(muteButton_, &QAbstractButton::clicked, this, &VideoTrimPage::toggleMute);
    options->addWidget(muteButton_);
    for (const QString& id : qualities()) {
        auto* chip = new TrimChip(id, body_);
        // Set without animation, so the page does not open with a colour change running.
        chip->setSelected(id == quality_, false);
        connect(chip, &QAbstractButton::clicked, this, [this, id] { setQuality(id); });
        options->addWidget(chip, 1);
        chips_ << chip;
    }
    inner->addLayout(options);

    errorLine_ = picture_tool::textLabel(QString(), 14, 500, QColor(0xFF, 0x5A, 0x5A), body_);
    errorLine_->setObjectName(QStringLiteral("TrimError"));
    errorLine_->hide();
    inner->addWidget(errorLine_);
    body_->hide();
    col->addWidget(body_, 1);

    // The shade is in no layout, because it must cover the whole page. refresh() and resizeEvent()
    // therefore set its geometry by hand.
    shade_ = new TrimShade(this);
    shade_->hide();

    // Must come after all the widgets are made, since refresh() uses them without testing for
    // null.
    refresh();
    // Opening and the frames run side by side and may end in either order.
    pending_ = controllerForPath(path_);
    if (!pending_) {
        failOpening();
    } else {
        QPointer<VideoTrimPage> self(this);
        // Answered later, never from inside the player's own call: a file that fails at once would
        // otherwise have its player deleted while it is still reporting.
        pending_->initialize([self](bool ok) {
            QMetaObject::invokeMethod(
                self.data(), [self, ok] { if (self) self->initialized(ok); }, Qt::QueuedConnection);
        });
    }
    // Dropping a QCoro task does not cancel it: the coroutine runs on by itself, which is why it
    // gets the path as a copy and the page as a QPointer.
    auto thumbs = loadThumbs(QPointer<VideoTrimPage>(this), path_);
    Q_UNUSED(thumbs);
}

VideoTrimPage::~VideoTrimPage() {
    // From here on keepInRange() returns at once, so a late call from the player touches no
    // widget.
    finished_ = true;
    // The player goes first, without telling a page that is being taken apart.
    for (auto* p : {pending_.get(), player_.get()})
        if (p) p->setListener({});
    player_.reset();
    pending_.reset();
}

// Before there is a player, the start of the span stands in, so the strip can paint its line at
// any time.
qint64 VideoTrimPage::positionMs() const { return player_ ? player_->position() : startMs_; }
QWidget* VideoTrimPage::strip() const { return strip_; }
QWidget* VideoTrimPage::videoBox() const { return box_; }
QRect VideoTrimPage::videoRect() const { return box_->shown(); }
QRect VideoTrimPage::playMarkRect() const { return box_->playMark(); }
QRect VideoTrimPage::muteBadgeRect() const { return box_->muteBadge(); }

QAbstractButton* VideoTrimPage::chip(const QString& quality) const {
    for (TrimChip* c : chips_)
        if (c->id() == quality) return c;
    return nullptr;
}

// Each clock drops its own part seconds, so the length can differ from the two times shown: 1500
// to 9000 reads 0:01, 0:09 and 0:07.
QString VideoTrimPage::timeLine() const {
    return trim_model::clock(startMs_) + QStringLiteral(" – ") + trim_model::clock(endMs_) + QStringLiteral("   ") +
           trim_model::clock(endMs_ - startMs_);
}

QString VideoTrimPage::chipEstimate(const QString& quality) const {
    const double span = std::max((endMs_ - startMs_) / 1000.0, 0.4);
    return estimateVideoSize(trim_model::originalSlice(size_, startMs_, endMs_, totalMs_), quality, span);
}

void VideoTrimPage::initialized(bool ok) {
    if (!ok || !pending_) {
        failOpening();
        return;
    }
    // At the end of the file the player goes on from 0, and keepInRange() then brings it back to
    // the start of the span if that lies later.
    pending_->setLooping(true);
    pending_->play();
    if (pending_->duration() > 0) {
        finishOpening();
        return;
    }
    // Some files tell their length only after they opened: wait for it a little.
    QPointer<VideoTrimPage> self(this);
    pending_->setListener([self] {
        if (self && self->pending_ && self->pending_->duration() > 0) self->finishOpening();
    });
    // The listener and this timer both test pending_, which finishOpening() empties, so whichever
    // comes second does nothing. A length still at 0 by then is raised to 400 ms by openedTotal().
    Clock::singleShot(kTrimDurationWaitMs, this, [this] {
        if (pending_) finishOpening();
    });
}

void VideoTrimPage::finishOpening() {
    // Needs a player in pending_, which the callers check. From this move on player_ is set, and
    // that is what the controls test before they act.
    player_ = std::move(pending_);
    QPointer<VideoTrimPage> self(this);
    // Replaces the listener that waited for a duration; from now on each change of the player goes
    // to keepInRange().
    player_->setListener([self] {
        if (self) self->keepInRange();
    });
    player_->setVolume(mute_ ? 0 : 1);
    totalMs_ = trim_model::openedTotal(player_->duration());
    // With a limit of 15000, a video of 60000 opens with 0 to 15000 selected; without a limit, or
    // with a shorter video, all of it is.
    const trim_model::Span span = trim_model::openingSpan(totalMs_, maxMs_);
    startMs_ = span.startMs;
    endMs_ = span.endMs;
    status_->hide();
    body_->show();
    // Called outright because sync() lays out only when the size differs, and a new player must
    // get its frame bound in any case.
    box_->relayout();
    refresh();
    Q_EMIT opened();
}

void VideoTrimPage::failOpening() {
    // The listener is taken off first, so the player cannot call back into the page while it is
    // being destroyed.
    if (pending_) pending_->setListener({});
    pending_.reset();
    openError_ = L(QStringLiteral("这段视频打不开"));
    // The spinner is found by the object name given in the constructor; if the two names differ,
    // it would keep turning beside the error text.
    if (auto* spin = status_->findChild<QWidget*>(QStringLiteral("TrimSpinner"))) spin->hide();
    statusText_->setText(*openError_);
    statusText_->show();
    // Success and failure emit the same signal; a set openError_ tells them apart. body_ stays
    // hidden and player_ empty.
    Q_EMIT opened();
}

QCoro::Task<void> VideoTrimPage::loadThumbs(QPointer<VideoTrimPage> self, QString path) {
    const QList<QByteArray> frames = co_await videoThumbs(path);
    // The page can be deleted during any co_await, so self is tested after each one before it is
    // used. Without frames the strip keeps its plain cells.
    if (!self || frames.isEmpty()) co_return;
    auto work = QtConcurrent::run(&decodeTrimThumbs, frames);
    QList<QImage> images = co_await work;
    if (!self || images.isEmpty()) co_return;
    self->thumbs_ = std::move(images);
    self->strip_->update();
    Q_EMIT self->thumbsShown();
}

void VideoTrimPage::keepInRange() {
    if (!player_ || finished_) return;
    // While a drag is on, the drag itself moves the span and seeks, and a jump to the start would
    // work against it.
    if (player_->playing() && drag_.isEmpty()) {
        const qint64 at = player_->position();
        // With a span of 5000 to 9000, positions 9010 and 4700 go back to 5000, while 4800 is left
        // alone. The slack of 240 ms lets a seek that lands slightly early stand, instead of
        // repeating it on every change.
        if (at >= endMs_ || at < startMs_ - 240) player_->seekTo(startMs_);
    }
    strip_->update();
    box_->sync();
}

void VideoTrimPage::togglePlay() {
    if (!player_ || busy_) return;
    if (player_->playing()) {
        player_->pause();
    } else {
        // Play pressed within 80 ms of the end, or past it, starts the span over; otherwise it
        // goes on from where it paused.
        if (player_->position() >= endMs_ - 80) player_->seekTo(startMs_);
        player_->play();
    }
    box_->sync();
    strip_->update();
}

void VideoTrimPage::toggleMute() {
    if (busy_) return;
    mute_ = !mute_;
    // Only the preview's volume changes here; the export gets mute_ as a separate argument.
    if (player_) player_->setVolume(mute_ ? 0 : 1);
    refresh();
}

// Changes the selected chip and the id given to the export. The preview goes on playing the source
// file.
void VideoTrimPage::setQuality(const QString& quality) {
    if (busy_) return;
    quality_ = quality;
    refresh();
}

void VideoTrimPage::seekStart() {
    if (!player_) return;
    player_->seekTo(startMs_);
    player_->play();
}

void VideoTrimPage::stripTap(double x) {
    if (!player_ || busy_) return;
    // A tap on the dimmed part goes to the nearest edge of the selection, so playback never starts
    // outside it.
    const int ms = std::clamp(strip_->msOf(x), startMs_, endMs_);
    player_->seekTo(ms);
    player_->play();
    refresh();
}

void VideoTrimPage::stripDragStart(double x) {
    if (!player_ || busy_) return;
    // The choice is made once and holds for the whole drag, even when the handles come close to
    // each other. If the page refuses the drag above, drag_ stays empty and the update and end
    // calls do nothing.
    drag_ = trim_model::dragTarget(x, strip_->xOf(startMs_), strip_->xOf(endMs_));
}

void VideoTrimPage::stripDragUpdate(double x) {
    if (!player_ || drag_.isEmpty()) return;
    const int ms = strip_->msOf(x);
    const trim_model::Span span{startMs_, endMs_};
    if (drag_ == u"start") {
        const trim_model::Span moved = trim_model::dragStart(span, ms, maxMs_);
        // Both ends are taken back, since the limit can move the other one too: with a limit of
        // 15000 and a span of 10000 to 25000, dragging the start to 5000 gives 5000 to 20000.
        startMs_ = moved.startMs, endMs_ = moved.endMs;
    } else if (drag_ == u"end") {
        const trim_model::Span moved = trim_model::dragEnd(span, ms, totalMs_, maxMs_);
        startMs_ = moved.startMs, endMs_ = moved.endMs;
    } else {
        // A drag that took neither handle scrubs through the video, held within the selection.
        player_->seekTo(std::clamp(ms, startMs_, endMs_));
    }
    refresh();
}

void VideoTrimPage::stripDragEnd() {
    const QString was = drag_;
    // Cleared before playback resumes, so that keepInRange() guards the span again.
    drag_.clear();
    if (!player_ || was.isEmpty()) return;
    // After scrubbing, playback goes on from the place reached; after a handle moved, the new span
    // plays from its start.
    if (was == u"play") player_->play();
    else seekStart();
    refresh();
}

void VideoTrimPage::exportClip() {
    if (!player_ || busy_) return;
    const int startMs = startMs_;
    // A span under 400 ms is sent as 400: start 0 and end 300 become 0 to 400. The fields
    // themselves keep their values.
    const int endMs = endMs_ - startMs_ < trim_model::kMinSpanMs ? startMs_ + trim_model::kMinSpanMs : endMs_;
    // Set before the coroutine starts, so a second click is turned down and the shade is up while
    // the clip is made.
    busy_ = true;
    error_.reset();
    refresh();
    auto t = runExport(QPointer<VideoTrimPage>(this), path_, startMs, endMs, mute_, quality_);
    Q_UNUSED(t);
}

QCoro::Task<void> VideoTrimPage::runExport(QPointer<VideoTrimPage> self, QString path, int startMs, int endMs, bool mute, QString quality) {
    std::optional<TrimmedClip> clip;
    try {
        clip = co_await trimClip(path, startMs, endMs, mute, quality);
    } catch (const std::exception&) {
        // An exception and an empty result count as the same failure, so the code below has a
        // single case to handle.
        clip.reset();
    }
    if (!self) {
        // Nobody takes this clip any more: its file goes now rather than at the next start.
        if (clip && !clip->path.isEmpty()) QFile::remove(clip->path);
        co_return;
    }
    if (!clip) {
        // The page stays open with its selection, so the user can change something or try again.
        self->busy_ = false;
        self->error_ = L(QStringLiteral("这段视频处理失败"));
        self->refresh();
        co_return;
    }
    // busy_ stays true on success, so the shade remains and the controls stay off while the page
    // closes; finished_ stops keepInRange().
    self->finished_ = true;
    picture_tool::closeWith(self, clipValue(*clip));
}

// Writes the page's fields to all the widgets at once and may be called as often as needed,
// because the mute button and the chips ignore values they already have.
void VideoTrimPage::refresh() {
    done_->setText(busy_ ? L(QStringLiteral("处理中")) : L(QStringLiteral("完成")));
    done_->setEnabled(!busy_ && player_);
    // The two texts differ in width, so the layout is told to ask the button for its size again.
    done_->updateGeometry();
    close_->setEnabled(!busy_);
    time_->setText(timeLine());
    static_cast<TrimMuteButton*>(muteButton_)->setMuted(mute_);
    for (TrimChip* c : chips_) {
        c->setSelected(c->id() == quality_, true);
        c->setEstimate(chipEstimate(c->id()));
    }
    errorLine_->setText(error_.value_or(QString()));
    errorLine_->setVisible(error_.has_value());
    shade_->setGeometry(rect());
    shade_->setVisible(busy_);
    if (busy_) shade_->raise();
    box_->sync();
    strip_->update();
}

void VideoTrimPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    shade_->setGeometry(rect());
}

void installVideoTrimPage() {
    QzRoutes::set(routes::kVideoTrim, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null instead of throwing, so arguments of another
        // type lead to no page.
        const auto* a = std::any_cast<VideoTrimPageArgs>(&args);
        return a ? new VideoTrimPage(a->path, a->quality, a->size, a->maxMs) : nullptr;
    });
}

} // namespace qz
