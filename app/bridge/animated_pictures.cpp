#include "animated_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "bridge/net_image.h"
#include "bridge/net_image_io.h"
#include "clock.h"
#include "server/endpoints.h"

namespace qz {

namespace {

// Browsers show a frame that asks for less than 20 ms for 100 ms; the pictures are made for that.
constexpr int kShortFrameMs = 20;
constexpr int kShortFrameShownMs = 100;
// A picture whose disk copy is not there yet (its still picture is still loading) is looked for
// again after this long, when painted.
constexpr qint64 kRetryMs = 2000;

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (file.size() <= 0 || file.size() > kMaxPictureBytes || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool endsAnimated(const QString& text) {
    return text.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive) || text.endsWith(QLatin1String(".webp"), Qt::CaseInsensitive);
}

} // namespace

AnimatedFrames decodeAnimation(const QByteArray& bytes, QSize size, qint64 budgetBytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes || size.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.supportsAnimation()) return {};
    // The decoder draws each frame on a picture of the whole canvas, whatever size it reports.
    const std::optional<QSize> canvas = gifCanvasSize(bytes);
    const QSize full = canvas && !canvas->isEmpty() ? *canvas : reader.size();
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > kMaxPicturePixels) return {};
    const int count = reader.imageCount();
    if (count < 2 || count > kMaxPictureFrames) return {};
    QSize target = full.scaled(size, Qt::KeepAspectRatio).boundedTo(full).expandedTo(QSize(1, 1));
    const auto frameBytes = [count](QSize s) { return qint64(s.width()) * s.height() * 4 * count; };
    if (frameBytes(target) > budgetBytes) {
        const double f = std::sqrt(double(budgetBytes) / double(frameBytes(target)));
        if (f < 1.0 / 3) return {};
        target = QSize(std::max(1, int(target.width() * f)), std::max(1, int(target.height() * f)));
    }
    // What the decode holds at its height: the decoder's canvas, the frames, and one frame at
    // twice the shown size on its way down.
    const qint64 canvasBytes = qint64(full.width()) * full.height() * 4;
    const DecodeMemory memory(canvasBytes + frameBytes(target) + qint64(target.width()) * target.height() * 16, false);
    if (!memory.granted()) return {};
    // The decoder keeps its canvas until the reader lets it go: that happens before the share goes back.
    const auto letGo = qScopeGuard([&reader] { reader.setDevice(nullptr); });
    AnimatedFrames out;
    for (int i = 0; i < count; ++i) {
        QImage frame = reader.read();
        if (frame.isNull()) break;
        const int delay = reader.nextImageDelay();
        if (frame.size() != target) frame = scaledDownTo(frame, target);
        frame.convertTo(QImage::Format_ARGB32_Premultiplied);
        out.bytes += frame.sizeInBytes();
        if (out.bytes > budgetBytes) return {};
        out.frames.append(std::move(frame));
        out.delaysMs.append(delay < kShortFrameMs ? kShortFrameShownMs : delay);
        out.cycleMs += out.delaysMs.last();
    }
    // One frame that reads is a still picture as far as anyone can see.
    if (out.frames.size() < 2) return {};
    return out;
}

bool mayBeAnimated(const QString& name, const QString& url, const QByteArray& bytes) {
    if (bytes.startsWith("GIF8")) return true;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return true;
    if (!bytes.isEmpty()) return false;
    return endsAnimated(name) || endsAnimated(QUrl(url).path());
}

struct AnimatedPictures::Entry {
    QString key;
    enum class State { loading, ready, none, later } state = State::loading;
    AnimatedFrames frames;
    qint64 startedAt = -1; // when the first frame was shown (monotonic)
    qint64 retryAt = 0;
    bool waiting = false;
};

AnimatedPictures& AnimatedPictures::instance() {
    static auto* one = new AnimatedPictures;
    return *one;
}

