// The viewer's geometry, flights, paging, drags, keys, save and copy. Its painting lies in
// media_view_paint.cpp, its video page in media_view_video.cpp, the picture pages in
// media_view_photo.cpp.

#include "media/media_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "base/l10n.h"
#include "base/picked_file.h"
#include "bridge/download_center.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/video_source_io.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"

namespace qz {

namespace media_view {

double ratioOf(const TextMessage& m, const QHash<QString, double>& learned) {
    if (m.mediaWidth() > 0 && m.mediaHeight() > 0) return double(m.mediaWidth()) / double(m.mediaHeight());
    const auto it = learned.constFind(m.clientMsgID());
    if (it != learned.constEnd()) return *it;
    return 0.75;
}

QRectF containRect(const QRectF& area, double ratio) {
    if (!(ratio > 0)) ratio = 0.75;
    if (area.width() <= 0 || area.height() <= 0) return QRectF(area.center(), QSizeF(0, 0));
    const double areaRatio = area.width() / area.height();
    if (ratio > areaRatio) {
        const double h = area.width() / ratio;
        return QRectF(area.left(), area.center().y() - h / 2, area.width(), h);
    }
    const double w = ratio * area.height();
    return QRectF(area.center().x() - w / 2, area.top(), w, area.height());
}

double dragFraction(QPointF drag) { return std::min(std::hypot(drag.x(), drag.y()) / 280.0, 1.0); }

QRectF draggedRect(const QRectF& fit, QPointF drag) {
    const double s = std::clamp(1 - 0.18 * dragFraction(drag), 0.82, 1.0);
    const QSizeF size = fit.size() * s;
    const QPointF c = fit.center() + drag;
    return QRectF(c - QPointF(size.width() / 2, size.height() / 2), size);
}

QPointF dragStep(QPointF drag, QPointF step) {
    QPointF sum = drag + step;
    if (sum.y() < 0) sum.setY(sum.y() * kUpDamping);
    return sum;
}

bool dragCloses(QPointF drag, QPointF velocity) {
    return drag.y() > kCloseDistance || std::abs(drag.x()) > kCloseDistance || velocity.y() > kCloseSpeed ||
           std::abs(velocity.x()) > kCloseSpeed;
}

double easeOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return 1 - u * u * u;
}
double easeInCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * t;
}

} // namespace media_view

using namespace media_view;

namespace {
QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
    return QRectF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}
} // namespace

MediaViewer::PlayerMaker& MediaViewer::playerMaker() {
    static PlayerMaker maker;
    return maker;
}

void MediaViewer::setPlayerMakerForTesting(PlayerMaker maker) { playerMaker() = std::move(maker); }

