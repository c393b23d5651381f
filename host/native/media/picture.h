#pragma once
// Decoded pictures and the few operations the host needs on them: decode with a size limit and the
// EXIF orientation applied, fit, scale, turn, mirror, and encode as JPEG or PNG. Stateless; any
// thread.

#include <QByteArray>
#include <QString>

#include "value.h"

class QImage;

namespace qz {

// Decoded pixels: width x height x 4 bytes, blue, green, red, alpha (not premultiplied), rows
// top-down, each row exactly width x 4 bytes.
struct Bitmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    bool empty() const { return width < 1 || height < 1 || pixels.size() < qint64(width) * height * 4; }
    // A view of the pixels as a QImage (ARGB32; a copy, so the bitmap stays untouched).
    QImage toImage() const;
    static Bitmap fromImage(const QImage& image);
};

// Whether decoding bytes would hold more than limit bytes however small it is asked for: a GIF is
// drawn on its whole canvas (its header's logical screen, whatever its frames), an icon file reads
// the picture it really holds (whatever its directory says), an interlaced PNG or a format whose
// decoder cannot decode smaller is read whole (4 bytes a pixel), and a JPEG that comes in several
// scans (progressive) keeps the coefficients of the whole picture.
bool DecodeHoldsMoreThan(const QByteArray& bytes, qint64 limit);

// A user's picture, decoded within the decode budget (decode_budget.h): no larger than edge on its
// longer side (0 or less sets no limit), and smaller where its decode would hold more than the
// budget, scaled while decoding where the format allows. False for what is no picture, and for a
// picture the budget allows no decode of (tooLarge set), which is never decoded whole. The
// format is judged by the content, whatever a file's name says.
bool DecodeBytes(const QByteArray& bytes, int edge, Bitmap& out, bool* tooLarge = nullptr);
bool DecodeFile(const QString& path, int edge, Bitmap& out, bool* tooLarge = nullptr);

// `format` is a Qt image format name ("jpeg", "png"). JPEG quality is 0 ... 1 (clamped); pixels
// are laid over white first, since JPEG has no alpha.
bool EncodePicture(const char* format, const Bitmap& bitmap, double quality, QByteArray& out);
bool EncodeJpeg(const Bitmap& bitmap, double quality, QByteArray& out);
bool EncodePng(const Bitmap& bitmap, QByteArray& out);

// These never fail: when they cannot do their work they answer a copy of the input.
Bitmap MirrorBitmap(const Bitmap& bitmap);
// Clockwise; -90 is 270; anything not a multiple of 90 leaves the picture as it is.
Bitmap RotateBitmap(const Bitmap& bitmap, int degrees);
// `fant` picks the box filter used for frames; otherwise a smooth filter. Both are area-averaging
// when shrinking.
Bitmap ScaleBitmap(const Bitmap& bitmap, int width, int height, bool fant);
// Scaled so that the longer side is at most `edge`; never scaled up.
Bitmap FitBitmap(const Bitmap& bitmap, int edge);
// Applies an EXIF orientation value (1 ... 8); anything else leaves the picture as it is.
Bitmap OrientBitmap(const Bitmap& bitmap, int orientation);

// The clipboard's device-independent bitmap: a 40-byte header and the rows bottom-up.
QByteArray BitmapToDib(const Bitmap& bitmap);

// The "compressImage" job: given bytes win over the path; the answer is the JPEG bytes, the input
// bytes when they decode but cannot be re-encoded, or null when no picture could be read.
Value CompressImage(const QString& path, const QByteArray& bytes, int maxEdge, double quality);

} // namespace qz