void AnimatedPictures::resetForTesting() {
    AnimatedPictures& a = instance();
    a.order_.clear();
    a.index_.clear();
    a.bytes_ = 0;
    a.limit_ = kBytes;
    a.decodes_ = 0;
    a.moving_.clear();
    ++a.generation_;
}

void AnimatedPictures::setLimitForTesting(qint64 bytes) {
    limit_ = bytes;
    trim();
}

void AnimatedPictures::trim() {
    // The entry painted last stays even over the limit: it is on screen now.
    while (bytes_ > limit_ && order_.size() > 1) {
        const std::shared_ptr<Entry> last = order_.back();
        bytes_ -= last->frames.bytes;
        index_.remove(last->key);
        order_.pop_back();
    }
}

std::optional<QImage> AnimatedPictures::frameNow(const QString& key, const Source& source, QSize size, QObject* owner,
                                                 const std::function<void(const QString&)>& refresh) {
    if (size.isEmpty()) return std::nullopt;
    const QString slot = QStringLiteral("%1@%2x%3").arg(key).arg(size.width()).arg(size.height());
    std::shared_ptr<Entry> e;
    if (const auto it = index_.constFind(slot); it != index_.constEnd()) {
        e = **it;
        order_.splice(order_.begin(), order_, *it);
    } else {
        e = std::make_shared<Entry>();
        e->key = slot;
        order_.push_front(e);
        index_.insert(slot, order_.begin());
        e->state = Entry::State::later;
    }
    const qint64 now = Clock::monotonic();
    if (e->state == Entry::State::later && now >= e->retryAt && owner) {
        e->state = Entry::State::loading;
        ++decodes_;
        // The disk copy's name is read here, on the UI thread (the folder is remembered there).
        QString path = source.path;
        if (source.bytes.isEmpty() && path.isEmpty()) {
            if (const std::optional<QUrl> u = Endpoints::productUrl(source.url))
                path = diskImageFolder() + u'/' + diskImageName(u->toString());
        }
        auto work = QtConcurrent::run(pictureDecodePool(), [bytes = source.bytes, path, size] {
            decodeWorkerGivesWay();
            const QByteArray data = bytes.isEmpty() && !path.isEmpty() ? readWhole(path) : bytes;
            return std::pair<bool, AnimatedFrames>{!data.isEmpty(), decodeAnimation(data, size, kOneBytes)};
        });
        const quint64 generation = generation_;
        QPointer<QObject> ctx(owner);
        work.then(owner, [this, e, generation, ctx, refresh, key](const std::pair<bool, AnimatedFrames>& result) {
            if (generation != generation_) return;
            if (!result.first) {
                e->state = Entry::State::later;
                e->retryAt = Clock::monotonic() + kRetryMs;
                // Looked for again then, if the picture is still painted.
                if (ctx && refresh) Clock::singleShot(kRetryMs, ctx, [refresh, key] { refresh(key); });
                return;
            }
            e->frames = result.second;
            e->state = e->frames.frames.isEmpty() ? Entry::State::none : Entry::State::ready;
            if (e->state == Entry::State::ready) moving_.insert(key);
            if (index_.contains(e->key)) {
                bytes_ += e->frames.bytes;
                trim();
            }
            if (e->state == Entry::State::ready && ctx && refresh) refresh(key);
        });
    }
    if (e->state != Entry::State::ready) return std::nullopt;
    if (e->startedAt < 0) e->startedAt = now;
    const AnimatedFrames& f = e->frames;
    qint64 at = f.cycleMs > 0 ? (now - e->startedAt) % f.cycleMs : 0;
    int i = 0;
    while (i + 1 < f.frames.size() && at >= f.delaysMs[i]) at -= f.delaysMs[i++];
    if (!e->waiting && owner && refresh) {
        e->waiting = true;
        Clock::singleShot(std::max<qint64>(1, f.delaysMs[i] - at), owner, [e, refresh, key] {
            e->waiting = false;
            refresh(key);
        });
    }
    return f.frames[i];
}

} // namespace qz
