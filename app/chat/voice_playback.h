#pragma once
// The account's voice player: one voice message at a time through the host's player, a chat's
// clip by its media URL or the unsent recording by its bytes. It keeps which clip is loaded,
// whether it plays and how far it got, so every voice bubble, the draft bar and the shared-media
// voice tab show their button and progress from it; playback errors go to onError.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "chat/voice_engine_io.h"

namespace qz {

class VoicePlayback : public QObject {
    Q_OBJECT
public:
    // Without an engine it speaks to the host's media channel.
    explicit VoicePlayback(std::unique_ptr<VoiceEngine> engine = {}, QObject* parent = nullptr);
    ~VoicePlayback() override;

    // The key of the unsent recording.
    static QString draftKey() { return QStringLiteral("voice-draft"); }
    // How often the host is asked about the clip while it plays.
    static constexpr qint64 kPollMs = 120;

    // The loaded clip's key ("" for none), whether it plays, and its position as 0..1.
    const QString& current() const { return current_; }
    bool playing() const { return playing_; }
    double progress() const { return progress_; }
    bool polling() const { return polling_; }

    // A chat's clip: pauses it while it plays, resumes it when paused part-way, else stops the
    // loaded clip and plays this one from the start. Only a URL on the product's hosts is played;
    // any other fails like a start the host refused: nothing stays loaded and onError is told.
    void toggleUrl(const QString& key, const QString& url);
    // The unsent recording, under draftKey(), the same way.
    void toggleBytes(const QByteArray& bytes, const QString& mimeType);
    // Nothing loaded; the host stops.
    void clear();

    // Told the error text when a clip cannot play ("blocked" when the host's player refused to
    // start without a user's gesture).
    std::function<void(const QString&)> onError;

Q_SIGNALS:
    void changed();

private:
    struct Start {
        QString key;
        QString url;
        QByteArray bytes;
        QString mime;
        bool fromBytes = false;
    };
    QCoro::Task<void> toggle(Start start);
    QCoro::Task<void> begin(Start start);
    QCoro::Task<void> stopHost();
    QCoro::Task<void> poll();
    void startPoll();
    void fail(qint64 turn, const QString& error);
    void notify() { Q_EMIT changed(); }

    std::unique_ptr<VoiceEngine> engine_;
    QString current_;
    bool playing_ = false;
    double progress_ = 0;
    bool polling_ = false;
    // Bumped by every change a toggle or clear makes: a host answer asked before it describes a
    // clip (or a pause) that is no longer the one on screen.
    qint64 turn_ = 0;
};

} // namespace qz
