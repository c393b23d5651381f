/*
 * Carries byte messages between two endpoints that point at each other, with at most one answer to
 * each message. send() queues a call to the peer's deliver(), which looks up the channel's handler
 * and gives it a MessageReply; the answer is queued back to the sending end. Copies of a reply
 * share one State, whose destructor answers empty if nobody has. Both directions go through the
 * event loop, so neither handler nor callback runs inside the send() that caused it.
 */
#include "messenger.h"

#include <QCoreApplication>
#include <QMutex>

#include <QCoro/QCoroSignal>

namespace qz {

struct MessageReply::State {
    QPointer<MessengerEndpoint> replyTo; // the end that sent the message
    MessengerEndpoint::ReplyCallback onReply;
    QMutex lock;
    bool done = false;

    void answer(const QByteArray& reply) {
        MessengerEndpoint::ReplyCallback cb;
        {
            // The flag is set and the callback taken under one lock, so of two threads answering
            // at once only one gets it.
            QMutexLocker l(&lock);
            if (done) return;
            done = true;
            cb = std::move(onReply);
        }
        // With no callback, or a sender already destroyed, the answer is dropped but still counts
        // as given.
        if (!cb || !replyTo) return;
        // Always later and on the sender's thread, whoever answers.
        QMetaObject::invokeMethod(
            replyTo.data(), [cb = std::move(cb), reply] { cb(reply); }, Qt::QueuedConnection);
    }
    // Runs when the last copy of the reply drops; does nothing if done is already set.
    ~State() { answer({}); }
};

void MessageReply::send(const QByteArray& reply) const {
    if (state_) state_->answer(reply);
}

bool MessageReply::answered() const {
    // A default-made reply has no state: it counts as answered, and send() on it does nothing.
    if (!state_) return true;
    QMutexLocker l(&state_->lock);
    return state_->done;
}

void MessengerEndpoint::setMessageHandler(const QString& channel, Handler handler) {
    if (handler)
        handlers_.insert(channel, std::move(handler));
    else
        handlers_.remove(channel);
}

void MessengerEndpoint::send(const QString& channel, const QByteArray& message, ReplyCallback onReply) {
    MessengerEndpoint* target = peer_;
    if (!target) {
        // Queued even without a peer, so the callback never runs before send() returns.
        if (onReply) QMetaObject::invokeMethod(this, [onReply] { onReply({}); }, Qt::QueuedConnection);
        return;
    }
    QPointer<MessengerEndpoint> self(this);
    QMetaObject::invokeMethod(
        target,
        [target, self, channel, message, onReply = std::move(onReply)]() mutable {
            target->deliver(channel, message, [self, onReply = std::move(onReply)](const QByteArray& r) {
                if (self && onReply) onReply(r);
            });
        },
        Qt::QueuedConnection);
}

void MessengerEndpoint::deliver(const QString& channel, const QByteArray& message, ReplyCallback onReply) {
    auto state = std::make_shared<MessageReply::State>();
    // The peer of the receiving end is the end that sent the message.
    state->replyTo = peer_;
    state->onReply = std::move(onReply);
    MessageReply reply(state);
    // From here only reply and the handler's copies keep the state alive.
    state.reset();
    auto it = handlers_.constFind(channel);
    if (it == handlers_.constEnd()) {
        reply.send({});
        return;
    }
    const Handler handler = it.value(); // a handler may replace itself while it runs
    try {
        handler(message, reply);
    } catch (...) {
        // A throwing handler answers nothing; the reply goes out empty when the last copy drops.
    }
}

namespace {
// Turns the reply callback into a signal, which a coroutine can await.
class ReplyWaiter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done(const QByteArray& reply);
};
} // namespace

QCoro::Task<QByteArray> MessengerEndpoint::sendAsync(QString channel, QByteArray message) {
    ReplyWaiter waiter;
    // The waiter lives in the coroutine's frame; if that is destroyed while waiting, a late reply
    // finds w null.
    QPointer<ReplyWaiter> w(&waiter);
    send(channel, message, [w](const QByteArray& r) {
        if (w) Q_EMIT w->done(r);
    });
    const QByteArray reply = co_await qCoro(&waiter, &ReplyWaiter::done);
    co_return reply;
}

// The pair owns both ends as child objects, and each end's link to the other is a QPointer that
// goes null with it.
MessengerPair::MessengerPair(QObject* parent) : QObject(parent) {
    host_ = new MessengerEndpoint(this);
    app_ = new MessengerEndpoint(this);
    host_->peer_ = app_;
    app_->peer_ = host_;
    host_->setObjectName(QStringLiteral("host"));
    app_->setObjectName(QStringLiteral("app"));
}

} // namespace qz

#include "messenger.moc"
