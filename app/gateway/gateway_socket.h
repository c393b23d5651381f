#pragma once
// The gateway's WebSocket client socket. Qt's own WebSocket connects through a socket that tries a
// name's addresses one after another, waiting up to 30 s on each, and cannot be handed a socket
// already connected; a name with a silent IPv6 address beside a live IPv4 one then keeps the link
// down for half a minute. This one resolves the name itself and races the addresses (the next one
// starts 250 ms after the last, or at once when one fails; the first connected wins), then speaks
// TLS for wss with the server's name (SNI and the certificate's name check) and the WebSocket wire
// (gateway_wire.h). When a proxy applies to the host, one connection goes through it by name, as
// Qt's sockets do.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "gateway/gateway_wire.h"

class QSslSocket;

namespace qz {

class Timer;

class GatewaySocket : public QObject {
    Q_OBJECT
public:
    // Answers a host name with its addresses in the order the system gives them; tests put a
    // resolver of their own in (none: the system's, through QHostInfo).
    using Resolver = std::function<QList<QHostAddress>(const QString& host)>;
    static void setResolverForTesting(Resolver resolver);
    // How long an address may connect alone before the next one starts beside it.
    static constexpr qint64 kNextAddressMs = 250;

    explicit GatewaySocket(QObject* parent = nullptr);
    ~GatewaySocket() override;

    // ws:// or wss://. The outcome is told by connected() or errorOccurred() and disconnected().
    void open(const QUrl& url);
    QUrl requestUrl() const { return url_; }
    QAbstractSocket::SocketState state() const { return state_; }
    QString errorString() const { return error_; }

    // The message's size once queued, -1 when the link is not up.
    qint64 sendBinaryMessage(const QByteArray& data);
    qint64 sendTextMessage(const QString& text);
    void ping(const QByteArray& payload = {});
    // The closing handshake: a close frame with the code, then the end of the connection.
    void close(int code = wire::kCloseNormal, const QString& reason = {});
    // Ends at once, without a close frame.
    void abort();

Q_SIGNALS:
    void connected();
    // Once per open() that got under way, when it ends for whatever reason.
    void disconnected();
    void errorOccurred(const QString& error);
    void textMessageReceived(const QString& text);
    void binaryMessageReceived(const QByteArray& data);
    void pong(const QByteArray& payload);

private:
    void resolved(const QList<QHostAddress>& addresses, const QString& error);
    void startAttempt();
    void attemptConnected(QSslSocket* attempt);
    void attemptFailed(QSslSocket* attempt);
    void sendHandshake();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketDisconnected();
    void take(const QByteArray& bytes);
    bool writeFrame(wire::Opcode opcode, const QByteArray& payload);
    void fail(const QString& error, int closeCode = 0);
    void end();
    void teardown();

    QUrl url_;
    // Bumped by each open(): a lookup answered for an earlier one is dropped.
    quint64 opens_ = 0;
    QString host_;
    quint16 port_ = 0;
    bool tls_ = false;
    QAbstractSocket::SocketState state_ = QAbstractSocket::UnconnectedState;
    QString error_;
    int lookupId_ = -1;
    QList<QHostAddress> untried_;
    QList<QSslSocket*> attempts_;
    QString lastAttemptError_;
    Timer* nextTimer_ = nullptr;
    QSslSocket* socket_ = nullptr;
    QByteArray key_;
    QByteArray head_;
    bool upgraded_ = false;
    bool closeSent_ = false;
    bool closeReceived_ = false;
    wire::FrameReader reader_;
};

} // namespace qz
