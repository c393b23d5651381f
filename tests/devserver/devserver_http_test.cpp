// The backend's request checks over real sockets: tokens, operation IDs, bodies, envelopes, routes,
// and that it stays up after anything a client can send.

#include <QNetworkAccessManager>
#include <QTcpSocket>

#include "clock.h"
#include "dev_fixture.h"
#include "dev_users.h"
#include "dev_request.h"
#include "http_client.h"
#include "qz_test.h"

using namespace qz::dev;
using qz::test::HttpResult;

namespace {

// A resource owned by one user, to show that another user's token cannot reach it.
void installTestRoutes(DevServer& s, int* runs) {
    // Creating only if absent and replacing the row make this safe to repeat on one database.
    s.db().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS notes (note_id TEXT PRIMARY KEY, owner TEXT, text TEXT)"));
    s.db().exec(QStringLiteral("INSERT OR REPLACE INTO notes VALUES ('n1', ?, 'alice only')"), {QString::fromLatin1(demo::kAliceID)});
    s.route(QStringLiteral("POST"), QStringLiteral("/api/test/note/get"), Auth::Im, [&s, runs](Request& r) {
        // Counted on entry, before any check in the handler, so the counter means "a handler was
        // reached", not "a handler succeeded". Tests use it to show that a refusal came earlier.
        ++*runs;
        // A missing noteID becomes an empty string, which matches no row here and ends as
        // NotFound.
        const QString id = QString::fromStdString(r.json.value("noteID", std::string()));
        const auto row = s.db().row(QStringLiteral("SELECT owner, text FROM notes WHERE note_id = ?"), {id});
        if (!row) return Reply::error(Err::NotFound);
        // The owner is compared with the user from the token. A userID in the body is never read,
        // so it cannot change the outcome.
        if (row->value(QStringLiteral("owner")).toString() != r.userID) return Reply::error(Err::NoPermission);
        return Reply::ok({{"text", row->value(QStringLiteral("text")).toString().toStdString()}});
    });
    // Echoes what the server worked out from the token and ignores the body, so a test can see
    // whose identity the handler was given.
    s.route(QStringLiteral("POST"), QStringLiteral("/api/test/whoami"), Auth::Im, [runs](Request& r) {
        ++*runs;
        return Reply::ok({{"userID", r.userID.toStdString()}, {"platformID", r.platformID}});
    });
    s.route(QStringLiteral("POST"), QStringLiteral("/chat/test/whoami"), Auth::Account, [](Request& r) {
        return Reply::ok({{"userID", r.userID.toStdString()}});
    });
    // Takes both kinds of token and reports which one came in.
    s.route(QStringLiteral("POST"), QStringLiteral("/svc/test/any"), Auth::Any, [](Request& r) {
        return Reply::ok({{"userID", r.userID.toStdString()}, {"account", r.tokenKind == TokenKind::Account}});
    });
    // Open to anyone, but it echoes userID, which shows whether an optional token was recognised.
    s.route(QStringLiteral("GET"), QStringLiteral("/moments/test/open"), Auth::None, [](Request& r) {
        return Reply::ok({{"userID", r.userID.toStdString()}, {"q", r.query.queryItemValue(QStringLiteral("q")).toStdString()}});
    });
    // These options switch off the operationID and JSON body checks, so the handler gets the body
    // exactly as it was sent.
    s.route(QStringLiteral("POST"), QStringLiteral("/svc/test/plain"), Auth::None,
            [](Request& r) { return Reply::ok({{"raw", r.body.toStdString()}}); }, RouteOptions{false, false});
    s.route(QStringLiteral("POST"), QStringLiteral("/api/test/empty"), Auth::None, [](Request&) { return Reply::ok(); });
    // Picks a way to fail by the "what" field: an ApiError with its own code, a JSON access that
    // throws when "n" is missing or not a number, or, for other values, a plain
    // std::runtime_error.
    s.route(QStringLiteral("POST"), QStringLiteral("/api/test/throw"), Auth::None, [](Request& r) -> Reply {
        const std::string what = r.json.value("what", std::string());
        if (what == "api") throw ApiError(Err::Duplicate, {}, QStringLiteral("taken"));
        if (what == "type") return Reply::ok({{"n", r.json.at("n").get<int>()}});
        throw std::runtime_error("boom");
    });
    // The star matches the rest of the path, and remainder is that part alone:
    // "/openim/openim/a/b.jpg" gives "openim/a/b.jpg".
    s.route(QStringLiteral("GET"), QStringLiteral("/openim/*"), Auth::None,
            [](Request& r) { return Reply::bytes(r.remainder.toUtf8(), "application/octet-stream"); });
    // The wildcard above matches this path as well; the pair shows that an exact route wins over
    // it.
    s.route(QStringLiteral("GET"), QStringLiteral("/openim/openim/exact"), Auth::None,
            [](Request&) { return Reply::text(200, "exact"); });
}

// The token with its payload swapped for another user's, keeping the original signature.
QString forgeUser(const QString& token, const QString& userID) {
    // A JWT is header, payload and signature joined by dots, so index 1 is the payload. The token
    // must be well formed, as the parts are not checked. The ordered JSON type keeps the other
    // fields in place, so only the user changes.
    QList<QByteArray> parts = token.toLatin1().split('.');
    auto payload = nlohmann::ordered_json::parse(
        QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
    payload["UserID"] = userID.toStdString();
    // JWTs use the URL-safe alphabet without padding. With ordinary Base64 the server could refuse
    // the token as unreadable and never get to the signature that this forgery is meant to test.
    parts[1] = QByteArray::fromStdString(payload.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QString::fromLatin1(parts.join('.'));
}

} // namespace

// Runs the server's whole request path with real HTTP clients and raw sockets. Each test starts
// its own TestServer, and most add the routes from installTestRoutes, then compare the envelope's
// errCode with the handler counter to see how far a request got. Qt Test runs each private slot as
// a separate test and pairs refusals() with the rows of refusals_data().
class DevServerHttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusals_data();
    void refusals();
    void userComesFromTheTokenNotTheBody();
    void anotherUsersResourceIsRefused();
    void tokenKindsPerRoute();
    void envelopeShape();
    void routing();
    void handlerFailuresBecomeEnvelopes();
    void garbageOnTheSocketLeavesItUp();
    void asyncRoutes();
    void versionDocument();
    void signInEndsTheListedDevicesOfItsPlatform();
};

// Each row is one bad request and the code it must get. 1507 is for no token, 1503 for one that
// cannot be read, and 1502 for a readable one that this server or route does not accept. Expired,
// not yet valid and kicked have codes of their own: 1501, 1504 and 1506.
void DevServerHttpTest::refusals_data() {
    QTest::addColumn<QString>("token");   // how the token is made
    QTest::addColumn<bool>("operationID");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("errCode");
    const QByteArray good = R"({"userID":"1000000001"})";
    QTest::newRow("no token") << "none" << true << good << 1507;
    QTest::newRow("not a jwt") << "garbage" << true << good << 1503;
    QTest::newRow("payload not base64") << "badbase64" << true << good << 1503;
    QTest::newRow("forged user") << "forged" << true << good << 1502;
    QTest::newRow("other server's token") << "foreign" << true << good << 1502;
    QTest::newRow("account token on IM route") << "account" << true << good << 1502;
    QTest::newRow("expired") << "expired" << true << good << 1501;
    QTest::newRow("not yet valid") << "future" << true << good << 1504;
    QTest::newRow("kicked") << "kicked" << true << good << 1506;
    QTest::newRow("kicked by a sign-in on its platform") << "signedInAgain" << true << good << 1506;
    // From here on the token is good, so the refusal can only come from the operationID or the
    // body.
    QTest::newRow("no operationID") << "good" << false << good << 1001;
    QTest::newRow("body not JSON") << "good" << true << QByteArray("{userID: alice") << 1001;
    // Valid JSON, but not an object, which handlers need for looking up fields by name.
    QTest::newRow("body a JSON list") << "good" << true << QByteArray("[1,2]") << 1001;
    QTest::newRow("empty body") << "good" << true << QByteArray() << 1001;
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so this fails although the JSON around
    // them is well formed.
    QTest::newRow("body invalid UTF-8") << "good" << true << QByteArray("{\"a\":\"\xff\xfe\"}") << 1001;
}

void DevServerHttpTest::refusals() {
    QFETCH(QString, token);
    QFETCH(bool, operationID);
    QFETCH(QByteArray, body);
    QFETCH(int, errCode);

    // The expired and not-yet-valid rows move this clock instead of waiting or building special
    // tokens.
    qz::FakeClock clock;
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    // Signed in for every row, because several rows start from this token: they alter it, revoke
    // it or replace it.
    const QString good = srv.signInToken(demo::kAlice);

    QString sent;
    if (token == "good") sent = good;
    else if (token == "garbage") sent = QStringLiteral("not-a-token");
    else if (token == "badbase64") sent = QStringLiteral("aaa.!!!.bbb");
    else if (token == "forged") sent = forgeUser(good, demo::kBobID);
    else if (token == "foreign") {
        // A second server signs for the same user, so only the signer differs. That server is gone
        // after this block; only the token string is kept.
        TestServer other;
        sent = other.signInToken(demo::kAlice);
    } else if (token == "account") sent = srv.accountToken(demo::kAlice);
    else if (token == "expired") {
        // The token lives for 60 seconds and the clock then moves 61, which puts it one second
        // past its end.
        sent = srv.signInToken(demo::kAlice, 5, 60'000);
        clock.advance(61'000);
    } else if (token == "future") {
        sent = srv.signInToken(demo::kAlice);
        // Going back an hour after signing puts the token's start in the future.
        clock.setNow(clock.now() - 3'600'000);
    } else if (token == "kicked") {
        sent = good;
        // Exactly one token is revoked: the sign-in made at the top of this test.
        QCOMPARE(srv->revokeTokens(demo::kAliceID), 1);
    } else if (token == "signedInAgain") {
        sent = good;
        // The new token is not used. Signing in again on the same platform is what ends the one
        // about to be sent.
        srv.newSignInToken(demo::kAlice);
    }

    // Headers are built by hand because the post helper adds an operationID of its own, and one
    // row must go without it.
    qz::test::Headers headers;
    if (operationID) headers.append(qMakePair(QByteArray("operationID"), QByteArray("1")));
    // An empty string means that no token header is sent at all, which is the "no token" row.
    if (!sent.isEmpty()) headers.append(qMakePair(QByteArray("token"), sent.toUtf8()));
    const HttpResult r = qz::test::collect(qz::test::startRequest(
        nam, QStringLiteral("POST"), QUrl(srv.origin() + "/api/test/whoami"), body, headers));
    QVERIFY(r.finished);
    // API refusals travel as HTTP 200 with the code inside the envelope, so a client must look at
    // errCode and not only at the status.
    QCOMPARE(r.status, 200);
    QCOMPARE(r.errCode(), errCode);
    QCOMPARE(r.errMsg(), errorName(errCode));
    QVERIFY(r.json.contains("errDlt"));
    // An error envelope leaves the data key out altogether.
    QVERIFY(!r.json.contains("data"));
    // The request was refused before the handler, so a handler can count on a checked user and
    // body.
    QCOMPARE(runs, 0);

    // Still up and serving: a fresh good token works.
    clock.setNow(clock.now() + 3'600'000);
    const HttpResult ok = qz::test::post(nam, srv.origin() + "/api/test/whoami", "{}", srv.signInToken(demo::kAlice));
    QCOMPARE(ok.errCode(), 0);
    QCOMPARE(runs, 1);
}

void DevServerHttpTest::userComesFromTheTokenNotTheBody() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    // The body claims Bob's ID and platform 1 while the token says Alice and platform 7; both
    // answers must come from the token.
    const HttpResult r = qz::test::post(nam, srv.origin() + "/api/test/whoami",
                                        R"({"userID":"1000000002","platformID":1})", srv.signInToken(demo::kAlice, 7));
    QCOMPARE(r.errCode(), 0);
    QCOMPARE(r.json["data"]["userID"], demo::kAliceID);
    QCOMPARE(r.json["data"]["platformID"], 7);
    const auto logged = srv->requestsTo(QStringLiteral("/api/test/whoami"));
    QCOMPARE(logged.size(), 1);
    // The log takes its user from the token too.
    QCOMPARE(logged[0].userID, QString::fromLatin1(demo::kAliceID));
}

void DevServerHttpTest::anotherUsersResourceIsRefused() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    const QString url = srv.origin() + "/api/test/note/get";
    // Bob names Alice's ID in the body, which must not help him: the note exists but is not his,
    // so the answer is 1002.
    const HttpResult bob = qz::test::post(nam, url, R"({"noteID":"n1","userID":"1000000001"})", srv.signInToken(demo::kBob));
    QCOMPARE(bob.errCode(), 1002);
    QCOMPARE(bob.errMsg(), QStringLiteral("NoPermissionError"));
    const HttpResult alice = qz::test::post(nam, url, R"({"noteID":"n1"})", srv.signInToken(demo::kAlice));
    QCOMPARE(alice.errCode(), 0);
    QCOMPARE(alice.json["data"]["text"], "alice only");
    const HttpResult missing = qz::test::post(nam, url, R"({"noteID":"n2"})", srv.signInToken(demo::kAlice));
    // A note that does not exist gives 1004, unlike the 1002 for somebody else's note.
    QCOMPARE(missing.errCode(), 1004);
}

void DevServerHttpTest::tokenKindsPerRoute() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    const QString im = srv.signInToken(demo::kBob);
    const QString account = srv.accountToken(demo::kBob);

