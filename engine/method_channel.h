#pragma once
// Method and event channels over a messenger end, with the standard method codec.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>

#include "messenger.h"
#include "standard_codec.h"

namespace qz {

// The peer answered the call with an error.
class MIVORA_ENGINE_EXPORT PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, Value details = {})
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
          code(std::move(code)), message(std::move(message)), details(std::move(details)) {}
    QString code;
    QString message;
    Value details;
};

// Nobody on the other side implements the method (or the channel).
class MIVORA_ENGINE_EXPORT MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// The one answer of a method call. Copies share it; only the first answer counts; a result
// dropped unanswered answers "not implemented". May be answered from any thread.
class MIVORA_ENGINE_EXPORT MethodResult {
public:
    explicit MethodResult(MessageReply reply) : reply_(std::move(reply)) {}
    void success(const Value& result = {}) const { reply_.send(MethodCodec::encodeSuccess(result)); }
    void error(const QString& code, const QString& message = {}, const Value& details = {}) const {
        reply_.send(MethodCodec::encodeError(code, message, details));
    }
    void notImplemented() const { reply_.send({}); }
    bool answered() const { return reply_.answered(); }

private:
    MessageReply reply_;
};

class MIVORA_ENGINE_EXPORT MethodChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const MethodCall& call, const MethodResult& result)>;

    MethodChannel(MessengerEndpoint* messenger, QString name, QObject* parent = nullptr);
    ~MethodChannel() override;

    const QString& name() const { return name_; }

    // Handles calls from the other side. A handler that throws answers the error "error";
    // a message that does not decode answers "bad_message". A null handler removes it.
    void setMethodCallHandler(Handler handler);

    // Throws PlatformException for an error answer, MissingPluginException for "not implemented",
    // and CodecError for a reply that does not decode.
    QCoro::Task<Value> invokeMethod(QString method, Value arguments = {});
    // Fire and forget: the reply, whatever it is, is dropped.
    void invokeMethodNoReply(const QString& method, const Value& arguments = {});

private:
    QPointer<MessengerEndpoint> messenger_;
    QString name_;
    bool handlerSet_ = false;
};

// The host end of an event stream: events go to the listener while it listens.
class MIVORA_ENGINE_EXPORT EventSink {
public:
    EventSink(QPointer<MessengerEndpoint> messenger, QString channel)
        : messenger_(std::move(messenger)), channel_(std::move(channel)) {}
    void success(const Value& event) const;
    void error(const QString& code, const QString& message = {}, const Value& details = {}) const;
    void endOfStream() const;

private:
    QPointer<MessengerEndpoint> messenger_;
    QString channel_;
};

struct StreamHandler {
    // Answers an error text (code, message) to refuse the listen; empty code accepts.
    std::function<std::pair<QString, QString>(const Value& arguments, std::shared_ptr<EventSink> sink)> onListen;
    std::function<void(const Value& arguments)> onCancel;
};

// Both ends of an event channel: the host sets a stream handler, the app listens.
class MIVORA_ENGINE_EXPORT EventChannel : public QObject {
    Q_OBJECT
public:
    EventChannel(MessengerEndpoint* messenger, QString name, QObject* parent = nullptr);
    ~EventChannel() override;

    const QString& name() const { return name_; }

    // The producing side. A null handler (both members empty) removes it.
    void setStreamHandler(StreamHandler handler);

    // The listening side: events arrive as the signals below until cancel().
    // Throws PlatformException when the producer refuses.
    QCoro::Task<void> listen(Value arguments = {});
    QCoro::Task<void> cancel(Value arguments = {});
    bool listening() const { return listening_; }

Q_SIGNALS:
    void event(const qz::Value& value);
    void errorEvent(const QString& code, const QString& message, const qz::Value& details);
    void done();

private:
    void onStreamMessage(const QByteArray& message);

    QPointer<MessengerEndpoint> messenger_;
    QString name_;
    bool listening_ = false;
    bool producer_ = false;
};

} // namespace qz