MediaViewer::MediaViewer(MediaViewerArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), open_(new KxTween(this)), close_(new KxTween(this)), snap_(new KxTween(this)),
      bars_(new KxTween(this)), insets_(new KxTween(this)), pageTween_(new KxTween(this)),
      buttonsFade_{new KxTween(this), new KxTween(this)}, paintTimer_(new Timer(this)) {
    setObjectName(QStringLiteral("MediaViewer"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // A message that cannot be shown would leave an empty viewer: one blank stands in.
    if (args_.items.isEmpty()) args_.items << TextMessage(TextMessageFields{});
    index_ = std::clamp(args_.index, 0, int(args_.items.size()) - 1);
    pagePos_ = index_;
    bars_->setValue(1);
    insets_->setValue(1);
    for (KxTween* t : buttonsFade_) t->setValue(1);
    for (KxTween* t : {open_, close_, bars_, insets_, buttonsFade_[0], buttonsFade_[1]})
        connect(t, &KxTween::tick, this, [this] { update(); });
    connect(open_, &KxTween::finished, this, [this] {
        opened_ = true;
        insetFrom_ = insetTo_ = chromeInsets();
        syncPanes();
        update();
    });
    connect(close_, &KxTween::finished, this, [this] { leaveNow(); });
    connect(pageTween_, &KxTween::tick, this, [this](double v) {
        pagePos_ = pageFrom_ + (pageTo_ - pageFrom_) * easeOutCubic(v);
        update();
    });
    connect(pageTween_, &KxTween::finished, this, [this] {
        pagePos_ = pageTo_;
        update();
    });
    paintTimer_->setSingleShot(true);
    connect(paintTimer_, &Timer::timeout, this, [this] {
        if (video_) {
            painted_ = true;
            update();
        }
    });
    if (args_.origin) {
        openFrom_ = args_.origin->rect;
        openRadius_ = args_.origin->radius;
    }
    bootPage();
}

MediaViewer::~MediaViewer() {
    paintTimer_->stop();
    QObject::disconnect(snapListener_);
    if (video_) disposeLater(std::move(video_));
    for (auto& [id, player] : pending_) disposeLater(std::move(player));
    pending_.clear();
}

// ---- geometry

bool MediaViewer::isVideo(const TextMessage& m) const {
    // A file whose name is a video's plays on the video page too.
    return m.mediaKind() == QLatin1String("video") ||
           (m.mediaKind() == QLatin1String("file") && viewableKind(m.mediaName()) == QLatin1String("video"));
}
bool MediaViewer::isVideo() const { return isVideo(item()); }

qreal MediaViewer::chromeBottom(const TextMessage& m) const {
    qreal b = kBottomBar;
    if (isVideo(m)) b += kVideoRow;
    if (!m.text().trimmed().isEmpty()) b += kCaptionRow;
    return b;
}

MediaViewer::Insets MediaViewer::chromeInsets() const {
    if (!chrome_ || std::hypot(drag_.x(), drag_.y()) >= 8 || closing_) return {};
    return {kTopBar, chromeBottom(item())};
}

QRectF MediaViewer::fitRect(bool withBars) const {
    QRectF area = screen();
    if (withBars) {
        const Insets in{kTopBar, chromeBottom(item())};
        area.adjust(0, in.top, 0, -in.bottom);
    }
    return containRect(area, ratioOf(item(), learned_));
}

QRectF MediaViewer::flightRect() const {
    const bool barsCounted = chrome_ && std::hypot(drag_.x(), drag_.y()) < 8 && !closing_;
    const QRectF fit = fitRect(barsCounted);
    if (closing_)
        return lerpRect(closeFrom_.value_or(fit), closeTo_.value_or(fit), easeInCubic(close_->value()));
    if (opened_) return draggedRect(fit, drag_);
    QRectF from;
    if (args_.origin) from = openFrom_.translated(-QPointF(mapToGlobal(QPoint(0, 0))));
    else from = QRectF(fit.center() - QPointF(fit.width() * 0.14, fit.height() * 0.14), fit.size() * 0.28);
    return lerpRect(from, fit, easeOutCubic(open_->value()));
}

qreal MediaViewer::flightRadius() const {
    if (closing_) return closeRadius_ * easeInCubic(close_->value());
    if (opened_) return 0;
    return openRadius_ * (1 - easeOutCubic(open_->value()));
}

double MediaViewer::veil() const {
    if (closing_) return 1 - easeInCubic(close_->value());
    if (!opened_) return easeOutCubic(open_->value());
    return 1 - 0.88 * dragFraction(drag_);
}

QRectF MediaViewer::pagerArea() const {
    const double v = easeOutCubic(insets_->value());
    const qreal top = insetFrom_.top + (insetTo_.top - insetFrom_.top) * v;
    const qreal bottom = insetFrom_.bottom + (insetTo_.bottom - insetFrom_.bottom) * v;
    return screen().adjusted(0, top, 0, -bottom);
}

QRectF MediaViewer::pageRect(int position) const {
    const QRectF area = pagerArea();
    return area.translated((position - pagePos_) * area.width(), 0);
}

bool MediaViewer::barsLive() const { return chrome_ && std::hypot(drag_.x(), drag_.y()) < 8 && settled(); }

bool MediaViewer::dragOffered() const { return settled() && !zoomed_ && !scrub_; }

// ---- pages

PhotoPane* MediaViewer::currentPane() const {
    const auto it = panes_.find(index_);
    return it == panes_.end() ? nullptr : it->second.get();
}

void MediaViewer::syncPanes() {
    // Only the current page and its neighbours keep a decoded picture.
    for (auto it = panes_.begin(); it != panes_.end();) {
        if (std::abs(it->first - index_) > 1) it = panes_.erase(it);
        else ++it;
    }
    const qreal dpr = devicePixelRatioF();
    for (int i = std::max(0, index_ - 1); i <= std::min(count() - 1, index_ + 1); ++i) {
        const TextMessage& m = args_.items[i];
        if (isVideo(m)) continue;
        auto& slot = panes_[i];
        if (!slot) {
            slot = std::make_unique<PhotoPane>(m.mediaURL(), m.localBytes(), mediaPreview(m), mediaCacheKey(m));
            if (m.mediaWidth() > 0 && m.mediaHeight() > 0) slot->setRatioHint(double(m.mediaWidth()) / double(m.mediaHeight()));
            slot->setName(m.mediaName());
            connect(slot.get(), &PhotoPane::changed, this, [this] { update(); });
        }
        PhotoPane* pane = slot.get();
        pane->setActive(i == index_, i == index_ ? &zoom_ : nullptr);
        if (i == index_) {
            pane->onZoomed = [this](bool z) {
                if (zoomed_ == z) return;
                zoomed_ = z;
                update();
            };
        } else {
            pane->onZoomed = nullptr;
        }
        if (width() > 0) pane->setGeometry(pagerArea(), dpr);
    }
    if (!currentPane()) zoom_.zoomBy = nullptr;
}

void MediaViewer::bootPage() {
    paintTimer_->stop();
    ++generation_;
    if (video_) disposeLater(std::move(video_));
    for (auto& [id, player] : pending_) disposeLater(std::move(player));
    pending_.clear();
    videoFailed_ = false;
    painted_ = false;
    scrub_.reset();
    // The current message's preview: the flight's picture and the video's poster. The last one
    // stays up while the next loads.
    const TextMessage m = item();
    heroKey_ = m.clientMsgID();
    if (const PictureRef pv = mediaPreview(m)) {
        if (const std::optional<QImage> at = pv->cached()) heroImage_ = *at;
        else {
            const QString key = heroKey_;
            pv->load(this, [this, key](QImage img) {
                if (img.isNull() || key != heroKey_) return;
                heroImage_ = std::move(img);
                update();
            });
        }
    }
    syncPanes();
    if (isVideo(m)) {
        auto task = bootVideo(generation_);
        Q_UNUSED(task);
        return;
    }
    if (!m.mediaURL().isEmpty()) {
        DownloadCenter::instance().warmCache(m.mediaURL(), m.mediaName().isEmpty() ? QStringLiteral("image.jpg") : m.mediaName());
        learnRatio(m, {});
    }
}

void MediaViewer::learnRatio(const TextMessage& m, std::function<void()> then) {
    const auto done = std::make_shared<std::function<void()>>(std::move(then));
    const auto finish = [done] {
        if (!*done) return;
        auto f = std::move(*done);
        *done = nullptr;
        f();
    };
    const QString id = m.clientMsgID();
    const PictureRef pv = (isVideo(m) || (m.mediaWidth() >= 1 && m.mediaHeight() >= 1) || learned_.contains(id)) ? nullptr : mediaPreview(m);
    if (!pv) {
        finish();
        return;
    }
    pv->load(this, [this, id, finish](QImage img) {
        if (!img.isNull() && img.width() > 0 && img.height() > 0 && !learned_.contains(id)) {
            learned_.insert(id, double(img.width()) / double(img.height()));
            update();
        }
        finish();
    });
    // The flight does not wait longer than this for a ratio.
    Clock::singleShot(kRatioWaitMs, this, finish);
}

void MediaViewer::startOpen() {
    if (opened_ || open_->running() || closing_) return;
    open_->forward(kOpenMs);
}

void MediaViewer::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
    static const char* kStarted = "mediaViewerStarted";
    if (property(kStarted).toBool()) return;
    setProperty(kStarted, true);
    QPointer<MediaViewer> self(this);
    learnRatio(args_.items[index_], [self] {
        if (self) self->startOpen();
    });
}

void MediaViewer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncPanes();
    if (video_) video_->setFrameBound((size() * devicePixelRatioF()));
}

