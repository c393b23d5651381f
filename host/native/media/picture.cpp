/*
 * Decodes picture bytes into a Bitmap, turns, mirrors and scales it, and encodes it again as JPEG,
 * PNG or a DIB. Decoding takes the size from the headers first, fits it to the wanted edge and the
 * decode budget, and reads pixels after that; the EXIF orientation comes last, so sizes up to then
 * are those of the stored, unturned picture. CompressImage runs the whole path from bytes or a
 * file to a JPEG. Failure shows as false, an empty bitmap or a null value, while the transforms
 * hand back their input unchanged when they have nothing to do.
 */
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

#include "decode_budget.h"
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
    // Flags outside the table count as 1, which OrientBitmap leaves as it is.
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

namespace {

// A size no larger than edge on its longer side (an edge of 0 or less: the size itself).
QSize EdgeFitted(QSize size, int edge) {
    const int longer = std::max(size.width(), size.height());
    if (edge <= 0 || longer <= edge) return size;
    // 4000 x 3000 with an edge of 1600 gives a factor of 0.4 and so 1600 x 1200. A thin 10000 x 2
    // picture would round to a height of 0, hence the lower bound of 1.
    const double factor = double(edge) / longer;
    return QSize(std::max(1, RoundHalfAway(size.width() * factor)), std::max(1, RoundHalfAway(size.height() * factor)));
}

// Decodes at target: by the reader where it can decode smaller, else scaled after; the EXIF
// orientation applied after.
bool DecodeAt(QImageReader& reader, QSize size, QSize target, bool scalable, Bitmap& out) {
    // The reader must not turn the picture itself: target is measured before turning, and
    // OrientBitmap below would turn it a second time.
    reader.setAutoTransform(false);
    if (scalable && target != size) reader.setScaledSize(target);
    // Asked while the reader still has its device, which is taken away below.
    const int orientation = OrientationOf(reader.transformation());
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() == 0 || image.height() == 0) return false;
    reader.setDevice(nullptr); // the decoder lets go of what it kept before the picture is copied
    // Reached when the reader could not scale or came out at another size. The ratio is ignored
    // because target already carries it, rounded to whole pixels.
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Bitmap b = Bitmap::fromImage(image);
    // Frees the decoded image before orienting, which may need a second bitmap of the same size.
    image = QImage();
    if (b.empty()) return false;
    out = OrientBitmap(b, orientation);
    return true;
}

} // namespace

// Adds what the decoder keeps for itself to the bytes of the full-size picture and compares the
// sum with limit; a sum equal to limit is not more. A size found in the headers is counted in
// full.
bool DecodeHoldsMoreThan(const QByteArray& bytes, qint64 limit) {
    const DecoderHold hold = decoderHoldOf(bytes);
    QSize whole = hold.size.value_or(QSize());
    if (!hold.size) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        if (!buffer.open(QIODevice::ReadOnly)) return false;
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        // A reader that can decode smaller need not hold the full picture, so its size stays unset
        // and counts as 0 bytes.
        if (hold.whole || !reader.supportsOption(QImageIOHandler::ScaledSize)) whole = reader.size();
    }
    const qint64 picture = whole.isValid() ? pictureBytes(whole) : 0;
    return hold.keeps + picture > limit;
}

// tooLarge tells a picture refused by the budget from bytes that cannot be decoded: both return
// false, but it becomes true for the budget alone.
bool DecodeBytes(const QByteArray& bytes, int edge, Bitmap& out, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    if (bytes.isEmpty()) return false;
    // QBuffer wants a pointer to a non-const array. The copy shares its data with bytes, as it is
    // merely read.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    // Judged by what the bytes hold: a ".png" that is a JPEG is decoded, and budgeted, as one.
    reader.setDecideFormatFromContent(true);
    const DecoderHold hold = decoderHoldOf(bytes);
    const QSize size = hold.size && !hold.size->isEmpty() ? *hold.size : reader.size();
    // Without its size from the headers nothing tells what decoding it would hold.
    if (!size.isValid() || size.isEmpty()) return false;
    const bool scalable = !hold.whole && reader.supportsOption(QImageIOHandler::ScaledSize);
    const std::optional<QSize> target = decodeSizeWithinBudget(hold, size, EdgeFitted(size, edge), scalable);
    if (!target) {
        if (tooLarge) *tooLarge = true;
        return false;
    }
    return DecodeAt(reader, size, *target, scalable, out);
}

bool DecodeFile(const QString& path, int edge, Bitmap& out, bool* tooLarge) {
    // Cleared here as well, since an unreadable file returns before DecodeBytes would do it.
    if (tooLarge) *tooLarge = false;
    QByteArray bytes;
    if (path.isEmpty() || !ReadFileBytes(path, bytes)) return false;
    return DecodeBytes(bytes, edge, out, tooLarge);
}

