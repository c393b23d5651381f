#include "net_image_io.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSaveFile>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include "bridge/net_image.h"
#include "bridge/platform_bridge_io.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/net_client.h"

namespace qz {

namespace {

constexpr qint64 kFetchTimeoutMs = 45000;
constexpr qint64 kDayMs = 86400 * 1000LL;
constexpr qint64 kPartAgeMs = 3600 * 1000LL;
constexpr qint64 kTrimAbove = 419430400;  // 400 MiB
constexpr qint64 kTrimTo = 335544320;     // 320 MiB
constexpr qint64 kTrimDelayMs = 20000;
// A long session saves far more than one trim's worth: each further 100 MiB saved trims again.
constexpr qint64 kTrimEvery = qint64(100) << 20;
qint64 g_trimEvery = kTrimEvery;

bool g_trimScheduled = false;
qint64 g_savedSinceTrim = 0;

QString& folderMemo() {
    static QString folder;
    return folder;
}

// The decoders' own allocation limit stays on: it stops a picture whose header lies about its
// size from taking all memory while it decodes.
void keepAllocationLimit() {
    if (QImageReader::allocationLimit() <= 0 || QImageReader::allocationLimit() > 512) QImageReader::setAllocationLimit(256);
}

// Decodes whose decoder keeps a whole picture's coefficients take their turns on one thread of
// their own. The allocator keeps what a thread frees in that thread's own heap, at its top, where
// no release reaches: such decodes on every worker in turn would each leave their blocks resident
// in a heap of their own, past the budget; on one thread the next decode reuses them.
constexpr qint64 kKeepsOnTheirOwnThread = qint64(8) << 20;

QImage readOnTheKeepingThread(QImageReader& reader) {
    static QThreadPool* thread = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    // Waited for by a promise, not a QFuture, whose wait may take the task onto this worker; the
    // task keeps the promise until it has let go of it.
    const auto done = std::make_shared<std::promise<QImage>>();
    std::future<QImage> image = done->get_future();
    thread->start([&reader, done] {
        decodeWorkerGivesWay();
        QImage read = reader.read();
        reader.setDevice(nullptr);
        done->set_value(std::move(read));
    });
    return image.get();
}

// A picture of size shown fitted within box (a side of 0 or less sets no limit); never enlarged, no
// side below 1.
QSize fittedWithin(QSize shown, QSize box) {
    double f = 1;
    if (box.width() > 0 && shown.width() > box.width()) f = std::min(f, double(box.width()) / shown.width());
    if (box.height() > 0 && shown.height() > box.height()) f = std::min(f, double(box.height()) / shown.height());
    if (f >= 1) return shown;
    return QSize(qMax(1, qRound(shown.width() * f)), qMax(1, qRound(shown.height() * f)));
}

QImage decodeWith(QImageReader& reader, const QByteArray& bytes, QSize box) {
    keepAllocationLimit();
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const DecoderHold hold = decoderHoldOf(bytes);
    const QSize size = hold.size && !hold.size->isEmpty() ? *hold.size : reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return {};
    if (qint64(size.width()) * size.height() > kMaxPicturePixels) return {};
    if (reader.supportsAnimation() && reader.imageCount() > kMaxPictureFrames) return {};
    // The box is the picture as shown, after it is turned upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = turned ? fittedWithin(size.transposed(), box).transposed() : fittedWithin(size, box);
    // A GIF is drawn on its whole canvas, and some decoders read the whole picture whatever size
    // is asked: the picture at full size is what such a decode holds, however small it is shown.
    const bool whole = hold.whole || !reader.supportsOption(QImageIOHandler::ScaledSize);
    if (whole && pictureBytes(size) > kDecodeBudgetBytes) return {};
    if (hold.keeps > kMaxDecoderKeepsBytes) return {};
    const DecodeMemory memory(hold.keeps + (whole ? pictureBytes(size) : 0) + pictureBytes(target), true);
    // The decoder keeps what it holds (a JPEG's coefficients, a GIF's canvas) until the reader lets
    // it go: that happens before the share goes back.
    const auto letGo = qScopeGuard([&reader] { reader.setDevice(nullptr); });
    if (!whole) {
        if (target != size) reader.setScaledSize(target);
        return hold.keeps >= kKeepsOnTheirOwnThread ? readOnTheKeepingThread(reader) : reader.read();
    }
    // Scaled here rather than by the reader, which would copy the whole picture once more.
    const QImage image = reader.read();
    if (image.isNull()) return image;
    const QSize shown = fittedWithin(image.size(), box);
    return shown == image.size() ? image : scaledDownTo(image, shown);
}

// The decode budget in units of a KiB.
constexpr int kDecodeUnits = int(kDecodeBudgetBytes / 1024);
QSemaphore& decodeUnits() {
    static QSemaphore units(kDecodeUnits);
    return units;
}

} // namespace

QImage decodePictureWithin(const QByteArray& bytes, QSize box) {
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    return decodeWith(reader, bytes, box);
}

QImage decodePicture(const QByteArray& bytes, int width) { return decodePictureWithin(bytes, QSize(width, 0)); }

DecodeMemory::DecodeMemory(qint64 bytes, bool runAlone) {
    const int units = int(std::min<qint64>((std::max<qint64>(bytes, 1) + 1023) / 1024, kDecodeUnits + 1));
    if (units > kDecodeUnits && !runAlone) return;
    units_ = std::min(units, kDecodeUnits);
    decodeUnits().acquire(units_);
}

DecodeMemory::~DecodeMemory() {
    if (units_ > 0) decodeUnits().release(units_);
}

QImage scaledDownTo(const QImage& frame, QSize target) {
    QImage step = frame;
    if (frame.width() > 2 * target.width() || frame.height() > 2 * target.height())
        step = frame.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return step.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage decodePictureFileWithin(const QString& path, QSize box) {
    QFile file(path);
    if (file.size() <= 0 || file.size() > kMaxPictureBytes || !file.open(QIODevice::ReadOnly)) return {};
    return decodePictureWithin(file.readAll(), box);
}

QImage decodePictureFile(const QString& path, int width) { return decodePictureFileWithin(path, QSize(width, 0)); }

// ---- names

QString diskImageHash(const QString& text) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 0x100000001b3ULL;
    }
    const qint64 v = qint64(h);
    if (v >= 0) return QString::number(v, 16);
    // The magnitude of the most negative value does not fit a signed number.
    return u'n' + QString::number(quint64(0) - h, 16);
}