// ---- bars

void MediaViewer::toggleChrome() {
    if (std::hypot(drag_.x(), drag_.y()) > 8 || closing_ || !opened_) return;
    chrome_ = !chrome_;
    if (chrome_) bars_->forward(220);
    else bars_->reverse(220);
    const Insets now = chromeInsets();
    const double v = easeOutCubic(insets_->value());
    insetFrom_ = {insetFrom_.top + (insetTo_.top - insetFrom_.top) * v, insetFrom_.bottom + (insetTo_.bottom - insetFrom_.bottom) * v};
    insetTo_ = now;
    insets_->setValue(0);
    insets_->forward(220);
    syncPanes();
    update();
}

// ---- drag to close

void MediaViewer::dismissUpdate(QPointF step) {
    if (zoomed_ || scrub_ || !opened_ || closing_) return;
    snap_->setValue(0);
    QObject::disconnect(snapListener_);
    if (chrome_) {
        chrome_ = false;
        bars_->reverse(220);
        insetFrom_ = insetTo_ = {};
        insets_->setValue(1);
    }
    drag_ = dragStep(drag_, step);
    update();
}

void MediaViewer::dismissEnd(QPointF velocity) {
    if (zoomed_ || scrub_ || !opened_ || closing_) return;
    if (dragCloses(drag_, velocity)) commitClose();
    else snapBack();
}

