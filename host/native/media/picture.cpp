#include "native/media/picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "runner/host_utils.h"

namespace qz {

QImage Bitmap::toImage() const {
    if (empty()) return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    const qsizetype row = qsizetype(width) * 4;
    for (int y = 0; y < height; ++y) memcpy(image.scanLine(y), pixels.constData() + y * row, row);
    return image;
}

Bitmap Bitmap::fromImage(const QImage& source) {
    Bitmap b;
    if (source.isNull() || source.width() < 1 || source.height() < 1) return b;
    // ARGB32 is B, G, R, A in memory on a little-endian machine, which is the bitmap's layout.
    const QImage image = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return b;
    b.width = image.width();
    b.height = image.height();
    const qsizetype row = qsizetype(b.width) * 4;
    b.pixels.resize(row * b.height);
    for (int y = 0; y < b.height; ++y) memcpy(b.pixels.data() + y * row, image.constScanLine(y), row);
    return b;
}

namespace {

// Qt reports the EXIF orientation as a set of flags; the table of values 1 ... 8 is what the
// pictures carry, so turn the flags back into that value.
int OrientationOf(QImageIOHandler::Transformations t) {
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

int RoundHalfAway(double v) { return int(std::lround(v)); }

} // namespace

bool DecodePicture(QImageReader& reader, int edge, Bitmap& out) {
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() == 0 || size.height() == 0)) return false;
    QSize target;
    if (edge > 0 && size.isValid()) {
        const int longer = std::max(size.width(), size.height());
        if (longer > edge) {
            const double factor = double(edge) / longer;
            target = QSize(std::max(1, RoundHalfAway(size.width() * factor)), std::max(1, RoundHalfAway(size.height() * factor)));
            reader.setScaledSize(target);
        }
    }
    const int orientation = OrientationOf(reader.transformation());
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() == 0 || image.height() == 0) return false;
    // Formats whose size is only known after decoding are scaled here instead.
    if (edge > 0 && !size.isValid()) {
        const int longer = std::max(image.width(), image.height());
        if (longer > edge) {
            const double factor = double(edge) / longer;
            target = QSize(std::max(1, RoundHalfAway(image.width() * factor)), std::max(1, RoundHalfAway(image.height() * factor)));
        }
    }
    if (target.isValid() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Bitmap b = Bitmap::fromImage(image);
    if (b.empty()) return false;
    out = OrientBitmap(b, orientation);
    return true;
}

namespace {

// What libjpeg keeps for the whole picture when it comes in several scans (progressive, or a first
// scan without every component): the coefficients of every block of every component at full
// resolution, 128 bytes a block, however small the picture is asked for. Read from the frame
// header and the first scan header; 0 for a JPEG read a row of blocks at a time or anything else.
qint64 JpegCoefficientBytes(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || b[0] != 0xff || b[1] != 0xd8) return 0;
    qint64 width = 0, height = 0;
    bool progressive = false;
    QList<QPair<int, int>> sampling;
    for (qsizetype i = 2; i < n;) {
        while (i < n && b[i] != 0xff) ++i; // stray bytes before a marker, as the decoder skips them
        while (i < n && b[i] == 0xff) ++i;
        if (i >= n) return 0;
        const uchar marker = b[i++];
        if (marker == 0xd9) return 0;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;
        if (i + 2 > n) return 0;
        const int length = qFromBigEndian<quint16>(b + i);
        if (length < 2 || i + length > n) return 0;
        const uchar* seg = b + i + 2;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && sampling.isEmpty()) {
            if (length < 8 || length < 8 + 3 * seg[5] || seg[5] < 1) return 0;
            height = qFromBigEndian<quint16>(seg + 1);
            width = qFromBigEndian<quint16>(seg + 3);
            for (int c = 0; c < seg[5]; ++c) sampling.append({std::max(1, seg[7 + 3 * c] >> 4), std::max(1, seg[7 + 3 * c] & 15)});
            progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        } else if (marker == 0xda) {
            if (sampling.isEmpty() || length < 3 || width <= 0 || height <= 0) return 0;
            if (!progressive && seg[0] >= sampling.size()) return 0;
            int hMax = 1, vMax = 1;
            for (const auto& [h, v] : sampling) hMax = std::max(hMax, h), vMax = std::max(vMax, v);
            qint64 total = 0;
            for (const auto& [h, v] : sampling) {
                const qint64 across = (width * h + hMax * 8 - 1) / (hMax * 8), down = (height * v + vMax * 8 - 1) / (vMax * 8);
                total += (across + h - 1) / h * h * ((down + v - 1) / v * v) * 128;
            }
            return total;
        }
        i += length;
    }
    return 0;
}

int HeaderSide(qint64 v) { return int(std::min<qint64>(std::abs(v), std::numeric_limits<int>::max())); }

