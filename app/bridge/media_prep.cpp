#include "media_prep.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include "bridge/platform_bridge.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/proto_min.h"

namespace qz {

// ---- picking

QCoro::Task<QList<PickedFile>> pickFromAlbum() {
    QList<PickedFile> out;
    try {
        const QString kind = QStringLiteral("image/video");
        const std::optional<PickedFile> file = co_await pickLocalFile(kind);
        if (file) out << *file;
    } catch (const PickException&) {
    }
    co_return out;
}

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

QByteArray shrinkLocally(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    const QSize size = pictureSize(bytes);
    if (!size.isValid()) return {};
    if (std::max(size.width(), size.height()) <= kShrinkEdge) return bytes;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Scaled while decoding: a 12-megapixel photo never lies in memory at full size.
    reader.setScaledSize(size.scaled(kShrinkEdge, kShrinkEdge, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "PNG")) return {};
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

// ---- video poster frames

namespace {

// One lookup per media key; waiters hear `ready` once it ended.
class FrameLookup : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<VideoFrame> frame;
    void finish(std::optional<VideoFrame> f) {
        frame = std::move(f);
        done = true;
        Q_EMIT ready();
    }
Q_SIGNALS:
    void ready();
};

// Fires once: at the lookup's end or at the deadline, whichever comes first.
class FrameWait : public QObject {
    Q_OBJECT
public:
    void fire() {
        if (fired_) return;
        fired_ = true;
        Q_EMIT fired();
    }
Q_SIGNALS:
    void fired();

private:
    bool fired_ = false;
};

QHash<QString, std::shared_ptr<FrameLookup>>& lookups() {
    static QHash<QString, std::shared_ptr<FrameLookup>> all;
    return all;
}

QCoro::Task<void> runLookup(std::shared_ptr<FrameLookup> lookup, QString url, QByteArray bytes) {
    std::optional<VideoFrame> frame;
    try {
        frame = co_await grabVideoFrame(url, bytes);
    } catch (...) {
    }
    lookup->finish(std::move(frame));
}

std::shared_ptr<FrameLookup> lookupOf(const TextMessage& message, const QString& path) {
    const QString key = message.clientMsgID();
    if (auto it = lookups().constFind(key); !key.isEmpty() && it != lookups().constEnd()) return *it;
    auto lookup = std::make_shared<FrameLookup>();
    if (!key.isEmpty()) lookups().insert(key, lookup);
    QByteArray bytes = message.localBytes().value_or(QByteArray());
    QString url;
    if (bytes.isEmpty()) {
        // A local file is read by the host; a media URL only when it is one of the product's.
        if (!path.isEmpty() && QFileInfo(path).isFile()) url = path;
        else if (!message.mediaURL().isEmpty()) {
            const QString media = Endpoints::media(message.mediaURL());
            if (Endpoints::productUrl(media)) url = media;
        }
    }
    if (bytes.isEmpty() && url.isEmpty()) {
        lookup->finish(std::nullopt);
        return lookup;
    }
    auto run = runLookup(lookup, url, bytes);
    Q_UNUSED(run);
    return lookup;
}

} // namespace

void lookUpVideoFrame(const TextMessage& message, const QString& path) { lookupOf(message, path); }

QCoro::Task<std::optional<VideoFrame>> videoFrameOf(TextMessage message, QString path, qint64 waitMs) {
    const std::shared_ptr<FrameLookup> lookup = lookupOf(message, path);
    if (!lookup->done) {
        auto wait = std::make_unique<FrameWait>();
        QObject::connect(lookup.get(), &FrameLookup::ready, wait.get(), &FrameWait::fire);
        if (waitMs > 0) Clock::singleShot(waitMs, wait.get(), [w = wait.get()] { w->fire(); });
        co_await qCoro(wait.get(), &FrameWait::fired);
    }
    co_return lookup->done ? lookup->frame : std::nullopt;
}

void forgetVideoFramesForTesting() { lookups().clear(); }

// ---- the download list

DownloadCenter& DownloadCenter::instance() {
    static DownloadCenter center;
    return center;
}

namespace {
// Off the UI thread: a sent file may be a gigabyte.
QString keepCopy(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}
QString keepBytes(const QByteArray& bytes, const QString& to) {
    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return {};
    return to;
}
} // namespace

int DownloadCenter::runningCount() const {
    int n = 0;
    for (const Item& i : visible_) n += i.state == Item::State::running;
    return n;
}

void DownloadCenter::list(const Item& item) {
    for (Item& i : visible_)
        if (i.url == item.url) {
            i = item;
            Q_EMIT changed();
            return;
        }
    visible_ << item;
    Q_EMIT changed();
}

QCoro::Task<void> DownloadCenter::keepLocal(QString url, QByteArray bytes, QString name, QString path, qint64 size) {
    Q_UNUSED(size);
    if (url.isEmpty()) co_return;
    const QString shown = name.trimmed().isEmpty() ? QStringLiteral("media") : name;
    const QString target = bridge_detail::freeFile(bridgeCacheDir(), bridge_detail::safeName(shown));
    QString kept;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        auto work = QtConcurrent::run(&keepCopy, path, target);
        kept = co_await work;
    } else if (!bytes.isEmpty()) {
        auto work = QtConcurrent::run(&keepBytes, bytes, target);
        kept = co_await work;
    }
    if (kept.isEmpty()) co_return;
    kept_.insert(url, kept);
    Q_EMIT changed();
}