void MediaViewer::snapBack() {
    snapFrom_ = drag_;
    QObject::disconnect(snapListener_);
    snap_->setValue(0);
    snapListener_ = connect(snap_, &KxTween::tick, this, [this](double v) {
        drag_ = snapFrom_ * (1 - easeOutCubic(v));
        if (v >= 1) {
            QObject::disconnect(snapListener_);
            drag_ = QPointF();
        }
        update();
    });
    snap_->forward(kSnapMs);
}

// ---- closing

void MediaViewer::commitClose() {
    if (closing_) return;
    if (video_) video_->pause();
    const bool barsCounted = chrome_ && std::hypot(drag_.x(), drag_.y()) < 8;
    const QRectF fit = fitRect(barsCounted);
    closing_ = true;
    chrome_ = false;
    bars_->setValue(0);
    closeFrom_ = draggedRect(fit, drag_);
    const QPointF corner(mapToGlobal(QPoint(0, 0)));
    std::optional<MediaOrigin> target = peekMediaOrigin(item().clientMsgID(), QRectF(corner, QSizeF(size())));
    if (!target) target = args_.origin;
    const QRectF shown = screen();
    std::optional<QRectF> to;
    if (target) {
        const QRectF r = target->rect.translated(-corner);
        if (r.right() > 0 && r.left() < shown.width() && r.bottom() > 0 && r.top() < shown.height()) {
            to = r;
            closeRadius_ = target->radius;
        }
    }
    if (!to) {
        const QSizeF s = closeFrom_->size() * 0.52;
        to = QRectF(closeFrom_->center() - QPointF(s.width() / 2, s.height() / 2), s);
        closeRadius_ = 12;
    }
    closeTo_ = to;
    close_->setValue(0);
    close_->forward(kCloseMs);
    update();
}

void MediaViewer::leaveNow() {
    if (leaving_) return;
    leaving_ = true;
    closeRoute(this);
}

// ---- paging

void MediaViewer::goTo(int position) {
    if (!opened_ || closing_ || scrub_) return;
    position = std::clamp(position, 0, count() - 1);
    if (position == index_) return;
    pageFrom_ = pagePos_;
    pageTo_ = position;
    pageTween_->setValue(0);
    pageTween_->forward(kPageMs);
    landOn(position);
}

void MediaViewer::landOn(int position) {
    if (position == index_) return;
    index_ = position;
    zoomed_ = false;
    captionScroll_ = 0;
    if (const PhotoPane* pane = currentPane(); pane && pane->zoomed()) zoomed_ = true;
    insetFrom_ = insetTo_ = chromeInsets();
    bootPage();
    update();
}

// ---- keys

bool MediaViewer::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The viewer's keys are its own while it shows: no shortcut of the page below takes them.
        auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        if (!ctrl || k->key() == Qt::Key_S || k->key() == Qt::Key_C) {
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        const QString tip = partTip(partAt(h->pos()));
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(h->globalPos(), tip, this);
        return true;
    }
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        PhotoPane* pane = currentPane();
        if (pane && settled() && !scrub_) {
            const QPointF at = g->position() - pagerArea().topLeft();
            if (g->gestureType() == Qt::ZoomNativeGesture) pane->scaleAbout(1 + g->value(), at);
            else if (g->gestureType() == Qt::EndNativeGesture) pane->endInteraction();
            update();
        }
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void MediaViewer::keyReleaseEvent(QKeyEvent* e) { e->ignore(); }

