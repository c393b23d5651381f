#pragma once
// Network pictures with a copy on disk: the first load of a media URL fetches it (only from the
// product's hosts) and keeps the bytes in the "images" folder of the media cache; later loads, in
// this run or the next, decode the disk copy. The folder trims itself, least recently used first.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "bridge/net_image.h"
#include "decode_budget.h"

namespace qz {

// Limits for pictures that come from outside: a body past kMaxPictureBytes, a picture of more
// than kMaxPicturePixels or an animation of more than kMaxPictureFrames is shown as broken
// without being decoded.
inline constexpr qint64 kMaxPictureBytes = qint64(64) << 20;
inline constexpr qint64 kMaxPicturePixels = 100'000'000;
inline constexpr int kMaxPictureFrames = 1000;

// What one decoder may keep beside the picture it gives (a JPEG's coefficients), running alone:
// a progressive JPEG of about 60 megapixels, which no camera writes.
inline constexpr qint64 kMaxDecoderKeepsBytes = 4 * kDecodeBudgetBytes;

// A share of the decode budget, held while a decode runs: the decodes running at once (one per
// worker of the picture pool) hold no more than kDecodeBudgetBytes together, and a decode that
// would pass it beside others waits until they are done. One that needs more than the whole
// budget alone is refused, or, with runAlone, waits for the whole budget and runs by itself.
class DecodeMemory {
public:
    DecodeMemory(qint64 bytes, bool runAlone);
    ~DecodeMemory();
    DecodeMemory(const DecodeMemory&) = delete;
    DecodeMemory& operator=(const DecodeMemory&) = delete;
    bool granted() const { return units_ > 0; }

private:
    int units_ = 0;
};

// A decoded frame brought down to target. A smooth scaling of a large picture with transparency
// first copies all of it to premultiplied pixels, so a picture far larger than the target is
// first picked down to twice the target, which takes no copy of the whole.
QImage scaledDownTo(const QImage& frame, QSize target);

// Decodes bytes (oriented, scaled to width physical pixels when wider; 0 keeps the size) within
// the limits above; a null picture for anything else. Safe on any thread.
// A decoder that can decode at a smaller size (a JPEG, a PNG that is not interlaced) does so; one
// that cannot holds the whole picture while it decodes (a GIF its whole canvas, whatever its
// frames; an icon file the picture it really holds, whatever its directory says), and such a
// picture larger than kDecodeBudgetBytes is refused at any width, before anything is decoded, as
// is one whose decoder would keep more than kMaxDecoderKeepsBytes beside it. Every decode takes
// its turn within the budget, charged with all its decoder holds; one that needs more than all
// of it (a large photo at full size, a large progressive JPEG) runs alone.
QImage decodePicture(const QByteArray& bytes, int width);
// The same for a local file (read whole when within the byte limit).
QImage decodePictureFile(const QString& path, int width);
// The same, fitted within box (physical pixels, the picture as shown, upright; never enlarged).
QImage decodePictureWithin(const QByteArray& bytes, QSize box);
QImage decodePictureFileWithin(const QString& path, QSize box);

// The picture of a media URL as it was given (resolved with Endpoints::media when loaded).
class DiskImage : public PictureProvider {
public:
    DiskImage(QString url, int width);
    const QString& url() const { return url_; }
    int width() const { return width_; }
    // "DiskImage(\"<url>\")"
    QString toString() const;

protected:
    QCoro::Task<QImage> produce() override;

private:
    QString url_;
    int width_ = 0;
};

// The picture of a media URL at full size.
PictureRef netImageOf(const QString& url);

// The disk cache's file name of a resolved media URL.
QString diskImageName(const QString& resolvedUrl);
// 64-bit FNV-1a over the UTF-16 units, as signed hexadecimal with "n" for the minus sign.
QString diskImageHash(const QString& text);
// The disk picture folder ("images" in the media cache).
QString diskImageFolder();

// Trims the folder: ".part" files older than an hour go; when the rest passes 400 MiB the least
// recently used go until 320 MiB remain. Failures end it silently.
QCoro::Task<void> trimDiskImages(QString folder);

// Tests: the next save trims again (as the start of a new run would), and the bytes saved
// since the last trim start from zero.
void resetDiskImagesForTesting();
// Tests: the bytes saved after which the next trim comes (0: the usual 100 MiB).
void setDiskTrimEveryForTesting(qint64 bytes);

} // namespace qz
