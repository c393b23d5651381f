#pragma once
// The module's side of the QR engine: ZXing behind QrEngine::read, and the camera of a scan page
// (QCamera into a QVideoSink) whose frames go to two workers, one reading codes and one making
// the preview picture.

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>

#include "pages/qr_engine.h"

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace qz {

class ZxQrEngine : public QrEngine {
public:
    QString read(const QImage& grey, QrBinarizer binarizer) const override;
    QImage encode(const QString& text) const override;
    QrCamera* openCamera(QObject* owner, QrCameraHooks hooks) override;
};

// Any thread. The text of a code in one camera frame ("" none): its luminance, read once with the
// local-average binarizer. Planar and semi-planar YUV frames give their luma plane as it is.
QString readVideoFrame(const QrEngine& engine, const QVideoFrame& frame);
// Any thread. The frame as a picture covering `cover` (kept in proportion, the excess cropped by
// the painter); the frame's own size when cover is empty.
QImage previewOfFrame(const QVideoFrame& frame, const QSize& cover);

class CameraScanner : public QObject, public QrCamera {
    Q_OBJECT
public:
    CameraScanner(const QrEngine* engine, QObject* owner, QrCameraHooks hooks);
    ~CameraScanner() override;

    void setActive(bool on) override;
    bool active() const override { return active_; }
    void setPreviewSize(const QSize& pixels) override { cover_ = pixels; }
    QImage preview() const override { return preview_; }

    // The sink every frame passes through (the camera's, or one fed by a test).
    QVideoSink* sink() const { return sink_; }

private:
    void onFrame(const QVideoFrame& frame);
    void startPreview(const QVideoFrame& frame);
    void fail(const QString& reason);

    const QrEngine* engine_;
    QrCameraHooks hooks_;
    QVideoSink* sink_ = nullptr;
    QMediaCaptureSession* session_ = nullptr;
    QCamera* camera_ = nullptr;
    bool active_ = false;
    bool failed_ = false;
    QSize cover_;
    QImage preview_;
    QFutureWatcher<QString> reading_;
    QFutureWatcher<QImage> previewing_;
    QVideoFrame nextPreview_;
    bool readingBusy_ = false;
    bool previewBusy_ = false;
};

} // namespace qz