QString diskImageName(const QString& resolvedUrl) {
    const QUrl u(resolvedUrl, QUrl::TolerantMode);
    QString text = resolvedUrl;
    if (u.isValid()) {
        text = u.path(QUrl::FullyEncoded);
        if (u.hasQuery()) text += u'?' + u.query(QUrl::FullyEncoded);
    }
    for (QChar& c : text) {
        const char16_t x = c.unicode();
        const bool keep = (x >= u'A' && x <= u'Z') || (x >= u'a' && x <= u'z') || (x >= u'0' && x <= u'9') || x == u'.' ||
                          x == u'_' || x == u'-';
        if (!keep) c = u'_';
    }
    const QString hash = diskImageHash(resolvedUrl);
    if (text.size() <= 120) return hash + u'-' + text;
    return hash + u'-' + text.right(100);
}

QString diskImageFolder() {
    QString& memo = folderMemo();
    if (memo.isEmpty()) memo = bridgeCacheDir() + QStringLiteral("/images");
    return memo;
}

// ---- disk

namespace {

struct DiskRead {
    QImage image;
};

// Off the UI thread: the cached copy decoded, its use noted; a broken copy is deleted.
DiskRead readDiskCopy(const QString& path, int width, qint64 now) {
    DiskRead out;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0) return out;
    out.image = decodePictureFile(path, width);
    if (out.image.isNull()) {
        QFile::remove(path);
        return out;
    }
    // The modification time is the last use, to the day: what the trim goes by.
    if (info.lastModified().toMSecsSinceEpoch() < now - kDayMs) {
        QFile f(path);
        if (f.open(QIODevice::ReadWrite)) f.setFileTime(QDateTime::fromMSecsSinceEpoch(now), QFileDevice::FileModificationTime);
    }
    return out;
}

