#pragma once
// QR codes written by ZXing at test time: as grey pictures placed on a canvas, as picture files
// and as camera frames; and the scanner module's engine installed in place of the loaded module.

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include "pages/qr_engine.h"

namespace qz::test {

// The code of the text, `module` pixels a module, with a quiet zone of four modules.
inline QImage qrImage(const QString& text, int module = 6) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix bits = writer.encode(text.toStdWString(), 0, 0);
    QImage img(bits.width() * module, bits.height() * module, QImage::Format_Grayscale8);
    img.fill(255);
    QPainter p(&img);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y)) p.fillRect(x * module, y * module, module, module, Qt::black);
    return img;
}

// The code on a mid-grey canvas of that size, its top-left corner at `at` (centred when null).
inline QImage qrOnCanvas(const QString& text, QSize canvas, int module = 6, QPoint at = {-1, -1}) {
    QImage out(canvas, QImage::Format_RGB32);
    out.fill(QColor(170, 170, 170));
    if (text.isEmpty()) return out;
    const QImage code = qrImage(text, module);
    QPainter p(&out);
    p.drawImage(at.x() < 0 ? QPoint((canvas.width() - code.width()) / 2, (canvas.height() - code.height()) / 2) : at, code);
    return out;
}

inline QByteArray encoded(const QImage& img, const char* format = "PNG", int quality = -1) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return bytes;
}

// A camera frame as most webcams give it: NV12, its luma the picture's grey.
inline QVideoFrame nv12Frame(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(grey.size(), QVideoFrameFormat::Format_NV12));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < grey.height(); ++y) memcpy(frame.bits(0) + y * frame.bytesPerLine(0), grey.constScanLine(y), grey.width());
    for (int y = 0; y < grey.height() / 2; ++y) memset(frame.bits(1) + y * frame.bytesPerLine(1), 128, grey.width());
    frame.unmap();
    return frame;
}

inline void useLinkedQrEngine() { setQrEngine(mivora_qr_engine()); }

} // namespace qz::test
