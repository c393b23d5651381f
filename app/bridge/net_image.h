#pragma once
// Pictures for the views: a provider names one picture (its key in the process-wide
// PictureCache) and knows how to make it. Views paint what the cache holds and ask the provider
// for the rest; making it (disk, network, decoding) happens off the paint path, decoding off the
// UI thread, and one key is made at most once at a time however many views ask.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QThreadPool;

namespace qz {

class PictureProvider : public std::enable_shared_from_this<PictureProvider> {
public:
    explicit PictureProvider(QString key) : key_(std::move(key)) {}
    virtual ~PictureProvider() = default;
    PictureProvider(const PictureProvider&) = delete;
    PictureProvider& operator=(const PictureProvider&) = delete;

    // The picture's key in PictureCache: equal keys share one picture and one load.
    const QString& key() const { return key_; }
    // What the cache holds now; never touches the disk (for paint paths).
    std::optional<QImage> cached() const;
    // Calls done with the picture, or a null picture when it cannot be made: at once when cached,
    // else later on the UI thread, never after ctx is gone. A failure is not kept, so the next ask
    // tries again; a picture evicted from the cache is made again when next asked for.
    void load(QObject* ctx, std::function<void(QImage)> done);
    // Whether a load of this key is under way.
    bool loading() const;
    // Makes the picture now, without the cache or the sharing of load (for providers built on
    // another provider).
    QCoro::Task<QImage> make() { return produce(); }

protected:
    // Makes the picture; a null picture is a failure. Runs on the UI thread and awaits its work.
    virtual QCoro::Task<QImage> produce() = 0;

private:
    static QCoro::Task<void> run(std::shared_ptr<PictureProvider> self);
    QString key_;
};

using PictureRef = std::shared_ptr<PictureProvider>;

// The picture of a media URL decoded to width physical pixels (the height follows its aspect
// ratio; a narrower picture keeps its size), through the disk picture cache.
PictureRef netImageSized(const QString& url, int width);

// The kit's avatar loader: netImageSized of url at decodeWidth, loaded for ctx.
void loadNetImage(const QString& url, int decodeWidth, QObject* ctx, std::function<void(QImage)> done);

// A picture decoded from bytes held in memory, at width (0: full size); key names it.
PictureRef bytesImage(const QString& key, const QByteArray& bytes, int width);
// A picture decoded from a local file, at width (0: full size); key names it.
PictureRef fileImage(const QString& key, const QString& path, int width);

// The workers that decode pictures: half the cores (at least one), below normal priority, so a
// screenful of thumbnails never takes the CPU from the UI thread. Each job on them starts with
// decodeWorkerGivesWay().
QThreadPool* pictureDecodePool();
// Lowers the calling worker below the UI thread, once per thread (nothing on the UI thread).
void decodeWorkerGivesWay();

// Tests: forgets the loads under way (their results still reach the cache).
void forgetPictureLoadsForTesting();

} // namespace qz