void MediaViewer::keyPressEvent(QKeyEvent* e) { onKey(e); }

void MediaViewer::onKey(QKeyEvent* e) {
    e->ignore();
    if (closing_) return;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = e->key();
    const bool repeat = e->isAutoRepeat();
    if (ctrl && !shift && !alt && key == Qt::Key_S) {
        if (!repeat && !saving_ && !args_.protect) save();
        e->accept();
        return;
    }
    if (ctrl && !shift && !alt && key == Qt::Key_C && bridgeCanCopyMedia(isVideo() ? QStringLiteral("video") : item().mediaKind())) {
        if (!repeat && !args_.protect) copy();
        e->accept();
        return;
    }
    if (ctrl || alt) return;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const int step = key == Qt::Key_Left ? -1 : 1;
        if (isVideo() && (single() || shift)) seekBy(step * 5000);
        else go(step);
        e->accept();
        return;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        go(key == Qt::Key_PageUp ? -1 : 1);
        e->accept();
        return;
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        goTo(key == Qt::Key_Home ? 0 : count() - 1);
        e->accept();
        return;
    }
    if (repeat) return;
    if (key == Qt::Key_Escape) {
        commitClose();
        e->accept();
        return;
    }
    if (key == Qt::Key_Space || key == Qt::Key_K) {
        if (isVideo()) togglePlay();
        e->accept();
        return;
    }
    if (isVideo()) return;
    if (key == Qt::Key_Equal || key == Qt::Key_Plus) {
        zoomKey(1.25);
        e->accept();
        return;
    }
    if (key == Qt::Key_Minus) {
        zoomKey(0.8);
        e->accept();
        return;
    }
    if (key == Qt::Key_0) {
        zoomKey(0);
        e->accept();
        return;
    }
}

void MediaViewer::zoomKey(double factor) {
    if (zoom_.zoomBy) zoom_.zoomBy(factor);
    update();
}

// ---- save and copy

void MediaViewer::save() {
    if (saving_) return;
    auto task = runSave(item());
    Q_UNUSED(task);
}

QCoro::Task<void> MediaViewer::runSave(TextMessage m) {
    QPointer<MediaViewer> self(this);
    saving_ = true;
    update();
    const QString kind = isVideo(m) ? QStringLiteral("video") : m.mediaKind();
    std::optional<QString> outcome;
    const QString url = m.mediaURL();
    const QString name = m.mediaName();
    const QByteArray local = m.localBytes().value_or(QByteArray());
    // A picture not uploaded yet (or a draft's) has its bytes here and no address to fetch.
    if (url.isEmpty() && !local.isEmpty())
        outcome = co_await saveMediaBytes(local, kind, name);
    else
        outcome = co_await saveMedia(url, kind, name);
    if (!self) co_return;
    saving_ = false;
    update();
    if (!outcome) showCenterToast(this, L(QStringLiteral("已保存")));
    else if (!outcome->isEmpty()) showCenterToast(this, *outcome);
    Q_EMIT actionDone();
}

void MediaViewer::copy() {
    const TextMessage& m = item();
    const QString kind = isVideo(m) ? QStringLiteral("video") : m.mediaKind();
    const bool local = m.localBytes() && !m.localBytes()->isEmpty();
    if (copying_ || !bridgeCanCopyMedia(kind) || (m.mediaURL().isEmpty() && !local)) return;
    auto task = runCopy(m);
    Q_UNUSED(task);
}

QCoro::Task<void> MediaViewer::runCopy(TextMessage m) {
    QPointer<MediaViewer> self(this);
    copying_ = true;
    update();
    const QString kind = isVideo(m) ? QStringLiteral("video") : m.mediaKind();
    std::optional<QString> outcome;
    const QString url = m.mediaURL();
    const QString name = m.mediaName();
    const QByteArray local = m.localBytes().value_or(QByteArray());
    if (url.isEmpty()) outcome = co_await copyMediaBytes(local, kind, name);
    else outcome = co_await copyMedia(url, kind, name);
    if (!self) co_return;
    copying_ = false;
    update();
    if (!outcome)
        showCenterToast(this, kind == QLatin1String("video") ? L(QStringLiteral("视频已复制，可以粘贴到任何会话"))
                                                             : L(QStringLiteral("图片已复制，可以粘贴到任何会话")));
    else if (!outcome->isEmpty())
        showCenterToast(this, *outcome);
    Q_EMIT actionDone();
}