    QCOMPARE(qz::test::post(nam, srv.origin() + "/chat/test/whoami", "{}", account).json["data"]["userID"], demo::kBobID);
    // The mirror of the "account token on IM route" row: each kind is refused on the other's
    // routes with the same code.
    QCOMPARE(qz::test::post(nam, srv.origin() + "/chat/test/whoami", "{}", im).errCode(), 1502);

    const HttpResult anyIm = qz::test::post(nam, srv.origin() + "/svc/test/any", "{}", im);
    QCOMPARE(anyIm.json["data"]["account"], false);
    const HttpResult anyAcc = qz::test::post(nam, srv.origin() + "/svc/test/any", "{}", account);
    QCOMPARE(anyAcc.json["data"]["account"], true);
    // Auth::Any accepts either kind of token but still insists on one.
    QCOMPARE(qz::test::post(nam, srv.origin() + "/svc/test/any", "{}").errCode(), 1507);

    // No token needed, but a valid one still names the user; a bad one is simply ignored.
    QCOMPARE(qz::test::get(nam, srv.origin() + "/moments/test/open?q=x%20y").json["data"]["q"], "x y");
    QCOMPARE(qz::test::get(nam, srv.origin() + "/moments/test/open", {{"token", im.toUtf8()}}).json["data"]["userID"],
             demo::kBobID);
    QCOMPARE(qz::test::get(nam, srv.origin() + "/moments/test/open", {{"token", "junk"}}).json["data"]["userID"], "");

