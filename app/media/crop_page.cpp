#include "crop_page.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <any>
#include <cmath>

#include <QCoro/QCoroFuture>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/media_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"

namespace qz {

// ---- geometry

namespace crop_geometry {

double coverScale(QSizeF picture) {
    if (picture.width() <= 0 || picture.height() <= 0) return 1;
    return std::max(kSquare / picture.width(), kSquare / picture.height());
}

QPointF pan(QSizeF picture, double zoom, QPointF offset, QPointF delta) {
    const double s = coverScale(picture) * zoom;
    const double mx = std::max(0.0, (picture.width() * s - kSquare) / 2);
    const double my = std::max(0.0, (picture.height() * s - kSquare) / 2);
    return {std::clamp(offset.x() + delta.x(), -mx, mx), std::clamp(offset.y() + delta.y(), -my, my)};
}

QRectF faceSource(QSizeF picture, double zoom, QPointF offset) {
    const double s = coverScale(picture) * zoom;
    const double left = ((picture.width() * s - kSquare) / 2 - offset.x()) / s;
    const double top = ((picture.height() * s - kSquare) / 2 - offset.y()) / s;
    return {left, top, kSquare / s, kSquare / s};
}

QRectF fitInside(QSizeF picture, QSizeF area) {
    if (picture.width() <= 0 || picture.height() <= 0 || area.width() <= 0 || area.height() <= 0) return {};
    const double a = picture.width() / picture.height();
    QSizeF size;
    if (a > area.width() / area.height()) size = {area.width(), area.width() / a};
    else size = {area.height() * a, area.height()};
    return {QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

QRectF frameOnScreen(const QRectF& frame, const QRectF& r) {
    return QRectF(QPointF(r.left() + frame.left() * r.width(), r.top() + frame.top() * r.height()),
                  QPointF(r.left() + frame.right() * r.width(), r.top() + frame.bottom() * r.height()));
}

CropHandle hit(const QRectF& r, QPointF p) {
    const bool nearL = std::abs(p.x() - r.left()) <= kGrab, nearR = std::abs(p.x() - r.right()) <= kGrab;
    const bool nearT = std::abs(p.y() - r.top()) <= kGrab, nearB = std::abs(p.y() - r.bottom()) <= kGrab;
    const bool alongX = r.left() - kGrab <= p.x() && p.x() <= r.right() + kGrab;
    const bool alongY = r.top() - kGrab <= p.y() && p.y() <= r.bottom() + kGrab;
    if (nearL && nearT) return CropHandle::topLeft;
    if (nearR && nearT) return CropHandle::topRight;
    if (nearL && nearB) return CropHandle::bottomLeft;
    if (nearR && nearB) return CropHandle::bottomRight;
    if (nearL && alongY) return CropHandle::left;
    if (nearR && alongY) return CropHandle::right;
    if (nearT && alongX) return CropHandle::top;
    if (nearB && alongX) return CropHandle::bottom;
    if (r.contains(p)) return CropHandle::move;
    return CropHandle::none;
}

QRectF drag(const QRectF& frame, CropHandle handle, double fx, double fy) {
    double l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
    const auto moveLeft = [&] { l = std::clamp(l + fx, 0.0, r - kMinFrame); };
    const auto moveRight = [&] { r = std::clamp(r + fx, l + kMinFrame, 1.0); };
    const auto moveTop = [&] { t = std::clamp(t + fy, 0.0, b - kMinFrame); };
    const auto moveBottom = [&] { b = std::clamp(b + fy, t + kMinFrame, 1.0); };
    switch (handle) {
    case CropHandle::none: return frame;
    case CropHandle::left: moveLeft(); break;
    case CropHandle::right: moveRight(); break;
    case CropHandle::top: moveTop(); break;
    case CropHandle::bottom: moveBottom(); break;
    case CropHandle::topLeft: moveTop(), moveLeft(); break;
    case CropHandle::topRight: moveTop(), moveRight(); break;
    case CropHandle::bottomLeft: moveBottom(), moveLeft(); break;
    case CropHandle::bottomRight: moveBottom(), moveRight(); break;
    case CropHandle::move:
        l += fx, r += fx, t += fy, b += fy;
        // Pushed back inside as a whole: the frame keeps its size at a border.
        if (l < 0) r -= l, l = 0;
        if (t < 0) b -= t, t = 0;
        if (r > 1) l -= r - 1, r = 1;
        if (b > 1) t -= b - 1, b = 1;
        break;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

QSize outputSize(const QRectF& frame, QSize picture) {
    return {std::max(1, int(std::lround(frame.width() * picture.width()))),
            std::max(1, int(std::lround(frame.height() * picture.height())))};
}

} // namespace crop_geometry

// ---- decoding and rendering, off the UI thread

namespace crop_detail {

QImage decodeUpright(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A phone photo is stored on its side with an orientation tag; it is edited upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    return image;
}

QImage previewOf(const QImage& image, int edge) {
    if (image.isNull() || std::max(image.width(), image.height()) <= edge) return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QByteArray renderPng(const QImage& image, const QRectF& source, QSize output) {
    if (image.isNull() || output.isEmpty()) return {};
    QImage out(output, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(output)), image, source);
    }
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    if (!out.save(&sink, "PNG")) return {};
    return png;
}

} // namespace crop_detail

namespace {

// The longest side of the copy that is painted: enough for the view at a device ratio of 2.
constexpr int kPreviewEdge = 2048;

struct Decoded {
    QImage image;
    QImage preview;
};

Decoded decodeWithPreview(const QByteArray& bytes) {
    Decoded d;
    d.image = crop_detail::decodeUpright(bytes);
    d.preview = crop_detail::previewOf(d.image, kPreviewEdge);
    return d;
}

// Closes the page on the navigator that holds it, with the result.
void closeWith(QWidget* page, const Value& result) {
    QzNavigator* nav = nullptr;
    for (QWidget* w = page->parentWidget(); w && !nav; w = w->parentWidget()) nav = qobject_cast<QzNavigator*>(w);
    if (!nav) nav = QzRail::navigator();
    if (nav && nav->top() == page) nav->pop(result);
}

// The app bar's one text action, dimmed while disabled.
class BarAction : public KxHoverButton {
public:
    BarAction(QColor color, QWidget* parent) : KxHoverButton(parent), color_(color) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("CropAction"));
    }
    QSize sizeHint() const override {
        return {QFontMetrics(Kx::font(16, 600)).horizontalAdvance(text()) + 24, 40};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = color_;
        if (!isEnabled()) c.setAlphaF(0.4);
        p.setPen(c);
        p.setFont(Kx::font(16, 600));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor color_;
};

// An accent arc turning while the picture is decoded.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(32, 32);
        turn_.setStartValue(0.0);
        turn_.setEndValue(360.0);
        turn_.setDuration(900);
        turn_.setLoopCount(-1);
        connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void showEvent(QShowEvent*) override { turn_.start(); }
    void hideEvent(QHideEvent*) override { turn_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Kx::accent(), 3, Qt::SolidLine, Qt::RoundCap));
        const int start = int(turn_.currentValue().toDouble() * 16);
        p.drawArc(rect().adjusted(3, 3, -3, -3), -start, 270 * 16);
    }

private:
    QVariantAnimation turn_;
};

QLabel* textLabel(const QString& t, qreal px, int weight, QColor color, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setFont(Kx::font(px, weight));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The bar of both pages: back, the title, the action.
QWidget* appBar(QWidget* page, const QString& title, QColor ink, QAbstractButton* action) {
    auto* bar = new QWidget(page);
    bar->setFixedHeight(52);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 8, 0);
    auto* back = new KxBackButton(bar);
    back->setFocusPolicy(Qt::NoFocus);
    QObject::connect(back, &QAbstractButton::clicked, page, [page] { closeWith(page, Value()); });
    row->addWidget(back);
    row->addWidget(textLabel(title, 18, 600, ink, bar), 1);
    action->setParent(bar);
    row->addWidget(action);
    return bar;
}

// Loading: a spinner, or the error text in its place.
QWidget* statusBox(QWidget* page, QColor ink, QLabel*& message) {
    auto* box = new QWidget(page);
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* spin = new Spinner(box);
    spin->setObjectName(QStringLiteral("CropSpinner"));
    col->addWidget(spin, 0, Qt::AlignCenter);
    message = textLabel(QString(), 15, 400, ink, box);
    message->setObjectName(QStringLiteral("CropMessage"));
    message->hide();
    col->addWidget(message);
    col->addStretch(1);
    return box;
}

} // namespace

