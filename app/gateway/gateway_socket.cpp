/*
 * Runs the client side of a WebSocket connection over TCP or TLS. open() looks the host up and
 * tries its addresses in overlapping attempts; the first to connect becomes socket_ and the others
 * are dropped. After TLS, where asked for, the HTTP upgrade is sent, and onReadyRead collects the
 * reply before handing later bytes to take(), which turns frames into signals. state_ guards the
 * steps, so late timers and answers fall away. Failures go through fail() and plain endings
 * through end(); both tear the sockets down before they signal, so a receiver may open again at
 * once.
 */
#include "gateway/gateway_socket.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <utility>

#include "clock.h"

namespace qz {

namespace {
// One resolver shared by all sockets, made on first use. While it is empty, open() uses the system
// lookup.
GatewaySocket::Resolver& testResolver() {
    static GatewaySocket::Resolver resolver;
    return resolver;
}

// The system's order, with the families taken in turns from the first one's (RFC 8305): a family
// that does not answer costs one step, not all of its addresses.
QList<QHostAddress> interleaved(const QList<QHostAddress>& addresses) {
    // front() below needs at least one address.
    if (addresses.isEmpty()) return addresses;
    QList<QHostAddress> first, other;
    const auto family = addresses.front().protocol();
    // Order within a family is kept. With A, B and C of the first family and X of the other, the
    // result is A, X, B, C.
    for (const QHostAddress& a : addresses) (a.protocol() == family ? first : other) << a;
    QList<QHostAddress> out;
    for (qsizetype i = 0; i < qMax(first.size(), other.size()); ++i) {
        if (i < first.size()) out << first[i];
        if (i < other.size()) out << other[i];
    }
    return out;
}

// The proxy Qt's sockets would take to the host, if any (none for a direct connection).
std::optional<QNetworkProxy> proxyFor(const QString& host, quint16 port) {
    // Qt lists the proxies in order of preference, and the first usable entry decides: an entry
    // for a direct connection ends the search even if proxies follow it.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(host, port, QString(), QNetworkProxyQuery::TcpSocket));
    for (const QNetworkProxy& p : proxies) {
        if (p.type() == QNetworkProxy::NoProxy || p.type() == QNetworkProxy::DefaultProxy) return std::nullopt;
        // A WebSocket needs a raw two-way stream, so a proxy that cannot tunnel is passed over.
        if (p.capabilities() & QNetworkProxy::TunnelingCapability) return p;
    }
    return std::nullopt;
}

// Used when a lookup brings neither an address nor an error text.
const char* const kHostNotFound = "Host not found";
} // namespace

// Works for later calls of open(). A proxy or a literal address is handled before the resolver is
// asked.
void GatewaySocket::setResolverForTesting(Resolver resolver) { testResolver() = std::move(resolver); }

GatewaySocket::GatewaySocket(QObject* parent) : QObject(parent) {
    // Fires once per start; startAttempt starts it again while addresses remain.
    nextTimer_ = new Timer(this);
    nextTimer_->setSingleShot(true);
    QObject::connect(nextTimer_, &Timer::timeout, this, [this] { startAttempt(); });
}

// Closes everything without a signal.
GatewaySocket::~GatewaySocket() { teardown(); }

// A connection still open is dropped first, without a disconnected signal for it.
void GatewaySocket::open(const QUrl& url) {
    teardown();
    ++opens_;
    url_ = url;
    host_ = url.host();
    tls_ = url.scheme() == QLatin1String("wss");
    // A port in the address wins; otherwise wss gives 443 and any other scheme 80.
    port_ = quint16(url.port(tls_ ? 443 : 80));
    error_.clear();
    head_.clear();
    upgraded_ = closeSent_ = closeReceived_ = false;
    // A fresh reader, so half a frame from the last connection cannot mix with the new one.
    reader_ = wire::FrameReader();
    key_ = wire::newKey();
    lastAttemptError_.clear();
    state_ = QAbstractSocket::HostLookupState;

    if (const std::optional<QNetworkProxy> proxy = proxyFor(host_, port_)) {
        // The proxy resolves the name: one connection, as Qt's own sockets make it.
        state_ = QAbstractSocket::ConnectingState;
        auto* s = new QSslSocket(this);
        s->setProxy(*proxy);
        // Listed like a direct attempt, so the same two handlers serve it. untried_ is empty here,
        // so a failure is final.
        attempts_ << s;
        QObject::connect(s, &QSslSocket::connected, this, [this, s] { attemptConnected(s); });
        QObject::connect(s, &QAbstractSocket::errorOccurred, this, [this, s] { attemptFailed(s); });
        s->connectToHost(host_, port_);
        return;
    }
    // Remembered by the queued calls below: if another open() comes before they run, the numbers
    // differ and the old addresses are dropped.
    const quint64 opened = ++opens_;
    const QHostAddress literal(host_);
    if (!literal.isNull()) {
        // Queued, so that no signal is sent from inside open(), even for an address that is known
        // at once.
        QMetaObject::invokeMethod(this, [this, literal, opened] {
            if (opened == opens_) resolved({literal}, {});
        }, Qt::QueuedConnection);
        return;
    }
    if (const Resolver& resolver = testResolver()) {
        const QList<QHostAddress> addresses = resolver(host_);
        QMetaObject::invokeMethod(this, [this, addresses, opened] {
            if (opened == opens_) resolved(addresses, {});
        }, Qt::QueuedConnection);
        return;
    }
    // The id is kept so that teardown() can cancel the lookup; -1 means none is running.
    lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) {
        lookupId_ = -1;
        resolved(info.addresses(), info.error() == QHostInfo::NoError ? QString() : info.errorString());
    });
}

