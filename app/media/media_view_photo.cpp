// One picture page of the viewer: its source, its decode and its zoom.

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/animated_pictures.h"
#include "bridge/download_center.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/visual_media_cache.h"
#include "media/media_view.h"

namespace qz {

namespace {
constexpr double kPaneMaxScale = 5;
constexpr double kPaneZoomedAbove = 1.05;
constexpr double kPaneSnapBelow = 1.02;

QRectF paneContain(const QRectF& area, QSizeF picture) {
    if (picture.isEmpty()) return {};
    return media_view::containRect(area, picture.width() / picture.height());
}

void paintPaneSpinner(QPainter& p, const QRectF& area) {
    const QPointF c = area.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(c, 22, 22);
    p.setPen(QPen(QColor(255, 255, 255, 220), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c - QPointF(11, 11), QSizeF(22, 22)), 90 * 16, -270 * 16);
}

// A picture decoded at the size it is shown, under a painter that only moves it, is copied
// pixel for pixel at a whole-pixel place: drawn smooth at a fractional place (every frame of a
// page slide) or through the screen's scale, each of its million pixels would be filtered.
bool paintPaneBlit(QPainter& p, const QRectF& target, const QImage& img) {
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || target.isEmpty() || t.m11() <= 0 || !qFuzzyCompare(t.m11(), t.m22())) return false;
    const QSizeF device = target.size() * t.m11();
    if (std::abs(device.width() - img.width()) > 1.5 || std::abs(device.height() - img.height()) > 1.5) return false;
    const QPointF centre = t.map(target.center());
    const QPointF at(std::round(centre.x() - img.width() / 2.0), std::round(centre.y() - img.height() / 2.0));
    p.save();
    // From that device pixel on, one unit is one device pixel.
    p.translate(t.inverted().map(at));
    p.scale(1 / t.m11(), 1 / t.m11());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(0, 0), img);
    p.restore();
    return true;
}

} // namespace

PhotoPane::PhotoPane(QString url, std::optional<QByteArray> bytes, PictureRef preview, QString key, QObject* parent)
    : QObject(parent), url_(std::move(url)), bytes_(std::move(bytes)), previewRef_(std::move(preview)), key_(std::move(key)) {
    if (bytes_ && bytes_->isEmpty()) bytes_.reset();
    if (previewRef_) {
        if (const std::optional<QImage> at = previewRef_->cached()) preview_ = *at;
        else
            previewRef_->load(this, [this](QImage img) {
                if (img.isNull()) return;
                preview_ = std::move(img);
                Q_EMIT changed();
            });
    }
}

void PhotoPane::setActive(bool active, ZoomRemote* remote) {
    if (active_ && !active) {
        // Leaving a page always unzooms it.
        transform_.reset();
        setZoomed(false);
    }
    active_ = active;
    if (active && remote) {
        QPointer<PhotoPane> self(this);
        remote->zoomBy = [self](double factor) {
            if (self) self->zoomBy(factor);
        };
    }
}

void PhotoPane::setGeometry(const QRectF& pane, qreal dpr) {
    const bool first = pane_.isEmpty();
    pane_ = QRectF(QPointF(0, 0), pane.size());
    dpr_ = dpr > 0 ? dpr : 1;
    clampPan();
    // The screen's size in device pixels is all an unzoomed picture ever shows: with the picture's
    // ratio known, only the width it takes inside the pane.
    const qreal shownWidth = ratioHint_ > 0 ? std::min(pane_.width(), pane_.height() * ratioHint_) : pane_.width();
    const int width = int(std::ceil(shownWidth * dpr_));
    // A viewer is laid out at a default size before its own, so the first size asked for is
    // rarely the one shown: a larger size is asked for even while the smaller one still decodes
    // (else the first decode stayed, blurred and filtered up on every frame), and a smaller one
    // while nothing has come yet, so what comes is copied as it is.
    const bool grows = wantedWidth_ > 0 && width > wantedWidth_;
    const bool settlesSmaller = wantedWidth_ > 0 && width < wantedWidth_ && decodedWidth_ != wantedWidth_;
    if (first || grows || settlesSmaller) {
        wantedWidth_ = width;
        load();
    }
}

