// The bytes of a picked face or group photo, within the limit of every picture pick.

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "base/l10n.h"
#include "info_pages.h"

namespace qz {

namespace {

// Reads a whole file of at most `limit` bytes; empty when it is larger or unreadable. Any thread.
QByteArray readPictureFile(const QString& path, qint64 limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit) return {};
    QByteArray bytes = f.read(limit + 1);
    return bytes.size() > limit ? QByteArray() : bytes;
}

} // namespace

QCoro::Task<QByteArray> pickedPictureBytes(PickedFile file) {
    if (!file.bytes.isEmpty()) co_return file.bytes;
    const qint64 limit = PickedFile::kMaxInMemory;
    const QString tooLarge = L(QStringLiteral("图片不能超过 24 MB"));
    if (file.path.isEmpty()) throw PickException(L(QStringLiteral("图片读不出来")));
    if (file.size > limit) throw PickException(tooLarge);
    // The picker leaves larger files on disk; one that grew since, or was never measured, is
    // read here, off the UI thread and never past the limit.
    const QString path = file.path;
    QFuture<QByteArray> reading = QtConcurrent::run([path, limit] { return readPictureFile(path, limit); });
    const QByteArray bytes = co_await reading;
    if (bytes.isEmpty()) {
        if (QFile(path).size() > limit) throw PickException(tooLarge);
        throw PickException(L(QStringLiteral("图片读不出来")));
    }
    co_return bytes;
}

} // namespace qz
