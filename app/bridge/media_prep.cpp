#include "media_prep.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

#include <QCoro/QCoroFuture>

#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "decode_budget.h"

namespace qz {

// ---- pictures

QSize pictureSize(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() && size.width() > 0 && size.height() > 0 ? size : QSize();
}

QSize shrunkSize(const QSize& size) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= kShrinkEdge) return size;
    // Rounded, halves away from zero, and never below one pixel: a 3000 x 1 strip stays 1 high.
    const auto side = [longer](int n) { return std::max(1, int(std::lround(double(n) * kShrinkEdge / longer))); };
    return {side(size.width()), side(size.height())};
}

QImage decodeWithinBudget(const QByteArray& bytes, QSize (*wanted)(const QSize& stored), bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A phone photo is stored on its side with an orientation tag; it is used upright.
    reader.setAutoTransform(true);
    const DecoderHold hold = decoderHoldOf(bytes);
    const QSize size = hold.size && !hold.size->isEmpty() ? *hold.size : reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    const bool scalable = !hold.whole && reader.supportsOption(QImageIOHandler::ScaledSize);
    const std::optional<QSize> target = decodeSizeWithinBudget(hold, size, wanted(size), scalable);
    if (!target) {
        if (tooLarge) *tooLarge = true;
        return {};
    }
    // Scaled while decoding (the scale applies to the stored picture, before the turn): a
    // 12-megapixel photo never lies in memory at full size.
    if (scalable && *target != size) reader.setScaledSize(*target);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    // A reader that ignored the asked size, or one that reads the whole picture, is scaled here.
    if (image.size() != *target && image.size() != target->transposed()) {
        const bool turned = image.width() != image.height() && (image.width() > image.height()) != (size.width() > size.height());
        image = image.scaled(turned ? target->transposed() : *target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QString pictureTooLargeText() { return L(QStringLiteral("图片太大，无法处理")); }

ShrunkPicture shrinkLocally(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    const QSize size = pictureSize(bytes);
    if (!size.isValid()) return {};
    if (std::max(size.width(), size.height()) <= kShrinkEdge) return {bytes};
    ShrunkPicture shrunk;
    const QImage image = decodeWithinBudget(bytes, &shrunkSize, &shrunk.tooLarge);
    if (image.isNull()) return shrunk;
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    // A picture that cannot be written smaller still goes out as it came.
    if (!image.save(&sink, "PNG") || out.isEmpty()) return {bytes};
    return {out};
}

namespace {
// A dropped or pasted picture arrives as a path only; one small enough to hold is read here.
ShrunkPicture shrinkFile(const QString& path) {
    QFile file(path);
    if (file.size() > PickedFile::kMaxInMemory || !file.open(QIODevice::ReadOnly)) return {};
    return shrinkLocally(file.readAll());
}
} // namespace

QCoro::Task<ShrunkPicture> shrinkPicture(QByteArray bytes, QString path) {
    const std::optional<QByteArray> host = co_await bridgeCompressPhoto(bytes, path);
    if (host && !host->isEmpty()) co_return ShrunkPicture{*host};
    // The host refuses what is past the budget as it refuses what it cannot read: the same
    // budget here tells the two apart.
    if (bytes.isEmpty()) {
        if (path.isEmpty()) co_return ShrunkPicture{};
        auto work = QtConcurrent::run(&shrinkFile, path);
        const ShrunkPicture local = co_await work;
        co_return local;
    }
    auto work = QtConcurrent::run(&shrinkLocally, bytes);
    const ShrunkPicture local = co_await work;
    co_return local;
}

QCoro::Task<QByteArray> shrinkImage(QByteArray bytes, QString path) {
    QCoro::Task<ShrunkPicture> work = shrinkPicture(bytes, path);
    const ShrunkPicture shrunk = co_await work;
    co_return shrunk.bytes;
}

} // namespace qz