PictureRef PhotoPane::sourceAt(int width) const {
    const QString w = QString::number(width);
    if (bytes_) return bytesImage(QStringLiteral("viewer:b:%1:%2").arg(key_, w), *bytes_, width);
    if (pulled_) return bytesImage(QStringLiteral("viewer:p:%1:%2").arg(key_, w), *pulled_, width);
    if (url_.isEmpty()) return nullptr;
    if (const std::optional<QString> path = DownloadCenter::instance().cachedPath(url_))
        if (const std::optional<QString> file = bridgeFileImage(*path))
            return fileImage(QStringLiteral("viewer:f:%1:%2").arg(*file, w), *file, width);
    return netImageSized(url_, width);
}

void PhotoPane::load() {
    if (wantedWidth_ < 0) return;
    const PictureRef source = sourceAt(wantedWidth_);
    if (!source) {
        loadFailed_ = true;
        Q_EMIT changed();
        return;
    }
    loadFrom(source, wantedWidth_);
}

void PhotoPane::loadFrom(PictureRef source, int width) {
    const int asked = width;
    source->load(this, [this, asked](QImage img) {
        if (asked != wantedWidth_) return; // a newer size was asked for meanwhile
        if (img.isNull()) {
            // A larger decode that fails keeps the picture it has.
            if (image_.isNull()) pictureFailed();
            return;
        }
        loadFailed_ = false;
        image_ = std::move(img);
        decodedWidth_ = asked;
        Q_EMIT changed();
    });
}

void PhotoPane::pictureFailed() {
    loadFailed_ = true;
    Q_EMIT changed();
    if (pulling_ || pulled_ || url_.isEmpty()) return;
    // After the current frame, as the picture's failure is found while it is drawn.
    QTimer::singleShot(0, this, [this] { pullIfNeeded(); });
}

bool PhotoPane::failed() const { return image_.isNull() && !pulling_ && (loadFailed_ || (!bytes_ && url_.isEmpty())); }

void PhotoPane::pullIfNeeded() {
    if (bytes_ || url_.isEmpty() || pulling_ || pulled_ || pullFailed_) return;
    if (const std::optional<QString> path = DownloadCenter::instance().cachedPath(url_))
        if (bridgeFileImage(*path)) return;
    pulling_ = true;
    Q_EMIT changed();
    auto task = pull();
    Q_UNUSED(task);
}

QCoro::Task<void> PhotoPane::pull() {
    QPointer<PhotoPane> self(this);
    const QString url = url_;
    const std::optional<QByteArray> body = co_await fetchMediaBytes(url);
    if (!self) co_return;
    pulling_ = false;
    if (body && !body->isEmpty()) {
        pulled_ = *body;
        loadFailed_ = false;
        load();
    } else {
        pullFailed_ = true;
    }
    Q_EMIT changed();
}

std::optional<AnimatedPictures::Source> PhotoPane::movingSource() const {
    const QByteArray bytes = bytes_ ? *bytes_ : pulled_ ? *pulled_ : QByteArray();
    if (!mayBeAnimated(name_, url_, bytes)) return std::nullopt;
    QString path;
    if (bytes.isEmpty() && !url_.isEmpty()) {
        path = DownloadCenter::instance().cachedPath(url_).value_or(QString());
        if (path.isEmpty()) path = VisualMedia::instance().rememberedMediaFile(url_).value_or(QString());
    }
    return AnimatedPictures::Source{bytes, path, url_};
}