// ---- the face crop

class CropArea : public QWidget {
public:
    explicit CropArea(CropPage* page) : QWidget(page), page_(page) {
        setFixedSize(int(crop_geometry::kSquare), int(crop_geometry::kSquare));
        setObjectName(QStringLiteral("CropSquare"));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (page_->preview_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(clip);
        const QSizeF picture = page_->image_.size();
        const double s = crop_geometry::coverScale(picture) * page_->zoom_;
        const QSizeF drawn(picture.width() * s, picture.height() * s);
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + page_->offset_;
        // Scaled once per zoom: a pan only copies pixels.
        const QSize target = (drawn * devicePixelRatioF()).toSize();
        if (fitted_.size() != target && !target.isEmpty()) {
            fitted_ = page_->preview_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            fitted_.setDevicePixelRatio(devicePixelRatioF());
        }
        p.drawImage(centre - QPointF(drawn.width() / 2, drawn.height() / 2), fitted_);
    }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        page_->panBy(e->position() - last_);
        last_ = e->position();
    }

private:
    CropPage* page_;
    QPointF last_;
    QImage fitted_;
};

CropPage::CropPage(QByteArray bytes, QString title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CropPage"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    action_ = new BarAction(Kx::accent(), this);
    connect(action_, &QAbstractButton::clicked, this, [this] { save(); });
    col->addWidget(appBar(this, L(title), Kx::ink(this), action_));

    QWidget* status = statusBox(this, Kx::ink(this), message_);
    status->setObjectName(QStringLiteral("CropStatus"));
    col->addWidget(status, 1);

    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(16, 24, 16, 16);
    inner->setSpacing(12);
    area_ = new CropArea(this);
    area_->setParent(body_);
    inner->addWidget(area_, 0, Qt::AlignHCenter);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(8);
    zoomRow->addStretch(1);
    zoomRow->addWidget(textLabel(QStringLiteral("−"), 20, 500, Kx::sub(this), body_));
    slider_ = new QSlider(Qt::Horizontal, body_);
    slider_->setObjectName(QStringLiteral("CropZoom"));
    slider_->setRange(100, 300);
    slider_->setFixedWidth(int(crop_geometry::kSquare) - 64);
    slider_->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(Kx::accent().name()));
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { setZoom(v / 100.0); });
    zoomRow->addWidget(slider_);
    zoomRow->addWidget(textLabel(QStringLiteral("+"), 20, 500, Kx::sub(this), body_));
    zoomRow->addStretch(1);
    inner->addLayout(zoomRow);
    inner->addWidget(textLabel(L(QStringLiteral("拖动调整位置")), 14, 400, Kx::sub(this), body_));
    inner->addStretch(1);
    body_->hide();
    col->addWidget(body_, 1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Kx::surface(this));
    setPalette(pal);
    refresh();
    auto t = load(QPointer<CropPage>(this), std::move(bytes));
    Q_UNUSED(t);
}

