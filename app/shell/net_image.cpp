/*
 * Answers a picture request from the process-wide cache, or fetches the bytes, decodes them on a
 * worker thread and hands the result to everyone who asked meanwhile. Requests are grouped by a
 * key of width and URL: the first one starts the coroutine, later ones just join its list. The
 * list and the counter have no lock, so calls belong on one thread.
 */
#include "net_image.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <vector>

#include "kit/picture_cache.h"
#include "server/endpoints.h"
#include "server/net_client.h"

namespace qz {

namespace {

constexpr qint64 kFetchTimeoutMs = 30000;
// A face is a few hundred KiB at most; anything far larger is not worth decoding for a circle.
constexpr qint64 kMaxBytes = qint64(20) << 20;

struct Waiter {
    QPointer<QObject> ctx;
    std::function<void(QImage)> done;
};

QHash<QString, std::vector<Waiter>>& waiting() {
    static QHash<QString, std::vector<Waiter>> w;
    return w;
}

int g_fetches = 0;

// A 400x300 picture asked for at width 100 is decoded at 100x75. A 1000x2 one would round to
// height 0, so qMax keeps 1.
QImage decodeAt(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (width > 0 && size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, qMax(1, qRound(double(size.height()) * width / size.width()))));
    return reader.read();
}

void deliver(const QString& key, const QImage& image) {
    // take removes the entry before the callbacks run, so one that asks for the same key again
    // starts a new list and cannot disturb this loop.
    std::vector<Waiter> list = waiting().take(key);
    for (auto& w : list) {
        if (!w.ctx || !w.done) continue;
        try {
            w.done(image);
        } catch (...) {
        }
    }
}

QCoro::Task<void> fetch(QUrl url, QString key, int width) {
    QImage image;
    try {
        QNetworkRequest request(url);
        // A redirect is not followed and its 3xx status fails the range check below, so the bytes
        // come only from the URL that passed the gate.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const QByteArray verb("GET");
        const QByteArray body;
        auto exchange = qzFetch(request, verb, body, kFetchTimeoutMs);
        const HttpResult r = co_await exchange;
        if (r.ok && r.status >= 200 && r.status < 300 && !r.body.isEmpty() && r.body.size() <= kMaxBytes) {
            const QByteArray bytes = r.body;
            auto decoded = QtConcurrent::run(decodeAt, bytes, width);
            image = co_await decoded;
        }
    } catch (...) {
        image = QImage();
    }
    // Failures are not kept: the next view that shows the face tries again.
    if (!image.isNull()) PictureCache::instance().insert(key, image);
    // Runs on failure too: a list left behind would make later requests for the key wait on a
    // fetch that has ended.
    deliver(key, image);
}

} // namespace

QString netImageKey(const QString& url, int decodeWidth) {
    // url goes in last: put in first, a percent escape in it such as %2F would read as the marker
    // %2.
    return QStringLiteral("net:%1@%2").arg(decodeWidth).arg(url);
}

int netImageFetches() { return g_fetches; }

void netImageSized(const QString& url, int decodeWidth, QObject* ctx, std::function<void(QImage)> done) {
    if (!done) return;
    const std::optional<QUrl> gated = Endpoints::productUrl(url);
    if (!gated) {
        done(QImage());
        return;
    }
    const QString key = netImageKey(gated->toString(), decodeWidth);
    if (const auto hit = PictureCache::instance().find(key)) {
        done(*hit);
        return;
    }
    auto& list = waiting()[key];
    list.push_back(Waiter{ctx, std::move(done)});
    if (list.size() > 1) return;
    ++g_fetches;
    fetch(*gated, key, decodeWidth);
}

} // namespace qz
