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

namespace qz {

// Limits for pictures that come from outside: a body past kMaxPictureBytes, a picture of more
// than kMaxPicturePixels or an animation of more than kMaxPictureFrames is shown as broken
// without being decoded.
inline constexpr qint64 kMaxPictureBytes = qint64(64) << 20;
inline constexpr qint64 kMaxPicturePixels = 100'000'000;
inline constexpr int kMaxPictureFrames = 1000;

// The size of a GIF's canvas (its logical screen) from the file's header; none for anything else.
// Qt's decoder draws every frame on the whole canvas, but reports the first frame's size when the
// canvas is more than ten times wider or taller than it: the header is what decoding costs.
std::optional<QSize> gifCanvasSize(const QByteArray& bytes);

// Decodes bytes (oriented, scaled while decoding to width physical pixels when wider; 0 keeps
// the size) within the limits above; a null picture for anything else. Safe on any thread.
QImage decodePicture(const QByteArray& bytes, int width);
// The same for a local file (read whole when within the byte limit).
QImage decodePictureFile(const QString& path, int width);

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