    // A route that takes no operationID and any body.
    const HttpResult plain = qz::test::collect(qz::test::startRequest(
        nam, QStringLiteral("POST"), QUrl(srv.origin() + "/svc/test/plain"), "just text", {}));
    QCOMPARE(plain.json["data"]["raw"], "just text");
}

void DevServerHttpTest::envelopeShape() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    const HttpResult empty = qz::test::post(nam, srv.origin() + "/api/test/empty", "{}");
    // Compared byte for byte, so key order counts as well. Reply::ok() without an argument leaves
    // out "data".
    QCOMPARE(empty.body, QByteArray(R"({"errCode":0,"errMsg":"","errDlt":""})"));
    const HttpResult data = qz::test::post(nam, srv.origin() + "/api/test/whoami", "{}", srv.signInToken(demo::kCarol));
    // signInToken was given no platform, so the 5 here is its default.
    QCOMPARE(data.body, QByteArray(R"({"errCode":0,"errMsg":"","errDlt":"","data":{"userID":"1000000003","platformID":5}})"));

    // An empty list is still data and keeps its key, unlike the bare Reply::ok() above.
    QCOMPARE(Reply::ok(Json::array()).body, QByteArray(R"({"errCode":0,"errMsg":"","errDlt":"","data":[]})"));
    // With no name given, errMsg is looked up from the code; the third argument only fills errDlt.
    QCOMPARE(Reply::error(1004, {}, QStringLiteral("no such group")).body,
             QByteArray(R"({"errCode":1004,"errMsg":"RecordNotFoundError","errDlt":"no such group"})"));
    // A custom name does not change the HTTP status; API errors stay at 200.
    QCOMPARE(Reply::error(1001, QStringLiteral("Custom")).status, 200);
}

