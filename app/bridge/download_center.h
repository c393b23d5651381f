#pragma once
// The one owner of every media file the app downloads or keeps, for the whole process and across
// account switches. Listed items are the user's downloads (the downloads folder, removed only by
// the user); unlisted items are the automatic media cache (the media cache folder: sent files and
// what the viewer warmed), evicted least recently seen first past 19 files or 400 MiB. Both
// survive restarts in the preference "mivora.downloads". Nothing outside the two folders is ever
// deleted, and a URL off the product's hosts is never fetched.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

enum class DownloadState { running, done, failed };

struct DownloadItem {
    QString id;
    QString name;
    QString url;      // as the message carries it
    bool listed = true;
    qint64 received = 0;
    qint64 total = 0; // 0 or less: not reported
    DownloadState state = DownloadState::running;
    QString path;     // "" while running and after a failure
    qint64 seen = 0;  // last use (ms since the epoch); 0 before it finished

    double progress() const;

private:
    friend class DownloadCenter;
    QString objectKey_; // mediaObjectKey of url, worked out once
};

using DownloadItemRef = std::shared_ptr<DownloadItem>;

class DownloadCenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPrefKey = "mivora.downloads";
    static constexpr const char* kBadPrefKey = "mivora.downloads.bad";
    static constexpr int kCacheFiles = 20;
    static constexpr qint64 kCacheBytes = 419430400; // 400 MiB

    static DownloadCenter& instance();
    // Tests: a fresh centre (transfers under way no longer reach it).
    static void resetForTesting();

    // The item of url, starting its transfer when there is none, or only a failed one or one
    // whose file is gone. A done item with its file, or a running one, comes back unchanged.
    DownloadItemRef start(const QString& url, const QString& name, qint64 size, bool listed = true);
    void warmCache(const QString& url, const QString& name, qint64 size = 0);
    // Keeps a file just sent as a finished cache item of the URL it was uploaded to: the file at
    // path when it exists, else the bytes; nothing when neither or the URL is already kept.
    QCoro::Task<void> keepLocal(QString url, QByteArray bytes, QString name, QString path, qint64 size);
    // The file of a finished item of url that still exists (the item counts as seen now).
    std::optional<QString> cachedPath(const QString& url);
    void touch(const QString& url);
    // The item of url: the same URL, else the same object on the product's hosts.
    DownloadItemRef find(const QString& url) const;
    void retry(const DownloadItemRef& item);
    // These answer false when a file could not be deleted: its item stays, the rest go on.
    QCoro::Task<bool> remove(DownloadItemRef item);
    QCoro::Task<bool> clearFinished();
    QCoro::Task<bool> pruneAutoCache(QString keepPath = {});
    // Empties the media cache: its folder (with the disk pictures), its items (not listed or
    // running ones), the visual caches and the picture cache.
    QCoro::Task<void> clearCache();
    QCoro::Task<qint64> cacheBytes();
    // Loads the preference, once a run.
    QCoro::Task<void> restore();
    bool restored() const { return restored_; }

    // Listed items that run, failed, or are done with their file.
    QList<DownloadItemRef> visible() const;
    const QList<DownloadItemRef>& items() const { return items_; }

    // Tests: writes the preference now.
    QCoro::Task<void> rememberForTesting() { return remember(); }
    // Tests: the number of transfers begun.
    int transfersBegun() const { return begun_; }

Q_SIGNALS:
    void changed();

private:
    DownloadCenter() = default;
    QString newId();
    void notify();
    void run(DownloadItemRef item);
    QCoro::Task<void> remember();

    QList<DownloadItemRef> items_; // newest first
    qint64 counter_ = 0;
    bool restored_ = false;
    int begun_ = 0;
    // visible() is asked on every repaint: its answer is kept until the next change, or a second.
    mutable QList<DownloadItemRef> visibleMemo_;
    mutable qint64 visibleAt_ = -1;
};

// A media URL's body in memory (any 2xx with a body, 45 s), or none for anything else.
QCoro::Task<std::optional<QByteArray>> fetchMediaBytes(QString url);

} // namespace qz
