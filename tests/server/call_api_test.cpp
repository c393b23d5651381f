// The call service client against the backend: room tokens only for a call's two parties, the
// loopback room address replaced by the built-in one, rings and push tokens that never raise.

#include <QTest>

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "dev_tokens.h"
#include "qz_test.h"
#include "server/call_api.h"
#include "server/endpoints.h"
#include "social_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;


class CallApiTest : public QObject {
    Q_OBJECT
private slots:
    // The backend gives a room token to each of the two parties named by the room; the app joins
    // the built-in room server, as the service named a loopback one.
    void tokenForTheCallsParties() {
        SocialWorld w;
        const Session alice = w.session(demo::kAlice);
        const Session bob = w.session(demo::kBob);
        const QString room = "call-" + std::min(alice.userID, bob.userID) + u'-' + std::max(alice.userID, bob.userID) + "-1767225600000";
        for (const Session& me : {alice, bob}) {
            const QString peer = me.userID == alice.userID ? bob.userID : alice.userID;
            const CallTicket t = QZ_AWAIT(CallApi::token(peer, room, me));
            QCOMPARE(t.url, Endpoints::livekit());
            const dev::TokenCheck check = w.server().tokens().check(t.token, dev::TokenKind::Room);
            QVERIFY(check.ok());
            QCOMPARE(check.userID, me.userID);
            QCOMPARE(check.room, room);
            // Not a token for anything else.
            QVERIFY(!w.server().tokens().check(t.token, dev::TokenKind::Im).ok());
        }
        const auto log = w.srv()->requestsTo("/svc/call/token");
        QCOMPARE(QString::fromUtf8(log.first().body),
                 QStringLiteral("{\"room\":\"%1\",\"peerID\":\"%2\",\"userID\":\"%3\"}").arg(room, bob.userID, alice.userID));
        // Carol may not join Alice and Bob's room, nor name a room of hers with someone else's token.
        const Session carol = w.session(demo::kCarol);
        QVERIFY(!failureOf(CallApi::token(alice.userID, room, carol)).isEmpty());
        const QString carolsRoom = "call-" + std::min(alice.userID, carol.userID) + u'-' + std::max(alice.userID, carol.userID) + "-1";
        QVERIFY(!failureOf(CallApi::token(carol.userID, carolsRoom, bob)).isEmpty());
        QVERIFY(!failureOf(CallApi::token(bob.userID, QString(), alice)).isEmpty());
    }

