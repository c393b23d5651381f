#pragma once
// One audio-only player: FFmpeg decodes a file or URL on a thread of its own into a queue of PCM,
// which an audio output (a Qt audio sink on the default device) pulls. The owner polls its state
// (playing, position, duration, error); no events are delivered. UI thread only, apart from the
// decoder thread inside.

#include <QAudioFormat>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace qz {

// Where decoded sound goes. Made on the UI thread; pulls PCM from the source it is started with.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual QAudioFormat format() const = 0;
    virtual bool start(QIODevice* source) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Bytes taken from the source but not heard yet.
    virtual qint64 pendingBytes() const = 0;
    virtual bool failed() const = 0;
};
// Answers null when there is no output device. Null puts back the default: the system's default
// audio output through Qt Multimedia, or, when MIVORA_GENERATED_MEDIA is set, a silent output that
// takes the sound at a device's pace (a clip plays to its end where no speaker is).
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
void SetAudioOutputFactory(AudioOutputFactory factory);

// Whether MIVORA_GENERATED_MEDIA asks for generated sound in place of this machine's devices (as
// calls take generated media under it): the recorder records a tone, players play into silence.
bool GeneratedMediaForced();

class MediaEngine;

// A holder of at most one engine; dropping the player shuts its engine down.
class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    MediaEngine* engine() const { return engine_.get(); }
    // What it was asked to play (for tests and logs).
    const QString& source() const { return source_; }
    bool loops() const { return loop_; }

private:
    friend bool CreateMediaEngine(Player& player, const QString& source, bool loop);
    std::unique_ptr<MediaEngine> engine_;
    QString source_;
    bool loop_ = false;
};

class MediaEngine {
public:
    MediaEngine(std::unique_ptr<AudioOutput> output, QString source, bool loop);
    ~MediaEngine();
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    bool play();
    void pause();
    // Time-stretched, so the pitch stays; takes effect within a fraction of a second.
    void setRate(double rate);
    double rate() const;

    bool paused() const { return paused_; }
    bool ended() const;
    // The source could not be opened or decoded, or the output failed.
    bool hasError() const;
    double position() const; // seconds; 0 when unknown
    double duration() const; // seconds; 0 until known

    // The output's source (tests drive a fake output through it).
    QIODevice* pcm() const;

    struct State;

private:
    std::unique_ptr<AudioOutput> output_;
    std::shared_ptr<State> state_;
    QIODevice* pcm_ = nullptr;
    bool started_ = false;
    bool paused_ = false;
};

// Replaces the player's engine with a new one playing `source` (a path, file: or http(s) URL).
// False when no engine could be made (no output device): the player stays empty.
bool CreateMediaEngine(Player& player, const QString& source, bool loop);
// A new player for a path, or null when the path is empty or no engine could be made.
std::unique_ptr<Player> MakePlayer(const QString& path, bool loop);

} // namespace qz
