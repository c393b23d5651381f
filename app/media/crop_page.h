#pragma once
// The two crop tools: a square cut for faces (CropPage, 512 x 512 PNG) and a free rectangle at the
// picture's own resolution up to the size it is sent at (FrameCropPage). Both decode and render off the UI thread, paint from a
// copy no larger than the view needs, and close with the PNG bytes, or without a value on Back.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "media/picture_tool.h"

class QLabel;
class QSlider;

class QAbstractButton;

namespace qz {

// What a drag on the crop frame holds.
enum class CropHandle { none, move, left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

namespace crop_geometry {
inline constexpr double kSquare = 320;   // the face crop's square, logical pixels
inline constexpr int kFaceOutput = 512;  // the face crop's PNG side
inline constexpr double kGrab = 28;      // how near an edge a press grabs it
inline constexpr double kMinFrame = 0.12;

// The scale at zoom 1 at which the picture just covers the square.
double coverScale(QSizeF picture);
// The offset after panning by delta, kept so the picture covers the whole square.
QPointF pan(QSizeF picture, double zoom, QPointF offset, QPointF delta);
// The picture's pixels the square shows.
QRectF faceSource(QSizeF picture, double zoom, QPointF offset);

// The picture fitted inside area and centred.
QRectF fitInside(QSizeF picture, QSizeF area);
// The crop rectangle on screen for a frame in fractions of the picture drawn at imageRect.
QRectF frameOnScreen(const QRectF& frame, const QRectF& imageRect);
// What a press at p grabs of the crop rectangle on screen.
CropHandle hit(const QRectF& crop, QPointF p);
// The frame (fractions; left, top, right, bottom) after a drag of the handle by fx, fy (fractions).
QRectF drag(const QRectF& frame, CropHandle handle, double fx, double fy);
// The output size in pixels for a frame over a picture of that size; each side at least 1.
QSize outputSize(const QRectF& frame, QSize picture);
} // namespace crop_geometry

class CropArea;
class FrameCropArea;

// The face crop: the picture under a 320 px square, panned by dragging and zoomed 1 ... 3.
class CropPage : public PictureToolPage {
    Q_OBJECT
public:
    CropPage(QByteArray bytes, QString title, QWidget* parent = nullptr);

    // Tests and the painter read the state.
    double zoom() const { return zoom_; }
    QPointF offset() const { return offset_; }
    QWidget* square() const;
    QSlider* slider() const { return slider_; }
    QWidget* action() const;

    void setZoom(double zoom);
    void panBy(QPointF delta);
    void save();

protected:
    void pictureShown() override;
    void pictureFailed() override;
    void refresh() override;

private:
    double zoom_ = 1;
    QPointF offset_;
    CropArea* area_ = nullptr;
    QSlider* slider_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* message_ = nullptr;
    QAbstractButton* action_ = nullptr;
    friend class CropArea;
};

// The frame crop: a free rectangle of at least 12 % of each side, dragged by its edges, corners
// or middle.
class FrameCropPage : public PictureToolPage {
    Q_OBJECT
public:
    explicit FrameCropPage(QByteArray bytes, QWidget* parent = nullptr);

    QRectF frame() const { return frame_; }
    QRectF imageRect() const { return imageRect_; }
    QRectF cropRect() const { return crop_geometry::frameOnScreen(frame_, imageRect_); }
    CropHandle handle() const { return handle_; }
    QWidget* area() const;
    QWidget* action() const;
    void save();

protected:
    void pictureShown() override;
    void pictureFailed() override;
    void refresh() override;

private:
    QRectF frame_{QPointF(0.06, 0.06), QPointF(0.94, 0.94)};
    CropHandle handle_ = CropHandle::none;
    QRectF imageRect_;
    FrameCropArea* area_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* message_ = nullptr;
    QAbstractButton* action_ = nullptr;
    friend class FrameCropArea;
};

// Registers both pages under their route names (routes::kCrop, routes::kFrameCrop).
void installCropPages();


} // namespace qz
