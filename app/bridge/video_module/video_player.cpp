// The video player module: Qt Multimedia behind the app's VideoController, loaded by
// controllerForPath the first time a player is made.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QObject>
#include <QUrl>
#include <QVideoWidget>
#include <memory>

#include "bridge/video_source_io.h"

namespace {

class Player : public qz::VideoController {
public:
    explicit Player(const QString& path) : path_(path) {
        // Without any sound device the player's audio output fails as soon as its volume changes
        // during playback (a null sink inside the backend): there is nothing to hear, so none is set.
        if (!QMediaDevices::defaultAudioOutput().isNull()) player_.setAudioOutput(&audio_);
        video_ = new QVideoWidget;
        player_.setVideoOutput(video_);
        const auto tell = [this] {
            if (listener_) listener_();
        };
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, tell);
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, tell);
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, tell);
        QObject::connect(&player_, &QMediaPlayer::metaDataChanged, &player_, tell);
    }
    ~Player() override {
        player_.stop();
        // The widget may have been placed in a layout: it goes with the controller all the same.
        delete video_.data();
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
        player_.setSource(QUrl::fromLocalFile(path_));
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
        const QVariant v = player_.metaData().value(QMediaMetaData::Resolution);
        return v.toSize();
    }
    QWidget* view() override { return video_; }
    void setListener(std::function<void()> listener) override { listener_ = std::move(listener); }

private:
    QString path_;
    QMediaPlayer player_;
    QAudioOutput audio_;
    QPointer<QVideoWidget> video_;
    std::function<void()> listener_;
};

} // namespace

extern "C" Q_DECL_EXPORT qz::VideoController* mivora_video_controller(const QString& path) { return new Player(path); }
