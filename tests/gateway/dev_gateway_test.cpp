// The backend's side of the gateway, spoken to by a bare WebSocket: connection arguments, frames
// that close the connection, ping and pong, and pulls whose bodies the app's decoder reads.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>
#include <QTest>

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "server/proto_min.h"
#include "gateway_fixture.h"

using namespace qz;
using qz::test::waitUntil;
using Json = nlohmann::ordered_json;
namespace demo = qz::dev::demo;

namespace {

// One WebSocket client that keeps what it receives in arrival order, binary and text apart, so a
// test can wait for a count and then read by index. The signal handlers capture this, so a Raw has
// to stay at the address where it was constructed; don't move or copy it into a container.
struct Raw {
    std::unique_ptr<QWebSocket> ws = std::make_unique<QWebSocket>();
    QList<QByteArray> binary;
    QList<QString> text;
    // Set by the disconnected signal and not reset, so it also records a link that opened and was
    // closed again straight away.
    bool closed = false;

    // The handlers are connected before open(), so a message or a close that follows the handshake
    // at once is still recorded.
    explicit Raw(const QString& url) {
        QObject::connect(ws.get(), &QWebSocket::binaryMessageReceived, ws.get(), [this](const QByteArray& b) { binary << b; });
        QObject::connect(ws.get(), &QWebSocket::textMessageReceived, ws.get(), [this](const QString& t) { text << t; });
        QObject::connect(ws.get(), &QWebSocket::disconnected, ws.get(), [this] { closed = true; });
        ws->open(QUrl(url));
    }
    // Waits for either outcome, so a refused dial ends the wait early instead of running into the
    // timeout. A link that has closed by then counts as not up.
    bool up() { return waitUntil([this] { return ws->state() == QAbstractSocket::ConnectedState || closed; }) && !closed; }
    // An index past the end gives empty bytes, and bad JSON gives a discarded value, without a
    // throw here. Calling value() on a discarded result does throw, so wait for the message count
    // first.
    Json frame(int i) const { return Json::parse(binary.value(i).toStdString(), nullptr, false); }
    Json textFrame(int i) const { return Json::parse(text.value(i).toStdString(), nullptr, false); }
    void send(const Json& f) { ws->sendBinaryMessage(QByteArray::fromStdString(f.dump())); }
};

QString wsUrl(test::GatewayWorld& w, const QString& query) { return w.srv->wsOrigin() + QStringLiteral("/ws?") + query; }

// The token is taken without naming a platform and has to belong to platform 5, the one in the
// query: a token used under another platformID is refused with 1502. The two-argument arg() fills
// both places in one pass, so a percent sign inside a value is not taken for a placeholder.
QString goodQuery(test::GatewayWorld& w, const char* email = demo::kAlice) {
    return QStringLiteral("sendID=%1&token=%2&platformID=5&operationID=op1&sdkType=js&isBackground=false")
        .arg(w.srv->userID(QString::fromUtf8(email)), w.srv->signInToken(QString::fromUtf8(email)));
}

// The platform must be the one the token was issued for. Unlike goodQuery, the caller supplies the
// token, so a test can dial with an old one.
QString linkQuery(const QString& userID, const QString& token, int platform) {
    return QStringLiteral("sendID=%1&token=%2&platformID=%3&operationID=op1&sdkType=js&isBackground=false")
        .arg(userID, token, QString::number(platform));
}

// A WebSocket handshake sent by hand: the reply's status line and body (to the end of the connection
// or of its Content-Length).
struct PlainReply {
    // Empty when the connection could not be made, which then fails the comparison with the
    // expected status line.
    QByteArray status;
    Json body;
};
// QWebSocket doesn't hand out the HTTP body of a refused handshake, so the upgrade request is
// written to a plain TCP socket. The Sec-WebSocket-Key can be a constant because the accept value
// in the reply isn't checked.
PlainReply handshakeReply(test::GatewayWorld& w, const QString& query) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(QUrl(w.srv->origin()).port()));
    if (!s.waitForConnected(5000)) return {};
    s.write("GET /ws?" + query.toUtf8() +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray got;
    // Tells whether the whole reply has arrived. Without a Content-Length a reply is complete at
    // the end of its headers, except a 101: an accepted upgrade is waited on until the connection
    // ends or the wait times out.
    const auto complete = [&got] {
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0) return false;
        // Lowercased because header names may come in any case; the status line is lowercased with
        // them, hence "http/1.1 101" below.
        const QByteArray head = got.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        if (at < 0) return !head.startsWith("http/1.1 101");
        // 15 is the length of "content-length:" and 4 that of the blank line's "\r\n\r\n". For
        // "content-length: 42" the number is cut out as " 42", trimmed, and at least 42 bytes must
        // follow the headers. If it is the last header, no '\r' follows in head and the negative
        // length makes mid() take the rest.
        return got.size() - end - 4 >= head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    };
    // Reads before it looks at the socket state, so bytes that arrive together with the close are
    // still collected.
    waitUntil([&] {
        got += s.readAll();
        return complete() || s.state() == QAbstractSocket::UnconnectedState;
    });
    const qsizetype end = got.indexOf("\r\n\r\n");
    // The body is null if the headers never ended, and a discarded value if it isn't JSON.
    return {got.left(got.indexOf("\r\n")), end < 0 ? Json() : Json::parse(got.mid(end + 4).toStdString(), nullptr, false)};
}

