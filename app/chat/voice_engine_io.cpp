/*
 * Turns the player's operations into named calls to the host and waits for their replies. The
 * VoiceEngine methods go through voiceCall, which raises a failed reply as VoiceEngineError, so a
 * normal return means the host answered ok. Where the answer carries data, as in state(),
 * readVoiceState converts it field by field, and odd types become defaults.
 */
#include "voice_engine_io.h"

#include "bridge/platform_bridge_io.h"

namespace qz {

namespace {

// Text is trimmed before parsing, so " 1.5 " gives 1.5, while "abc" or a bool gives 0.
double voiceNumber(const Value& v) {
    if (v.isInt() || v.isDouble()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return 0;
}

// VoicePlayback::poll takes an empty text as "no error", so a null must stay empty here; a number
// such as 5 becomes "5" and ends playback as an error.
QString voiceText(const Value& v) {
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isInt()) return QString::number(v.toInt());
    if (v.isDouble()) return QString::number(v.toDouble());
    return {};
}

QCoro::Task<Value> voiceCall(QString method, Value arguments) {
    const HostReply reply = co_await callHost(method, arguments);
    if (reply.kind != HostReply::ok) {
        // The host's message wins, then its code, then the method name, so the error is never
        // blank: code "blocked" without a message gives "blocked".
        const QString why = reply.message.isEmpty() ? (reply.code.isEmpty() ? method : reply.code) : reply.message;
        throw VoiceEngineError(why);
    }
    co_return reply.value;
}

} // namespace

VoiceHostState readVoiceState(const Value& reply) {
    VoiceHostState s;
    s.playing = reply["playing"].isBool() && reply["playing"].toBool();
    s.position = voiceNumber(reply["position"]);
    s.duration = voiceNumber(reply["duration"]);
    s.error = voiceText(reply["error"]);
    return s;
}

QCoro::Task<void> VoiceEngine::play(QString url) {
    const QString method = QStringLiteral("voicePlay");
    const Value args = Value::map({{"url", url}});
    co_await voiceCall(method, args);
}

QCoro::Task<void> VoiceEngine::playBytes(QByteArray bytes, QString mime) {
    const QString method = QStringLiteral("voicePlayBytes");
    const Value args = Value::map({{"bytes", bytes}, {"mime", mime}});
    co_await voiceCall(method, args);
}

QCoro::Task<VoiceHostState> VoiceEngine::state() {
    const QString method = QStringLiteral("voiceState");
    const Value none;
    const Value reply = co_await voiceCall(method, none);
    co_return readVoiceState(reply);
}

QCoro::Task<void> VoiceEngine::pause() {
    const QString method = QStringLiteral("voicePause");
    const Value none;
    co_await voiceCall(method, none);
}

QCoro::Task<void> VoiceEngine::resume() {
    const QString method = QStringLiteral("voiceResume");
    const Value none;
    co_await voiceCall(method, none);
}

QCoro::Task<void> VoiceEngine::stop() {
    const QString method = QStringLiteral("voiceStop");
    const Value none;
    co_await voiceCall(method, none);
}

} // namespace qz
