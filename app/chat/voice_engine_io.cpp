#include "voice_engine_io.h"

#include "bridge/platform_bridge_io.h"

namespace qz {

namespace {

double voiceNumber(const Value& v) {
    if (v.isInt() || v.isDouble()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return 0;
}

QString voiceText(const Value& v) {
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isInt()) return QString::number(v.toInt());
    if (v.isDouble()) return QString::number(v.toDouble());
    return {};
}

QCoro::Task<Value> voiceCall(QString method, Value arguments = {}) {
    const HostReply reply = co_await callHost(method, arguments);
    if (reply.kind != HostReply::ok) {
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
    const Value args = Value::map({{"url", url}});
    co_await voiceCall(QStringLiteral("voicePlay"), args);
}

QCoro::Task<void> VoiceEngine::playBytes(QByteArray bytes, QString mime) {
    const Value args = Value::map({{"bytes", bytes}, {"mime", mime}});
    co_await voiceCall(QStringLiteral("voicePlayBytes"), args);
}

QCoro::Task<VoiceHostState> VoiceEngine::state() {
    const Value reply = co_await voiceCall(QStringLiteral("voiceState"));
    co_return readVoiceState(reply);
}

QCoro::Task<void> VoiceEngine::pause() { co_await voiceCall(QStringLiteral("voicePause")); }
QCoro::Task<void> VoiceEngine::resume() { co_await voiceCall(QStringLiteral("voiceResume")); }
QCoro::Task<void> VoiceEngine::stop() { co_await voiceCall(QStringLiteral("voiceStop")); }

} // namespace qz
