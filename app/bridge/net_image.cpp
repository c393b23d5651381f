#include "net_image.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <vector>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <QCoro/QCoroFuture>

#include "bridge/net_image_io.h"
#include "base/picture_cache.h"

namespace qz {

namespace {

#ifdef Q_OS_LINUX
constexpr int kDecodeWorkerNice = 10;
#endif

struct Waiter {
    QPointer<QObject> ctx;
    std::function<void(QImage)> done;
};

// Loads under way by key, with the views waiting for each.
QHash<QString, std::vector<Waiter>>& loads() {
    static QHash<QString, std::vector<Waiter>> all;
    return all;
}

class BytesImage : public PictureProvider {
public:
    BytesImage(QString key, QByteArray bytes, int width)
        : PictureProvider(std::move(key)), bytes_(std::move(bytes)), width_(width) {}

protected:
    QCoro::Task<QImage> produce() override {
        auto work = QtConcurrent::run(pictureDecodePool(), [bytes = bytes_, width = width_] {
            decodeWorkerGivesWay();
            return decodePicture(bytes, width);
        });
        const QImage image = co_await work;
        co_return image;
    }

private:
    QByteArray bytes_;
    int width_;
};

class FileImage : public PictureProvider {
public:
    FileImage(QString key, QString path, int width)
        : PictureProvider(std::move(key)), path_(std::move(path)), width_(width) {}

protected:
    QCoro::Task<QImage> produce() override {
        auto work = QtConcurrent::run(pictureDecodePool(), [path = path_, width = width_] {
            decodeWorkerGivesWay();
            return decodePictureFile(path, width);
        });
        const QImage image = co_await work;
        co_return image;
    }

private:
    QString path_;
    int width_;
};

} // namespace

std::optional<QImage> PictureProvider::cached() const { return PictureCache::instance().find(key_); }

bool PictureProvider::loading() const { return loads().contains(key_); }

void PictureProvider::load(QObject* ctx, std::function<void(QImage)> done) {
    if (!done) return;
    if (const auto hit = cached()) {
        done(*hit);
        return;
    }
    auto& waiting = loads()[key_];
    waiting.push_back(Waiter{ctx, std::move(done)});
    if (waiting.size() > 1) return;
    // Started on the next turn: a load that ends at once (a quick worker) still reaches its views
    // later, never inside their own call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
            auto task = run(self);
            Q_UNUSED(task);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> PictureProvider::run(std::shared_ptr<PictureProvider> self) {
    QImage image;
    try {
        image = co_await self->produce();
    } catch (...) {
        image = QImage();
    }
    // A failure is not kept: the next view that shows the picture tries again.
    if (!image.isNull()) PictureCache::instance().insert(self->key(), image);
    std::vector<Waiter> waiting = loads().take(self->key());
    for (Waiter& w : waiting) {
        if (!w.ctx || !w.done) continue;
        try {
            w.done(image);
        } catch (...) {
        }
    }
}

PictureRef netImageSized(const QString& url, int width) { return std::make_shared<DiskImage>(url, qMax(0, width)); }

void loadNetImage(const QString& url, int decodeWidth, QObject* ctx, std::function<void(QImage)> done) {
    netImageSized(url, decodeWidth)->load(ctx, std::move(done));
}

PictureRef bytesImage(const QString& key, const QByteArray& bytes, int width) {
    return std::make_shared<BytesImage>(key, bytes, width);
}

PictureRef fileImage(const QString& key, const QString& path, int width) {
    return std::make_shared<FileImage>(key, path, width);
}

QThreadPool* pictureDecodePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount() / 2));
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return pool;
}

void decodeWorkerGivesWay() {
#ifdef Q_OS_LINUX
    // A thread priority means nothing to Linux's normal scheduler (Qt's LowPriority above is a
    // no-op there), so four busy decoders took as much CPU as the UI thread and, on a loaded
    // machine, left it waiting tens of milliseconds for its turn. A nice value is per thread on
    // Linux and does count: at 10 a decoder weighs about a tenth of the UI thread, and still gets
    // every CPU no one else wants.
    thread_local bool lowered = false;
    if (lowered) return;
    // Never the UI thread itself (nor any thread before there is an application to tell it by).
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return;
    lowered = true;
    // Ten below the UI thread (the main thread, whose ID is the process's), not a fixed 10: a
    // program started niced would leave its decoders level with its UI thread.
    errno = 0;
    const int ui = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    const int nice = errno == 0 ? std::min(19, ui + kDecodeWorkerNice) : kDecodeWorkerNice;
    if (::setpriority(PRIO_PROCESS, id_t(::gettid()), nice) != 0)
        qWarning("mivora: the picture decoder keeps its priority: %s", std::strerror(errno));
#endif
}

void forgetPictureLoadsForTesting() { loads().clear(); }

} // namespace qz