// The largest picture an icon file (ICO, CUR) really holds: each entry's PNG header, or its
// bitmap's header where the directory leaves a side at 0 (the decoder then takes the bitmap's).
// None for a file the icon decoder would not take.
std::optional<QSize> IconPictureSize(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto le16 = [b](qsizetype at) { return qFromLittleEndian<quint16>(b + at); };
    const auto le32 = [b](qsizetype at) { return qFromLittleEndian<quint32>(b + at); };
    if (n < 22 || le16(0) != 0 || (le16(2) != 1 && le16(2) != 2)) return std::nullopt;
    const bool cursor = le16(2) == 2;
    if (b[9] != 0 || (!cursor && (le16(10) > 1 || le16(12) > 32)) || le32(14) < 40) return std::nullopt;
    QSize largest;
    for (int e = 0; e < le16(4) && 6 + 16 * qsizetype(e + 1) <= n; ++e) {
        const qsizetype entry = 6 + 16 * e;
        const qint64 at = le32(entry + 12);
        QSize real(b[entry] ? b[entry] : 256, b[entry + 1] ? b[entry + 1] : 256);
        if (at + 24 <= n && bytes.mid(at, 8) == "\x89PNG\r\n\x1a\n" && bytes.mid(at + 12, 4) == "IHDR")
            real = QSize(HeaderSide(qFromBigEndian<quint32>(b + at + 16)), HeaderSide(qFromBigEndian<quint32>(b + at + 20)));
        else if (at + 12 <= n)
            real = QSize(b[entry] ? b[entry] : HeaderSide(qint32(le32(at + 4))), b[entry + 1] ? b[entry + 1] : HeaderSide(qint32(le32(at + 8)) / 2));
        if (!largest.isValid() || qint64(real.width()) * real.height() > qint64(largest.width()) * largest.height()) largest = real;
    }
    if (!largest.isValid()) return std::nullopt;
    return largest;
}

} // namespace

bool DecodeHoldsMoreThan(const QByteArray& bytes, qint64 limit) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    QSize whole;
    qint64 kept = 0;
    if (bytes.size() >= 10 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) {
        whole = QSize(b[6] | b[7] << 8, b[8] | b[9] << 8);
    } else if (const std::optional<QSize> icon = IconPictureSize(bytes)) {
        whole = *icon;
    } else {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        if (!buffer.open(QIODevice::ReadOnly)) return false;
        QImageReader reader(&buffer);
        const bool interlaced = bytes.size() > 28 && bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.mid(12, 4) == "IHDR" && b[28] != 0;
        kept = JpegCoefficientBytes(bytes);
        if (interlaced || !reader.supportsOption(QImageIOHandler::ScaledSize)) whole = reader.size();
    }
    const qint64 picture = whole.isValid() ? qint64(whole.width()) * whole.height() * 4 : 0;
    return kept + picture > limit;
}

bool DecodeBytes(const QByteArray& bytes, int edge, Bitmap& out) {
    if (bytes.isEmpty()) return false;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    return DecodePicture(reader, edge, out);
}

bool DecodeFile(const QString& path, int edge, Bitmap& out) {
    if (path.isEmpty()) return false;
    QImageReader reader(path);
    return DecodePicture(reader, edge, out);
}