QWidget* CropPage::square() const { return area_; }
QWidget* CropPage::action() const { return action_; }

void CropPage::refresh() {
    action_->setText(busy_ ? L(QStringLiteral("处理中")) : L(QStringLiteral("裁剪")));
    action_->setEnabled(decoded() && !busy_);
    action_->updateGeometry();
    action_->update();
}

QCoro::Task<void> CropPage::load(QPointer<CropPage> self, QByteArray bytes) {
    auto work = QtConcurrent::run(&decodeWithPreview, bytes);
    Decoded d = co_await work;
    if (!self) co_return;
    QWidget* status = self->findChild<QWidget*>(QStringLiteral("CropStatus"));
    if (d.image.isNull()) {
        self->error_ = L(QStringLiteral("这张图片打不开"));
        self->findChild<QWidget*>(QStringLiteral("CropSpinner"))->hide();
        self->message_->setText(*self->error_);
        self->message_->show();
    } else {
        self->image_ = std::move(d.image);
        self->preview_ = std::move(d.preview);
        if (status) status->hide();
        self->body_->show();
    }
    self->refresh();
    Q_EMIT self->loaded();
}

void CropPage::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 1.0, 3.0);
    const int v = int(std::lround(zoom_ * 100));
    if (slider_->value() != v) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(v);
    }
    // A smaller zoom narrows the limits: the offset is pulled back inside them.
    panBy({0, 0});
}

