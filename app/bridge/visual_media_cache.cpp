/*
 * Keeps poster frames, sent picture bytes, ratios, file paths and picture providers for one
 * process-wide instance. A poster is asked for through videoFrameOf, which finds or starts a
 * shared job, waits for it and then reads the frame from a bounded map; mediaPreview only offers
 * what that map already holds. Providers hold a key rather than pixels, so they look the data up
 * again each time they produce. A generation counter ties the parts together: clearing or
 * resetting raises it, and a job started under an older number finishes without storing.
 */
#include "visual_media_cache.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <cmath>

#include <QCoro/QCoroSignal>

#include "bridge/net_image_io.h"
#include "clock.h"
#include "base/picture_cache.h"
#include "server/endpoints.h"
#include "server/proto_min.h"

namespace qz {

namespace visual_detail {

// One frame grab for a key and source; waiters hear `finished` once. It keeps only whether it
// gave a frame: the frame itself lives in the bounded map.
class FrameJob : public QObject {
    Q_OBJECT
public:
    // Tested before waiting on finished(): the signal is sent once, so whoever connects after it
    // would wait for ever.
    bool done = false;
    bool gave = false;
    // Both flags are set before the signal, since a waiter may resume inside the emit and read
    // them there.
    void finish(bool g) {
        done = true;
        gave = g;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

// Fires once: at the job's end or at the deadline, whichever comes first.
class FrameWait : public QObject {
    Q_OBJECT
public:
    void fire() {
        // The job's end and the deadline can both arrive; the second is dropped so the awaiting
        // coroutine is resumed once.
        if (fired_) return;
        fired_ = true;
        Q_EMIT fired();
    }
Q_SIGNALS:
    void fired();

private:
    bool fired_ = false;
};

} // namespace visual_detail

using visual_detail::FrameJob;
using visual_detail::FrameWait;

namespace {

constexpr int kThumbWidth = 720;

// Bumped by every clear and reset: a job that began before it stores nothing.
quint64 g_generation = 0;

// Empty before the first use and after a reset. Code that must not create a new instance tests
// this pointer instead of calling instance().
std::unique_ptr<VisualMedia>& holder() {
    static std::unique_ptr<VisualMedia> one;
    return one;
}

// A picture from the sent bytes of its key while the map holds them, else from the kept file,
// else from the network: a sent picture that left the bounded map is made again from its copy.
class SentPicture : public PictureProvider {
public:
    // The base class is built before the members, so key is still whole when the name is made from
    // it and is moved only afterwards.
    SentPicture(QString key, QString url)
        : PictureProvider(QStringLiteral("vm:b:") + key), mediaKey_(std::move(key)), url_(std::move(url)) {}

protected:
    QCoro::Task<QImage> produce() override {
        const QByteArray bytes = VisualMedia::instance().sentBytesOf(mediaKey_);
        if (!bytes.isEmpty()) {
            const PictureRef p = bytesImage(key(), bytes, kThumbWidth);
            co_return co_await p->make();
        }
        // A remembered path may outlive its file, so the file is checked again here and a missing
        // one falls through to the network.
        if (const auto path = VisualMedia::instance().rememberedMediaFile(url_); path && QFileInfo(*path).isFile()) {
            const PictureRef p = fileImage(key(), *path, kThumbWidth);
            co_return co_await p->make();
        }
        if (url_.isEmpty()) co_return QImage();
        const PictureRef p = netImageSized(url_, kThumbWidth);
        co_return co_await p->make();
    }

private:
    QString mediaKey_;
    QString url_;
};

// A video's poster from the stored frame of its key.
class FramePicture : public PictureProvider {
public:
    explicit FramePicture(QString key) : PictureProvider(QStringLiteral("vm:v:") + key), mediaKey_(std::move(key)) {}

protected:
    QCoro::Task<QImage> produce() override {
        // Looking the frame up also moves it to the front of the map, so posters being produced
        // are the last to be evicted. An evicted one gives a null image.
        const std::optional<VideoFrame> frame = VisualMedia::instance().frameOf(mediaKey_);
        if (!frame) co_return QImage();
        const PictureRef p = bytesImage(key(), frame->bytes, kThumbWidth);
        co_return co_await p->make();
    }

private:
    QString mediaKey_;
};

} // namespace

// The key follows what the message holds now: one without a URL goes by its client ID, and by the
// URL once it has one. With neither, a 2048-byte a.png of kind "image" gives "image:2048:a.png".
QString mediaCacheKey(const TextMessage& m) {
    if (!m.mediaURL().isEmpty()) return m.mediaURL();
    if (!m.clientMsgID().isEmpty()) return m.clientMsgID();
    return m.mediaKind() + u':' + QString::number(m.mediaSize()) + u':' + m.mediaName();
}

QString mediaObjectKey(const QString& url) {
    if (url.isEmpty()) return {};
    const std::optional<QUrl> product = Endpoints::productUrl(url);
    if (!product) return {};
    // Only the path is kept, so two addresses that differ just in their query give the same key.
    return product->path();
}

QSize visualBoxSize(double ratio, int maxWidth) {
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 4.0 / 3.0;
    const int width = qMax(1, qMin(maxWidth, 340));
    // The cap at width is applied last and wins over the minimum of 160. With maxWidth 500, ratio
    // 2 gives 340 x 170, ratio 0.5 gives 340 x 340 and ratio 4 gives 340 x 160; with maxWidth 100,
    // ratio 1 gives 100 x 100.
    const int height = qMin(qMax(int(std::lround(width / ratio)), 160), width);
    return {width, height};
}

QString mediaClock(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VisualMedia& VisualMedia::instance() {
    auto& one = holder();
    if (!one) one.reset(new VisualMedia);
    return *one;
}

void VisualMedia::resetForTesting() {
    // Raised before the instance goes, so a job resuming later sees the mismatch and does not
    // bring up a new instance by calling instance().
    ++g_generation;
    holder().reset();
}

void VisualMedia::setLimitsForTesting(qint64 frameBytes, qint64 sentBytes) {
    frameLimit_ = frameBytes;
    sentLimit_ = sentBytes;
    trimFrames();
    trimSent();
}

// ---- frames

std::optional<VideoFrame> VisualMedia::frameOf(const QString& key) {
    const auto it = frames_.index.constFind(key);
    if (it == frames_.index.constEnd()) return std::nullopt;
    // splice moves the node without invalidating list iterators, so the index stays right with no
    // update.
    frames_.order.splice(frames_.order.begin(), frames_.order, it.value());
    return frames_.order.front().second;
}

// Replaces an entry of the same key, taking its size off the total first. frameBytes_ must stay
// equal to the sum of the stored sizes, or trimming would evict too much or too little.
void VisualMedia::keepFrame(const QString& key, const VideoFrame& frame, quint64 generation) {
    if (generation != g_generation) return;
    if (const auto it = frames_.index.find(key); it != frames_.index.end()) {
        frameBytes_ -= it.value()->second.bytes.size();
        frames_.order.erase(it.value());
        frames_.index.erase(it);
    }
    frames_.order.emplace_front(key, frame);
    frames_.index.insert(key, frames_.order.begin());
    frameBytes_ += frame.bytes.size();
    trimFrames();
}

// Evicts from the back. With a limit of 10, frames of 6 and then 8 make 14, so the 6 goes; a lone
// frame of 12 stays.
void VisualMedia::trimFrames() {
    // The newest frame stays even alone above the bound: its caller is about to show it.
    while (frameBytes_ > frameLimit_ && frames_.order.size() > 1) {
        frameBytes_ -= frames_.order.back().second.bytes.size();
        frames_.index.remove(frames_.order.back().first);
        frames_.order.pop_back();
    }
}

// Static, with its parameters taken by value: it can outlast both the caller's arguments and the
// instance, which it reaches only through instance() after comparing generations.
QCoro::Task<void> VisualMedia::runFrameJob(std::shared_ptr<FrameJob> job, QString key, QString source, QByteArray bytes,
                                           std::shared_ptr<FrameJob> before, quint64 generation) {
    bool gave = false;
    try {
        if (before) {
            if (!before->done) {
                auto finished = qCoro(before.get(), &FrameJob::finished);
                co_await std::move(finished);
            }
            // The earlier job's frame is taken over without a new grab, but only while it is still
            // in the map; otherwise this job goes on to its own source.
            if (before->gave && generation == g_generation && instance().frameOf(key)) {
                job->finish(true);
                co_return;
            }
        }
        if (!source.isEmpty() || !bytes.isEmpty()) {
            if (generation == g_generation) ++instance().grabs_;
            const std::optional<VideoFrame> frame = co_await grabVideoFrame(source, bytes);
            // Compared again after the wait, because the caches may have been cleared while the
            // host was working.
            if (frame && generation == g_generation) {
                instance().keepFrame(key, *frame, generation);
                gave = true;
            }
        }
    } catch (...) {
        // A throw counts as no frame, so control still reaches finish() and the waiters are
        // released.
        gave = false;
    }
    job->finish(gave);
}

// Callers asking for the same jobKey share one job while it runs, after it failed, and as long as
// its frame is stored. Otherwise a new job takes its place in the table.
std::shared_ptr<FrameJob> VisualMedia::frameJob(const QString& jobKey, const QString& key, QString source, QByteArray bytes,
                                                std::shared_ptr<FrameJob> before) {
    if (auto it = frameJobs_.constFind(jobKey); it != frameJobs_.constEnd()) {
        const std::shared_ptr<FrameJob>& job = *it;
        // A frame that left the bounded map is made again; a job that gave none stays as it is.
        if (!job->done || !job->gave || frames_.index.contains(key)) return job;
    }
    auto job = std::make_shared<FrameJob>();
    // Entered before the coroutine starts, since a QCoro task runs at once up to its first
    // suspension. Dropping the returned task does not stop it; the coroutine holds its own
    // reference to the job.
    frameJobs_.insert(jobKey, job);
    auto run = runFrameJob(job, key, std::move(source), std::move(bytes), std::move(before), g_generation);
    Q_UNUSED(run);
    return job;
}

QCoro::Task<std::optional<VideoFrame>> VisualMedia::videoFrameOf(TextMessage message, QString path, qint64 waitMs) {
    const QString key = mediaCacheKey(message);
    const QByteArray bytes = message.localBytes().value_or(QByteArray());
    std::shared_ptr<FrameJob> job;
    if (!bytes.isEmpty()) {
        job = frameJob(QStringLiteral("b:") + key, key, QString(), bytes, nullptr);
    } else if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // A file too large to hold in memory is read by the host where it lies.
        job = frameJob(QStringLiteral("b:") + key, key, path, QByteArray(), nullptr);
    } else {
        // Null when no local job was ever started for this key. If there is one, the URL's job
        // waits for it before touching its own source.
        const std::shared_ptr<FrameJob> local = frameJobs_.value(QStringLiteral("b:") + key);
        QString source;
        if (!message.mediaURL().isEmpty()) {
            // A kept or downloaded copy is read where it lies, so a frame that left the map, or
            // one asked for in a later run, needs no network.
            const std::optional<QString> kept = rememberedMediaFile(message.mediaURL());
            if (kept && QFileInfo(*kept).isFile()) source = *kept;
            // Only the product's hosts: a URL off them asks the host for nothing.
            else if (const std::optional<QUrl> product = Endpoints::productUrl(message.mediaURL())) source = product->toString();
        }
        // The source can still be empty here. The job then ends without asking the host, unless
        // the local job gave a frame, and is remembered as having given none.
        job = frameJob(QStringLiteral("u:") + key, key, source, QByteArray(), local);
    }
    if (!job->done) {
        auto wait = std::make_unique<FrameWait>();
        // The connection ends with the wait object, which this coroutine owns, so a job that
        // finishes after the deadline calls nothing here. With waitMs at 0 the job's end alone
        // resumes it.
        QObject::connect(job.get(), &FrameJob::finished, wait.get(), &FrameWait::fire);
        if (waitMs > 0) Clock::singleShot(waitMs, wait.get(), [w = wait.get()] { w->fire(); });
        auto fired = qCoro(wait.get(), &FrameWait::fired);
        co_await std::move(fired);
    }
    // A job past the deadline keeps running, and a later call can pick up its frame. The holder is
    // tested, and instance() used rather than this, because a reset may have come during the wait.
    if (!job->done || !job->gave || !holder()) co_return std::nullopt;
    co_return instance().frameOf(key);
}

// ---- files, ratios, sent bytes

void VisualMedia::rememberMediaFile(const QString& url, const QString& path) {
    // One file goes under up to two names: the URL as given and, for a product URL with path
    // /m/a.png, "path:/m/a.png". The prefix keeps object names apart from whole URLs.
    if (url.isEmpty() || path.isEmpty()) return;
    filePaths_.insert(url, path);
    const QString object = mediaObjectKey(url);
    if (!object.isEmpty()) filePaths_.insert(QStringLiteral("path:") + object, path);
}

std::optional<QString> VisualMedia::rememberedMediaFile(const QString& url) const {
    if (url.isEmpty()) return std::nullopt;
    const QString exact = filePaths_.value(url);
    if (!exact.isEmpty()) return exact;
    // By the object's path only between the product's hosts: another host's "/a.png" (or any
    // "/") is another object.
    const QString object = mediaObjectKey(url);
    if (object.isEmpty()) return std::nullopt;
    const QString byPath = filePaths_.value(QStringLiteral("path:") + object);
    if (byPath.isEmpty()) return std::nullopt;
    return byPath;
}

void VisualMedia::rememberRatio(const QString& key, double ratio) {
    // Values that cannot be a width / height ratio are dropped, leaving an earlier good one in
    // place.
    if (key.isEmpty() || !std::isfinite(ratio) || ratio <= 0) return;
    ratios_.insert(key, ratio);
}

std::optional<double> VisualMedia::ratioOf(const QString& key) const {
    const auto it = ratios_.constFind(key);
    if (it == ratios_.constEnd()) return std::nullopt;
    return *it;
}

// Keeping a key again replaces its bytes and makes it the newest. Going from 5 to 7 bytes raises
// sentBytes_ by 2, not by 7.
void VisualMedia::keepSentBytes(const QString& key, const QByteArray& bytes) {
    if (key.isEmpty() || bytes.isEmpty()) return;
    if (const auto it = sent_.index.find(key); it != sent_.index.end()) {
        sentBytes_ -= it.value()->second.size();
        sent_.order.erase(it.value());
        sent_.index.erase(it);
    }
    sent_.order.emplace_front(key, bytes);
    sent_.index.insert(key, sent_.order.begin());
    sentBytes_ += bytes.size();
    trimSent();
}

QByteArray VisualMedia::sentBytesOf(const QString& key) {
    const auto it = sent_.index.constFind(key);
    if (it == sent_.index.constEnd()) return {};
    sent_.order.splice(sent_.order.begin(), sent_.order, it.value());
    return sent_.order.front().second;
}

// Unlike trimFrames this may empty the list: a single picture above the limit is not kept, and
// SentPicture then turns to the file or the URL.
void VisualMedia::trimSent() {
    while (sentBytes_ > sentLimit_ && !sent_.order.empty()) {
        sentBytes_ -= sent_.order.back().second.size();
        sent_.index.remove(sent_.order.back().first);
        sent_.order.pop_back();
    }
}

// ---- previews

PictureRef VisualMedia::photoOf(const QString& key, const QByteArray& bytes, const QString& url) {
    if (!bytes.isEmpty()) {
        keepSentBytes(key, bytes);
        // The reference points into the hash and holds only until the next insertion, so nothing
        // between here and the return may add to providers_. The prefix gives each source its own
        // provider under one key.
        PictureRef& p = providers_[QStringLiteral("b:") + key];
        if (!p) p = std::make_shared<SentPicture>(key, url);
        return p;
    }
    if (const auto path = rememberedMediaFile(url); path && bridgeFileImage(*path)) {
        PictureRef& p = providers_[QStringLiteral("f:") + key];
        if (!p) p = fileImage(QStringLiteral("vm:f:") + key, *path, kThumbWidth);
        return p;
    }
    if (url.isEmpty()) return nullptr;
    PictureRef& p = providers_[QStringLiteral("u:") + key];
    if (!p) p = netImageSized(url, kThumbWidth);
    return p;
}

// The first job found decides alone. While the "u:" job is running the answer is false, even if
// the "b:" job has already failed.
bool VisualMedia::frameFailed(const QString& key) const {
    if (frames_.index.contains(key)) return false;
    // The URL's job has the last word: it takes what the local bytes gave first.
    for (const QString& job : {QStringLiteral("u:") + key, QStringLiteral("b:") + key})
        if (const auto it = frameJobs_.constFind(job); it != frameJobs_.constEnd()) return (*it)->done && !(*it)->gave;
    return false;
}

PictureRef VisualMedia::mediaPreview(const TextMessage& message) {
    const QString key = mediaCacheKey(message);
    if (message.mediaKind() != u"video")
        return photoOf(key, message.localBytes().value_or(QByteArray()), message.mediaURL());
    // No provider before videoFrameOf has stored a frame, and none once that frame is evicted,
    // until it is made again. This test does not renew the entry's place in the map.
    if (!frames_.index.contains(key)) return nullptr;
    PictureRef& p = providers_[QStringLiteral("v:") + key];
    if (!p) p = std::make_shared<FramePicture>(key);
    return p;
}

// Running jobs keep themselves alive through their own references, so emptying the table does not
// cut off their waiters. Each byte total is zeroed with its map; the limits and the grab count
// stay.
void VisualMedia::clearVisualCaches() {
    ++g_generation;
    frameJobs_.clear();
    frames_ = {};
    frameBytes_ = 0;
    ratios_.clear();
    sent_ = {};
    sentBytes_ = 0;
    providers_.clear();
    filePaths_.clear();
}

// ---- the process-wide instance

void rememberMediaFile(const QString& url, const QString& path) { VisualMedia::instance().rememberMediaFile(url, path); }
std::optional<QString> rememberedMediaFile(const QString& url) { return VisualMedia::instance().rememberedMediaFile(url); }
PictureRef mediaPreview(const TextMessage& message) { return VisualMedia::instance().mediaPreview(message); }
qint64 visualCacheBytes() { return VisualMedia::instance().visualCacheBytes(); }
void clearVisualCaches() { VisualMedia::instance().clearVisualCaches(); }

QCoro::Task<std::optional<VideoFrame>> videoFrameOf(TextMessage message, QString path, qint64 waitMs) {
    return VisualMedia::instance().videoFrameOf(std::move(message), std::move(path), waitMs);
}

} // namespace qz

#include "visual_media_cache.moc"
