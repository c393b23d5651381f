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

#include "bridge/platform_bridge.h"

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

QByteArray shrinkLocally(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    const QSize size = pictureSize(bytes);
    if (!size.isValid()) return {};
    if (std::max(size.width(), size.height()) <= kShrinkEdge) return bytes;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A phone photo is stored on its side with an orientation tag; it is sent upright.
    reader.setAutoTransform(true);
    // Scaled while decoding (the scale applies to the stored picture, before the turn): a
    // 12-megapixel photo never lies in memory at full size.
    const QSize target = shrunkSize(size);
    reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // A reader that ignored the asked size is scaled here instead.
    if (image.size() != target && image.size() != target.transposed()) {
        const bool turned = image.width() != image.height() && (image.width() > image.height()) != (size.width() > size.height());
        image = image.scaled(turned ? target.transposed() : target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    // A picture that cannot be written smaller still goes out as it came.
    if (!image.save(&sink, "PNG") || out.isEmpty()) return bytes;
    return out;
}

namespace {
// A dropped or pasted picture arrives as a path only; one small enough to hold is read here.
QByteArray shrinkFile(const QString& path) {
    QFile file(path);
    if (file.size() > PickedFile::kMaxInMemory || !file.open(QIODevice::ReadOnly)) return {};
    return shrinkLocally(file.readAll());
}
} // namespace

QCoro::Task<QByteArray> shrinkImage(QByteArray bytes, QString path) {
    const std::optional<QByteArray> host = co_await bridgeCompressPhoto(bytes, path);
    if (host && !host->isEmpty()) co_return *host;
    if (bytes.isEmpty()) {
        if (path.isEmpty()) co_return QByteArray();
        auto work = QtConcurrent::run(&shrinkFile, path);
        const QByteArray local = co_await work;
        co_return local;
    }
    auto work = QtConcurrent::run(&shrinkLocally, bytes);
    const QByteArray local = co_await work;
    co_return local;
}

} // namespace qz

