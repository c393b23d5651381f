/*
 * Carries call control between the app and its native host over one method channel. Going out, a
 * request is sent without a reply, replaced by a local ping when the host does not answer, or
 * awaited for its value. Coming in, a host action reaches the one bound receiver as a method name
 * and a text, or waits in a bounded queue until bindAction delivers it. listen must have been
 * called for host actions to arrive. All of this shares one process-wide state, whose channel is
 * made on demand and again when the host's endpoint changes.
 */
#include "call_native.h"

#include <QList>
#include <QPointer>
#include <optional>

#include "bridge/platform_bridge.h"
#include "bridge/sounds.h"
#include "method_channel.h"
#include "server/json_util.h"

#include <nlohmann/json.hpp>

namespace qz {

namespace {

struct State {
    QPointer<MessengerEndpoint> endpoint;
    QPointer<MethodChannel> channel;
    // Kept apart from the channel, so that a channel made later gets the handler too.
    bool listening = false;
    QList<std::pair<QString, QString>> queue;
    CallNative::Receiver receiver;
    // Only stored and handed back by boundOwner, never dereferenced here.
    const QObject* owner = nullptr;
    QString ringtone = QStringLiteral("ring_atria");
};

State& state() {
    static State s;
    return s;
}

// Bytes become base64 text, and a map key that is not a string becomes its JSON text, since JSON
// objects take only string keys.
Json jsonOf(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.toBool();
    case Value::Kind::Int32:
    case Value::Kind::Int64: return v.toInt();
    case Value::Kind::Double: return v.toDouble();
    case Value::Kind::String: return toStd(v.toString());
    case Value::Kind::Bytes: return v.toBytes().toBase64().toStdString();
    case Value::Kind::List: {
        Json a = Json::array();
        for (const Value& x : v.toList()) a.push_back(jsonOf(x));
        return a;
    }
    case Value::Kind::Map: {
        Json o = Json::object();
        for (const auto& [k, x] : v.toMap()) o[toStd(k.isString() ? k.toString() : toJsonText(jsonOf(k)))] = jsonOf(x);
        return o;
    }
    }
    return nullptr;
}

// The text form a host action's argument reaches the receiver in: a text as it is, a map or list
// as JSON, nothing as "".
QString textOf(const Value& v) {
    if (v.isNull()) return {};
    if (v.isString()) return v.toString();
    return jsonText(jsonOf(v));
}

void deliver(const QString& method, const QString& argument) {
    State& s = state();
    if (s.receiver) {
        const CallNative::Receiver r = s.receiver;  // a receiver may rebind while it runs
        r(method, argument);
        return;
    }
    // With no receiver bound the action waits; past kQueueLimit the oldest ones are dropped, so
    // the latest survive.
    s.queue.append({method, argument});
    while (s.queue.size() > CallNative::kQueueLimit) s.queue.removeFirst();
}

void install(MethodChannel* channel) {
    channel->setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
        // The host is answered before delivery, so its reply neither waits for the receiver nor
        // tells of the receiver's failure.
        result.success();
        try {
            deliver(call.method, textOf(call.arguments));
        } catch (const std::exception&) {
            // A receiver's fault stays on this side of the channel.
        }
    });
}

MethodChannel* callChannel() {
    State& s = state();
    MessengerEndpoint* host = hostMessenger();
    if (!host) return nullptr;
    // The guarded pointer turns null when the channel is destroyed, so that case also leads to a
    // new one, with the handler installed again if listen has run.
    if (s.endpoint != host || !s.channel) {
        s.endpoint = host;
        s.channel = new MethodChannel(host, QStringLiteral("mivora/call"), host);
        if (s.listening) install(s.channel);
    }
    return s.channel;
}

