/*
 * Two pages for cropping a picture: one pans and zooms it behind a fixed square, the other drags a
 * free frame over the whole picture. The functions in crop_geometry do the arithmetic without
 * touching any widget. Each page's area widget turns mouse steps into changes of the page's state
 * and paints from that state. Both pages build their widgets first, then start loading, and swap
 * the status box for the body when the picture is shown. Saving renders from the full image, while
 * the screen shows the preview.
 */
#include "crop_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <any>
#include <cmath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"

namespace qz {

// ---- geometry

namespace crop_geometry {

// The larger ratio wins, so the picture covers the square both ways and overhangs in one. If the
// square were 300 wide, a 600 by 400 picture would give max(0.5, 0.75) = 0.75 and be drawn 450 by
// 300. An empty picture gives 1 instead of a division by zero.
double coverScale(QSizeF picture) {
    if (picture.width() <= 0 || picture.height() <= 0) return 1;
    return std::max(kSquare / picture.width(), kSquare / picture.height());
}

// The offset runs from the centre of the square in screen pixels, and may reach half of what
// overhangs on each axis. The 450 by 300 picture in a square of 300 can move 75 sideways and 0
// vertically. The max with 0 matters: a slightly negative limit from rounding would hand clamp a
// lower bound above the upper one.
QPointF pan(QSizeF picture, double zoom, QPointF offset, QPointF delta) {
    const double s = coverScale(picture) * zoom;
    const double mx = std::max(0.0, (picture.width() * s - kSquare) / 2);
    const double my = std::max(0.0, (picture.height() * s - kSquare) / 2);
    return {std::clamp(offset.x() + delta.x(), -mx, mx), std::clamp(offset.y() + delta.y(), -my, my)};
}

// The inverse of how the picture is drawn: which part of it, in its own pixels, lies under the
// square. With a square of 300, a 600 by 400 picture at zoom 2 has s = 1.5, so a centred offset
// gives left 200, top 100 and a side of 200. Moving the picture right by 300 brings left to 0. The
// result stays inside the picture only for an offset that went through pan.
QRectF faceSource(QSizeF picture, double zoom, QPointF offset) {
    const double s = coverScale(picture) * zoom;
    const double left = ((picture.width() * s - kSquare) / 2 - offset.x()) / s;
    const double top = ((picture.height() * s - kSquare) / 2 - offset.y()) / s;
    return {left, top, kSquare / s, kSquare / s};
}

// The largest centred rectangle with the picture's proportions: 600 by 400 in an area of 300 by
// 300 gives 300 by 200 at (0, 50). An empty picture or area gives an empty rectangle, which the
// frame area paints as plain background.
QRectF fitInside(QSizeF picture, QSizeF area) {
    if (picture.width() <= 0 || picture.height() <= 0 || area.width() <= 0 || area.height() <= 0) return {};
    const double a = picture.width() / picture.height();
    QSizeF size;
    if (a > area.width() / area.height()) size = {area.width(), area.width() / a};
    else size = {area.height() * a, area.height()};
    return {QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

// The frame is stored as fractions of the picture, so it survives a resize of the window. A frame
// from 0.25 to 0.75 both ways, over a picture shown 300 by 200 at (0, 50), lands at x 75 to 225
// and y 100 to 200.
QRectF frameOnScreen(const QRectF& frame, const QRectF& r) {
    return QRectF(QPointF(r.left() + frame.left() * r.width(), r.top() + frame.top() * r.height()),
                  QPointF(r.left() + frame.right() * r.width(), r.top() + frame.bottom() * r.height()));
}

// The order of the tests is the rule: corners before edges, since a corner is near two edges, and
// edges before the inside, since the grab zone reaches kGrab to both sides of a line. The along
// tests stop an edge from being caught far beyond its ends. In a frame so small that opposite
// edges are both near, top and left win.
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

// The steps fx and fy are fractions of the picture, not pixels. An edge stops at the picture's
// border or kMinFrame short of the opposite edge. The frame passed in must already lie within 0 to
// 1 and be at least kMinFrame each way, or the clamp bounds would cross.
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
        // A frame from 0.6 to 0.9 moved by 0.2 becomes 0.8 to 1.1, and is pushed back to 0.7 to 1.
        // As it is never wider than 1, pushing it in at one side cannot push it out at the other.
        if (r > 1) l -= r - 1, r = 1;
        if (b > 1) t -= b - 1, b = 1;
        break;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// The size of the cropped part in picture pixels, rounded to the nearest: half of a width of 1001
// gives 501. The floor of 1 keeps a thin crop of a small picture from rounding to an empty image.
QSize outputSize(const QRectF& frame, QSize picture) {
    return {std::max(1, int(std::lround(frame.width() * picture.width()))),
            std::max(1, int(std::lround(frame.height() * picture.height())))};
}

} // namespace crop_geometry

// ---- the face crop

class CropArea : public QWidget {
public:
    explicit CropArea(CropPage* page) : QWidget(page), page_(page) {
        // The widget is exactly as large as the square that pan and faceSource reckon with, so a
        // mouse step in pixels can be added to the offset as it is.
        setFixedSize(int(crop_geometry::kSquare), int(crop_geometry::kSquare));
        setObjectName(QStringLiteral("CropSquare"));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (page_->preview_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(clip);
        // The scale is taken from the full image although the preview is drawn, so what the square
        // shows matches what faceSource cuts out, whatever size the preview has.
        const QSizeF picture = page_->image_.size();
        const double s = crop_geometry::coverScale(picture) * page_->zoom_;
        const QSizeF drawn(picture.width() * s, picture.height() * s);
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + page_->offset_;
        // Scaled once per zoom: a pan only copies pixels.
        p.drawImage(centre - QPointF(drawn.width() / 2, drawn.height() / 2), fitted_.of(page_->preview_, drawn, devicePixelRatioF()));
    }
    void mousePressEvent(QMouseEvent* e) override { steps_.press(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (const auto step = steps_.move(e)) page_->panBy(*step);
    }

private:
    CropPage* page_;
    picture_tool::DragSteps steps_;
    picture_tool::FittedCopy fitted_;
};

CropPage::CropPage(QByteArray bytes, QString title, QWidget* parent) : PictureToolPage(parent) {
    setObjectName(QStringLiteral("CropPage"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    action_ = new picture_tool::BarAction(Kx::accent(), this);
    connect(action_, &QAbstractButton::clicked, this, [this] { save(); });
    col->addWidget(picture_tool::appBar(this, L(title), Kx::ink(this), action_));
    status_ = picture_tool::statusBox(this, Kx::ink(this), message_);
    col->addWidget(status_, 1);

    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(16, 24, 16, 16);
    inner->setSpacing(12);
    // The constructor takes the page, which becomes the parent at first; the area is then moved
    // under body_ so that it is hidden and shown with it.
    area_ = new CropArea(this);
    area_->setParent(body_);
    inner->addWidget(area_, 0, Qt::AlignHCenter);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(8);
    zoomRow->addStretch(1);
    zoomRow->addWidget(picture_tool::textLabel(QStringLiteral("−"), 20, 500, Kx::sub(this), body_));
    slider_ = new QSlider(Qt::Horizontal, body_);
    slider_->setObjectName(QStringLiteral("CropZoom"));
    // The slider holds the zoom times 100, so its range must match the limits of 1 to 3 in
    // setZoom.
    slider_->setRange(100, 300);
    slider_->setFixedWidth(int(crop_geometry::kSquare) - 64);
    slider_->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(Kx::accent().name()));
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { setZoom(v / 100.0); });
    zoomRow->addWidget(slider_);
    zoomRow->addWidget(picture_tool::textLabel(QStringLiteral("+"), 20, 500, Kx::sub(this), body_));
    zoomRow->addStretch(1);
    inner->addLayout(zoomRow);
    inner->addWidget(picture_tool::textLabel(L(QStringLiteral("拖动调整位置")), 14, 400, Kx::sub(this), body_));
    inner->addStretch(1);
    body_->hide();
    col->addWidget(body_, 1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Kx::surface(this));
    setPalette(pal);
    refresh();
    // Loading starts last because pictureShown and pictureFailed work on the widgets built above.
    startLoading(std::move(bytes));
}

QWidget* CropPage::square() const { return area_; }
QWidget* CropPage::action() const { return action_; }

// Call this after a change of busy_ or of the decoded state. The label changes its length, so the
// layout is told to measure the button again.
void CropPage::refresh() {
    action_->setText(busy_ ? L(QStringLiteral("处理中")) : L(QStringLiteral("裁剪")));
    action_->setEnabled(decoded() && !busy_);
    action_->updateGeometry();
    action_->update();
}

void CropPage::pictureShown() {
    status_->hide();
    body_->show();
}

// The error is dereferenced, so error_ must be set before this is called.
void CropPage::pictureFailed() { picture_tool::showStatusText(status_, message_, *error_); }

void CropPage::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 1.0, 3.0);
    const int v = int(std::lround(zoom_ * 100));
    if (slider_->value() != v) {
        // Without the blocker the slider would call back into setZoom with its rounded value: a
        // zoom of 1.234 sets the slider to 123, which would turn the zoom into 1.23.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(v);
    }
    // A smaller zoom narrows the limits: the offset is pulled back inside them.
    panBy({0, 0});
}

// Both mouse drags and zoom changes go through here, which keeps the offset within the limits of
// the current zoom. Until a picture is decoded there are no limits to apply, so nothing happens.
void CropPage::panBy(QPointF delta) {
    if (!decoded()) return;
    offset_ = crop_geometry::pan(image_.size(), zoom_, offset_, delta);
    area_->update();
}

void CropPage::save() {
    if (!decoded() || busy_) return;
    // The image, source and size are captured by value, so rendering does not read the page's
    // state. Copying a QImage shares its pixels and is cheap.
    const QImage image = image_;
    const QRectF source = crop_geometry::faceSource(image.size(), zoom_, offset_);
    const QSize output(crop_geometry::kFaceOutput, crop_geometry::kFaceOutput);
    renderAndClose([image, source, output] { return picture_tool::renderPng(image, source, output); },
                   L(QStringLiteral("裁剪没有保存下来")));
}

// ---- the frame crop

class FrameCropArea : public QWidget {
public:
    explicit FrameCropArea(FrameCropPage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("FrameCropArea"));
        setMinimumSize(120, 120);
        // Every pixel is painted here: nothing under it is drawn first on a drag frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Runs on a resize and again when the picture is shown, because the picture and the final size
    // can arrive in either order. Until both are there, imageRect_ keeps its former value.
    void relayout() {
        if (width() > 0 && height() > 0 && !page_->image_.isNull())
            page_->imageRect_ = crop_geometry::fitInside(page_->image_.size(), size());
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor background = QColor::fromRgba(0xFF0E1621);
        const QRectF r = page_->imageRect_;
        if (page_->preview_.isNull() || r.isEmpty()) {
            // The widget promises to paint every pixel, so the whole area is filled even when
            // there is no picture.
            p.fillRect(rect(), background);
            return;
        }
        const QRectF crop = page_->cropRect();
        // The margins around the picture, then the picture, then the veil outside the crop: four
        // plain rectangles each, which the raster engine fills without edge smoothing.
        const QRegion outside = QRegion(rect()) - QRegion(r.toAlignedRect());
        for (const QRect& band : outside) picture_tool::fillBanded(p, band, background);
        picture_tool::drawImageBanded(p, r.topLeft(), fitted_.of(page_->preview_, r.size(), devicePixelRatioF()));
        const QColor veil = QColor::fromRgba(0xB3000000);
        const QRectF all(rect());
        // The top and bottom bands span the full width, while the side bands cover only the crop's
        // height. The veil is translucent, so overlapping bands would show darker corners.
        picture_tool::fillBanded(p, QRectF(all.left(), all.top(), all.width(), crop.top() - all.top()), veil);
        picture_tool::fillBanded(p, QRectF(all.left(), crop.bottom(), all.width(), all.bottom() - crop.bottom()), veil);
        picture_tool::fillBanded(p, QRectF(all.left(), crop.top(), crop.left() - all.left(), crop.height()), veil);
        picture_tool::fillBanded(p, QRectF(crop.right(), crop.top(), all.right() - crop.right(), crop.height()), veil);
        p.setRenderHint(QPainter::Antialiasing);
        // The border and the thirds: the vertical ones in bands, the horizontal ones as thin fills
        // reaching over the corners.
        const auto horizontal = [&p](double y, double left, double right) {
            // Width and colour come from the painter's current pen, so the pen must be set before
            // each use. With a pen of 1.2, a line from 10 to 100 is filled from 9.4 to 100.6.
            const double w = p.pen().widthF();
            p.fillRect(QRectF(left - w / 2, y - w / 2, right - left + w, w), p.pen().color());
        };
        p.setPen(QPen(Qt::white, 1.2));
        horizontal(crop.top(), crop.left(), crop.right());
        horizontal(crop.bottom(), crop.left(), crop.right());
        picture_tool::drawVerticalBanded(p, crop.left(), crop.top(), crop.bottom());
        picture_tool::drawVerticalBanded(p, crop.right(), crop.top(), crop.bottom());
        p.setPen(QPen(QColor::fromRgba(0x88FFFFFF), 0.8));
        for (int i = 1; i <= 2; ++i) {
            const double x = crop.left() + crop.width() * i / 3, y = crop.top() + crop.height() * i / 3;
            picture_tool::drawVerticalBanded(p, x, crop.top(), crop.bottom());
            p.fillRect(QRectF(crop.left(), y - 0.4, crop.width(), 0.8), p.pen().color());
        }
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const double k = 18;
        const QPointF corners[] = {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight()};
        for (const QPointF& c : corners) {
            // The signs turn each mark inwards along the frame. Comparing doubles exactly works
            // here because the corners are taken from the same rectangle.
            const double sx = c.x() == crop.left() ? 1 : -1, sy = c.y() == crop.top() ? 1 : -1;
            p.drawLine(c, c + QPointF(sx * k, 0));
            p.drawLine(c, c + QPointF(0, sy * k));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The handle is chosen once at the press and kept until the release, so a drag goes on
        // with the same edge even when the pointer runs ahead of a frame stopped at its limit.
        page_->handle_ = crop_geometry::hit(page_->cropRect(), e->position());
        steps_.press(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const auto step = steps_.move(e);
        const QRectF r = page_->imageRect_;
        if (!step || r.width() <= 0 || r.height() <= 0 || page_->handle_ == CropHandle::none) return;
        const QRectF before = page_->cropRect();
        // Dividing by the shown picture's size turns pixels into fractions: 30 pixels over a
        // picture shown 300 wide move the frame by 0.1.
        page_->frame_ = crop_geometry::drag(page_->frame_, page_->handle_, step->x() / r.width(), step->y() / r.height());
        // Only what the old and the new frame cover, with their corner marks, changes.
        update(before.united(page_->cropRect()).adjusted(-4, -4, 4, 4).toAlignedRect());
    }
    void mouseReleaseEvent(QMouseEvent*) override { page_->handle_ = CropHandle::none; }

private:
    FrameCropPage* page_;
    picture_tool::DragSteps steps_;
    picture_tool::FittedCopy fitted_;
};

FrameCropPage::FrameCropPage(QByteArray bytes, QWidget* parent) : PictureToolPage(parent) {
    setObjectName(QStringLiteral("FrameCropPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The same colour as the background painted by FrameCropArea, so the margins around the
    // picture blend into the page.
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF0E1621));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    action_ = new picture_tool::BarAction(QColor::fromRgba(0xFF3390EC), this);
    connect(action_, &QAbstractButton::clicked, this, [this] { save(); });
    col->addWidget(picture_tool::appBar(this, L(QStringLiteral("裁剪")), Qt::white, action_));
    status_ = picture_tool::statusBox(this, Qt::white, message_);
    col->addWidget(status_, 1);
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(12, 12, 12, 16);
    inner->setSpacing(12);
    area_ = new FrameCropArea(this);
    area_->setParent(body_);
    inner->addWidget(area_, 1);
    inner->addWidget(picture_tool::textLabel(L(QStringLiteral("拖动裁剪线调整范围")), 14, 400, QColor(255, 255, 255, 150), body_));
    body_->hide();
    col->addWidget(body_, 1);
    refresh();
    startLoading(std::move(bytes));
}

QWidget* FrameCropPage::area() const { return area_; }
QWidget* FrameCropPage::action() const { return action_; }

void FrameCropPage::refresh() {
    action_->setText(busy_ ? L(QStringLiteral("处理中")) : L(QStringLiteral("完成")));
    action_->setEnabled(decoded() && !busy_);
    action_->updateGeometry();
    action_->update();
}

void FrameCropPage::pictureShown() {
    status_->hide();
    body_->show();
    // Resizes that came before the picture was decoded could not place it, so it is fitted now.
    area_->relayout();
}

void FrameCropPage::pictureFailed() { picture_tool::showStatusText(status_, message_, *error_); }

void FrameCropPage::save() {
    if (!decoded() || busy_) return;
    const QImage image = image_;
    const QRectF f = frame_;
    // Fractions become picture pixels: on a 600 by 400 image, a frame from 0.25 to 0.75 both ways
    // cuts from (150, 100) to (450, 300). The output starts from that 300 by 200, and resultSize
    // has the last word.
    const QRectF source(QPointF(f.left() * image.width(), f.top() * image.height()),
                        QPointF(f.right() * image.width(), f.bottom() * image.height()));
    const QSize output = picture_tool::resultSize(crop_geometry::outputSize(f, image.size()));
    renderAndClose([image, source, output] { return picture_tool::renderPng(image, source, output); },
                   L(QStringLiteral("裁剪没有保存下来")));
}

// Must run before either route is opened. The pointer form of any_cast gives null for arguments of
// another type instead of throwing, and the route then yields no page. The pages are created
// without a parent, so whoever calls the factory has to take them over.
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
