// The video player module: Qt Multimedia behind the app's VideoController, loaded by
// controllerForPath the first time a player is made.
//
// The picture goes to a video sink, not to a video widget: a video widget shows it in a native
// window of its own, stacked above every sibling, so nothing the views paint (the play symbol,
// badges) could sit over it. Frames become images here instead, and the views paint them like any
// other picture, with their marks over them in the same paint.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

#include "bridge/video_source_io.h"

namespace {

// What passes between the thread the sink delivers frames on and the UI thread. Shared, so a
// frame still being converted when the player goes finds it alive.
struct FrameMailbox {
    QMutex lock;
    QSize bound;                // frames larger than this are scaled down to fit it
    QImage latest;              // the last picture, ready to paint
    QObject* relay = nullptr;   // where the UI thread hears of a new picture; none once closing
    bool told = false;          // a notice is already on its way
};

// The frame as an image the views paint cheaply, scaled down to bound off the UI thread.
QImage paintableFrame(const QVideoFrame& frame, QSize bound) {
    QImage img = frame.toImage();
    if (img.isNull()) return img;
    if (bound.width() > 0 && bound.height() > 0 && (img.width() > bound.width() || img.height() > bound.height()))
        img = img.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32_Premultiplied
               ? img
               : img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

class Player : public qz::VideoController {
public:
    explicit Player(const QString& path) : path_(path), mailbox_(std::make_shared<FrameMailbox>()) {
        // Without any sound device the player's audio output fails as soon as its volume changes
        // during playback (a null sink inside the backend): there is nothing to hear, so none is set.
        if (!QMediaDevices::defaultAudioOutput().isNull()) player_.setAudioOutput(&audio_);
        player_.setVideoOutput(&sink_);
        mailbox_->relay = &player_;
        // Direct: the conversion runs on the thread that delivers the frame, which is the render
        // thread while playing; only the notice crosses to the UI thread, one at a time.
        frames_ = QObject::connect(
            &sink_, &QVideoSink::videoFrameChanged, &sink_,
            [mailbox = mailbox_, this](const QVideoFrame& frame) {
                QSize bound;
                {
                    QMutexLocker hold(&mailbox->lock);
                    if (!mailbox->relay) return;
                    bound = mailbox->bound;
                }
                QImage img = paintableFrame(frame, bound);
                // An empty frame (a stop, a seek) keeps the last picture up rather than a blank.
                if (img.isNull()) return;
                QMutexLocker hold(&mailbox->lock);
                mailbox->latest = std::move(img);
                if (!mailbox->relay || mailbox->told) return;
                mailbox->told = true;
                // The relay is the player, deleted with this controller: a notice still queued
                // then goes with it, so this is alive whenever the notice runs.
                QMetaObject::invokeMethod(
                    mailbox->relay,
                    [mailbox, this] {
                        {
                            QMutexLocker hold(&mailbox->lock);
                            mailbox->told = false;
                        }
                        if (listener_) listener_();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        const auto tell = [this] {
            if (listener_) listener_();
        };
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, tell);
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, tell);
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, tell);
        QObject::connect(&player_, &QMediaPlayer::metaDataChanged, &player_, tell);
    }
    ~Player() override {
        QObject::disconnect(frames_);
        {
            QMutexLocker hold(&mailbox_->lock);
            mailbox_->relay = nullptr;
        }
        listener_ = nullptr;
        player_.stop();
    }

    void initialize(std::function<void(bool)> done) override {
        auto once = std::make_shared<std::function<void(bool)>>(std::move(done));
        const auto finish = [once](bool ok) {
            if (!*once) return;
            auto f = std::move(*once);
            *once = nullptr;
            f(ok);
        };
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [finish](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) finish(true);
            else if (s == QMediaPlayer::InvalidMedia) finish(false);
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [finish](QMediaPlayer::Error e, const QString&) {
            if (e != QMediaPlayer::NoError) finish(false);
        });
        // An address the app already passed through its URL gate streams; anything else is a file.
        const QUrl url(path_, QUrl::StrictMode);
        const bool stream = !path_.startsWith(u'/') && (url.scheme() == u"http" || url.scheme() == u"https");
        player_.setSource(stream ? url : QUrl::fromLocalFile(path_));
    }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void seekTo(qint64 ms) override { player_.setPosition(ms); }
    void setVolume(double v) override {
        if (player_.audioOutput()) audio_.setVolume(float(qBound(0.0, v, 1.0)));
    }
    void setLooping(bool looping) override { player_.setLoops(looping ? QMediaPlayer::Infinite : 1); }
    bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return player_.position(); }
    qint64 duration() const override { return player_.duration(); }
    QSize size() const override {
        const QSize told = player_.metaData().value(QMediaMetaData::Resolution).toSize();
        if (told.width() > 0 && told.height() > 0) return told;
        // Some files name no resolution: the sink knows it once a frame came.
        return sink_.videoSize();
    }
    QImage frame() const override {
        QMutexLocker hold(&mailbox_->lock);
        return mailbox_->latest;
    }
    void setFrameBound(QSize bound) override {
        QMutexLocker hold(&mailbox_->lock);
        mailbox_->bound = bound;
    }
    void setListener(std::function<void()> listener) override { listener_ = std::move(listener); }

private:
    QString path_;
    std::shared_ptr<FrameMailbox> mailbox_;
    // The sink and the sound output outlive the player that feeds them (members go in reverse order).
    QVideoSink sink_;
    QAudioOutput audio_;
    QMediaPlayer player_;
    QMetaObject::Connection frames_;
    std::function<void()> listener_;
};

} // namespace

extern "C" Q_DECL_EXPORT qz::VideoController* mivora_video_controller(const QString& path) { return new Player(path); }