// Off the UI thread: the body under a partial name, renamed whole, so no reader sees half a file.
// The rename replaces a copy that is there in one step: a copy removed first and renamed after
// left a moment with no file, and a reader in that moment took the picture for gone.
bool saveDiskCopy(const QString& path, const QByteArray& bytes, quint32 random) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QString part = path + u'.' + QString::number(random) + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return false;
    }
    file.close();
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

// The copies being written now: every width of one picture decodes the same fetched body, and
// one copy of it is enough.
QSet<QString>& savingCopies() {
    static QSet<QString> paths;
    return paths;
}

void scheduleTrim() {
    // Once a run after the first save, and again after each further 100 MiB saved.
    const QString folder = diskImageFolder();
    Clock::singleShot(kTrimDelayMs, nullptr, [folder] {
        auto t = trimDiskImages(folder);
        Q_UNUSED(t);
    });
}

class Fetch;
QHash<QString, std::shared_ptr<Fetch>>& fetches();

// Writes the copy; the fetch of the URL stays on hand until then, so a reader that missed the
// disk copy meanwhile takes the fetched body instead of fetching again.
QCoro::Task<void> save(QString path, QByteArray bytes, QString fetchKey) {
    // Another width of this picture writes it already; its end lets the fetch go.
    if (savingCopies().contains(path)) co_return;
    savingCopies().insert(path);
    const quint32 random = QRandomGenerator::global()->bounded(1u << 30);
    auto work = QtConcurrent::run(&saveDiskCopy, path, bytes, random);
    const bool ok = co_await work;
    savingCopies().remove(path);
    fetches().remove(fetchKey);
    if (!ok) co_return;
    if (!g_trimScheduled) {
        g_trimScheduled = true;
        g_savedSinceTrim = 0;
        scheduleTrim();
        co_return;
    }
    g_savedSinceTrim += bytes.size();
    if (g_savedSinceTrim >= g_trimEvery) {
        g_savedSinceTrim = 0;
        scheduleTrim();
    }
}

// ---- network: one fetch of a URL at a time, shared by every width asked

class Fetch : public QObject {
    Q_OBJECT
public:
    bool done = false;
    int status = 0;
    QByteArray body;
    void finish(int s, QByteArray b) {
        status = s;
        body = std::move(b);
        done = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

QHash<QString, std::shared_ptr<Fetch>>& fetches() {
    static QHash<QString, std::shared_ptr<Fetch>> all;
    return all;
}

// The body of a GET, held to kMaxPictureBytes: a longer one (announced or arriving) is cut off
// and answers status 0, as does any transport failure or the time limit.
QCoro::Task<void> runFetch(std::shared_ptr<Fetch> fetch, QUrl url, QString key) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = qzHttp().get(request);
    bool tooLong = false;
    const auto watch = [reply, &tooLong] {
        if (!reply || tooLong) return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > kMaxPictureBytes || reply->bytesAvailable() > kMaxPictureBytes) {
            tooLong = true;
            reply->abort();
        }
    };
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), watch);
    QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), watch);
    Clock::singleShot(kFetchTimeoutMs, reply.data(), [reply] {
        if (reply) QMetaObject::invokeMethod(reply.data(), [reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
    });
    if (reply && !reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    int status = 0;
    QByteArray body;
    if (reply) {
        QObject::disconnect(reply.data(), nullptr, nullptr, nullptr);
        if (!tooLong && reply->error() == QNetworkReply::NoError) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            body = reply->readAll();
        } else if (!tooLong) {
            const QVariant s = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (s.isValid() && reply->error() != QNetworkReply::OperationCanceledError) status = s.toInt();
        }
        reply->deleteLater();
    }
    // A picture body stays on hand until its copy is saved (see save); anything else goes now.
    if (status != 200 || body.isEmpty()) fetches().remove(key);
    fetch->finish(status, body);
}

QCoro::Task<std::pair<int, QByteArray>> fetchShared(QUrl url) {
    const QString key = url.toString();
    std::shared_ptr<Fetch> fetch = fetches().value(key);
    if (!fetch) {
        fetch = std::make_shared<Fetch>();
        fetches().insert(key, fetch);
        auto t = runFetch(fetch, url, key);
        Q_UNUSED(t);
    }
    if (!fetch->done) {
        auto finished = qCoro(fetch.get(), &Fetch::finished);
        co_await std::move(finished);
    }
    co_return std::pair<int, QByteArray>{fetch->status, fetch->body};
}

} // namespace