void CropPage::panBy(QPointF delta) {
    if (!decoded()) return;
    offset_ = crop_geometry::pan(image_.size(), zoom_, offset_, delta);
    area_->update();
}

void CropPage::save() {
    if (!decoded() || busy_) return;
    busy_ = true;
    refresh();
    auto t = render(QPointer<CropPage>(this));
    Q_UNUSED(t);
}

QCoro::Task<void> CropPage::render(QPointer<CropPage> self) {
    const QImage image = self->image_;
    const QRectF source = crop_geometry::faceSource(image.size(), self->zoom_, self->offset_);
    const QSize output(crop_geometry::kFaceOutput, crop_geometry::kFaceOutput);
    auto work = QtConcurrent::run(&crop_detail::renderPng, image, source, output);
    const QByteArray png = co_await work;
    if (!self) co_return;
    if (png.isEmpty()) {
        // Nothing came back: the user hears it and may try again.
        self->busy_ = false;
        self->refresh();
        showCenterToast(self, L(QStringLiteral("裁剪没有保存下来")));
        co_return;
    }
    closeWith(self, Value(png));
}

// ---- the frame crop

class FrameCropArea : public QWidget {
public:
    explicit FrameCropArea(FrameCropPage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("FrameCropArea"));
        setMinimumSize(120, 120);
    }
    void relayout() {
        if (width() > 0 && height() > 0 && !page_->image_.isNull()) {
            page_->imageRect_ = crop_geometry::fitInside(page_->image_.size(), size());
            // Scaled once per layout: a drag frame then only copies pixels.
            const QSize target = (page_->imageRect_.size() * devicePixelRatioF()).toSize();
            if (!target.isEmpty() && fitted_.size() != target) {
                fitted_ = page_->preview_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                fitted_.setDevicePixelRatio(devicePixelRatioF());
            }
        }
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        if (page_->preview_.isNull() || page_->imageRect_.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!fitted_.isNull()) p.drawImage(page_->imageRect_.topLeft(), fitted_);
        const QRectF crop = page_->cropRect();
        QPainterPath veil;
        veil.setFillRule(Qt::OddEvenFill);
        veil.addRect(QRectF(rect()));
        veil.addRect(crop);
        p.fillPath(veil, QColor::fromRgba(0xB3000000));
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(crop);
        p.setPen(QPen(QColor::fromRgba(0x88FFFFFF), 0.8));
        for (int i = 1; i <= 2; ++i) {
            const double x = crop.left() + crop.width() * i / 3, y = crop.top() + crop.height() * i / 3;
            p.drawLine(QPointF(x, crop.top()), QPointF(x, crop.bottom()));
            p.drawLine(QPointF(crop.left(), y), QPointF(crop.right(), y));
        }
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const double k = 18;
        const QPointF corners[] = {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight()};
        for (const QPointF& c : corners) {
            const double sx = c.x() == crop.left() ? 1 : -1, sy = c.y() == crop.top() ? 1 : -1;
            p.drawLine(c, c + QPointF(sx * k, 0));
            p.drawLine(c, c + QPointF(0, sy * k));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        page_->handle_ = crop_geometry::hit(page_->cropRect(), e->position());
        last_ = e->position();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const QPointF delta = e->position() - last_;
        last_ = e->position();
        const QRectF r = page_->imageRect_;
        if (r.width() <= 0 || r.height() <= 0 || page_->handle_ == CropHandle::none) return;
        page_->frame_ = crop_geometry::drag(page_->frame_, page_->handle_, delta.x() / r.width(), delta.y() / r.height());
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override { page_->handle_ = CropHandle::none; }

private:
    FrameCropPage* page_;
    QPointF last_;
    QImage fitted_; // the preview at the size it is drawn, in device pixels
};

FrameCropPage::FrameCropPage(QByteArray bytes, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameCropPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF0E1621));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    action_ = new BarAction(QColor::fromRgba(0xFF3390EC), this);
    connect(action_, &QAbstractButton::clicked, this, [this] { save(); });
    col->addWidget(appBar(this, L(QStringLiteral("裁剪")), Qt::white, action_));
    QWidget* status = statusBox(this, Qt::white, message_);
    status->setObjectName(QStringLiteral("CropStatus"));
    col->addWidget(status, 1);
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(12, 12, 12, 16);
    inner->setSpacing(12);
    area_ = new FrameCropArea(this);
    area_->setParent(body_);
    inner->addWidget(area_, 1);
    inner->addWidget(textLabel(L(QStringLiteral("拖动裁剪线调整范围")), 14, 400, QColor(255, 255, 255, 150), body_));
    body_->hide();
    col->addWidget(body_, 1);
    refresh();
    auto t = load(QPointer<FrameCropPage>(this), std::move(bytes));
    Q_UNUSED(t);
}

