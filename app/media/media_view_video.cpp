// The viewer's video page: where the current video comes from (a finished download first, the
// network otherwise), the one player it holds, the poster until the first frame, and the play,
// pause, seek and slider actions.
//
// Overlapping boots (the user pages quickly) each carry the generation of the page they started
// for. A player waits in pending_ until it has initialised; a newer page disposes every waiting
// player, so a late start finds its player gone and touches nothing, and only the run that made a
// player ever disposes it.

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "bridge/download_center.h"
#include "bridge/video_source_io.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "media/media_view.h"

namespace qz {

using namespace media_view;

namespace {
quint64& viewerPlayerSerial() {
    static quint64 serial = 0;
    return serial;
}
} // namespace

QString MediaViewer::clock(qint64 ms) { return mediaClock(std::max<qint64>(0, ms) / 1000); }

std::unique_ptr<VideoController> MediaViewer::makePlayer(const QString& source, bool local) {
    if (const PlayerMaker& maker = playerMaker()) return maker(source, local);
    if (local) return controllerForPath(source);
    return controllerForUrl(source);
}

void MediaViewer::disposeLater(std::unique_ptr<VideoController> player) {
    if (!player) return;
    VideoController* raw = player.release();
    raw->setListener(nullptr);
    raw->pause();
    // Not now: this may run inside the player's own notice.
    QTimer::singleShot(0, QCoreApplication::instance(), [raw] { delete raw; });
}

QCoro::Task<void> MediaViewer::bootVideo(quint64 generation) {
    QPointer<MediaViewer> self(this);
    co_await DownloadCenter::instance().restore();
    if (!self || generation != generation_) co_return;
    const TextMessage m = item();
    const QString url = m.mediaURL();
    if (url.isEmpty()) {
        videoFailed_ = true;
        update();
        co_return;
    }
    const QString name = m.mediaName().isEmpty() ? QStringLiteral("video.mp4") : m.mediaName();
    const qint64 size = m.mediaSize();
    const auto stream = [self, generation, url, name, size] {
        if (!self || generation != self->generation_ || self->item().mediaURL() != url) return;
        // Downloaded into the media cache meanwhile, unlisted: the next viewing plays from disk.
        DownloadCenter::instance().warmCache(url, name, size);
        std::unique_ptr<VideoController> player = self->makePlayer(url, false);
        const auto failed = [self, generation, url](bool playing) {
            if (playing || !self || generation != self->generation_ || self->item().mediaURL() != url) return;
            self->videoFailed_ = true;
            self->update();
        };
        if (!player) {
            // Off the product's hosts: nothing is asked of the network.
            failed(false);
            return;
        }
        self->playController(std::move(player), url, generation, failed);
    };
    if (const std::optional<QString> path = DownloadCenter::instance().cachedPath(url)) {
        // A finished download that cannot be played falls back to the network, quietly.
        playController(makePlayer(*path, true), url, generation, [stream](bool playing) {
            if (!playing) stream();
        });
        co_return;
    }
    stream();
}

void MediaViewer::playController(std::unique_ptr<VideoController> player, QString url, quint64 generation,
                                 std::function<void(bool)> then) {
    if (!player) {
        then(false);
        return;
    }
    const quint64 id = ++viewerPlayerSerial();
    VideoController* raw = player.get();
    pending_[id] = std::move(player);
    raw->setFrameBound(size() * devicePixelRatioF());
    update();
    QPointer<MediaViewer> self(this);
    raw->initialize([self, id, generation, url, then](bool ok) {
        if (!self) return;
        const auto it = self->pending_.find(id);
        // Disposed by a newer page meanwhile: this run no longer owns anything.
        if (it == self->pending_.end()) return;
        std::unique_ptr<VideoController> mine = std::move(it->second);
        self->pending_.erase(it);
        if (!ok || generation != self->generation_ || self->item().mediaURL() != url) {
            self->disposeLater(std::move(mine));
            self->update();
            then(false);
            return;
        }
        if (self->video_) self->disposeLater(std::move(self->video_));
        self->video_ = std::move(mine);
        self->video_->setListener([self] {
            if (self) self->onVideo();
        });
        self->update();
        self->video_->play();
        self->armPainted();
        then(true);
    });
}

void MediaViewer::armPainted() {
    paintTimer_->stop();
    paintTimer_->start(kPaintedMs);
}

void MediaViewer::onVideo() {
    if (!painted_ && video_ && (video_->playing() || video_->position() > 0)) painted_ = true;
    if (!scrub_) update();
}

bool MediaViewer::videoReady() const { return video_ != nullptr; }

void MediaViewer::togglePlay() {
    if (!video_) return;
    if (video_->playing()) {
        video_->pause();
        update();
        return;
    }
    const qint64 duration = video_->duration();
    // At (or just before) the end, play starts again from the beginning.
    if (duration > 0 && video_->position() >= duration - kRestartWindowMs) video_->seekTo(0);
    video_->play();
    update();
}

void MediaViewer::seekBy(qint64 ms) {
    if (!video_) return;
    const qint64 duration = video_->duration();
    qint64 target = video_->position() + ms;
    if (target < 0) target = 0;
    if (duration > 0 && target > duration) target = duration;
    video_->seekTo(target);
    update();
}

double MediaViewer::sliderMax() const {
    const qint64 duration = video_ ? video_->duration() : 0;
    return duration > 0 ? double(duration) : 1.0;
}

double MediaViewer::sliderValueAt(qreal x) const {
    const QRectF track = partRect(Part::slider);
    if (track.width() <= 0) return 0;
    const double f = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    return f * sliderMax();
}

void MediaViewer::scrubTo(double value, bool end) {
    if (!video_ || !scrub_) return;
    if (!end) {
        scrub_ = value;
        update();
        // The slider follows every move; the player at most one seek per 120 ms.
        const qint64 now = Clock::monotonic();
        if (now - lastScrubSeek_ > kScrubSeekMs) {
            lastScrubSeek_ = now;
            video_->seekTo(std::llround(value));
        }
        return;
    }
    video_->seekTo(std::llround(value));
    scrub_.reset();
    update();
    if (resumeAfterScrub_) video_->play();
}

} // namespace qz