void GatewaySocket::resolved(const QList<QHostAddress>& addresses, const QString& error) {
    // An answer that arrives after the socket was ended is ignored.
    if (state_ != QAbstractSocket::HostLookupState) return;
    if (addresses.isEmpty()) {
        fail(error.isEmpty() ? QString::fromLatin1(kHostNotFound) : error);
        return;
    }
    state_ = QAbstractSocket::ConnectingState;
    untried_ = interleaved(addresses);
    startAttempt();
}

void GatewaySocket::startAttempt() {
    // The timer may fire after an attempt has won or the socket has ended; then there is nothing
    // to start.
    if (state_ != QAbstractSocket::ConnectingState || untried_.isEmpty()) return;
    const QHostAddress address = untried_.takeFirst();
    auto* s = new QSslSocket(this);
    // open() has already settled on a direct connection, so Qt's application-wide proxy must not
    // step in.
    s->setProxy(QNetworkProxy::NoProxy);
    attempts_ << s;
    QObject::connect(s, &QSslSocket::connected, this, [this, s] { attemptConnected(s); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, this, [this, s] { attemptFailed(s); });
    // An attempt without an answer keeps running while the next address starts beside it. The
    // timer is started before connectToHost, so an error raised inside that call can still stop
    // it.
    if (!untried_.isEmpty()) nextTimer_->start(kNextAddressMs);
    s->connectToHost(address, port_);
}

void GatewaySocket::attemptConnected(QSslSocket* attempt) {
    // The first connection wins; a signal from an attempt already dropped changes nothing.
    if (socket_ || !attempts_.contains(attempt)) return;
    nextTimer_->stop();
    untried_.clear();
    attempts_.removeAll(attempt);
    for (QSslSocket* other : std::as_const(attempts_)) {
        // Cut off before abort(), whose signals would otherwise come back to attemptFailed.
        other->disconnect(this);
        other->abort();
        other->deleteLater();
    }
    attempts_.clear();
    socket_ = attempt;
    // The handlers of the attempt phase are replaced by those of the running connection.
    attempt->disconnect(this);
    QObject::connect(attempt, &QIODevice::readyRead, this, &GatewaySocket::onReadyRead);
    QObject::connect(attempt, &QAbstractSocket::errorOccurred, this, &GatewaySocket::onSocketError);
    QObject::connect(attempt, &QAbstractSocket::disconnected, this, &GatewaySocket::onSocketDisconnected);
    if (!tls_) {
        sendHandshake();
        return;
    }
    // Connected to an address, but the server is the host's: the name is what TLS sends (SNI) and
    // what the certificate must name.
    QObject::connect(attempt, &QSslSocket::encrypted, this, &GatewaySocket::sendHandshake);
    // Must be set before the encryption starts to have an effect on it.
    attempt->setPeerVerifyName(host_);
    attempt->startClientEncryption();
}

void GatewaySocket::attemptFailed(QSslSocket* attempt) {
    // Nothing is removed for an attempt that has already won or been dropped, and its error is
    // ignored.
    if (!attempts_.removeAll(attempt)) return;
    lastAttemptError_ = attempt->errorString();
    attempt->disconnect(this);
    attempt->abort();
    // The attempt is the sender of the signal being handled, so it must not be deleted on the
    // spot.
    attempt->deleteLater();
    // A refused address moves on to the next at once instead of waiting for the timer. With none
    // left, the failure is reported when the last running attempt has failed, with that one's
    // error.
    if (!untried_.isEmpty()) {
        nextTimer_->stop();
        startAttempt();
    } else if (attempts_.isEmpty()) {
        fail(lastAttemptError_);
    }
}

void GatewaySocket::sendHandshake() {
    if (!socket_) return;
    socket_->write(wire::requestHead(url_, key_));
}

void GatewaySocket::onReadyRead() {
    if (!socket_) return;
    const QByteArray bytes = socket_->readAll();
    if (upgraded_) {
        take(bytes);
        return;
    }
    // The reply may come in pieces, so it is collected and read again from its start until
    // complete.
    head_ += bytes;
    const wire::HeadResult head = wire::readReplyHead(head_, key_);
    if (head.state == wire::HeadResult::State::incomplete) return;
    if (head.state == wire::HeadResult::State::failed) {
        fail(head.error);
        return;
    }
    upgraded_ = true;
    state_ = QAbstractSocket::ConnectedState;
    // The server may send frames right behind its reply: of 200 bytes with 180 consumed, the last
    // 20 belong to the first frames.
    const QByteArray rest = head_.mid(head.consumed);
    head_.clear();
    // A receiver of connected() may delete, close or reopen this socket, so both are checked
    // before the rest is read.
    const QPointer<GatewaySocket> self(this);
    Q_EMIT connected();
    if (self && state_ == QAbstractSocket::ConnectedState && !rest.isEmpty()) take(rest);
}

void GatewaySocket::take(const QByteArray& bytes) {
    // Data after the server's close frame has no meaning.
    if (closeReceived_) return;
    QList<wire::FrameReader::Event> events;
    // Messages read before a broken frame are still delivered; the error is dealt with after the
    // loop.
    const bool ok = reader_.feed(bytes, events);
    const QPointer<GatewaySocket> self(this);
    using Kind = wire::FrameReader::Event::Kind;
    for (const wire::FrameReader::Event& e : events) {
        switch (e.kind) {
        case Kind::text: Q_EMIT textMessageReceived(QString::fromUtf8(e.payload)); break;
        case Kind::binary: Q_EMIT binaryMessageReceived(e.payload); break;
        case Kind::ping: writeFrame(wire::Opcode::pong, e.payload); break;
        case Kind::pong: Q_EMIT pong(e.payload); break;
        case Kind::close:
            // The server's close is answered with its code, and the connection ends.
            closeReceived_ = true;
            if (!closeSent_) {
                closeSent_ = true;
                // 1005 stands for "no code given" and may not be sent itself, so it is answered
                // with an empty payload. A close with 1000 is answered with 1000.
                writeFrame(wire::Opcode::close, e.closeCode == 1005 ? QByteArray() : wire::closePayload(e.closeCode, {}));
            }
            state_ = QAbstractSocket::ClosingState;
            if (socket_) socket_->disconnectFromHost();
            return;
        }
        // Checked after each event, because a receiver may have closed or deleted this socket; the
        // remaining events are then dropped.
        if (!self || state_ != QAbstractSocket::ConnectedState) return;
    }
    if (!ok) fail(reader_.error(), reader_.errorCode());
}

// Each frame takes a new random number, since RFC 6455 wants client frames masked with a fresh
// key.
bool GatewaySocket::writeFrame(wire::Opcode opcode, const QByteArray& payload) {
    if (!socket_ || !upgraded_) return false;
    return socket_->write(wire::clientFrame(opcode, payload, QRandomGenerator::global()->generate())) >= 0;
}

qint64 GatewaySocket::sendBinaryMessage(const QByteArray& data) {
    if (state_ != QAbstractSocket::ConnectedState) return -1;
    // Gives the size of the message without the frame's header, or -1 when it was not written.
    return writeFrame(wire::Opcode::binary, data) ? data.size() : -1;
}

qint64 GatewaySocket::sendTextMessage(const QString& text) {
    if (state_ != QAbstractSocket::ConnectedState) return -1;
    const QByteArray utf8 = text.toUtf8();
    // Counts UTF-8 bytes, not characters: "é" gives 2.
    return writeFrame(wire::Opcode::text, utf8) ? utf8.size() : -1;
}

void GatewaySocket::ping(const QByteArray& payload) {
    // A control frame holds at most 125 bytes of payload, so a longer one is cut.
    if (state_ == QAbstractSocket::ConnectedState) writeFrame(wire::Opcode::ping, payload.left(125));
}

void GatewaySocket::close(int code, const QString& reason) {
    if (state_ != QAbstractSocket::ConnectedState || !socket_) {
        // Before the upgrade there is no one to send a close frame to, so the attempt is dropped.
        // A close already under way is left to finish.
        if (state_ != QAbstractSocket::ClosingState) abort();
        return;
    }
    // Marked so that take() does not answer the server's own close frame with a second one.
    closeSent_ = true;
    writeFrame(wire::Opcode::close, wire::closePayload(code, reason));
    state_ = QAbstractSocket::ClosingState;
    // Waits for the written bytes to go out; disconnected then follows from onSocketDisconnected.
    socket_->disconnectFromHost();
}

// Ends at once, without a close frame.
void GatewaySocket::abort() {
    if (state_ == QAbstractSocket::UnconnectedState) return;
    end();
}

void GatewaySocket::onSocketError(QAbstractSocket::SocketError error) {
    // The server's end of the connection is told by disconnected (a cut message there too).
    if (error == QAbstractSocket::RemoteHostClosedError && upgraded_) return;
    if (error == QAbstractSocket::RemoteHostClosedError && !upgraded_) {
        fail(QStringLiteral("connection closed"));
        return;
    }
    fail(socket_ ? socket_->errorString() : QString());
}

void GatewaySocket::onSocketDisconnected() {
    if (state_ == QAbstractSocket::UnconnectedState) return;
    if (!upgraded_) {
        fail(QStringLiteral("connection closed"));
        return;
    }
    // With no close frame on either side, a message cut in half is an error; an end between
    // messages is a plain one.
    if (!closeReceived_ && !closeSent_ && reader_.midMessage()) {
        fail(QStringLiteral("the connection ended in the middle of a message"));
        return;
    }
    end();
}

void GatewaySocket::fail(const QString& error, int closeCode) {
    // Whichever failure comes first is reported, and later ones on the ended socket are ignored.
    if (state_ == QAbstractSocket::UnconnectedState) return;
    error_ = error;
    // A protocol error is told to the server before the connection goes.
    if (closeCode && socket_ && upgraded_ && !closeSent_) {
        closeSent_ = true;
        writeFrame(wire::Opcode::close, wire::closePayload(closeCode, {}));
        // teardown() aborts the socket, which throws away unsent bytes, so the close frame is
        // pushed out now.
        socket_->flush();
    }
    teardown();
    // Ended before anyone hears of it: a receiver may close or open this socket again right away.
    state_ = QAbstractSocket::UnconnectedState;
    const QPointer<GatewaySocket> self(this);
    Q_EMIT errorOccurred(error);
    // A receiver of errorOccurred may have deleted this socket.
    if (self) Q_EMIT disconnected();
}

void GatewaySocket::end() {
    teardown();
    if (state_ == QAbstractSocket::UnconnectedState) return;
    state_ = QAbstractSocket::UnconnectedState;
    Q_EMIT disconnected();
}

// Stops the timer, the lookup and the sockets. It sends none of this class's signals and leaves
// state_ to its callers.
void GatewaySocket::teardown() {
    if (nextTimer_) nextTimer_->stop();
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    untried_.clear();
    // The list is emptied before the loop, so nothing called from it finds these sockets still
    // listed.
    const QList<QSslSocket*> attempts = std::exchange(attempts_, {});
    for (QSslSocket* s : attempts) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    if (QSslSocket* s = std::exchange(socket_, nullptr)) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

} // namespace qz
