// The gateway against a hand-driven WebSocket server, for frames a well-behaved server never
// sends: text frames, undecodable frames, bad Base64, acknowledgements with odd error codes.

#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QTest>

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "gateway/im_gateway.h"
#include "gateway_fixture.h"
#include "im_store_msg.h"
#include "server/friendly_error.h"
#include "server/token_refusals.h"

using namespace qz;
using qz::test::await;
using qz::test::waitUntil;
using Json = nlohmann::ordered_json;

namespace {

// A real WebSocket server on loopback whose messages the test writes by hand. It runs in the
// test's own thread, so nothing is accepted or received until the event loop turns: wait with
// waitUntil before reading the peer, the dial count or the frames.
struct RawServer {
    QWebSocketServer server{QStringLiteral("raw"), QWebSocketServer::NonSecureMode};
    // The socket of the latest dial only; a redial replaces it, and the pointer turns null by
    // itself once the socket is deleted.
    QPointer<QWebSocket> peer;
    // The client's binary frames in order of arrival, kept across dials. One that is not JSON is
    // stored as a discarded value, so the size still counts it.
    QList<Json> frames;
    int dials = 0;
    // What the server says first to a dial made with isMsgResp (the link is up once it says 0).
    std::function<void(QWebSocket*)> answer = [](QWebSocket* ws) {
        ws->sendTextMessage(QStringLiteral(R"({"errCode":0,"errMsg":"","errDlt":""})"));
    };

    RawServer() {
        // Port 0 lets the system pick a free port, so origin() has its real number only after this
        // call.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            ++dials;
            // Read at the moment of the dial, so a test may still replace it after building the
            // world, as long as it does so before connect().
            if (answer) answer(peer);
            // Parsing is told not to throw, since an exception must not leave a slot.
            QObject::connect(peer, &QWebSocket::binaryMessageReceived, peer,
                             [this](const QByteArray& b) { frames << Json::parse(b.toStdString(), nullptr, false); });
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // Needs a live peer: call it only after up() has returned true.
    void sendJson(const Json& j) { peer->sendBinaryMessage(QByteArray::fromStdString(j.dump())); }
    // Counts the frames that sendText puts on the wire. The is_object() check comes first because
    // value() throws on anything that is not an object, a discarded frame included.
    int sends() const {
        int n = 0;
        for (const auto& f : frames)
            if (f.is_object() && f.value("reqIdentifier", 0) == 1003) ++n;
        return n;
    }
    QString lastIncr() const {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->is_object() && it->value("reqIdentifier", 0) == 1003) return QString::fromStdString(it->value("msgIncr", ""));
        return {};
    }
};

// One gateway for user u1 on a fake clock, dialling the raw server. The gateway is made in the
// constructor body, not as a member initialiser, because pointAt must first be given the server's
// origin.
struct RawWorld {
    FakeClock clock;
    RawServer raw;
    std::unique_ptr<ImGateway> gw;

    RawWorld() {
        test::GatewayWorld::pointAt(raw.origin());
        gw = std::make_unique<ImGateway>(Session{QStringLiteral("u1"), QStringLiteral("tok"), {}, {}});
    }
    // An exception leaving a destructor would end the whole test run, so a failing close is
    // swallowed. The gateway goes before the endpoint configuration is cleared, and the clearing
    // keeps the next test from inheriting this server's address.
    ~RawWorld() {
        try {
            await(gw->close());
        } catch (...) {
        }
        gw.reset();
        Endpoints::setConfigForTesting(std::nullopt);
    }
    // Waits for both ends, since tests use the peer straight afterwards, then lets finishConnect
    // complete the connect task with the fake clock. It gives false if the link does not come in
    // time, so callers wrap it in QVERIFY.
    bool up() {
        auto task = gw->connect();
        if (!waitUntil([this] { return gw->isAlive() && raw.peer; })) return false;
        test::finishConnect(clock, task);
        return true;
    }
};

// The encoded body of a push with one message from u2 to u1; callers still have to Base64 it. The
// client ID follows the text, "ok" giving "c-ok", so different texts make different messages.
QByteArray pushBody(const QString& text) {
    dev::MsgData m;
    m.sendID = QStringLiteral("u2");
    m.recvID = QStringLiteral("u1");
    m.clientMsgID = QStringLiteral("c-") + text;
    m.contentType = 101;
    m.content = text.toUtf8();
    dev::PushMessages p;
    p.msgs[QStringLiteral("si_u1_u2")].msgs << m;
    return p.encode();
}

} // namespace

class RawGatewayTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void firstFramesAndQuery() {
        RawWorld w;
        QVERIFY(w.up());
        const QUrlQuery q(w.raw.peer->requestUrl());
        QCOMPARE(w.raw.peer->requestUrl().path(), QStringLiteral("/ws"));
        // With the seven names checked around it, the exact count shows that no further parameter
        // is sent.
        QCOMPARE(q.queryItems().size(), 7);
        QCOMPARE(q.queryItems()[0].first, QStringLiteral("sendID"));
        QCOMPARE(q.queryItemValue(QStringLiteral("token")), QStringLiteral("tok"));
        QCOMPARE(q.queryItemValue(QStringLiteral("platformID")), QStringLiteral("5"));
        QVERIFY(q.queryItemValue(QStringLiteral("operationID")).startsWith(QLatin1String("conn-")));
        QCOMPARE(q.queryItemValue(QStringLiteral("sdkType")), QStringLiteral("js"));
        QCOMPARE(q.queryItemValue(QStringLiteral("isBackground")), QStringLiteral("false"));
        QCOMPARE(q.queryItemValue(QStringLiteral("isMsgResp")), QStringLiteral("true"));
        // A ping right away, with its keys in order.
        QVERIFY(waitUntil([&] { return w.raw.frames.size() == 1; }));
        // The reference holds because nothing below runs the event loop, which could append a
        // frame and move the list's storage.
        const Json& ping = w.raw.frames[0];
        QStringList keys;
        // The ordered JSON type keeps the keys as they stood on the wire; the plain one would sort
        // them and hide a changed order.
        for (auto it = ping.begin(); it != ping.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"reqIdentifier", "token", "sendID", "operationID", "msgIncr", "data"}));
        QCOMPARE(ping["reqIdentifier"].get<int>(), 1001);
        QCOMPARE(ping["data"].get<std::string>(), std::string());
        QVERIFY(QString::fromStdString(ping["msgIncr"].get<std::string>()).startsWith(QLatin1String("ping-")));
    }

    void oddFramesKeepTheLink() {
        RawWorld w;
        QVERIFY(w.up());
        QSignalSpy inbox(w.gw.get(), &ImGateway::messages);
        QSignalSpy kicked(w.gw.get(), &ImGateway::kicked);
        QSignalSpy link(w.gw.get(), &ImGateway::link);
        w.raw.peer->sendBinaryMessage("\xff\xfe not utf-8");
        w.raw.peer->sendBinaryMessage("[1,2]");
        w.raw.sendJson({{"reqIdentifier", 2001}, {"data", "@@not base64@@"}});
        // Valid Base64 this time, but of a body cut to 5 bytes, so it fails one step later than
        // the frame above.
        w.raw.sendJson({{"reqIdentifier", 2001}, {"data", pushBody("cut").left(5).toBase64().toStdString()}});
        // The request number as text still counts: this is the one frame here that can raise the
        // single kick expected below.
        w.raw.sendJson({{"reqIdentifier", "2002"}});
        // Nested beyond reason: dropped like any frame that does not decode.
        w.raw.peer->sendBinaryMessage("{\"reqIdentifier\":2001,\"data\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
        // A push sent as a text frame, its request number as a fraction, is read.
        w.raw.peer->sendTextMessage(QString::fromStdString(
            Json{{"reqIdentifier", 2000.6}, {"data", pushBody("ok").toBase64().toStdString()}}.dump()));
        // Frames of one connection arrive in order, so once the last push is in, the odd ones
        // before it have been handled and a count of 1 shows they delivered nothing. Its number
        // 2000.6 is taken as 2001, rounded; cut off, it would be 2000.
        QVERIFY(waitUntil([&] { return inbox.count() == 1 && kicked.count() == 1; }));
        QCOMPARE(inbox[0][0].value<TextMessage>().text(), QStringLiteral("ok"));
        QVERIFY(w.gw->isAlive());
        // The kick is only signalled: at this point it has neither dropped the link nor reported a
        // change of it.
        QVERIFY(link.isEmpty());
    }

    void anyFrameCountsAsLife() {
        RawWorld w;
        QVERIFY(w.up());
        // Made after up(), so the link's coming up is not recorded and the first entry can be its
        // loss.
        QSignalSpy link(w.gw.get(), &ImGateway::link);
        w.clock.advance(8500);   // heartbeat at 10 s: a ping the server never answers
        // The first frame is the ping sent on connecting, the second this heartbeat.
        QVERIFY(waitUntil([&] { return w.raw.frames.size() == 2; }));
        QSignalSpy inbox(w.gw.get(), &ImGateway::messages);
        w.raw.peer->sendBinaryMessage("garbage");   // undecodable, but a sign of life
        // The garbage raises no signal to wait for. This push follows it on the same socket, so
        // its arrival shows that the garbage has been through the gateway too.
        w.raw.sendJson({{"reqIdentifier", 2001}, {"data", pushBody("seen").toBase64().toStdString()}});
        QVERIFY(waitUntil([&] { return inbox.count() == 1; }));
        w.clock.advance(10000);
        // A third ping instead of a loss: the second never got a reply of its own, yet the frames
        // after it were enough.
        QVERIFY(waitUntil([&] { return w.raw.frames.size() == 3; }));
        QVERIFY(w.gw->isAlive());
        w.clock.advance(10000);  // this time nothing came after the ping
        QVERIFY(waitUntil([&] { return link.count() >= 1; }));
        QCOMPARE(link[0][0].toBool(), false);
    }

    void acknowledgementCodes_data() {
        QTest::addColumn<QByteArray>("ack");     // JSON with %1 for the client ID
        QTest::addColumn<QString>("error");      // empty: accepted
        QTest::newRow("errCode text 0") << QByteArray(R"({"reqIdentifier":1003,"msgIncr":"%1","errCode":"0"})") << "";
        QTest::newRow("errCode 0, id as text") << QByteArray(R"({"reqIdentifier":"1003","msgIncr":"%1","errCode":0})") << "";
        // A missing code counts as a refusal, not as 0.
        QTest::newRow("no errCode") << QByteArray(R"({"reqIdentifier":1003,"msgIncr":"%1"})") << "发送失败";
        QTest::newRow("refused, no errMsg") << QByteArray(R"({"reqIdentifier":1003,"msgIncr":"%1","errCode":1402})") << "发送失败";
        // The leading star marks the rest as an error name to be put through friendlyError, where
        // the other rows give the literal text.
        QTest::newRow("refused with a name") << QByteArray(R"({"reqIdentifier":1003,"msgIncr":"%1","errCode":1001,"errMsg":"ArgsError"})")
                                             << "*ArgsError";
    }
    void acknowledgementCodes() {
        QFETCH(QByteArray, ack);
        QFETCH(QString, error);
        RawWorld w;
        QVERIFY(w.up());
        // The client ID is fixed so that the test can write it into the acknowledgement, which is
        // matched by its msgIncr.
        auto task = w.gw->sendText(QStringLiteral("hi"), {.recvUserID = QStringLiteral("u2"), .clientMsgID = QStringLiteral("cid")});
        // The request has to be on the wire before it is answered.
        QVERIFY(waitUntil([&] { return w.raw.sends() == 1; }));
        // An acknowledgement of another message is not this one's.
        w.raw.peer->sendBinaryMessage(R"({"reqIdentifier":1003,"msgIncr":"other","errCode":1})");
        w.raw.peer->sendBinaryMessage(QString::fromUtf8(ack).arg(QStringLiteral("cid")).toUtf8());
        // Stays empty when the send is accepted, which is what the rows with an empty error
        // compare against.
        QString got;
        try {
            await(std::move(task));
        } catch (const GatewayException& e) {
            got = e.message();
        }
        if (error.startsWith(QLatin1Char('*'))) QCOMPARE(got, friendlyError(error.mid(1)));
        else QCOMPARE(got, error);
    }

    // The dial's answer, the server's first message: errCode 0 is the link; a kick or an expiry
    // ends the token at once (noted, no retry); any other refusal, or an answer of another shape, is
    // a failed attempt retried after the back-off.
    void dialAnswers_data() {
        QTest::addColumn<QByteArray>("first");    // "text:" or "binary:" and the message; "" none
        QTest::addColumn<bool>("closes");         // the server closes right after it
        QTest::addColumn<bool>("up");
        QTest::addColumn<TokenEnd>("end");
        QTest::newRow("accepted") << QByteArray(R"(text:{"errCode":0,"errMsg":"","errDlt":""})") << false << true << TokenEnd::none;
        QTest::newRow("accepted, code as text") << QByteArray(R"(text:{"errCode":"0"})") << false << true << TokenEnd::none;
        QTest::newRow("kicked") << QByteArray(R"(text:{"errCode":1506,"errMsg":"TokenKickedError","errDlt":""})") << true << false
                                << TokenEnd::kicked;
        // The code differs from the row above, so the name alone must be enough to end the token.
        QTest::newRow("kicked, by name") << QByteArray(R"(text:{"errCode":9,"errMsg":"TokenKickedError"})") << true << false
                                         << TokenEnd::kicked;
        QTest::newRow("expired") << QByteArray(R"(text:{"errCode":1501,"errMsg":"TokenExpiredError","errDlt":""})") << true << false
                                 << TokenEnd::expired;
        // Closed by the server like the kicked rows, but the token is not marked as ended, so a
        // retry is expected.
        QTest::newRow("other user's token") << QByteArray(R"(text:{"errCode":1502,"errMsg":"TokenInvalidError"})") << true << false
                                            << TokenEnd::none;
        QTest::newRow("refused, left open") << QByteArray(R"(text:{"errCode":1602,"errMsg":"ConnArgsErr"})") << false << false
                                            << TokenEnd::none;
        // The same code 0 that brings the link up as text does not do so in a binary frame.
        QTest::newRow("answer as binary") << QByteArray(R"(binary:{"errCode":0})") << false << false << TokenEnd::none;
        QTest::newRow("no errCode") << QByteArray(R"(text:{"type":"pong"})") << false << false << TokenEnd::none;
        QTest::newRow("not json") << QByteArray("text:{oops") << false << false << TokenEnd::none;
        QTest::newRow("no answer") << QByteArray() << false << false << TokenEnd::none;
    }
    void dialAnswers() {
        QFETCH(QByteArray, first);
        QFETCH(bool, closes);
        QFETCH(bool, up);
        QFETCH(TokenEnd, end);
        // The refusals outlive a row and each row uses the token "tok", so an earlier kick would
        // spoil this dial. The reset at the end is not enough, as a failed check returns before
        // it.
        TokenRefusals::resetForTesting();
        RawWorld w;
        // Set before connect(), since the server answers as soon as it accepts the dial. The
        // prefix picks the frame type and is cut off: "text:{oops" sends "{oops" as text. An empty
        // value sends nothing.
        w.raw.answer = [first, closes](QWebSocket* ws) {
            if (first.startsWith("text:")) ws->sendTextMessage(QString::fromUtf8(first.mid(5)));
            else if (first.startsWith("binary:")) ws->sendBinaryMessage(first.mid(7));
            if (closes) ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
        };
        auto task = w.gw->connect();
        QVERIFY(waitUntil([&] { return w.raw.dials == 1; }));
        // No answer at all: the dial's own time limit ends it.
        if (first.isEmpty()) {
            // Real time for the event loop to run, showing that an open socket without an answer
            // is not a link; then fake time passes the limit.
            QTest::qWait(50);
            QVERIFY(!w.gw->isAlive());
            w.clock.advance(8000);
        }
        if (up) {
            QVERIFY(waitUntil([&] { return w.gw->isAlive(); }));
            test::finishConnect(w.clock, task);
            QCOMPARE(w.gw->linkState(), LinkState::online);
            return;
        }
        QString error;
        try {
            await(std::move(task));
        } catch (const GatewayException& e) {
            error = e.message();
        }
        // Also catches a connect that ends without throwing, as the text would then still be
        // empty.
        QVERIFY(!error.isEmpty());
        QVERIFY(!w.gw->isAlive());
        QCOMPARE(w.gw->attempts(), 1);
        QCOMPARE(TokenRefusals::of(QStringLiteral("tok")), end);
        if (end != TokenEnd::none) {
            QCOMPARE(error, TokenRefusals::text(end));
            // Ended for good: no retry, whatever asks for the link.
            w.gw->wake();
            // 20 s of fake time in steps of 1 s, each followed by a short turn of the event loop,
            // so that a dial started by a timer would reach the server and be counted.
            for (int i = 0; i < 20; ++i) {
                w.clock.advance(1000);
                QTest::qWait(2);
            }
            QCOMPARE(w.raw.dials, 1);
        } else {
            // The retry comes after the back-off.
            w.clock.advance(w.clock.nextDueIn());
            QVERIFY(waitUntil([&] { return w.raw.dials == 2; }));
        }
        TokenRefusals::resetForTesting();
    }

    void serverGoingAwayLosesTheLink() {
        RawWorld w;
        QVERIFY(w.up());
        // Drops the connection without a closing handshake. The gateway learns of it only when the
        // event loop runs, so the spy made on the next line still sees the loss.
        w.raw.peer->abort();
        QSignalSpy link(w.gw.get(), &ImGateway::link);
        QVERIFY(waitUntil([&] { return link.count() >= 1; }));
        QVERIFY(!w.gw->isAlive());
        QCOMPARE(w.gw->attempts(), 1);
        QCOMPARE(link.count(), 1);   // an error and the end of the same socket are one loss
    }
};
QZ_TEST(RawGatewayTest)

#include "raw_gateway_test.moc"
