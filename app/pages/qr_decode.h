#pragma once
// Reading a QR code out of a picture the user chose: the picture is decoded on a worker and tried
// at full size (up to 2000 px on its longer side) and as 1200 and 800 px copies, each with the
// local-average and then the global-histogram binarizer, until one gives a text.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "qr_engine.h"

namespace qz {

// One reader run on a grey picture; "" when it found nothing.
using QrReadFn = std::function<QString(const QImage& grey, QrBinarizer binarizer)>;

// The largest picture the decoder allocates, in MiB: a 4000 x 3000 photo takes 46; a file that
// claims far more is no photo worth a code.
inline constexpr int kQrPictureLimitMb = 256;

// The synchronous work, on whatever thread calls it: the picture in `bytes`, or in the file at
// `path` when bytes is empty. None when nothing decodes it or no candidate holds a code.
std::optional<QString> decodeQrNow(const QByteArray& bytes, const QString& path, const QrReadFn& read);

// The work on a worker of its own with the engine's reader; none also when the engine cannot be
// loaded. The picture's bytes, or the path of a file too large to hold in memory.
QCoro::Task<std::optional<QString>> decodeQrPicture(QByteArray bytes);
QCoro::Task<std::optional<QString>> decodeQrPictureFile(QString path);

} // namespace qz