void DevServerHttpTest::routing() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    const HttpResult unknown = qz::test::post(nam, srv.origin() + "/api/nothing/here", "{}");
    // Routing failures, unlike API errors, show in the HTTP status itself.
    QCOMPARE(unknown.status, 404);
    const HttpResult wrongMethod = qz::test::get(nam, srv.origin() + "/api/test/whoami");
    // The path exists, but only for POST. No token is sent either, and the answer is still 405, so
    // the method is judged before the token.
    QCOMPARE(wrongMethod.status, 405);
    const HttpResult prefix = qz::test::get(nam, srv.origin() + "/openim/openim/a/b.jpg");
    QCOMPARE(prefix.status, 200);
    QCOMPARE(prefix.body, QByteArray("openim/a/b.jpg"));
    QCOMPARE(qz::test::get(nam, srv.origin() + "/openim/openim/exact").body, QByteArray("exact"));
    // hasRoute understands wildcards and takes the method into account, as the POST check below
    // shows.
    QVERIFY(srv->hasRoute(QStringLiteral("GET"), QStringLiteral("/openim/x")));
    QVERIFY(!srv->hasRoute(QStringLiteral("POST"), QStringLiteral("/openim/x")));

    // Routing again replaces the handler.
    srv->route(QStringLiteral("POST"), QStringLiteral("/api/test/empty"), Auth::None,
               [](Request&) { return Reply::ok({{"v", 2}}); });
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/test/empty", "{}").json["data"]["v"], 2);
}