// ---- DiskImage

DiskImage::DiskImage(QString url, int width)
    : PictureProvider(QStringLiteral("net:%1@%2").arg(width).arg(url)), url_(std::move(url)), width_(width) {}

QString DiskImage::toString() const { return QStringLiteral("DiskImage(\"%1\")").arg(url_); }

QCoro::Task<QImage> DiskImage::produce() {
    // Only the product's own hosts: a URL from a message must not reach another host or a file.
    const std::optional<QUrl> source = Endpoints::productUrl(url_);
    if (!source) co_return QImage();
    const QString resolved = source->toString();
    const QString path = diskImageFolder() + u'/' + diskImageName(resolved);
    {
        auto work = QtConcurrent::run(pictureDecodePool(), [path, width = width_, now = Clock::now()] {
            decodeWorkerGivesWay();
            return readDiskCopy(path, width, now);
        });
        const DiskRead read = co_await work;
        if (!read.image.isNull()) co_return read.image;
    }
    const QUrl url = *source;
    const auto [status, body] = co_await fetchShared(url);
    // Exactly 200: another 2xx (203 from a proxy, 204) is no picture to keep.
    if (status != 200 || body.isEmpty()) co_return QImage();
    auto decode = QtConcurrent::run(pictureDecodePool(), [body, width = width_] {
        decodeWorkerGivesWay();
        return decodePicture(body, width);
    });
    const QImage image = co_await decode;
    // A body that does not decode is never cached, nor kept on hand.
    if (image.isNull()) {
        fetches().remove(url.toString());
        co_return QImage();
    }
    auto s = save(path, body, url.toString());
    Q_UNUSED(s);
    co_return image;
}

PictureRef netImageOf(const QString& url) { return std::make_shared<DiskImage>(url, 0); }

// ---- trim

namespace {
void trimFolder(const QString& folder, qint64 now) {
    struct File {
        QString path;
        qint64 size;
        qint64 modified;
    };
    std::vector<File> counted;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) continue;
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        if (info.fileName().endsWith(QLatin1String(".part")) && modified < now - kPartAgeMs) {
            QFile::remove(info.absoluteFilePath());
            continue;
        }
        counted.push_back({info.absoluteFilePath(), info.size(), modified});
        total += info.size();
    }
    if (total <= kTrimAbove) return;
    std::sort(counted.begin(), counted.end(), [](const File& a, const File& b) { return a.modified < b.modified; });
    for (const File& f : counted) {
        if (total <= kTrimTo) break;
        if (QFile::remove(f.path) || !QFileInfo::exists(f.path)) total -= f.size;
    }
}
} // namespace

QCoro::Task<void> trimDiskImages(QString folder) {
    if (folder.isEmpty()) co_return;
    auto work = QtConcurrent::run(&trimFolder, folder, Clock::now());
    co_await work;
}

void setDiskTrimEveryForTesting(qint64 bytes) { g_trimEvery = bytes > 0 ? bytes : kTrimEvery; }

void resetDiskImagesForTesting() {
    g_trimEvery = kTrimEvery;
    g_trimScheduled = false;
    g_savedSinceTrim = 0;
    folderMemo().clear();
    fetches().clear();
    savingCopies().clear();
}

} // namespace qz

#include "net_image_io.moc"