bool MediaViewer::hasCopy() const {
    return !args_.protect && bridgeCanCopyMedia(isVideo() ? QStringLiteral("video") : item().mediaKind());
}

bool MediaViewer::saveEnabled() const { return !saving_ && !args_.protect; }

// ---- pointer

void MediaViewer::tapPart(Part part) {
    const TextMessage m = item();
    switch (part) {
    case Part::close: commitClose(); return;
    case Part::previous: go(-1); return;
    case Part::next: go(1); return;
    case Part::play:
    case Part::bigPlay: togglePlay(); return;
    case Part::save:
        if (saveEnabled()) save();
        return;
    case Part::copy:
        if (hasCopy() && !copying_) copy();
        return;
    case Part::reply:
    case Part::forward: {
        const auto act = part == Part::reply ? args_.onReply : args_.onForward;
        if (!act) return;
        // The viewer goes at once, without its flight, and then the caller acts.
        if (video_) video_->pause();
        leaveNow();
        act(m);
        return;
    }
    default: return;
    }
}

MediaViewer::Part MediaViewer::partAt(QPointF p) const {
    for (Part part : {Part::previous, Part::next})
        if (partRect(part).contains(p)) return part;
    if (barsLive()) {
        for (Part part : {Part::close, Part::reply, Part::save, Part::copy, Part::forward, Part::play, Part::slider})
            if (partRect(part).contains(p)) return part;
        const QRectF top(0, 0, width(), kTopBar);
        if (top.contains(p) || bottomBarRect().contains(p)) return Part::none;
    }
    if (partRect(Part::bigPlay).contains(p)) return Part::bigPlay;
    if (partRect(Part::edge).contains(p)) return Part::edge;
    return Part::none;
}

void MediaViewer::hover(QPointF p) {
    int side = 0;
    if (settled() && !single() && p.y() > pagerArea().top() && p.y() < pagerArea().bottom()) {
        if (p.x() < kPageStrip) side = -1;
        else if (p.x() > width() - kPageStrip) side = 1;
    }
    if (side != hoverSide_) {
        hoverSide_ = side;
        update();
    }
}

void MediaViewer::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (hoverSide_ != 0) {
        hoverSide_ = 0;
        update();
    }
}

void MediaViewer::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressAt_ = lastAt_ = e->position();
    lastMoveMs_ = Clock::monotonic();
    velocity_ = QPointF();
    pressed_ = partAt(e->position());
    gesture_ = Gesture::undecided;
    const QRectF top(0, 0, width(), kTopBar);
    if (pressed_ == Part::none && barsLive() && (top.contains(e->position()) || bottomBarRect().contains(e->position()))) {
        // A press on a bar's empty space is the bar's own.
        gesture_ = Gesture::none;
        return;
    }
    if (pressed_ == Part::slider) {
        gesture_ = Gesture::slider;
        if (video_) {
            resumeAfterScrub_ = video_->playing();
            video_->pause();
            scrub_ = sliderValueAt(e->position().x());
            update();
        }
        return;
    }
    if (pressed_ == Part::edge) gesture_ = Gesture::edge;
}

