/*
 * Loads a picture, tries it at falling sizes and returns the first text a reader finds. The two
 * public coroutines pass their bytes or path to decodeOnWorker, which fetches the engine and runs
 * decodeQrNow on a pool thread; decodeFrom then loads and scales, and tryCandidate does the
 * reading. A picture that cannot be opened, decoded or read gives none, without telling these
 * cases apart.
 */
#include "qr_decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>

namespace qz {

namespace {

constexpr int kFullLimit = 2000;
constexpr int kTargets[] = {1200, 800};

// The size whose longer side is `target`, in proportion: portraits by height, the rest by width.
QSize fitted(const QSize& size, int target) {
    // 4000 x 3000 at 1200 gives 1200 x 900, and 3000 x 4000 gives 900 x 1200. The lower bound of 1
    // keeps a very thin strip from rounding to an empty size: 5000 x 1 gives 1200 x 1.
    if (size.width() < size.height())
        return {std::max(1, int(qRound64(double(size.width()) * target / size.height()))), target};
    return {target, std::max(1, int(qRound64(double(size.height()) * target / std::max(1, size.width()))))};
}

std::optional<QString> tryCandidate(const QImage& picture, const QrReadFn& read) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) return std::nullopt;
    for (const QrBinarizer b : {QrBinarizer::localAverage, QrBinarizer::globalHistogram}) {
        const QString text = read(grey, b);
        if (!text.isEmpty()) return text;
    }
    return std::nullopt;
}

std::optional<QString> decodeFrom(QIODevice* device, const QrReadFn& read) {
    QImageReader reader(device);
    reader.setAllocationLimit(kQrPictureLimitMb);
    const QSize declared = reader.size();
    // A format that does not tell its size before decoding counts as 0 here; it is read in full
    // and measured afterwards.
    const int declaredMax = declared.isValid() ? std::max(declared.width(), declared.height()) : 0;
    // A picture too large for the full-size try is decoded straight at its largest copy: a photo's
    // decoder then skips most of the work (JPEG scales while it decodes).
    const bool onlyCopies = declaredMax > kFullLimit;
    if (onlyCopies) reader.setScaledSize(fitted(declared, kTargets[0]));
    const QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    // Sizes are worked out from the original, not the reduced copy. A 4000 x 3000 photo is read at
    // 1200 x 900, skips the full-size try, is used as it is for the first target and scaled to 800
    // x 600 for the second.
    const QSize size = onlyCopies ? declared : picture.size();
    const int longest = std::max(size.width(), size.height());
    if (longest <= kFullLimit) {
        if (auto text = tryCandidate(picture, read)) return text;
    }
    for (const int target : kTargets) {
        // Copies only ever shrink: a 1000 px picture is tried at full size and at 800.
        if (target >= longest) continue;
        const QSize want = fitted(size, target);
        const QImage copy = picture.size() == want ? picture : picture.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (auto text = tryCandidate(copy, read)) return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> decodeQrNow(const QByteArray& bytes, const QString& path, const QrReadFn& read) {
    try {
        // Bytes take precedence; the path is looked at only when they are empty.
        if (!bytes.isEmpty()) {
            QBuffer buffer;
            buffer.setData(bytes);
            if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
            return decodeFrom(&buffer, read);
        }
        if (path.isEmpty()) return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return decodeFrom(&file, read);
    } catch (const std::exception&) {
        // Out of memory on a hostile picture is no code, not a crash.
        return std::nullopt;
    }
}

namespace {

QCoro::Task<std::optional<QString>> decodeOnWorker(QByteArray bytes, QString path) {
    // Asked for before the work moves to another thread, because qrEngine fills its shared state
    // without a lock.
    const QrEngine* engine = qrEngine();
    if (!engine) co_return std::nullopt;
    QrReadFn read = [engine](const QImage& grey, QrBinarizer b) { return engine->read(grey, b); };
    // QtConcurrent copies the arguments into the task, so the worker does not depend on this
    // coroutine's variables.
    QFuture<std::optional<QString>> future = QtConcurrent::run(&decodeQrNow, bytes, path, read);
    co_return co_await future;
}

} // namespace

QCoro::Task<std::optional<QString>> decodeQrPicture(QByteArray bytes) {
    const QString none;
    // With the path empty too, empty bytes give none instead of opening a file.
    co_return co_await decodeOnWorker(bytes, none);
}

QCoro::Task<std::optional<QString>> decodeQrPictureFile(QString path) {
    // Empty bytes are what makes decodeQrNow turn to the path.
    const QByteArray none;
    co_return co_await decodeOnWorker(none, path);
}

} // namespace qz
