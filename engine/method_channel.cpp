/*
 * Runs method calls and event streams as messages on a named channel. invokeMethod() encodes a
 * call, awaits the reply envelope and turns it into a value or an exception;
 * setMethodCallHandler() is the other side, decoding the call and answering through a
 * MethodResult. A stream starts with a "listen" call in the same encoding, after which the
 * producer's EventSink sends envelopes under the same channel name and an empty message ends it.
 * An endpoint keeps one handler for a channel name, so a later registration replaces the earlier
 * one.
 */
#include "method_channel.h"

namespace qz {

MethodChannel::MethodChannel(MessengerEndpoint* messenger, QString name, QObject* parent)
    : QObject(parent), messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
    // A channel used just to invoke methods leaves the name's handler alone, as it may belong to
    // another object.
    if (handlerSet_ && messenger_) messenger_->setMessageHandler(name_, nullptr);
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!messenger_) return;
    handlerSet_ = bool(handler);
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    messenger_->setMessageHandler(name_, [handler = std::move(handler)](const QByteArray& message, const MessageReply& reply) {
        MethodResult result(reply);
        MethodCall call;
        // Decoding has its own try, so a malformed message is answered "bad_message" and never
        // reaches the handler.
        try {
            call = MethodCodec::decodeMethodCall(message);
        } catch (const CodecError& e) {
            result.error(QStringLiteral("bad_message"), e.text);
            return;
        }
        try {
            handler(call, result);
        } catch (const std::exception& e) {
            // If the handler answered before it threw, this error is ignored, since the first
            // answer wins.
            result.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
        } catch (...) {
            result.error(QStringLiteral("error"), QStringLiteral("unknown failure"));
        }
    });
}

QCoro::Task<Value> MethodChannel::invokeMethod(QString method, Value arguments) {
    const QString name = name_; // the channel object may be gone once the reply arrives
    if (!messenger_) throw MissingPluginException(QStringLiteral("no messenger for %1").arg(name));
    // Built outside the co_await expression: GCC 12 may destroy temporaries there twice.
    const QByteArray message = MethodCodec::encodeMethodCall(MethodCall{method, arguments});
    const QByteArray reply = co_await messenger_->sendAsync(name, message);
    // An empty reply decodes as NotImplemented, so a channel without a handler and a handler that
    // calls notImplemented() end in the same exception below.
    Envelope e = MethodCodec::decodeEnvelope(reply);
    switch (e.kind) {
    case Envelope::Kind::Success: co_return std::move(e.result);
    case Envelope::Kind::Error: throw PlatformException(e.code, e.message, e.details);
    case Envelope::Kind::NotImplemented: break;
    }
    throw MissingPluginException(QStringLiteral("no implementation for %1 on %2").arg(method, name));
}

void MethodChannel::invokeMethodNoReply(const QString& method, const Value& arguments) {
    if (messenger_) messenger_->send(name_, MethodCodec::encodeMethodCall({method, arguments}));
}

void EventSink::success(const Value& event) const {
    if (messenger_) messenger_->send(channel_, MethodCodec::encodeSuccess(event));
}

void EventSink::error(const QString& code, const QString& message, const Value& details) const {
    if (messenger_) messenger_->send(channel_, MethodCodec::encodeError(code, message, details));
}

void EventSink::endOfStream() const {
    // An event envelope has at least its flag byte, so an empty message cannot be confused with an
    // event.
    if (messenger_) messenger_->send(channel_, QByteArray());
}

EventChannel::EventChannel(MessengerEndpoint* messenger, QString name, QObject* parent)
    : QObject(parent), messenger_(messenger), name_(std::move(name)) {}

EventChannel::~EventChannel() {
    if ((producer_ || listening_) && messenger_) messenger_->setMessageHandler(name_, nullptr);
}

