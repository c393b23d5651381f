#pragma once
// The in-process messenger between app and host. A pair has two ends; what one end sends is
// delivered, as encoded bytes and always later on the UI thread, to the handler the other end set
// for that channel. A message nobody handles gets the empty reply.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "engine_export.h"

namespace qz {

class MessengerEndpoint;

// The one answer to a delivered message. Copies share it; the first answer wins and an answer
// never given (every copy dropped) is sent as the empty reply, so a sender never waits forever.
// Safe to answer or drop on any thread: the reply always travels back through the UI thread.
class MIVORA_ENGINE_EXPORT MessageReply {
public:
    MessageReply() = default;
    void send(const QByteArray& reply) const;
    bool answered() const;

private:
    friend class MessengerEndpoint;
    struct State;
    explicit MessageReply(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

class MIVORA_ENGINE_EXPORT MessengerEndpoint : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray& message, const MessageReply& reply)>;
    using ReplyCallback = std::function<void(const QByteArray& reply)>;

    // A null handler removes the channel's handler.
    void setMessageHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const { return handlers_.contains(channel); }

    // Sends to the peer end; onReply (may be empty) runs later on this end's thread.
    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply = {});
    QCoro::Task<QByteArray> sendAsync(QString channel, QByteArray message);

    MessengerEndpoint* peer() const { return peer_; }

private:
    friend class MessengerPair;
    explicit MessengerEndpoint(QObject* parent) : QObject(parent) {}
    void deliver(const QString& channel, const QByteArray& message, ReplyCallback onReply);

    QHash<QString, Handler> handlers_;
    QPointer<MessengerEndpoint> peer_;
};

// The two ends of one engine: the host's and the app's.
class MIVORA_ENGINE_EXPORT MessengerPair : public QObject {
    Q_OBJECT
public:
    explicit MessengerPair(QObject* parent = nullptr);
    MessengerEndpoint* host() const { return host_; }
    MessengerEndpoint* app() const { return app_; }

private:
    MessengerEndpoint* host_;
    MessengerEndpoint* app_;
};

} // namespace qz
