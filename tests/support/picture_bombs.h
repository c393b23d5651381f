#pragma once
// Small files whose decoders would hold far more than their size: JPEGs whose frame header
// declares a large picture (a progressive one, or one whose first scan carries one component,
// keeps the coefficients of all of it), an icon file whose directory says 256 x 256 while its
// PNG or bitmap is far larger, and a GIF whose canvas is far larger than its frames.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>

namespace qz::test {

enum class JpegScans {
    baseline,         // one scan of all components: decoded a row of blocks at a time
    progressive,      // SOF2
    oneComponentFirst // sequential, but its first scan holds one component of three
};

// A 64 x 64 JPEG (colours in every block) whose frame header says width x height: the decoder sets
// up for the declared size and reads what scans there are (the rest of the picture comes out grey).
inline QByteArray jpegDeclaring(QSize declared, JpegScans scans) {
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(scans == JpegScans::progressive);
    writer.write(img);
    for (int i = 2; i + 4 < bytes.size();) {
        const uchar marker = uchar(bytes[i + 1]);
        const int length = qFromBigEndian<quint16>(bytes.constData() + i + 2);
        if (marker == 0xc0 || marker == 0xc2) {
            qToBigEndian<quint16>(quint16(declared.height()), bytes.data() + i + 5);
            qToBigEndian<quint16>(quint16(declared.width()), bytes.data() + i + 7);
        } else if (marker == 0xda) {
            if (scans == JpegScans::oneComponentFirst) {
                // The first scan's header keeps its first component selector only.
                const QByteArray head = bytes.mid(i, 2 + length);
                const int count = uchar(head[4]);
                QByteArray body = QByteArray(1, '\1') + head.mid(5, 2) + head.mid(5 + 2 * count, 3);
                QByteArray scan("\xff\xda", 2);
                char n[2];
                qToBigEndian<quint16>(quint16(body.size() + 2), n);
                scan.append(n, 2);
                bytes.replace(i, 2 + length, scan + body);
            }
            break;
        }
        i += 2 + length;
    }
    return bytes;
}
inline QByteArray jpegDeclaring(int side, JpegScans scans) { return jpegDeclaring(QSize(side, side), scans); }

// An icon file with one entry whose directory says 256 x 256 (its sides at 0) and whose PNG is of
// the given size: black and white, so a large one stays small to make and to hold (its decoder
// gives one bit a pixel).
inline QByteArray iconHoldingPng(QSize real) {
    QImage img(real, QImage::Format_Mono);
    img.fill(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    QByteArray ico("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    entry[4] = 1;  // planes
    entry[6] = 32; // bits a pixel
    qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
    qToLittleEndian<quint32>(22, entry.data() + 12);
    return ico + entry + png;
}

// A GIF whose one 1x1 frame (red) lies at the top left of a canvas of the given size.
inline QByteArray gifCanvasOf(QSize canvas) {
    QByteArray g("GIF89a\0\0\0\0\x80\0\0\xff\0\0\0\0\xff", 19);
    qToLittleEndian<quint16>(quint16(canvas.width()), g.data() + 6);
    qToLittleEndian<quint16>(quint16(canvas.height()), g.data() + 8);
    g += QByteArray("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 16);
    return g;
}

} // namespace qz::test
