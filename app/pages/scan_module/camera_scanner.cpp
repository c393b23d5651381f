/*
 * Reads and writes QR codes with ZXing and feeds camera frames to that reader. A frame arriving at
 * the sink is passed to two independent workers, one reading its grey values and one making the
 * preview picture. Future watchers bring both results back to the scanner's thread, where the busy
 * flags are cleared and the page's hooks are called. The flags, the waiting frame and the finished
 * preview are touched on that thread alone; the workers get copies. The module hands all this out
 * through one exported function.
 */
#include "camera_scanner.h"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

namespace qz {

QImage ZxQrEngine::encode(const QString& text) const {
    try {
        // 7 of the writer's 0 to 8 scale is level H, whichever way the writer halves it.
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        // A margin of 0 leaves out the quiet zone, and the size 0 by 0 asked for below gives one
        // pixel a module: the smallest QR code comes out as 21 by 21.
        writer.setEncoding(ZXing::CharacterSet::UTF8).setEccLevel(7).setMargin(0);
        const ZXing::BitMatrix bits = writer.encode(text.toStdString(), 0, 0);
        QImage out(bits.width(), bits.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < bits.height(); ++y) {
            // Rows are addressed one by one because QImage pads them to four bytes: 21 pixels take
            // 24 bytes.
            uchar* line = out.scanLine(y);
            for (int x = 0; x < bits.width(); ++x) line[x] = bits.get(x, y) ? 0 : 255;
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

QString ZxQrEngine::read(const QImage& grey, QrBinarizer binarizer) const {
    // The view below takes one byte as one pixel, so a picture in another format would be read as
    // garbage.
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8) return {};
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(true);
        hints.setBinarizer(binarizer == QrBinarizer::localAverage ? ZXing::Binarizer::LocalAverage
                                                                  : ZXing::Binarizer::GlobalHistogram);
        // The view copies nothing, so grey has to stay alive during the read. The row length is
        // passed because of the padding.
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) return {};
        return QString::fromStdString(result.text());
    } catch (const std::exception&) {
        // A reader failure is the same as no code: the next picture or binarizer is tried.
        return {};
    }
}

QrCamera* ZxQrEngine::openCamera(QObject* owner, QrCameraHooks hooks) { return new CameraScanner(this, owner, std::move(hooks)); }

// Runs on a worker. Mapping needs a frame that is not const, hence the local copy.
QString readVideoFrame(const QrEngine& engine, const QVideoFrame& source) {
    QVideoFrame frame = source;
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly)) return {};
    const int w = frame.width();
    const int h = frame.height();
    QImage grey;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        // The luma plane is the grey picture: read in place while the frame stays mapped.
        grey = QImage(frame.bits(0), w, h, frame.bytesPerLine(0), QImage::Format_Grayscale8);
        break;
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_UYVY: {
        // YUYV stores luma in the even bytes and UYVY in the odd ones. Pixel 3 of a UYVY row is
        // thus read from byte 1 + 2 * 3 = 7.
        const int offset = frame.pixelFormat() == QVideoFrameFormat::Format_YUYV ? 0 : 1;
        grey = QImage(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            const uchar* in = frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0) + offset;
            uchar* out = grey.scanLine(y);
            for (int x = 0; x < w; ++x) out[x] = in[2 * x];
        }
        break;
    }
    default:
        break;
    }
    QString text;
    if (!grey.isNull()) {
        text = engine.read(grey, QrBinarizer::localAverage);
        // Unmapped only after reading, since grey may point straight into the mapped memory.
        frame.unmap();
    } else {
        frame.unmap();
        // Other formats go through a full conversion. If that fails the picture is null and read
        // returns "".
        text = engine.read(source.toImage().convertToFormat(QImage::Format_Grayscale8), QrBinarizer::localAverage);
    }
    return text;
}

// The result covers the size on both axes and may exceed it on one: 1920 by 1080 for 800 by 1600
// becomes about 2844 by 1600. Cropping is left to the page. An empty size keeps the frame as it
// is.
QImage previewOfFrame(const QVideoFrame& frame, const QSize& cover) {
    QImage picture = frame.toImage();
    if (picture.isNull() || cover.isEmpty() || picture.size() == cover) return picture;
    return picture.scaled(cover, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

CameraScanner::CameraScanner(const QrEngine* engine, QObject* owner, QrCameraHooks hooks)
    : QObject(owner), engine_(engine), hooks_(std::move(hooks)) {
    // The sink and both watchers are set up before the device is looked for, so frames put into
    // the sink are handled even without a camera.
    sink_ = new QVideoSink(this);
    sink_->setObjectName(QStringLiteral("QrScanSink"));
    connect(sink_, &QVideoSink::videoFrameChanged, this, &CameraScanner::onFrame);
    connect(&reading_, &QFutureWatcherBase::finished, this, [this] {
        readingBusy_ = false;
        const QString text = reading_.result();
        if (!text.isEmpty() && hooks_.text) hooks_.text(text);
    });
    connect(&previewing_, &QFutureWatcherBase::finished, this, [this] {
        previewBusy_ = false;
        preview_ = previewing_.result();
        if (hooks_.frame) hooks_.frame();
        // exchange empties the slot before the next run, so the waiting frame is not drawn twice.
        if (nextPreview_.isValid()) startPreview(std::exchange(nextPreview_, QVideoFrame()));
    });
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        fail(QString());
        return;
    }
    session_ = new QMediaCaptureSession(this);
    camera_ = new QCamera(device, this);
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        if (error != QCamera::NoError) fail(text.isEmpty() ? QStringLiteral("camera error %1").arg(int(error)) : text);
    });
}

CameraScanner::~CameraScanner() {
    // The owner is already half gone (its children go last): nothing may call back into it.
    hooks_ = {};
    if (camera_) camera_->stop();
    // A worker still running finishes on its own copy of the frame; nobody hears of it.
    reading_.disconnect(this);
    previewing_.disconnect(this);
}

// Final for this scanner: once failed_ is set, setActive does nothing. camera_ is still null when
// the constructor calls this for a missing device.
void CameraScanner::fail(const QString& reason) {
    failed_ = true;
    if (camera_) camera_->stop();
    active_ = false;
    if (hooks_.failed) hooks_.failed(reason);
}

void CameraScanner::setActive(bool on) {
    // Repeated calls with the same state are ignored, so the page can call this on each show, hide
    // and lock change.
    if (!camera_ || failed_ || on == active_) return;
    active_ = on;
    if (on) camera_->start();
    else camera_->stop();
}

void CameraScanner::onFrame(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    // One frame read at a time; frames arriving meanwhile are not queued.
    if (!readingBusy_) {
        readingBusy_ = true;
        const QrEngine* engine = engine_;
        // The worker captures the engine and the frame but not this, so it can finish after the
        // scanner is gone.
        reading_.setFuture(QtConcurrent::run([engine, frame] { return readVideoFrame(*engine, frame); }));
    }
    // Unlike reading, the preview keeps the newest waiting frame, each replacing the one before,
    // so the picture ends up current.
    if (previewBusy_) nextPreview_ = frame;
    else startPreview(frame);
}

void CameraScanner::startPreview(const QVideoFrame& frame) {
    previewBusy_ = true;
    previewing_.setFuture(QtConcurrent::run(&previewOfFrame, frame, cover_));
}

} // namespace qz

// C linkage keeps the name unmangled, so it can be looked up in the loaded library. The engine is
// built on the first call and shared by later ones; callers must not delete it.
extern "C" __attribute__((visibility("default"))) qz::QrEngine* mivora_qr_engine() {
    static qz::ZxQrEngine engine;
    return &engine;
}