// ---- the voice player

VoicePlayback::VoicePlayback() : poll_(new Timer(this)) {
    poll_->setInterval(250);
    connect(poll_, &Timer::timeout, this, [] { auto t = watch(); Q_UNUSED(t); });
}

VoicePlayback& VoicePlayback::instance() {
    static VoicePlayback* player = new VoicePlayback;
    return *player;
}

void VoicePlayback::set(const QString& current, bool playing, double progress) {
    // The host is asked about progress only while something plays.
    if (playing) poll_->start();
    else poll_->stop();
    if (current == current_ && playing == playing_ && qFuzzyCompare(progress + 1, progress_ + 1)) return;
    current_ = current;
    playing_ = playing;
    progress_ = progress;
    Q_EMIT changed();
}

void VoicePlayback::clear() {
    if (!current_.isEmpty() || playing_) tellHost(QStringLiteral("voiceStop"));
    set(QString(), false, 0);
}

void VoicePlayback::toggleBytes(const QByteArray& bytes, const QString& mimeType) {
    const QString draft = QStringLiteral("voice-draft");
    if (current_ == draft) {
        tellHost(playing_ ? QStringLiteral("voicePause") : QStringLiteral("voiceResume"));
        set(draft, !playing_, progress_);
        return;
    }
    if (bytes.isEmpty()) return;
    tellHost(QStringLiteral("voicePlayBytes"), Value::map({{"bytes", bytes}, {"mime", mimeType}}));
    set(draft, true, 0);
}

QCoro::Task<void> VoicePlayback::watch() {
    const QString method = QStringLiteral("voiceState");
    const std::optional<Value> v = co_await askHost(method);
    VoicePlayback& p = instance();
    if (!p.playing_) co_return;
    if (!v || !v->isMap()) {
        p.set(p.current_, false, 0);
        co_return;
    }
    const bool playing = (*v)["playing"].isBool() && (*v)["playing"].toBool();
    const Value pos = (*v)["position"], dur = (*v)["duration"];
    const double position = pos.isDouble() ? pos.toDouble() : 0;
    const double duration = dur.isDouble() ? dur.toDouble() : 0;
    const double progress = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0;
    // A clip that played to its end is unloaded, so the next tap starts it again.
    if (!playing) p.set(QString(), false, 0);
    else p.set(p.current_, true, progress);
}

} // namespace qz

#include "media_prep.moc"
