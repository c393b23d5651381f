#pragma once
// The host's voice player as the app's voice playback uses it: six calls on the media channel.
// Each waits for the host's answer and raises VoiceEngineError when the call fails, so the player
// can tell a refused start from a stopped clip.

#include <QByteArray>
#include <QString>
#include <exception>

#include <QCoro/QCoroTask>

#include "value.h"

namespace qz {

class VoiceEngineError : public std::exception {
public:
    explicit VoiceEngineError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

// The host's answer to "voiceState".
struct VoiceHostState {
    bool playing = false;
    double position = 0;
    double duration = 0;
    QString error;
};

// Read leniently: "playing" only for the value true; numbers as they are and texts as decimal
// numbers, 0 when unreadable or missing; the error in its text form, "" when missing.
VoiceHostState readVoiceState(const Value& reply);

// The engine behind the player. The default speaks to the host; tests record and script it.
class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;
    // url has passed the product's URL gate.
    virtual QCoro::Task<void> play(QString url);
    virtual QCoro::Task<void> playBytes(QByteArray bytes, QString mime);
    virtual QCoro::Task<VoiceHostState> state();
    virtual QCoro::Task<void> pause();
    virtual QCoro::Task<void> resume();
    virtual QCoro::Task<void> stop();
};

} // namespace qz