// The host's answer, or none when it failed or there is no host.
QCoro::Task<std::optional<Value>> ask(QString method, Value arguments) {
    // The parameters are values because the coroutine needs them across its wait, when the
    // caller's own may be gone.
    QPointer<MethodChannel> channel = callChannel();
    if (!channel) co_return std::nullopt;
    try {
        Value v = co_await channel->invokeMethod(method, arguments);
        // A null value from the host still counts as an answer; only a failure or a missing host
        // gives nullopt.
        co_return std::optional<Value>(std::move(v));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

void tell(const QString& method, const Value& arguments = {}) {
    if (MethodChannel* channel = callChannel()) channel->invokeMethodNoReply(method, arguments);
}

// Sent at once (the task runs to its first wait before returning), so the order of calls holds.
QCoro::Task<void> tellOrPing(QString method, Value arguments, QString fallback) {
    const std::optional<Value> answer = co_await ask(method, arguments);
    if (!answer) bridgePing(fallback);
}

// Starts a task that nobody awaits. The lambda captures nothing, as it is gone after this call
// while its coroutine may still be waiting; the task is a parameter instead, so the coroutine's
// frame owns it. Exceptions end here because no caller is left to take them.
void run(QCoro::Task<void>&& task) {
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

Value callWindow(const QString& callID, const QString& name, bool video, const QString& face) {
    Value args = Value::map({{"callID", callID}, {"name", name}, {"video", video}});
    if (!face.isEmpty()) args.insert(QStringLiteral("face"), face);
    return args;
}

} // namespace

void CallNative::listen() {
    State& s = state();
    // Set before the channel is asked for: without a host there is no channel yet, and callChannel
    // installs the handler once it makes one.
    s.listening = true;
    if (MethodChannel* channel = callChannel()) install(channel);
}

bool CallNative::listening() { return state().listening; }

void CallNative::bindAction(const QObject* owner, Receiver receiver) {
    State& s = state();
    s.receiver = std::move(receiver);
    // An empty receiver unbinds and clears the owner too; later actions are then queued.
    s.owner = s.receiver ? owner : nullptr;
    if (!s.receiver || s.queue.isEmpty()) return;
    // The queue is emptied before delivery, so a receiver that rebinds while it runs does not get
    // the same actions twice. If it unbinds midway, deliver puts the remaining ones back in the
    // queue.
    const QList<std::pair<QString, QString>> queued = std::exchange(s.queue, {});
    for (const auto& [method, argument] : queued) deliver(method, argument);
}

const QObject* CallNative::boundOwner() { return state().owner; }
int CallNative::queuedActions() { return int(state().queue.size()); }

void CallNative::keepAwake(bool on) { tell(QStringLiteral("keepAwake"), Value::map({{"on", on}})); }
void CallNative::ended() { tell(QStringLiteral("ended")); }

void CallNative::playCue(const QString& name) {
    const QString fallback = name == QLatin1String("hangup") ? QStringLiteral("drop") : QStringLiteral("soft");
    run(tellOrPing(QStringLiteral("playCue"), Value::map({{"name", name}}), fallback));
}

void CallNative::setProximity(bool on) { tell(QStringLiteral("setProximity"), Value::map({{"on", on}})); }
void CallNative::ringStop() { tell(QStringLiteral("ringStop")); }

void CallNative::ringStart(bool outgoing) {
    // The same sound serves as the host's argument and as the local ping when the host does not
    // answer.
    const QString sound = qzRingSound(state().ringtone);
    run(tellOrPing(QStringLiteral("ringStart"), Value::map({{"outgoing", outgoing}, {"sound", sound}}), sound));
}

void CallNative::setRingtone(const QString& key) {
    // Stored even when there is no host, so the next ringStart uses it.
    state().ringtone = qzRingSound(key);
    tell(QStringLiteral("setRingtone"), Value::map({{"sound", state().ringtone}}));
}

QString CallNative::ringtone() { return state().ringtone; }

void CallNative::showOutgoing(const QString& callID, const QString& name, bool video, const QString& face) {
    tell(QStringLiteral("outgoing"), callWindow(callID, name, video, face));
}

QCoro::Task<void> CallNative::showIncoming(QString callID, QString name, bool video, QString face) {
    const Value args = callWindow(callID, name, video, face);
    const QString method = QStringLiteral("incoming");
    const std::optional<Value> answer = co_await ask(method, args);
    // The wait ends whether the host answered or failed, and the caller is not told which.
    Q_UNUSED(answer);
}

QCoro::Task<bool> CallNative::requestMedia(bool video) {
    const Value args = Value::map({{"video", video}});
    const QString method = QStringLiteral("requestMedia");
    const std::optional<Value> answer = co_await ask(method, args);
    // No answer, from a failure or a missing host, counts as not granted.
    co_return answer && answer->toBool(false);
}

QCoro::Task<CallNative::MediaStatus> CallNative::mediaStatus() {
    const QString method = QStringLiteral("mediaStatus");
    const Value none;
    const std::optional<Value> answer = co_await ask(method, none);
    MediaStatus status;
    // Without a usable answer the caller gets the defaults of MediaStatus.
    if (!answer || !answer->isMap()) co_return status;
    const auto text = [&](const char* key) {
        const Value& v = (*answer)[QString::fromLatin1(key)];
        return v.isNull() ? QStringLiteral("undetermined") : textOf(v);
    };
    status.mic = text("mic");
    status.cam = text("cam");
    const Value& active = (*answer)[QStringLiteral("active")];
    // Only an explicit false makes this inactive; a null or a value of another kind leaves it
    // true.
    status.active = !(active.isBool() && !active.toBool());
    co_return status;
}

void CallNative::setSpeaker(bool on) { tell(QStringLiteral("setSpeaker"), Value::map({{"on", on}})); }
void CallNative::connected() { tell(QStringLiteral("connected")); }
void CallNative::openSettings(const QString& what) { tell(QStringLiteral("openSettings"), Value::map({{"what", what}})); }

void CallNative::resetForTests() {
    // The listening flag, endpoint and channel are kept, so a handler already installed goes on
    // working after a reset.
    State& s = state();
    s.queue.clear();
    s.receiver = {};
    s.owner = nullptr;
    s.ringtone = QStringLiteral("ring_atria");
}

} // namespace qz
