// The gateway's socket over real connections: a name whose IPv6 address is silent beside a live
// IPv4 one links up at once over ws and wss (TLS sends the name and checks the certificate for it,
// though the connection went to an address), and servers that answer the upgrade or the frames
// wrongly end the socket with an error and no message handed on.

#include <QFile>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <poll.h>

#include "gateway/gateway_socket.h"
#include "gateway_fixture.h"
#include "server/token_refusals.h"

using namespace qz;
using qz::test::await;
using qz::test::waitUntil;
namespace demo = qz::dev::demo;

namespace {

const QString kName = QStringLiteral("gateway.mivora.test");

// An IPv6 endpoint that never answers: [::1]:port listening with a backlog of one connection that
// is made and never accepted, so the kernel drops every further SYN (the connect hangs, as on a
// broken IPv6 route). Not available where this machine has no ::1.
class SilentIpv6 {
public:
    explicit SilentIpv6(quint16 port) {
        listener_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (listener_ < 0) return;
        const int one = 1;
        ::setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(port);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 0) != 0) return;
        // The one connection the backlog holds; once it is made, the queue is full.
        filler_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        pollfd p{filler_, POLLOUT, 0};
        ok_ = ::poll(&p, 1, 5000) == 1 && (p.revents & POLLOUT);
    }
    ~SilentIpv6() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    bool ok() const { return ok_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    bool ok_ = false;
};

QSslCertificate nameCertificate() {
    QFile f(test::sourcePath(QStringLiteral("tests/gateway/data/gateway-tls.crt")));
    f.open(QIODevice::ReadOnly);
    return QSslCertificate(f.readAll());
}

// Trusts the test certificate (made out to kName) while it lives.
struct TrustName {
    QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    TrustName() {
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(nameCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustName() { QSslConfiguration::setDefaultConfiguration(before); }
};

// A wss gateway on 127.0.0.1 with the certificate for kName: it accepts every dial (isMsgResp).
struct SecureGateway {
    QWebSocketServer server{QStringLiteral("secure"), QWebSocketServer::SecureMode};
    int dials = 0;
    QList<QWebSocket*> peers;
    SecureGateway() {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(nameCertificate());
        QFile key(test::sourcePath(QStringLiteral("tests/gateway/data/gateway-tls.key")));
        key.open(QIODevice::ReadOnly);
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        server.setSslConfiguration(config);
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            QWebSocket* peer = server.nextPendingConnection();
            ++dials;
            peers << peer;
            peer->sendTextMessage(QStringLiteral(R"({"errCode":0,"errMsg":"","errDlt":""})"));
        });
    }
};

// A server that reads the upgrade request and answers with a script: "{accept}" stands for the
// right Sec-WebSocket-Accept. What the client sends after its request is kept. As a proxy, it first
// takes a CONNECT request and opens the tunnel.
struct ScriptServer {
    QTcpServer server;
    QByteArray script;
    bool closeAfter = false;
    bool proxy = false;
    QByteArray connectLine;
    QByteArray fromClient;
    QPointer<QTcpSocket> peer;
    ScriptServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            auto buffer = std::make_shared<QByteArray>();
            auto upgraded = std::make_shared<bool>(false);
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, buffer, upgraded] {
                if (*upgraded) {
                    fromClient += peer->readAll();
                    return;
                }
                *buffer += peer->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                if (proxy && connectLine.isEmpty()) {
                    connectLine = buffer->left(buffer->indexOf("\r\n"));
                    buffer->remove(0, end + 4);
                    peer->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    return;
                }
                *upgraded = true;
                fromClient += buffer->mid(end + 4);
                const qsizetype at = buffer->indexOf("Sec-WebSocket-Key: ") + 19;
                const QByteArray key = buffer->mid(at, buffer->indexOf('\r', at) - at);
                peer->write(QByteArray(script).replace("{accept}", wire::acceptFor(key)));
                if (closeAfter) peer->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.serverPort())); }
};

const QByteArray kUpgrade =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n";