bool PhotoPane::paintMovingFrame(QPainter& p, const QRectF& at) const {
    if (at.isEmpty()) return false;
    const std::optional<AnimatedPictures::Source> source = movingSource();
    if (!source) return false;
    // Decoded at the size the pane shows it unzoomed (a zoom enlarges the frames): the store's
    // bounds hold however far the user zooms.
    const QSize px = (at.size() * dpr_).toSize();
    auto* self = const_cast<PhotoPane*>(this);
    const std::optional<QImage> frame = AnimatedPictures::instance().frameNow(key_, *source, px, self, [self](const QString&) {
        Q_EMIT self->changed();
    });
    if (!frame) return false;
    movingShown_ = true;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(at, *frame);
    p.restore();
    return true;
}

double PhotoPane::scale() const { return std::max(std::abs(transform_.m11()), std::abs(transform_.m22())); }

void PhotoPane::zoomBy(double factor) {
    if (pane_.isEmpty()) return;
    const double now = scale();
    const double target = factor > 0 ? std::clamp(factor * now, 1.0, kPaneMaxScale) : 1.0;
    if (target > 1) {
        const QPointF c = pane_.center();
        const double k = target / now;
        // The step about the centre, applied after the transform so far.
        transform_ = transform_ * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(k, k) *
                     QTransform::fromTranslate(c.x(), c.y());
        clampPan();
    } else {
        transform_.reset();
    }
    readZoom();
    Q_EMIT changed();
}

void PhotoPane::scaleAbout(double factor, QPointF at) {
    if (pane_.isEmpty() || factor <= 0) return;
    const double now = scale();
    const double target = std::clamp(now * factor, 1.0, kPaneMaxScale);
    const double k = target / now;
    transform_ = transform_ * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(k, k) *
                 QTransform::fromTranslate(at.x(), at.y());
    clampPan();
    Q_EMIT changed();
}

void PhotoPane::panBy(QPointF delta) {
    if (!zoomed_) return;
    transform_ = transform_ * QTransform::fromTranslate(delta.x(), delta.y());
    clampPan();
    Q_EMIT changed();
}

void PhotoPane::clampPan() {
    // The enlarged pane always covers the pane: no border shows past the picture's box.
    const double s = scale();
    if (pane_.isEmpty() || s <= 0) return;
    const double w = pane_.width(), h = pane_.height();
    const double dx = std::clamp(transform_.dx(), w - s * w, 0.0);
    const double dy = std::clamp(transform_.dy(), h - s * h, 0.0);
    transform_ = QTransform(transform_.m11(), 0, 0, transform_.m22(), dx, dy);
}

void PhotoPane::readZoom() {
    const double s = scale();
    if (s > kPaneZoomedAbove) {
        if (wantedWidth_ > 0) {
            wantedWidth_ = 0;
            load();
        }
        setZoomed(true);
        return;
    }
    if (s < kPaneSnapBelow) transform_.reset();
    setZoomed(false);
}

void PhotoPane::setZoomed(bool zoomed) {
    if (zoomed == zoomed_) return;
    zoomed_ = zoomed;
    Q_EMIT changed();
    if (onZoomed) onZoomed(zoomed);
}

void PhotoPane::paint(QPainter& p, const QRectF& pane, bool withZoom) const {
    p.save();
    p.translate(pane.topLeft());
    const QRectF area(QPointF(0, 0), pane.size());
    if (withZoom && active_) p.setTransform(transform_, true);
    const QImage& shown = !image_.isNull() ? image_ : preview_;
    movingShown_ = false;
    if (!shown.isNull() && !paintMovingFrame(p, paneContain(area, shown.size())) && !paintPaneBlit(p, paneContain(area, shown.size()), shown)) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(paneContain(area, shown.size()), shown);
    }
    if (image_.isNull()) {
        if (pulling_ && preview_.isNull()) paintPaneSpinner(p, area);
        else if (failed()) {
            p.setPen(QColor(255, 255, 255, 220));
            p.setFont(Kx::font(15, 400));
            p.drawText(area, Qt::AlignCenter, L(QStringLiteral("打不开这个文件")));
        } else if (preview_.isNull() && !pulling_)
            paintPaneSpinner(p, area);
    }
    p.restore();
}

} // namespace qz