void MediaViewer::mouseMoveEvent(QMouseEvent* e) {
    hover(e->position());
    if (!(e->buttons() & Qt::LeftButton) || gesture_ == Gesture::none) return;
    const QPointF at = e->position();
    const QPointF step = at - lastAt_;
    const qint64 now = Clock::monotonic();
    const qint64 dt = now - lastMoveMs_;
    if (dt > 0) velocity_ = step * (1000.0 / double(dt));
    lastMoveMs_ = now;
    lastAt_ = at;
    if (gesture_ == Gesture::slider) {
        scrubTo(sliderValueAt(at.x()), false);
        return;
    }
    if (gesture_ == Gesture::undecided) {
        const QPointF moved = at - pressAt_;
        if (std::hypot(moved.x(), moved.y()) < 6) return;
        PhotoPane* pane = currentPane();
        if (pressed_ != Part::none) {
            // A press on a button that moved is no tap.
            pressed_ = Part::none;
        }
        if (zoomed_ && pane && settled()) gesture_ = Gesture::pan;
        else if (std::abs(moved.y()) > std::abs(moved.x())) gesture_ = dragOffered() ? Gesture::dismiss : Gesture::none;
        else if (single()) gesture_ = dragOffered() ? Gesture::dismiss : Gesture::none;
        else gesture_ = (dragOffered() && std::hypot(drag_.x(), drag_.y()) <= 4) ? Gesture::swipe : Gesture::none;
        if (gesture_ == Gesture::none) return;
        // The first step is what moved the finger past the slop.
        if (gesture_ == Gesture::dismiss) {
            dismissVertical_ = std::abs(moved.y()) > std::abs(moved.x());
            dismissUpdate(dismissVertical_ ? QPointF(0, moved.y()) : QPointF(moved.x(), 0));
        } else if (gesture_ == Gesture::swipe) {
            pageTween_->setValue(1);
            pagePos_ = index_ - moved.x() / std::max<qreal>(1, width());
            update();
        } else if (gesture_ == Gesture::pan && pane) {
            pane->panBy(moved);
        }
        return;
    }
    switch (gesture_) {
    case Gesture::dismiss: dismissUpdate(dismissVertical_ ? QPointF(0, step.y()) : QPointF(step.x(), 0)); return;
    case Gesture::edge: dismissUpdate(QPointF(step.x(), 0)); return;
    case Gesture::swipe: {
        const double pos = index_ - (at.x() - pressAt_.x()) / std::max<qreal>(1, width());
        pagePos_ = std::clamp(pos, double(std::max(0, index_ - 1)), double(std::min(count() - 1, index_ + 1)));
        update();
        return;
    }
    case Gesture::pan:
        if (PhotoPane* pane = currentPane()) pane->panBy(step);
        return;
    default: return;
    }
}

void MediaViewer::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const Gesture g = gesture_;
    gesture_ = Gesture::none;
    // A finger that rested before it let go throws nothing.
    const QPointF velocity = Clock::monotonic() - lastMoveMs_ > 100 ? QPointF() : velocity_;
    switch (g) {
    case Gesture::undecided:
        if (pressed_ != Part::none && pressed_ != Part::edge) {
            if (partAt(e->position()) == pressed_) tapPart(pressed_);
        } else {
            toggleChrome();
        }
        break;
    case Gesture::dismiss:
    case Gesture::edge:
        if (std::hypot(drag_.x(), drag_.y()) > 0) dismissEnd(velocity);
        break;
    case Gesture::swipe: {
        const double moved = pagePos_ - index_;
        int target = index_;
        // A finger thrown right shows the previous page, thrown left the next.
        if (moved < -0.25 || velocity.x() > 400) target = index_ - 1;
        else if (moved > 0.25 || velocity.x() < -400) target = index_ + 1;
        target = std::clamp(target, 0, count() - 1);
        pageFrom_ = pagePos_;
        pageTo_ = target;
        pageTween_->setValue(0);
        pageTween_->forward(kPageMs);
        landOn(target);
        break;
    }
    case Gesture::pan:
        if (PhotoPane* pane = currentPane()) pane->endInteraction();
        break;
    case Gesture::slider: scrubTo(sliderValueAt(e->position().x()), true); break;
    default: break;
    }
    pressed_ = Part::none;
    update();
}

void MediaViewer::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (dy == 0) return;
    if (captionRect().contains(e->position()) && barsLive()) {
        captionScroll_ = std::max<qreal>(0, captionScroll_ - dy / 4.0);
        update();
        return;
    }
    PhotoPane* pane = currentPane();
    if (!pane || !settled() || scrub_) return;
    pane->scaleAbout(dy > 0 ? 1.25 : 0.8, e->position() - pagerArea().topLeft());
    pane->endInteraction();
    update();
}

// ---- route

void installMediaViewer() {
    QzRoutes::set(routes::kMediaViewer, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<MediaViewerArgs>(&args);
        return a && !a->items.isEmpty() ? new MediaViewer(*a) : nullptr;
    });
}

} // namespace qz