bool EncodePicture(const char* format, const Bitmap& bitmap, double quality, QByteArray& out) {
    if (bitmap.empty()) return false;
    const bool jpeg = qstrcmp(format, "jpeg") == 0 || qstrcmp(format, "jpg") == 0;
    QImage image;
    if (jpeg) {
        // JPEG has no alpha: every pixel is laid over white.
        image = QImage(bitmap.width, bitmap.height, QImage::Format_RGB888);
        if (image.isNull()) return false;
        const auto* src = reinterpret_cast<const uchar*>(bitmap.pixels.constData());
        for (int y = 0; y < bitmap.height; ++y) {
            uchar* dst = image.scanLine(y);
            const uchar* s = src + qsizetype(y) * bitmap.width * 4;
            for (int x = 0; x < bitmap.width; ++x, s += 4, dst += 3) {
                const int a = s[3];
                dst[0] = uchar((s[2] * a + 255 * (255 - a) + 127) / 255);
                dst[1] = uchar((s[1] * a + 255 * (255 - a) + 127) / 255);
                dst[2] = uchar((s[0] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    } else {
        image = bitmap.toImage();
        if (image.isNull()) return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&buffer, jpeg ? QByteArray("jpeg") : QByteArray(format));
    if (jpeg) writer.setQuality(RoundHalfAway(std::clamp(quality, 0.0, 1.0) * 100));
    if (!writer.write(image) || bytes.isEmpty()) return false;
    out = bytes;
    return true;
}

bool EncodeJpeg(const Bitmap& bitmap, double quality, QByteArray& out) { return EncodePicture("jpeg", bitmap, quality, out); }

bool EncodePng(const Bitmap& bitmap, QByteArray& out) { return EncodePicture("png", bitmap, 1, out); }

Bitmap MirrorBitmap(const Bitmap& bitmap) {
    if (bitmap.empty()) return bitmap;
    Bitmap b = bitmap;
    auto* px = reinterpret_cast<quint32*>(b.pixels.data());
    for (int y = 0; y < b.height; ++y) std::reverse(px + qsizetype(y) * b.width, px + qsizetype(y + 1) * b.width);
    return b;
}

Bitmap RotateBitmap(const Bitmap& bitmap, int degrees) {
    const int d = ((degrees % 360) + 360) % 360;
    if (bitmap.empty() || d == 0 || d % 90 != 0) return bitmap;
    const int w = bitmap.width, h = bitmap.height;
    const auto* src = reinterpret_cast<const quint32*>(bitmap.pixels.constData());
    Bitmap b;
    b.pixels.resize(qsizetype(w) * h * 4);
    auto* dst = reinterpret_cast<quint32*>(b.pixels.data());
    if (d == 180) {
        b.width = w;
        b.height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) dst[qsizetype(h - 1 - y) * w + (w - 1 - x)] = src[qsizetype(y) * w + x];
        return b;
    }
    // A quarter turn exchanges the sides: the new width is the old height.
    b.width = h;
    b.height = w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const quint32 p = src[qsizetype(y) * w + x];
            if (d == 90) dst[qsizetype(x) * h + (h - 1 - y)] = p;
            else dst[qsizetype(w - 1 - x) * h + y] = p;
        }
    }
    return b;
}

Bitmap ScaleBitmap(const Bitmap& bitmap, int width, int height, bool fant) {
    Q_UNUSED(fant);
    if (bitmap.empty() || width < 1 || height < 1 || (width == bitmap.width && height == bitmap.height)) return bitmap;
    const QImage image = bitmap.toImage();
    if (image.isNull()) return bitmap;
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull() || scaled.width() != width || scaled.height() != height) return bitmap;
    Bitmap b = Bitmap::fromImage(scaled);
    return b.empty() ? bitmap : b;
}

Bitmap FitBitmap(const Bitmap& bitmap, int edge) {
    if (bitmap.empty() || edge <= 0) return bitmap;
    const int longer = std::max(bitmap.width, bitmap.height);
    if (longer <= edge) return bitmap;
    const double factor = double(edge) / longer;
    return ScaleBitmap(bitmap, std::max(1, RoundHalfAway(bitmap.width * factor)),
                       std::max(1, RoundHalfAway(bitmap.height * factor)), false);
}

Bitmap OrientBitmap(const Bitmap& bitmap, int orientation) {
    switch (orientation) {
    case 2: return MirrorBitmap(bitmap);
    case 3: return RotateBitmap(bitmap, 180);
    case 4: return MirrorBitmap(RotateBitmap(bitmap, 180));
    case 5: return MirrorBitmap(RotateBitmap(bitmap, 90));
    case 6: return RotateBitmap(bitmap, 90);
    case 7: return MirrorBitmap(RotateBitmap(bitmap, 270));
    case 8: return RotateBitmap(bitmap, 270);
    default: return bitmap;
    }
}

QByteArray BitmapToDib(const Bitmap& bitmap) {
    if (bitmap.empty()) return {};
    const qsizetype row = qsizetype(bitmap.width) * 4;
    QByteArray dib(40 + row * bitmap.height, '\0');
    char* h = dib.data();
    qToLittleEndian<quint32>(40, h);                                   // biSize
    qToLittleEndian<qint32>(bitmap.width, h + 4);                      // biWidth
    qToLittleEndian<qint32>(bitmap.height, h + 8);                     // biHeight: positive, bottom-up
    qToLittleEndian<quint16>(1, h + 12);                               // biPlanes
    qToLittleEndian<quint16>(32, h + 14);                              // biBitCount
    qToLittleEndian<quint32>(0, h + 16);                               // biCompression: BI_RGB
    qToLittleEndian<quint32>(quint32(row * bitmap.height), h + 20);    // biSizeImage
    for (int y = 0; y < bitmap.height; ++y)
        memcpy(h + 40 + qsizetype(y) * row, bitmap.pixels.constData() + qsizetype(bitmap.height - 1 - y) * row, row);
    return dib;
}

Value CompressImage(const QString& path, const QByteArray& given, int maxEdge, double quality) {
    QByteArray bytes = given;
    if (bytes.isEmpty() && !path.isEmpty()) {
        if (!ReadFileBytes(path, bytes)) return {};
    }
    if (bytes.isEmpty()) return {};
    Bitmap bitmap;
    if (!DecodeBytes(bytes, maxEdge, bitmap)) return {};
    QByteArray jpeg;
    if (!EncodeJpeg(bitmap, quality, jpeg)) return Value(bytes);
    return Value(jpeg);
}

} // namespace qz