// The signals of a socket, in order, as text. Like the gateway, it closes the socket as soon as it
// hears of an error or an end.
struct Log {
    QStringList lines;
    explicit Log(GatewaySocket& s) {
        QObject::connect(&s, &GatewaySocket::connected, &s, [this] { lines << QStringLiteral("connected"); });
        QObject::connect(&s, &GatewaySocket::textMessageReceived, &s, [this](const QString& t) { lines << QStringLiteral("text:") + t; });
        QObject::connect(&s, &GatewaySocket::binaryMessageReceived, &s,
                         [this](const QByteArray& b) { lines << QStringLiteral("binary:%1").arg(b.size()); });
        QObject::connect(&s, &GatewaySocket::errorOccurred, &s, [this, &s](const QString& e) {
            lines << QStringLiteral("error:") + e;
            s.close();
        });
        QObject::connect(&s, &GatewaySocket::disconnected, &s, [this, &s] {
            lines << QStringLiteral("disconnected");
            s.close();
        });
    }
    bool ended() const { return lines.contains(QStringLiteral("disconnected")); }
};

// Client frames as a server reads them: "opcode:payload" each (unmasked), or "unmasked!".
QStringList clientFrames(QByteArray bytes) {
    QStringList out;
    while (bytes.size() >= 6) {
        if (!(quint8(bytes[1]) & 0x80)) return out << QStringLiteral("unmasked!");
        const int n = quint8(bytes[1]) & 0x7f;   // small frames only here
        if (bytes.size() < 6 + n) break;
        QByteArray payload = bytes.mid(6, n);
        for (int i = 0; i < n; ++i) payload[i] = char(payload[i] ^ bytes[2 + i % 4]);
        out << QStringLiteral("%1:").arg(quint8(bytes[0]) & 0x0f) + QString::fromLatin1(payload.toHex());
        bytes.remove(0, 6 + n);
    }
    return out;
}

} // namespace

class GatewaySocketTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        GatewaySocket::setResolverForTesting({});
        TokenRefusals::resetForTesting();
    }

    // The name answers [silent ::1, live 127.0.0.1] (the system's order puts IPv6 first): the
    // link is up as soon as the next address is tried beside the silent one, over ws (the loopback
    // backend) and wss, not after the 30 s a socket waits on each address.
    void silentIpv6BesideLiveIpv4_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("ws") << false;
        QTest::newRow("wss") << true;
    }
    void silentIpv6BesideLiveIpv4() {
        QFETCH(bool, tls);
        test::GatewayWorld w;
        TrustName trust;
        SecureGateway secure;
        const quint16 port = tls ? secure.server.serverPort() : quint16(QUrl(w.srv->origin()).port());
        SilentIpv6 silent(port);
        if (!silent.ok()) QSKIP("no IPv6 loopback here to leave silent");
        QStringList asked;
        GatewaySocket::setResolverForTesting([&asked](const QString& host) {
            asked << host;
            return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)};
        });
        test::GatewayWorld::pointAt(QStringLiteral("%1://%2:%3").arg(tls ? "https" : "http", kName).arg(port));
        ImGateway* g = tls ? w.gateway(demo::kAlice, QStringLiteral("tok")) : w.gateway(demo::kAlice);
        auto task = g->connect();
        // The silent address is tried first; 250 ms later the next one starts beside it.
        QVERIFY(waitUntil([&] { return w.clock->nextDueIn() == GatewaySocket::kNextAddressMs; }));
        QVERIFY(!g->isAlive());
        w.clock->advance(GatewaySocket::kNextAddressMs);
        QVERIFY(waitUntil([&] { return g->isAlive(); }, 10000));
        test::finishConnect(*w.clock, task);
        QCOMPARE(asked, QStringList{kName});
        if (tls) QCOMPARE(secure.dials, 1);
        else QCOMPARE(w.hub().connectionCount(demo::kAliceID), 1);
    }

    // TLS to an address still checks the certificate against the server's name: a name the
    // certificate does not hold is refused before any byte of the upgrade is sent.
    void certificateIsCheckedForTheName() {
        FakeClock clock;
        TrustName trust;
        SecureGateway secure;
        GatewaySocket::setResolverForTesting([](const QString&) { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; });
        for (const QString& name : {QStringLiteral("other.mivora.test"), kName}) {
            GatewaySocket s;
            Log log(s);
            s.open(QUrl(QStringLiteral("wss://%1:%2/ws").arg(name).arg(secure.server.serverPort())));
            QVERIFY(waitUntil([&] { return log.lines.contains(QStringLiteral("connected")) || log.ended(); }));
            if (name == kName) {
                QVERIFY(waitUntil([&] { return log.lines.size() == 2; }));
                QCOMPARE(log.lines, (QStringList{"connected", R"(text:{"errCode":0,"errMsg":"","errDlt":""})"}));
            } else {
                QCOMPARE(log.lines.size(), 2);
                QVERIFY2(log.lines[0].contains(QLatin1String("host name did not match")), qPrintable(log.lines[0]));
                QCOMPARE(secure.dials, 0);
            }
        }
    }

    // The TLS hello names the server (SNI), not the address connected to.
    void helloNamesTheServer() {
        FakeClock clock;
        QTcpServer raw;
        raw.listen(QHostAddress::LocalHost, 0);
        QByteArray hello;
        QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
            QTcpSocket* s = raw.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [&hello, s] { hello += s->readAll(); });
        });
        GatewaySocket::setResolverForTesting([](const QString&) { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; });
        GatewaySocket s;
        s.open(QUrl(QStringLiteral("wss://%1:%2/ws").arg(kName).arg(raw.serverPort())));
        QVERIFY(waitUntil([&] { return hello.contains(kName.toLatin1()); }));
        QVERIFY(!hello.contains("127.0.0.1"));
    }

    // Every address refused: the socket's own error, once, and the end.
    void everyAddressRefused() {
        FakeClock clock;
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        GatewaySocket::setResolverForTesting([](const QString&) {
            return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost), QHostAddress(QStringLiteral("127.0.0.3"))};
        });
        GatewaySocket s;
        Log log(s);
        s.open(QUrl(QStringLiteral("ws://%1:%2/ws").arg(kName).arg(port)));
        QVERIFY(waitUntil([&] { return log.ended(); }));
        QCOMPARE(log.lines, (QStringList{"error:Connection refused", "disconnected"}));
    }

    void serverAnswers_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("messages, then the TCP end")
            << kUpgrade + "\x81\x02hi\x82\x03" "abc" << true << QStringList{"connected", "text:hi", "binary:3", "disconnected"};
        QTest::newRow("frames in the reply's packet") << kUpgrade + "\x81\x02hi" << false << QStringList{"connected", "text:hi"};
        QTest::newRow("plain HTTP refusal") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n") << false
                                            << QStringList{"error:Unhandled http status code: 401 (Unauthorized).", "disconnected"};
        QTest::newRow("bad accept key") << QByteArray(kUpgrade).replace("{accept}", "AAAA") << false
                                        << QStringList{"error:the server's handshake reply has a wrong Sec-WebSocket-Accept", "disconnected"};
        QTest::newRow("oversized head") << "HTTP/1.1 101 Switching Protocols\r\nX: " + QByteArray(40000, 'x') << false
                                        << QStringList{"error:the server's handshake reply is too large", "disconnected"};
        QTest::newRow("closed before the reply") << QByteArray() << true << QStringList{"error:connection closed", "disconnected"};
        QTest::newRow("close mid-frame") << kUpgrade + "\x81\x05he" << true
                                         << QStringList{"connected", "error:the connection ended in the middle of a message", "disconnected"};
        QTest::newRow("masked server frame") << kUpgrade + QByteArray("\x81\x82\0\0\0\0hi", 8) << false
                                             << QStringList{"connected", "error:the server sent a masked frame", "disconnected"};
        QTest::newRow("bad opcode") << kUpgrade + QByteArray("\x83\x00", 2) << false
                                    << QStringList{"connected", "error:the server sent a frame with unknown opcode 3", "disconnected"};
        QTest::newRow("oversized message") << kUpgrade + QByteArray("\x82\x7f\0\0\0\x01\0\0\0\0", 10) << false
                                           << QStringList{"connected", "error:the server sent a message that is too large", "disconnected"};
    }
    void serverAnswers() {
        QFETCH(QByteArray, script);
        QFETCH(bool, closeAfter);
        QFETCH(QStringList, log);
        FakeClock clock;
        ScriptServer srv;
        srv.script = script;
        srv.closeAfter = closeAfter;
        GatewaySocket s;
        Log seen(s);
        s.open(srv.url());
        QVERIFY(waitUntil([&] { return seen.lines.size() >= log.size(); }));
        QTest::qWait(20);   // nothing more comes
        QCOMPARE(seen.lines, log);
        // A protocol error is told to the server with its close code.
        if (log.size() == 3 && !closeAfter) {
            QVERIFY(waitUntil([&] { return !clientFrames(srv.fromClient).isEmpty(); }));
            QVERIFY(clientFrames(srv.fromClient)[0].startsWith(QLatin1String("8:03")));
        }
    }

    // A ping is answered with a pong of its payload, the server's close with a close of its code;
    // our frames are masked.
    void pingAndCloseAreAnswered() {
        FakeClock clock;
        ScriptServer srv;
        srv.script = kUpgrade + "\x89\x02pq\x88\x02\x03\xe9";
        GatewaySocket s;
        Log log(s);
        s.open(srv.url());
        QVERIFY(waitUntil([&] { return log.ended(); }));
        QCOMPARE(log.lines, (QStringList{"connected", "disconnected"}));
        QVERIFY(waitUntil([&] { return clientFrames(srv.fromClient).size() == 2; }));
        QCOMPARE(clientFrames(srv.fromClient), (QStringList{"10:7071", "8:03e9"}));
        QCOMPARE(s.sendBinaryMessage("late"), qint64(-1));
    }

    // A proxy that applies gets one connection, asked for by the server's name (it resolves it):
    // no address of ours is tried.
    void proxyGetsTheName() {
        FakeClock clock;
        ScriptServer proxy;
        proxy.proxy = true;
        proxy.script = kUpgrade + "\x81\x02hi";
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.server.serverPort()));
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        int resolved = 0;
        GatewaySocket::setResolverForTesting([&resolved](const QString&) {
            ++resolved;
            return QList<QHostAddress>{};
        });
        GatewaySocket s;
        Log log(s);
        s.open(QUrl(QStringLiteral("ws://%1:4321/ws").arg(kName)));
        QVERIFY(waitUntil([&] { return log.lines.size() == 2; }));
        QCOMPARE(log.lines, (QStringList{"connected", "text:hi"}));
        QCOMPARE(proxy.connectLine, QByteArray("CONNECT gateway.mivora.test:4321 HTTP/1.1"));
        QCOMPARE(resolved, 0);
    }

    // Our own close: the close frame with the code, then the end.
    void closeSendsTheCode() {
        FakeClock clock;
        ScriptServer srv;
        srv.script = kUpgrade;
        GatewaySocket s;
        Log log(s);
        s.open(srv.url());
        QVERIFY(waitUntil([&] { return log.lines.contains(QStringLiteral("connected")); }));
        QCOMPARE(s.sendTextMessage(QStringLiteral("x")), qint64(1));
        s.close(1000, QStringLiteral("bye"));
        QVERIFY(waitUntil([&] { return log.ended(); }));
        QVERIFY(waitUntil([&] { return clientFrames(srv.fromClient).size() == 2; }));
        QCOMPARE(clientFrames(srv.fromClient), (QStringList{"1:78", "8:03e8627965"}));
    }
};
QZ_TEST(GatewaySocketTest)

#include "gateway_socket_test.moc"