void DevServerHttpTest::handlerFailuresBecomeEnvelopes() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    QNetworkAccessManager nam;
    const QString url = srv.origin() + "/api/test/throw";
    // An ApiError keeps its own code: Err::Duplicate arrives as 1003.
    QCOMPARE(qz::test::post(nam, url, R"({"what":"api"})").errCode(), 1003);
    // "seven" is not a number, so get<int>() throws a JSON type error. That is reported as the
    // client's bad argument, 1001, and not as a server failure.
    QCOMPARE(qz::test::post(nam, url, R"({"what":"type","n":"seven"})").errCode(), 1001);
    const HttpResult boom = qz::test::post(nam, url, R"({"what":"crash"})");
    // Any other exception, here a std::runtime_error, becomes a general 500 in errCode.
    QCOMPARE(boom.errCode(), 500);
    QCOMPARE(boom.errMsg(), QStringLiteral("ServerInternalError"));
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/test/empty", "{}").errCode(), 0);
}

void DevServerHttpTest::garbageOnTheSocketLeavesItUp() {
    TestServer srv;
    int runs = 0;
    installTestRoutes(srv.server(), &runs);
    // In order: no valid request line, a length too big for 64 bits, broken percent escapes, 70000
    // bytes without a line break, and a well-formed request whose token is nonsense.
    const QList<QByteArray> junk = {
        "GARBAGE\r\n\r\n",
        "POST /api/test/whoami HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n{}",
        "GET /%%%%%zz HTTP/1.1\r\nHost: x\r\n\r\n",
        QByteArray(70000, 'A') + "\r\n\r\n",
        "POST /api/test/whoami HTTP/1.1\r\nHost: x\r\noperationID: 1\r\ntoken: a.b.c\r\nContent-Length: 2\r\n\r\n{}",
    };
    for (const QByteArray& bytes : junk) {
        // A new socket for each piece, so a connection the server closed cannot hide what the next
        // piece does.
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, srv->port());
        QVERIFY(sock.waitForConnected(5000));
        sock.write(bytes);
        sock.flush();
        // Either an answer or a closed connection; both are fine, a crash is not.
        qz::test::waitUntil([&] { return sock.bytesAvailable() > 0 || sock.state() != QAbstractSocket::ConnectedState; }, 2000);
    }
    QNetworkAccessManager nam;
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/test/whoami", "{}", srv.signInToken(demo::kAlice)).errCode(), 0);
    // Two of the pieces above aim at this same route, so a count of 1 shows that neither of them
    // reached the handler.
    QCOMPARE(runs, 1);
}

void DevServerHttpTest::asyncRoutes() {
    TestServer srv;
    // The coroutine takes its Request by value because it carries on after the call has returned;
    // a reference could dangle once it is suspended.
    srv->routeAsync(QStringLiteral("POST"), QStringLiteral("/svc/test/later"), Auth::Im, [](Request r) -> QCoro::Task<Reply> {
        // Forces a real suspension, so the reply and the error below are produced after the
        // coroutine resumes and not during the first call.
        co_await qz::Clock::sleep(20);
        if (r.json.value("fail", false)) throw ApiError(Err::NotFound);
        co_return Reply::ok({{"userID", r.userID.toStdString()}});
    });
    QNetworkAccessManager nam;
    const QString url = srv.origin() + "/svc/test/later";
    const QString token = srv.signInToken(demo::kCarol);
    QCOMPARE(qz::test::post(nam, url, "{}", token).json["data"]["userID"], demo::kCarolID);
    // An ApiError thrown after the suspension still turns into an envelope, as it does on ordinary
    // routes.
    QCOMPARE(qz::test::post(nam, url, R"({"fail":true})", token).errCode(), 1004);
    // Token checks cover async routes as well.
    QCOMPARE(qz::test::post(nam, url, "{}").errCode(), 1507);
}