QWidget* FrameCropPage::area() const { return area_; }
QWidget* FrameCropPage::action() const { return action_; }

void FrameCropPage::refresh() {
    action_->setText(busy_ ? L(QStringLiteral("处理中")) : L(QStringLiteral("完成")));
    action_->setEnabled(decoded() && !busy_);
    action_->updateGeometry();
    action_->update();
}

QCoro::Task<void> FrameCropPage::load(QPointer<FrameCropPage> self, QByteArray bytes) {
    auto work = QtConcurrent::run(&decodeWithPreview, bytes);
    Decoded d = co_await work;
    if (!self) co_return;
    QWidget* status = self->findChild<QWidget*>(QStringLiteral("CropStatus"));
    if (d.image.isNull()) {
        self->error_ = L(QStringLiteral("这张图片打不开"));
        self->findChild<QWidget*>(QStringLiteral("CropSpinner"))->hide();
        self->message_->setText(*self->error_);
        self->message_->show();
    } else {
        self->image_ = std::move(d.image);
        self->preview_ = std::move(d.preview);
        if (status) status->hide();
        self->body_->show();
        self->area_->relayout();
    }
    self->refresh();
    Q_EMIT self->loaded();
}

void FrameCropPage::save() {
    if (!decoded() || busy_) return;
    busy_ = true;
    refresh();
    auto t = render(QPointer<FrameCropPage>(this));
    Q_UNUSED(t);
}

QCoro::Task<void> FrameCropPage::render(QPointer<FrameCropPage> self) {
    const QImage image = self->image_;
    const QRectF f = self->frame_;
    const QRectF source(QPointF(f.left() * image.width(), f.top() * image.height()),
                        QPointF(f.right() * image.width(), f.bottom() * image.height()));
    const QSize output = crop_geometry::outputSize(f, image.size());
    auto work = QtConcurrent::run(&crop_detail::renderPng, image, source, output);
    const QByteArray png = co_await work;
    if (!self) co_return;
    if (png.isEmpty()) {
        self->busy_ = false;
        self->refresh();
        showCenterToast(self, L(QStringLiteral("裁剪没有保存下来")));
        co_return;
    }
    closeWith(self, Value(png));
}

void installCropPages() {
    QzRoutes::set(routes::kCrop, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<CropPageArgs>(&args);
        return a ? new CropPage(a->bytes, a->title) : nullptr;
    });
    QzRoutes::set(routes::kFrameCrop, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<FrameCropPageArgs>(&args);
        return a ? new FrameCropPage(a->bytes) : nullptr;
    });
}

} // namespace qz