    // What the service answers decides the room address and whether there is a ticket at all.
    void ticketReplies_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("url");  // "" when the request fails with "通话服务没有返回凭证"
        QTest::newRow("loopback url") << "{\"url\":\"ws://127.0.0.1:9999/rtc\",\"token\":\"t\"}" << "builtin";
        QTest::newRow("localhost inside a host") << "{\"url\":\"wss://mylocalhost.example\",\"token\":\"t\"}" << "builtin";
        QTest::newRow("no url") << "{\"token\":\"t\"}" << "builtin";
        QTest::newRow("a real server") << "{\"url\":\"wss://rtc.example.com\",\"token\":\"t\",\"room\":\"x\"}" << "wss://rtc.example.com";
        QTest::newRow("empty token") << "{\"url\":\"wss://rtc.example.com\",\"token\":\"\"}" << "";
        QTest::newRow("data not an object") << "[1]" << "";
        QTest::newRow("no data") << "" << "";
    }
    void ticketReplies() {
        QFETCH(QString, data);
        QFETCH(QString, url);
        SocialWorld w;
        QString body = QStringLiteral("{\"errCode\":0");
        if (!data.isEmpty()) body += ",\"data\":" + data;
        body += u'}';
        w.srv()->setFault("/svc/call/token", dev::Fault::status(200, body.toUtf8()));
        const Session alice = w.session(demo::kAlice);
        if (url.isEmpty()) {
            QCOMPARE(failureOf(CallApi::token(QStringLiteral("p"), QStringLiteral("r"), alice)), L(QStringLiteral("通话服务没有返回凭证")));
            return;
        }
        const CallTicket t = QZ_AWAIT(CallApi::token(QStringLiteral("p"), QStringLiteral("r"), alice));
        QCOMPARE(t.url, url == u"builtin" ? Endpoints::livekit() : url);
        QCOMPARE(t.token, QStringLiteral("t"));
    }

    void tokenErrorIsRaised() {
        SocialWorld w;
        w.srv()->setFault("/svc/call/token", dev::Fault::error(1001, QStringLiteral("服务器繁忙，请稍后操作")));
        QCOMPARE(failureOf(CallApi::token(QStringLiteral("p"), QStringLiteral("r"), w.session(demo::kAlice))),
                 L(QStringLiteral("服务器繁忙，请稍后操作")));
    }

    void livekitIsConfigurable() {
        SocialWorld w;
        EndpointConfig c = Endpoints::config();
        QCOMPARE(Endpoints::livekit(), "ws://" + c.host + ":7880");
        c.livekit = QStringLiteral("wss://rooms.example.org/");
        Endpoints::setConfigForTesting(c);
        QCOMPARE(Endpoints::livekit(), QStringLiteral("wss://rooms.example.org"));
    }

    // Rings and push tokens reach the service as these bodies and never raise, whatever happens.
    void ringAndVoip() {
        SocialWorld w;
        const Session alice = w.session(demo::kAlice);
        QZ_AWAIT(CallApi::ring(QStringLiteral("invite"), QStringLiteral("c1"), QString(), QStringLiteral("voice"), QStringLiteral("Alice"),
                               QStringLiteral("p9"), QStringLiteral("c1"), alice, false));
        QZ_AWAIT(CallApi::ring(QStringLiteral("elsewhere"), QStringLiteral("c1"), QStringLiteral("http://f/a.png"),
                               QStringLiteral("video"), QStringLiteral("Alice"), alice.userID, QStringLiteral("c1"), alice, true));
        const auto rings = w.srv()->requestsTo("/svc/call/ring");
        QCOMPARE(rings.size(), 2);
        QCOMPARE(QString::fromUtf8(rings[0].body),
                 QStringLiteral("{\"userID\":\"%1\",\"peerID\":\"p9\",\"callID\":\"c1\",\"name\":\"Alice\",\"kind\":\"voice\","
                                "\"room\":\"c1\",\"video\":false,\"action\":\"invite\"}").arg(alice.userID));
        QCOMPARE(QString::fromUtf8(rings[1].body),
                 QStringLiteral("{\"userID\":\"%1\",\"peerID\":\"%1\",\"callID\":\"c1\",\"name\":\"Alice\",\"face\":\"http://f/a.png\","
                                "\"kind\":\"video\",\"room\":\"c1\",\"video\":true,\"action\":\"elsewhere\"}").arg(alice.userID));
        QZ_AWAIT(CallApi::registerVoip(alice, QString()));
        QCOMPARE(w.srv()->requestsTo("/svc/call/voip").size(), 0);
        QZ_AWAIT(CallApi::registerVoip(alice, QStringLiteral("push-1")));
        QCOMPARE(QString::fromUtf8(w.srv()->requestsTo("/svc/call/voip").first().body),
                 QStringLiteral("{\"userID\":\"%1\",\"token\":\"push-1\"}").arg(alice.userID));
        // Someone else's user ID is refused by the service, and the refusal stays quiet here.
        Session posing = alice;
        posing.userID = w.session(demo::kBob).userID;
        w.srv()->setFault("/svc/call/ring", dev::Fault::dropConnection());
        QZ_AWAIT(CallApi::ring(QStringLiteral("cancel"), QStringLiteral("c1"), QString(), QStringLiteral("voice"), QString(),
                               QStringLiteral("p9"), QStringLiteral("c1"), posing, false));
        QZ_AWAIT(CallApi::registerVoip(posing, QStringLiteral("push-2")));
    }
};

QZ_TEST(CallApiTest)
#include "call_api_test.moc"