// Writes to out on success only, so a caller's earlier content survives a failure. The quality
// counts for JPEG and is ignored for other formats.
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
            // Asked for row by row, because QImage pads RGB888 rows to a multiple of 4 bytes: a
            // width of 5 takes 16 bytes, not 15.
            uchar* dst = image.scanLine(y);
            const uchar* s = src + qsizetype(y) * bitmap.width * 4;
            for (int x = 0; x < bitmap.width; ++x, s += 4, dst += 3) {
                const int a = s[3];
                // Also swaps B, G, R into R, G, B. Adding 127 rounds to the nearest value: black
                // at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127.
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
    // Handled as 32-bit units, so reversing a row moves whole pixels and keeps the channel order
    // inside them.
    auto* px = reinterpret_cast<quint32*>(b.pixels.data());
    for (int y = 0; y < b.height; ++y) std::reverse(px + qsizetype(y) * b.width, px + qsizetype(y + 1) * b.width);
    return b;
}

// Turns clockwise by quarter turns. Negative angles wrap, so -90 becomes 270; an angle that is no
// multiple of 90 returns the bitmap unturned.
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
            // In a 3 x 2 bitmap the top left pixel goes to index 1, the top right of the new 2 x 3
            // one; at 270 degrees it goes to index 4, the bottom left.
            if (d == 90) dst[qsizetype(x) * h + (h - 1 - y)] = p;
            else dst[qsizetype(w - 1 - x) * h + y] = p;
        }
    }
    return b;
}

// Hands back the bitmap at its old size when scaling fails, so a caller that depends on the new
// size has to check it. The value of fant changes nothing.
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
    // Shrinks only: a bitmap that already fits is not enlarged to the edge.
    if (longer <= edge) return bitmap;
    const double factor = double(edge) / longer;
    return ScaleBitmap(bitmap, std::max(1, RoundHalfAway(bitmap.width * factor)),
                       std::max(1, RoundHalfAway(bitmap.height * factor)), false);
}

// Takes the EXIF values 1 to 8; others leave the bitmap as it is. The mirrored cases turn first
// and mirror after, and the order matters for the quarter turns: swapped, 5 and 7 would trade
// results.
Bitmap OrientBitmap(const Bitmap& bitmap, int orientation) {
    switch (orientation) {
    case 2: return MirrorBitmap(bitmap);
    case 3: return RotateBitmap(bitmap, 180);
    case 4: return MirrorBitmap(RotateBitmap(bitmap, 180));
    // The turn takes (x, y) to (h - 1 - y, x) and the mirror takes that to (y, x), so rows and
    // columns trade places.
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
    // A 40-byte header followed directly by the pixels: 2 x 2 takes 40 + 16 = 56 bytes. DIB rows
    // must fill multiples of 4 bytes, which 32-bit pixels do without padding.
    QByteArray dib(40 + row * bitmap.height, '\0');
    char* h = dib.data();
    qToLittleEndian<quint32>(40, h);                                   // biSize
    qToLittleEndian<qint32>(bitmap.width, h + 4);                      // biWidth
    qToLittleEndian<qint32>(bitmap.height, h + 8);                     // biHeight: positive, bottom-up
    qToLittleEndian<quint16>(1, h + 12);                               // biPlanes
    qToLittleEndian<quint16>(32, h + 14);                              // biBitCount
    qToLittleEndian<quint32>(0, h + 16);                               // biCompression: BI_RGB
    qToLittleEndian<quint32>(quint32(row * bitmap.height), h + 20);    // biSizeImage
    // The bitmap's last row is written first, to match the positive height in the header.
    for (int y = 0; y < bitmap.height; ++y)
        memcpy(h + 40 + qsizetype(y) * row, bitmap.pixels.constData() + qsizetype(bitmap.height - 1 - y) * row, row);
    return dib;
}

// Bytes that were given win over the path, which is read only when they are empty. Nothing to read
// or nothing decodable gives a null value.
Value CompressImage(const QString& path, const QByteArray& given, int maxEdge, double quality) {
    QByteArray bytes = given;
    if (bytes.isEmpty() && !path.isEmpty()) {
        if (!ReadFileBytes(path, bytes)) return {};
    }
    if (bytes.isEmpty()) return {};
    Bitmap bitmap;
    // Past the decode budget at any size it may be sent at: refused as a file that is no
    // picture is, never decoded whole.
    if (!DecodeBytes(bytes, maxEdge, bitmap)) return {};
    QByteArray jpeg;
    // The picture did decode, so if encoding fails the original bytes are answered, in their own
    // format and size.
    if (!EncodeJpeg(bitmap, quality, jpeg)) return Value(bytes);
    return Value(jpeg);
}

} // namespace qz