void DevServerHttpTest::versionDocument() {
    TestServer srv;
    QNetworkAccessManager nam;
    // No route was installed here: the server offers this document by itself, without a token, and
    // the query does not get in the way.
    const HttpResult def = qz::test::get(nam, srv.origin() + "/qz-version.json?t=1767225600000");
    QCOMPARE(def.status, 200);
    // Only the type and that it is not empty are checked, so the default versions can change
    // without touching this test.
    QVERIFY(def.json["terms"]["version"].is_string());
    QVERIFY(!def.json["terms"]["version"].get<std::string>().empty());
    QVERIFY(def.json["windows"]["version"].is_string());

    // Replaces the document while the server is running; the next fetch must already show it.
    srv->setVersionDocument({{"terms", {{"version", "v9"}}}, {"windows", {{"version", "Z2.0.0"}, {"min", "2.0"}}}});
    const HttpResult changed = qz::test::get(nam, srv.origin() + "/qz-version.json?t=2");
    QCOMPARE(changed.json["terms"]["version"], "v9");
    QCOMPARE(changed.json["windows"]["min"], "2.0");
}

// One sign-in per platform: a sign-in ends the account's sign-ins of its platform on other devices,
// and the signed-in devices list (the profile's "devices", kept by the apps) loses their entries
// with them; the device signing in, other platforms' devices and the rest of the profile stay.
void DevServerHttpTest::signInEndsTheListedDevicesOfItsPlatform() {
    TestServer srv;
    QNetworkAccessManager nam;
    const QString bob = srv.userID(QString::fromLatin1(demo::kBob));
    // Signs Bob in through the public login route. The device ID travels in a header while the
    // platform is in the body. Both strings are filled in together, and the number then takes the
    // %3 that is left.
    const auto signIn = [&](const char* device, int platform) {
        const QByteArray body = QStringLiteral(R"({"email":"%1","password":"%2","platform":%3,"deviceCheck":false})")
                                    .arg(QString::fromLatin1(demo::kBob), QString::fromLatin1(demo::kBobPassword))
                                    .arg(platform)
                                    .toUtf8();
        const HttpResult r = qz::test::post(nam, srv.origin() + "/chat/account/login", body, {}, {{"X-Qz-Device", device}});
        QCOMPARE(r.errCode(), 0);
    };
    // Reads the stored profile again on each call, so it shows the list as it is now, in stored
    // order.
    const auto listed = [&] {
        QStringList ids;
        const auto doc = nlohmann::ordered_json::parse(srv->users().byID(bob)->ex.toStdString(), nullptr, false);
        for (const auto& d : doc.value("devices", nlohmann::ordered_json::array())) ids << QString::fromStdString(d.value("id", std::string()));
        return ids;
    };
    signIn("desk-a", 5);
    signIn("phone-c", 2);
    signIn("desk-a", 5);  // the same device again keeps its entry
    // Written directly into the profile, as an app would do. It lists desk-b on platform 5 before
    // that device has signed in, so the sign-in below has an entry of its own to keep.
    const QString ex = QStringLiteral(R"({"bio":"hi","devices":[{"id":"desk-a","platform":5},{"id":"phone-c","platform":2},{"id":"desk-b","platform":5}]})");
    srv->users().update(bob, std::nullopt, std::nullopt, ex);
    // The starting point: writing the profile alone removes nothing.
    QCOMPARE(listed(), (QStringList{"desk-a", "phone-c", "desk-b"}));
    signIn("desk-b", 5);
    // The sign-in was for platform 5 on desk-b. desk-a shares that platform and goes, phone-c is
    // on platform 2 and stays, and desk-b is the device signing in and stays.
    QCOMPARE(listed(), (QStringList{"phone-c", "desk-b"}));
    // The list lives in the same JSON as other profile fields, so removing entries must leave
    // those fields as they were.
    QCOMPARE(QString::fromStdString(nlohmann::ordered_json::parse(srv->users().byID(bob)->ex.toStdString()).value("bio", std::string())),
             QStringLiteral("hi"));
}

QZ_TEST(DevServerHttpTest)
#include "devserver_http_test.moc"