// The errCode of an IM API request made with the token.
int apiErrCode(test::GatewayWorld& w, const QString& token) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(w.srv->origin() + QStringLiteral("/api/user/get_users_info")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("operationID", "op-kick");
    req.setRawHeader("token", token.toUtf8());
    // Declared after nam so that it is destroyed first; nam is the reply's parent and would
    // otherwise delete it as well.
    std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArrayLiteral(R"({"userIDs":["1000000002"]})")));
    // -1 stands for no answer in time, and below for an answer without an errCode, so neither can
    // pass for the 0 of an accepted token. The HTTP status isn't looked at.
    if (!waitUntil([&] { return reply->isFinished(); })) return -1;
    return Json::parse(reply->readAll().toStdString(), nullptr, false).value("errCode", -1);
}

// The token in the frame is a dummy: the tests get their answers with it, since the connection was
// already let in by the token in its URL. The msgIncr comes back in the answer and pairs it with
// its request.
Json request(int req, const QString& sendID, const QByteArray& data, const QString& msgIncr = QStringLiteral("i1")) {
    return Json{{"reqIdentifier", req}, {"token", "t"}, {"sendID", sendID.toStdString()}, {"operationID", "op"},
                {"msgIncr", msgIncr.toStdString()}, {"data", data.toBase64().toStdString()}};
}

} // namespace

class DevGatewayTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A refused dial, as the IM server answers it: a plain HTTP reply without isMsgResp (no
    // upgrade), the text message with the code and then the close with it.
    void refusedConnections_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("errCode");
        QTest::addColumn<bool>("msgResp");
        QTest::addColumn<bool>("tokenLogged");   // a refusal of the token itself, which the server logs
        // Each row holds a name and a query, split at '|', then the code and whether the server
        // logs it. %1 is Alice's ID, %2 her valid token, %3 a kicked one and %4 an expired one.
        // "Other platform" and "other user" carry a good token that doesn't fit the link, so they
        // give 1502 without a log entry.
        const std::tuple<const char*, int, bool> rows[] = {
            {"no operationID|sendID=%1&token=%2&platformID=5&sdkType=js&isBackground=false", 1602, false},
            {"no isBackground|sendID=%1&token=%2&platformID=5&operationID=o&sdkType=js", 1602, false},
            {"platform 12|sendID=%1&token=%2&platformID=12&operationID=o&sdkType=js&isBackground=false", 1602, false},
            {"gob frames|sendID=%1&token=%2&platformID=5&operationID=o&isBackground=false", 1602, false},
            {"other platform|sendID=%1&token=%2&platformID=7&operationID=o&sdkType=js&isBackground=false", 1502, false},
            {"other user|sendID=1000000002&token=%2&platformID=5&operationID=o&sdkType=js&isBackground=false", 1502, false},
            {"bad token|sendID=%1&token=x%2&platformID=5&operationID=o&sdkType=js&isBackground=false", 1502, true},
            {"kicked|sendID=%1&token=%3&platformID=5&operationID=o&sdkType=js&isBackground=false", 1506, true},
            {"expired|sendID=%1&token=%4&platformID=5&operationID=o&sdkType=js&isBackground=false", 1501, true},
        };
        // Every row runs twice, once for the plain HTTP refusal and once with isMsgResp=true, and
        // must give the same code both ways.
        for (const auto& [row, code, logged] : rows) {
            const QStringList parts = QString::fromUtf8(row).split(QLatin1Char('|'));
            QTest::addRow("%s, plain", qPrintable(parts[0])) << parts[1] << code << false << logged;
            QTest::addRow("%s, isMsgResp", qPrintable(parts[0])) << parts[1] + QStringLiteral("&isMsgResp=true") << code << true << logged;
        }
    }
    void refusedConnections() {
        QFETCH(QString, query);
        QFETCH(int, errCode);
        QFETCH(bool, msgResp);
        QFETCH(bool, tokenLogged);
        test::GatewayWorld w;
        // Not arg(): a row without "%1" would take the user ID as its token.
        query.replace(QLatin1String("%1"), QString::fromUtf8(demo::kAliceID));
        query.replace(QLatin1String("%2"), w.srv->signInToken(demo::kAlice));
        // The current token is fetched first and then replaced by a new sign-in on the same
        // platform, which is what makes it a kicked one.
        if (query.contains(QLatin1String("%3"))) {
            const QString kicked = w.srv->signInToken(demo::kAlice);
            w.srv->newSignInToken(demo::kAlice);
            query.replace(QLatin1String("%3"), kicked);
        }
        // The token is issued with a lifetime of 1000 and the world's clock is then moved on by
        // 3000, so it has expired before the dial without any real waiting.
        if (query.contains(QLatin1String("%4"))) {
            query.replace(QLatin1String("%4"), w.srv->signInToken(demo::kAlice, 5, 1000));
            w.clock->advance(3000);
        }
        QSignalSpy refused(&w.srv->server(), &dev::DevServer::tokenRefused);
        // Here the upgrade succeeds and the refusal comes as a text message before the close, so
        // once closed is set the message must already be in the list.
        if (msgResp) {
            Raw raw(wsUrl(w, query));
            QVERIFY(waitUntil([&] { return raw.closed; }));
            QVERIFY(raw.binary.isEmpty());
            QCOMPARE(raw.text.size(), 1);
            const Json answer = raw.textFrame(0);
            QCOMPARE(answer.value("errCode", 0), errCode);
            QCOMPARE(QString::fromStdString(answer.value("errMsg", "")), dev::errorName(errCode));
            QVERIFY(answer.contains("errDlt"));
        } else {
            const PlainReply reply = handshakeReply(w, query);
            // A faulty argument is a bad request; the token codes 1501, 1502 and 1506 share the
            // 401.
            QCOMPARE(reply.status, errCode == 1602 ? QByteArray("HTTP/1.1 400 Bad Request") : QByteArray("HTTP/1.1 401 Unauthorized"));
            QCOMPARE(reply.body.value("errCode", 0), errCode);
        }
        QCOMPARE(w.hub().connectionCount(demo::kAliceID), 0);
        // Each refusal of a token is logged once.
        QCOMPARE(refused.count(), tokenLogged ? 1 : 0);
    }

    // Accepted with isMsgResp: the first message says so (errCode 0), then the link is served.
    void acceptedWithMsgResp() {
        test::GatewayWorld w;
        Raw raw(wsUrl(w, goodQuery(w) + QStringLiteral("&isMsgResp=true")));
        QVERIFY(raw.up());
        QVERIFY(waitUntil([&] { return raw.text.size() == 1; }));
        const Json answer = raw.textFrame(0);
        // The defaults -1 and "-" differ from the expected values, so a missing field fails
        // instead of passing as success.
        QCOMPARE(answer.value("errCode", -1), 0);
        QCOMPARE(answer.value("errMsg", "-"), std::string());
        raw.ws->sendTextMessage(QStringLiteral(R"({"type":"ping","body":"x"})"));
        QVERIFY(waitUntil([&] { return raw.text.size() == 2; }));
        QCOMPARE(raw.text[1], QStringLiteral(R"({"type":"pong","body":"x"})"));
        QCOMPARE(w.hub().connectionCount(demo::kAliceID), 1);
    }

    void framesThatCloseTheConnection_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("asText");
        // A well-formed request whose sendID isn't the user of the connection, which goodQuery
        // opens as Alice.
        QTest::newRow("foreign sendID") << QByteArray::fromStdString(request(1001, demo::kBobID, {}).dump()) << false;
        QTest::newRow("unknown identifier") << QByteArray::fromStdString(request(1999, demo::kAliceID, {}).dump()) << false;
        QTest::newRow("not json") << QByteArray("{oops") << false;
        QTest::newRow("bad base64") << QByteArray(R"({"reqIdentifier":1001,"sendID":"1000000001","data":"%%%"})") << false;
        QTest::newRow("text that is no ping") << QByteArray(R"({"type":"hello"})") << true;
    }
    void framesThatCloseTheConnection() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, asText);
        test::GatewayWorld w;
        Raw raw(wsUrl(w, goodQuery(w)));
        // The link has to be up first, so that the close can be put down to the frame and not to a
        // refused dial.
        QVERIFY(raw.up());
        if (asText) raw.ws->sendTextMessage(QString::fromUtf8(frame));
        else raw.ws->sendBinaryMessage(frame);
        QVERIFY(waitUntil([&] { return raw.closed; }));
    }

    // Each request waits for its answer before the next is sent, so binary frames 0, 1 and 2 are
    // the answers to the send, the newest seq and the pull. A push to Alice's link in between
    // would shift these indexes.
    void pingPongAndSeqs() {
        test::GatewayWorld w;
        Raw raw(wsUrl(w, goodQuery(w)));
        QVERIFY(raw.up());
        raw.ws->sendTextMessage(QStringLiteral(R"({"type":"ping","body":"x1"})"));
        QVERIFY(waitUntil([&] { return raw.text.size() == 1; }));
        QCOMPARE(raw.text[0], QStringLiteral(R"({"type":"pong","body":"x1"})"));

        // A message sent with the app's encoder is stored; the newest seq and a pull find it.
        const QByteArray msg = encodeTextMessage({.clientMsgID = QStringLiteral("c1"),
                                                  .recvID = demo::kBobID,
                                                  .sendID = demo::kAliceID,
                                                  .sendTime = 5,
                                                  .text = QStringLiteral("stored")});
        raw.send(request(1003, demo::kAliceID, msg, QStringLiteral("c1")));
        QVERIFY(waitUntil([&] { return raw.binary.size() == 1; }));
        Json ack = raw.frame(0);
        QCOMPARE(ack.value("reqIdentifier", 0), 1003);
        QCOMPARE(ack.value("msgIncr", ""), std::string("c1"));
        QCOMPARE(ack.value("errCode", -1), 0);
        const auto resp = dev::SendMsgResp::decode(QByteArray::fromBase64(QByteArray::fromStdString(ack["data"].get<std::string>())));
        QCOMPARE(resp.clientMsgID, QStringLiteral("c1"));
        // The sender's own sendTime comes back, not a time of the server's.
        QCOMPARE(resp.sendTime, 5);
        QVERIFY(!resp.serverMsgID.isEmpty());

        raw.send(request(1001, demo::kAliceID, {}));
        QVERIFY(waitUntil([&] { return raw.binary.size() == 2; }));
        const auto seqs = dev::GetMaxSeqResp::decode(QByteArray::fromBase64(QByteArray::fromStdString(raw.frame(1)["data"].get<std::string>())));
        const QString conv = dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID);
        // The conversation holds one message, so its newest and its oldest visible seq are both 1.
        QCOMPARE(seqs.maxSeqs.at(conv), 1);
        QCOMPARE(seqs.minSeqs.at(conv), 1);

        dev::PullMessageBySeqsReq pull;
        pull.userID = demo::kAliceID;
        // Seqs 1 to 10, at most 10 messages. The range may run past the newest seq; what exists is
        // returned, here one message.
        pull.seqRanges << dev::SeqRange{conv, 1, 10, 10};
        raw.send(request(1002, demo::kAliceID, pull.encode()));
        QVERIFY(waitUntil([&] { return raw.binary.size() == 3; }));
        const QByteArray body = QByteArray::fromBase64(QByteArray::fromStdString(raw.frame(2)["data"].get<std::string>()));
        const auto msgs = decodePushedText(body);
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0].text(), QStringLiteral("stored"));
        QCOMPARE(msgs[0].clientMsgID(), QStringLiteral("c1"));
    }

    // One sign-in per platform, as the IM server has it: a new token of Bob's on platform 5 kicks
    // the earlier one at once (1506 on the API and at a handshake); when the new token's link
    // opens, the older link of the platform gets 2002 and is closed. His link on another
    // platform, a second link of the new token and Alice's link are not touched.
    void newSignInKicksTheOlderOfItsPlatform() {
        test::GatewayWorld w;
        const QString bob = w.srv->userID(demo::kBob);
        const QString old = w.srv->signInToken(demo::kBob);
        const QString onThree = w.srv->signInToken(demo::kBob, 3);
        Raw first(wsUrl(w, linkQuery(bob, old, 5)));
        Raw third(wsUrl(w, linkQuery(bob, onThree, 3)));
        Raw alice(wsUrl(w, goodQuery(w)));
        QVERIFY(first.up() && third.up() && alice.up());
        // Shows that the old token worked, so the 1506 below comes from the new sign-in.
        QCOMPARE(apiErrCode(w, old), 0);

        const QString fresh = w.srv->newSignInToken(demo::kBob);
        QCOMPARE(apiErrCode(w, old), 1506);
        QCOMPARE(apiErrCode(w, fresh), 0);
        QCOMPARE(apiErrCode(w, onThree), 0);
        // Dialled with isMsgResp so that the code can be read from a text message.
        Raw redial(wsUrl(w, linkQuery(bob, old, 5) + QStringLiteral("&isMsgResp=true")));
        QVERIFY(waitUntil([&] { return redial.closed; }));
        QCOMPARE(redial.text.size(), 1);
        QCOMPARE(redial.textFrame(0).value("errCode", 0), 1506);
        QCOMPARE(redial.textFrame(0).value("errMsg", ""), std::string("TokenKickedError"));
        // The older link lasts until the new sign-in's link opens.
        QVERIFY(!first.closed);

        Raw second(wsUrl(w, linkQuery(bob, fresh, 5)));
        QVERIFY(second.up());
        QVERIFY(waitUntil([&] { return first.closed; }));
        QVERIFY(!first.binary.isEmpty());
        // The notice is the last frame before the close. Waiting for closed first makes sure it
        // has been received.
        QCOMPARE(first.frame(int(first.binary.size()) - 1).value("reqIdentifier", 0), 2002);
        // The same sign-in linking again is no new sign-in.
        Raw secondAgain(wsUrl(w, linkQuery(bob, fresh, 5)));
        QVERIFY(secondAgain.up());
        // Bob's three links are second, secondAgain and third. The count is waited for because the
        // server handles opening and closing links as events.
        QVERIFY(waitUntil([&] { return w.hub().connectionCount(demo::kBobID) == 3; }));
        QVERIFY(!second.closed && !third.closed && !alice.closed);
        // Other frames may have reached these links; what they must not hold is the 2002 notice.
        for (const Raw* r : {&second, &third, &alice})
            for (int i = 0; i < r->binary.size(); ++i) QVERIFY(r->frame(i).value("reqIdentifier", 0) != 2002);
    }

    // Works on the store directly, without a socket. Both members share the messages, while
    // deletions, clearing and the read position are kept per user.
    void storeViewsPerUser() {
        test::GatewayWorld w;
        dev::ImStore& s = w.store();
        for (int i = 1; i <= 5; ++i) {
            dev::MsgData m;
            m.sendID = demo::kAliceID;
            m.recvID = demo::kBobID;
            m.clientMsgID = QStringLiteral("c%1").arg(i);
            m.sessionType = 1;
            m.contentType = 101;
            m.content = "{\"content\":\"x\"}";
            // Seqs of a conversation start at 1 and rise by one with each message.
            QCOMPARE(s.send(m).seq, i);
        }
        const QString conv = dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID);
        QCOMPARE(s.conversationIDs(demo::kBobID), QStringList{conv});
        // With a limit of 2 over seqs 1 to 5 the newest two come back in rising order, 4 and 5.
        // isEnd is false because the limit cut off the older ones.
        auto last2 = s.pull(demo::kBobID, {{conv, 1, 5, 2}}).at(conv);
        QCOMPARE(last2.msgs.size(), 2);
        QCOMPARE(last2.msgs[0].seq, 4);
        QVERIFY(!last2.isEnd);
        s.deleteForUser(demo::kBobID, conv, {4});
        // A limit of 0 means no limit. Bob has lost seq 4 and gets four messages; Alice still gets
        // five.
        QCOMPARE(s.pull(demo::kBobID, {{conv, 1, 5, 0}}).at(conv).msgs.size(), 4);
        QCOMPARE(s.pull(demo::kAliceID, {{conv, 1, 5, 0}}).at(conv).msgs.size(), 5);
        s.clearForUser(demo::kBobID, conv);
        QCOMPARE(s.pull(demo::kBobID, {{conv, 1, 5, 0}}).at(conv).msgs.size(), 0);
        // Clearing moves Bob's lowest visible seq to one past the newest, 5 + 1 = 6, so the next
        // message would be the first he sees.
        QCOMPARE(s.minSeqs(demo::kBobID).at(conv), 6);
        QVERIFY(s.pull(demo::kCarolID, {{conv, 1, 5, 0}}).at(conv).msgs.isEmpty());   // not a member
        // A read position past the end is cut to the newest seq, 99 to 5, and a lower one later
        // doesn't move it back.
        s.setHasReadSeq(demo::kAliceID, conv, 99);
        QCOMPARE(s.hasReadSeq(demo::kAliceID, conv), 5);
        s.setHasReadSeq(demo::kAliceID, conv, 2);
        QCOMPARE(s.hasReadSeq(demo::kAliceID, conv), 5);
        // A message without sender, recipient or type is refused with an exception rather than
        // stored.
        QVERIFY_THROWS_EXCEPTION(dev::ApiError, s.send(dev::MsgData{}));
    }
};
QZ_TEST(DevGatewayTest)

#include "dev_gateway_test.moc"
