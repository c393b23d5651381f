#pragma once
// What the scan page and the picture decoder need of the QR reader and the camera. Both live in a
// module beside the app library (libmivora_scan.so, with ZXing and Qt Multimedia), loaded the
// first time a page asks for them, so the app's start maps neither. The interface is abstract and
// holds only Qt Core and Gui types, so the app and the module share nothing else.

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QObject;

namespace qz {

// The two ways of turning grey into black and white, tried in this order on every picture: the
// local-average one copes with shadows, the global-histogram one with low contrast.
enum class QrBinarizer { localAverage, globalHistogram };

struct QrCameraHooks {
    // A new preview picture is ready (UI thread).
    std::function<void()> frame;
    // The text of a code seen in a frame; never empty (UI thread).
    std::function<void(const QString& text)> text;
    // The camera cannot run: "" when there is none, else the reason (UI thread).
    std::function<void(const QString& reason)> failed;
};

// The camera of one scan page and the frames its sink receives. Each frame is handed to a worker
// for reading while no other frame is being read (frames in between are dropped) and to another
// for the preview, so the UI thread only keeps the frame and paints the ready picture.
class QrCamera {
public:
    virtual ~QrCamera() = default;
    // Runs the camera while on; frames reaching the sink are read either way.
    virtual void setActive(bool on) = 0;
    virtual bool active() const = 0;
    // The size the preview should cover, in device pixels.
    virtual void setPreviewSize(const QSize& pixels) = 0;
    // The latest preview picture (null before the first frame).
    virtual QImage preview() const = 0;
};

class QrEngine {
public:
    virtual ~QrEngine() = default;
    // Any thread. The text of the first QR code in an 8-bit grey picture read with that binarizer
    // and the try-harder hint; "" when none is found (an empty code counts as none).
    virtual QString read(const QImage& grey, QrBinarizer binarizer) const = 0;
    // Any thread. The QR code of the text at error-correction level H, one pixel a module and no
    // quiet zone (black modules on white, 8-bit grey); null when the text does not fit.
    virtual QImage encode(const QString& text) const = 0;
    // UI thread. A camera for a page; the owner deletes it (it is a child of owner).
    virtual QrCamera* openCamera(QObject* owner, QrCameraHooks hooks) = 0;
};

// UI thread. The engine, loading the module the first time; null when the module cannot be
// loaded (qrEngineError() then says why).
QrEngine* qrEngine();
QString qrEngineError();
// Tests and benchmarks that link the module's code directly; null loads the module again.
void setQrEngine(QrEngine* engine);

} // namespace qz

// The module's one entry point.
extern "C" qz::QrEngine* mivora_qr_engine();
