// The WebSocket upgrade on "/ws" and the hook the gateway module plugs into.

#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include "dev_fixture.h"
#include "dev_request.h"
#include "qz_test.h"

using namespace qz::dev;

// Dials a DevServer over WebSocket and checks which handshakes end up at the handler given to
// setWebSocketHandler and which are turned away by a missing handler, another path, a fault or a
// gate. Handshakes and messages finish asynchronously, so the tests record what happened in locals
// captured by reference and wait on those with waitUntil. Declaring Fault as a metatype lets it
// travel through the QtTest data table and come back out of QFETCH.
Q_DECLARE_METATYPE(qz::dev::Fault)

class DevServerGatewayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void upgradeReachesTheHook();
    void withoutAHookSocketsAreClosed();
    void otherPathsAreNotUpgraded();
    void faultsRefuseTheUpgrade_data();
    void faultsRefuseTheUpgrade();
    void gateRefusesWithAPlainReply();
};

void DevServerGatewayTest::upgradeReachesTheHook() {
    TestServer srv;
    // Turns null by itself when the socket object is destroyed, which the last check of this test
    // relies on.
    QPointer<QWebSocket> serverSide;
    QUrlQuery seen;
    srv->setWebSocketHandler([&](QWebSocket* ws) {
        serverSide = ws;
        seen = QUrlQuery(ws->requestUrl());
        // Using ws as the context object ends this connection together with the socket, so the
        // captured pointer is not used after it.
        QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws, [ws](const QByteArray& m) { ws->sendBinaryMessage("echo:" + m); });
    });
    QWebSocket client;
    QByteArray got;
    QObject::connect(&client, &QWebSocket::binaryMessageReceived, &client, [&](const QByteArray& m) { got = m; });
    client.open(QUrl(srv.wsOrigin() + "/ws?sendID=1000000001&token=abc&platformID=5&sdkType=js"));
    // Both ends are needed: the client must be connected before it can send, and the handler must
    // have run before the recorded query is read.
    QVERIFY(qz::test::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState && serverSide; }));
    QCOMPARE(seen.queryItemValue(QStringLiteral("sendID")), QStringLiteral("1000000001"));
    QCOMPARE(seen.queryItemValue(QStringLiteral("sdkType")), QStringLiteral("js"));
    client.sendBinaryMessage("hi");
    QVERIFY(qz::test::waitUntil([&] { return !got.isEmpty(); }));
    QCOMPARE(got, QByteArray("echo:hi"));
    // An upgrade goes into the request log like any other request.
    QCOMPARE(srv->requestsTo(QStringLiteral("/ws")).size(), 1);

    // The server side goes away on its own once the client leaves.
    client.close();
    // Nothing in the test deletes the server's socket, so a null pointer here means the server
    // side released it.
    QVERIFY(qz::test::waitUntil([&] { return serverSide.isNull(); }));
}

void DevServerGatewayTest::withoutAHookSocketsAreClosed() {
    TestServer srv;
    QWebSocket client;
    bool disconnected = false;
    QObject::connect(&client, &QWebSocket::disconnected, &client, [&] { disconnected = true; });
    client.open(QUrl(srv.wsOrigin() + "/ws"));
    QVERIFY(qz::test::waitUntil([&] { return disconnected; }));
}

void DevServerGatewayTest::otherPathsAreNotUpgraded() {
    TestServer srv;
    int calls = 0;
    srv->setWebSocketHandler([&](QWebSocket*) { ++calls; });
    QWebSocket client;
    bool failed = false;
    // QWebSocket::error is both a getter and a signal, so the overload has to be picked by its
    // argument. Either this signal or disconnected counts as a refusal.
    QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &client, [&] { failed = true; });
    QObject::connect(&client, &QWebSocket::disconnected, &client, [&] { failed = true; });
    client.open(QUrl(srv.wsOrigin() + "/api/ws"));
    QVERIFY(qz::test::waitUntil([&] { return failed; }));
    QCOMPARE(calls, 0);
}

void DevServerGatewayTest::faultsRefuseTheUpgrade_data() {
    QTest::addColumn<Fault>("fault");
    // Three ways to refuse: the connection closed without an answer, a bare HTTP status, and an
    // API error code.
    QTest::newRow("dropped") << Fault::dropConnection();
    QTest::newRow("status") << Fault::status(503, "busy");
    QTest::newRow("error") << Fault::error(1502);
}

void DevServerGatewayTest::faultsRefuseTheUpgrade() {
    TestServer srv;
    int calls = 0;
    srv->setWebSocketHandler([&](QWebSocket*) { ++calls; });
    QFETCH(Fault, fault);
    // One shot, so it is spent on the first dial and the second one below gets through.
    srv->setFault(QStringLiteral("/ws"), fault.oneShot());
    QWebSocket client;
    bool failed = false;
    QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &client, [&] { failed = true; });
    QObject::connect(&client, &QWebSocket::disconnected, &client, [&] { failed = true; });
    client.open(QUrl(srv.wsOrigin() + "/ws"));
    QVERIFY(qz::test::waitUntil([&] { return failed; }));
    QCOMPARE(calls, 0);

    QWebSocket again;
    again.open(QUrl(srv.wsOrigin() + "/ws"));
    // The count covers both dials, so exactly 1 means that the refused one never reached the
    // handler.
    QVERIFY(qz::test::waitUntil([&] { return calls == 1; }));
}

// A gate's reply is the whole answer to the handshake: no upgrade, the handler never sees it; a
// dial the gate lets through is upgraded as before.
void DevServerGatewayTest::gateRefusesWithAPlainReply() {
    TestServer srv;
    int calls = 0;
    // The second argument is the gate. A Reply refuses the handshake, and nullopt lets it go on to
    // the handler.
    srv->setWebSocketHandler([&](QWebSocket*) { ++calls; }, [](const Request& req) -> std::optional<Reply> {
        if (req.query.hasQueryItem(QStringLiteral("no"))) return Reply::text(401, "refused");
        return std::nullopt;
    });
    // A plain TCP socket, because the test needs the raw status line and body of the refusal,
    // which QWebSocket does not hand out.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, srv->port());
    QVERIFY(raw.waitForConnected(5000));
    raw.write("GET /ws?no=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray got;
    QVERIFY(qz::test::waitUntil([&] {
        // The answer may come in pieces, so they are gathered; the body comes last, so its text at
        // the end marks a complete reply.
        got += raw.readAll();
        return got.endsWith("refused");
    }));
    QVERIFY(got.startsWith("HTTP/1.1 401 "));
    QCOMPARE(calls, 0);

    QWebSocket client;
    // Same path and same gate, but the query has no "no" item, so the gate returns nullopt.
    client.open(QUrl(srv.wsOrigin() + "/ws?yes=1"));
    QVERIFY(qz::test::waitUntil([&] { return calls == 1; }));
}

QZ_TEST(DevServerGatewayTest)
#include "devserver_gateway_test.moc"