void EventChannel::setStreamHandler(StreamHandler handler) {
    if (!messenger_) return;
    // One of the two callbacks is enough to register: without onListen a listen is accepted,
    // without onCancel a cancel just succeeds.
    if (!handler.onListen && !handler.onCancel) {
        producer_ = false;
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    producer_ = true;
    // The handler and its sinks hold their own endpoint pointer and name, not this object, so a
    // sink kept by the producer does not depend on the channel's lifetime.
    QPointer<MessengerEndpoint> m = messenger_;
    const QString channel = name_;
    messenger_->setMessageHandler(name_, [handler = std::move(handler), m, channel](const QByteArray& message, const MessageReply& reply) {
        MethodResult result(reply);
        MethodCall call;
        try {
            call = MethodCodec::decodeMethodCall(message);
        } catch (const CodecError& e) {
            result.error(QStringLiteral("bad_message"), e.text);
            return;
        }
        try {
            if (call.method == QLatin1String("listen")) {
                auto sink = std::make_shared<EventSink>(m, channel);
                // The sink already works inside onListen: events sent there are queued to the
                // listener ahead of the reply to its listen call.
                const auto [code, text] = handler.onListen ? handler.onListen(call.arguments, sink) : std::pair<QString, QString>{};
                if (code.isEmpty())
                    result.success();
                else
                    result.error(code, text);
            } else if (call.method == QLatin1String("cancel")) {
                if (handler.onCancel) handler.onCancel(call.arguments);
                result.success();
            } else {
                result.notImplemented();
            }
        } catch (const std::exception& e) {
            result.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
        }
    });
}

void EventChannel::onStreamMessage(const QByteArray& message) {
    // Drops what still arrives after the stream has ended, as the handler stays registered then.
    if (!listening_) return;
    if (message.isEmpty()) {
        listening_ = false;
        Q_EMIT done();
        return;
    }
    try {
        const Envelope e = MethodCodec::decodeEnvelope(message);
        if (e.kind == Envelope::Kind::Success)
            Q_EMIT event(e.result);
        else if (e.kind == Envelope::Kind::Error)
            Q_EMIT errorEvent(e.code, e.message, e.details);
    } catch (const CodecError& e) {
        // A message that does not decode is reported as an error event, but listening_ stays true
        // and the stream goes on.
        Q_EMIT errorEvent(QStringLiteral("bad_message"), e.text, {});
    }
}

QCoro::Task<void> EventChannel::listen(Value arguments) {
    if (!messenger_) throw MissingPluginException(QStringLiteral("no messenger for %1").arg(name_));
    QPointer<EventChannel> self(this);
    // Handler and flag are set before the call goes out, because events sent from inside the
    // producer's onListen arrive before the listen reply and would be lost otherwise.
    messenger_->setMessageHandler(name_, [self](const QByteArray& message, const MessageReply& reply) {
        // Answered at once with the empty reply, as the sink sends its events without a reply
        // callback.
        reply.send({});
        if (self) self->onStreamMessage(message);
    });
    listening_ = true;
    const QString name = name_;
    const QByteArray message = MethodCodec::encodeMethodCall(MethodCall{QStringLiteral("listen"), arguments});
    const QByteArray reply = co_await messenger_->sendAsync(name, message);
    const Envelope e = MethodCodec::decodeEnvelope(reply);
    if (e.kind == Envelope::Kind::Success) co_return;
    // Refused, or nobody produces: takes back the registration made above. The channel may have
    // been destroyed during the await, so members are reached through self alone.
    if (self) {
        self->listening_ = false;
        if (self->messenger_) self->messenger_->setMessageHandler(self->name_, nullptr);
    }
    if (e.kind == Envelope::Kind::Error) throw PlatformException(e.code, e.message, e.details);
    throw MissingPluginException(QStringLiteral("no stream handler on %1").arg(name));
}

QCoro::Task<void> EventChannel::cancel(Value arguments) {
    if (!messenger_) co_return;
    // Stops this end first, so events sent before the producer handles the cancel are no longer
    // delivered.
    listening_ = false;
    messenger_->setMessageHandler(name_, nullptr);
    const QString name = name_;
    const QByteArray message = MethodCodec::encodeMethodCall(MethodCall{QStringLiteral("cancel"), arguments});
    const QByteArray reply = co_await messenger_->sendAsync(name, message);
    const Envelope e = MethodCodec::decodeEnvelope(reply);
    // A "not implemented" reply is accepted without an exception: with no producer there is
    // nothing to cancel.
    if (e.kind == Envelope::Kind::Error) throw PlatformException(e.code, e.message, e.details);
}

} // namespace qz
