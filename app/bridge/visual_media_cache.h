#pragma once
// What the chat views learned about pictures and videos, for the whole process, so a thumbnail
// never flickers or reloads while a chat scrolls: each video's poster frame, each picture's
// aspect ratio, the bytes of pictures just sent, the picture provider chosen for each message and
// the local file kept for each media URL. Everything is keyed by the media key (mediaCacheKey).
// Frames and sent bytes are bounded by bytes, least recently used first; what leaves is made
// again from the kept file or the network when next asked for.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <list>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "bridge/net_image.h"
#include "bridge/platform_bridge_io.h"

namespace qz {

class TextMessage;
namespace visual_detail {
class FrameJob;
}

// The media key: the media URL, else the client message ID, else "kind:size:name".
QString mediaCacheKey(const TextMessage& message);

// The key under which two media URLs name one stored object: the path of a URL on the product's
// hosts (after Endpoints::media), so a signed or re-hosted address of the same object matches;
// "" for any other URL, which then matches only itself.
QString mediaObjectKey(const QString& url);

// A picture bubble's size for a width / height ratio: at most 340 (and maxWidth) wide, never
// taller than wide, at least 160 high while the width allows.
QSize visualBoxSize(double ratio, int maxWidth);
// "mm:ss" of whole seconds; minutes are not capped (3725 gives "62:05").
QString mediaClock(qint64 seconds);

class VisualMedia {
public:
    static VisualMedia& instance();
    // Tests: a fresh instance (in-flight jobs end without touching it).
    static void resetForTesting();

    // Bounds of the two byte maps; lowering one evicts at once.
    static constexpr qint64 kFrameBytes = qint64(48) << 20;
    static constexpr qint64 kSentBytes = qint64(96) << 20;
    void setLimitsForTesting(qint64 frameBytes, qint64 sentBytes);

    // A video message's poster frame. Made once per media key and source for the run: from the
    // message's local bytes or the local file at path ("b:"), else from its media URL ("u:"),
    // which first takes what the "b:" job of the same key gave. A job that gave none is not tried
    // again; one whose frame has left the map is. The URL's kept file, when there is one, is read
    // in place of the URL. With waitMs above 0 the wait (not the job) ends after that long and
    // answers none. A URL off the product's hosts asks nothing.
    QCoro::Task<std::optional<VideoFrame>> videoFrameOf(TextMessage message, QString path = {}, qint64 waitMs = 0);
    // The stored frame of a key, if any (no work).
    std::optional<VideoFrame> frameOf(const QString& key);
    // How often the host was asked for a frame (tests).
    int frameGrabs() const { return grabs_; }

    // The local file of a media URL (kept, downloaded or restored).
    void rememberMediaFile(const QString& url, const QString& path);
    std::optional<QString> rememberedMediaFile(const QString& url) const;

    void rememberRatio(const QString& key, double ratio);
    std::optional<double> ratioOf(const QString& key) const;

    // The local bytes of a picture being or having been sent, for its key.
    void keepSentBytes(const QString& key, const QByteArray& bytes);
    QByteArray sentBytesOf(const QString& key);

    // The picture for a message's thumbnail (decoded at 720 px), or none: a picture from its
    // local bytes, its kept file or its URL; a video's stored poster frame.
    PictureRef mediaPreview(const TextMessage& message);

    // A picture message's provider: from its bytes (kept as its sent bytes), else from the kept
    // file of its URL when that exists, else from the network; none without any source. Made
    // once per key and source.
    PictureRef photoOf(const QString& key, const QByteArray& bytes, const QString& url);
    // Whether the poster frame of a key was asked for and none came (and none is stored).
    bool frameFailed(const QString& key) const;

    // Bytes of the stored frames and sent pictures.
    qint64 visualCacheBytes() const { return frameBytes_ + sentBytes_; }
    // Empties every map; jobs under way no longer store what they make.
    void clearVisualCaches();

private:
    using FrameJob = visual_detail::FrameJob;
    std::shared_ptr<FrameJob> frameJob(const QString& jobKey, const QString& key, QString source, QByteArray bytes,
                                       std::shared_ptr<FrameJob> before);
    static QCoro::Task<void> runFrameJob(std::shared_ptr<FrameJob> job, QString key, QString source, QByteArray bytes,
                                         std::shared_ptr<FrameJob> before, quint64 generation);
    void keepFrame(const QString& key, const VideoFrame& frame, quint64 generation);
    void trimFrames();
    void trimSent();

    template <typename V>
    struct Lru {
        std::list<std::pair<QString, V>> order; // most recent first
        QHash<QString, typename std::list<std::pair<QString, V>>::iterator> index;
    };

    Lru<VideoFrame> frames_;
    qint64 frameBytes_ = 0;
    qint64 frameLimit_ = kFrameBytes;
    Lru<QByteArray> sent_;
    qint64 sentBytes_ = 0;
    qint64 sentLimit_ = kSentBytes;
    QHash<QString, std::shared_ptr<FrameJob>> frameJobs_;
    QHash<QString, double> ratios_;
    QHash<QString, PictureRef> providers_;
    QHash<QString, QString> filePaths_;
    quint64 generation_ = 0;
    int grabs_ = 0;
};

// The process-wide instance's operations under their own names.
QCoro::Task<std::optional<VideoFrame>> videoFrameOf(TextMessage message, QString path = {}, qint64 waitMs = 0);
void rememberMediaFile(const QString& url, const QString& path);
std::optional<QString> rememberedMediaFile(const QString& url);
PictureRef mediaPreview(const TextMessage& message);
qint64 visualCacheBytes();
void clearVisualCaches();

} // namespace qz

