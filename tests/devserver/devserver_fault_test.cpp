// Fault switches and the request log, as the other suites use them.

#include <QNetworkAccessManager>

#include "clock.h"
#include "dev_fixture.h"
#include "dev_request.h"
#include "http_client.h"
#include "qz_test.h"

using namespace qz::dev;
using qz::test::HttpResult;

namespace {
// Sends real HTTP requests to a DevServer and checks what its fault switches do to the answers and
// what its request log keeps. One counting handler sits on three paths under different prefixes,
// so a test can tell a request that merely arrived (it is in the log) from one that reached a
// handler (the counter moved). Every test builds its own TestServer, so faults and log entries do
// not carry over. The handlers keep the raw counter pointer, so that int must stay alive while
// requests can still come in.
void installPing(DevServer& s, int* runs) {
    for (const char* path : {"/api/ping", "/api/msg/ping", "/chat/ping"})
        s.route(QStringLiteral("POST"), QString::fromLatin1(path), Auth::None, [runs](Request&) {
            ++*runs;
            return Reply::ok({{"pong", true}});
        });
}
} // namespace

class DevServerFaultTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void delayHoldsTheAnswerUntilTheClockMoves();
    void droppedConnectionIsANetworkError();
    void malformedBodyAndRawStatus();
    void forcedErrorStaysUntilCleared();
    void longestPrefixWins();
    void requestLog();
};

void DevServerFaultTest::delayHoldsTheAnswerUntilTheClockMoves() {
    // Time moves only through advance() here, so the 5000 ms delay can be checked to the
    // millisecond without waiting for it.
    qz::FakeClock clock;
    TestServer srv;
    int runs = 0;
    installPing(srv.server(), &runs);
    srv->setFault(QStringLiteral("/api/"), Fault::delay(5000));
    QNetworkAccessManager nam;
    QNetworkReply* reply = qz::test::startRequest(nam, QStringLiteral("POST"), QUrl(srv.origin() + "/api/ping"), "{}",
                                                  {{"operationID", "1"}});
    // The request is logged on arrival, while its answer is still held. Moving the clock before
    // this point could start the delay later than the sums below assume.
    QVERIFY(qz::test::waitUntil([&] { return srv->requestLog().size() == 1; }));
    QCoreApplication::processEvents();
    QVERIFY(!reply->isFinished());
    // The delay comes before the handler, not between the handler and its reply.
    QCOMPARE(runs, 0);
    // One millisecond short of 5000 must still hold the answer; the advance(1) below makes up the
    // full delay and releases it.
    clock.advance(4999);
    QCoreApplication::processEvents();
    QVERIFY(!reply->isFinished());
    clock.advance(1);
    const HttpResult r = qz::test::collect(reply);
    QVERIFY(r.finished);
    QCOMPARE(r.json["data"]["pong"], true);
    QCOMPARE(runs, 1);
}

void DevServerFaultTest::droppedConnectionIsANetworkError() {
    TestServer srv;
    int runs = 0;
    installPing(srv.server(), &runs);
    // The client re-sends a request whose connection closed unanswered; it fails while the
    // fault stays on.
    srv->setFault(QStringLiteral("/api/"), Fault::dropConnection());
    QNetworkAccessManager nam;
    const HttpResult dropped = qz::test::post(nam, srv.origin() + "/api/ping", "{}");
    QVERIFY(dropped.finished);
    QCOMPARE(dropped.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(runs, 0);
    // Not an exact count, because a re-sent request is logged again.
    QVERIFY(!srv->requestsTo(QStringLiteral("/api/ping")).isEmpty());
    srv->clearFaults();
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/ping", "{}").errCode(), 0);
    QCOMPARE(runs, 1);

    // A cut answer fails exactly the request it hits.
    srv->setFault(QStringLiteral("/api/"), Fault::cutReply().oneShot());
    // Forgets the requests above, so the size checked below counts the cut request alone.
    srv->clearLog();
    const HttpResult cut = qz::test::post(nam, srv.origin() + "/api/ping", "{}");
    QVERIFY(cut.finished);
    QVERIFY(cut.error != QNetworkReply::NoError);
    // A re-sent request would find the one-shot fault used up and succeed, so one entry together
    // with the error shows there was no second try.
    QCOMPARE(srv->requestLog().size(), 1);
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/ping", "{}").errCode(), 0);
    // One run from before plus one from the request just answered: the cut request never ran the
    // handler.
    QCOMPARE(runs, 2);
}

void DevServerFaultTest::malformedBodyAndRawStatus() {
    TestServer srv;
    int runs = 0;
    installPing(srv.server(), &runs);
    QNetworkAccessManager nam;
    srv->setFault(QStringLiteral("/chat/"), Fault::malformedBody());
    const HttpResult bad = qz::test::post(nam, srv.origin() + "/chat/ping", "{}");
    // Only the body is damaged. Status and transport both look like success, so the failure shows
    // up only when the JSON is parsed.
    QCOMPARE(bad.status, 200);
    QCOMPARE(bad.error, QNetworkReply::NoError);
    QVERIFY(!bad.body.isEmpty());
    QVERIFY(bad.json.is_null());

    // Setting a fault on a prefix that already has one replaces it. The text goes out as the bare
    // body, without the JSON envelope.
    srv->setFault(QStringLiteral("/chat/"), Fault::status(503, "busy"));
    const HttpResult busy = qz::test::post(nam, srv.origin() + "/chat/ping", "{}");
    QCOMPARE(busy.status, 503);
    QCOMPARE(busy.body, QByteArray("busy"));
    QCOMPARE(runs, 0);
}

void DevServerFaultTest::forcedErrorStaysUntilCleared() {
    TestServer srv;
    int runs = 0;
    installPing(srv.server(), &runs);
    QNetworkAccessManager nam;
    srv->setFault(QStringLiteral("/api/"), Fault::error(1501));
    // Two rounds, because a fault without oneShot() must survive its first hit.
    for (int i = 0; i < 2; ++i) {
        const HttpResult r = qz::test::post(nam, srv.origin() + "/api/ping", "{}");
        QCOMPARE(r.errCode(), 1501);
        // No message was given above, so the name comes from the code; the two-argument form below
        // overrides it.
        QCOMPARE(r.errMsg(), QStringLiteral("TokenExpiredError"));
    }
    srv->setFault(QStringLiteral("/api/"), Fault::error(1204, QStringLiteral("BlockedByPeer")));
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/ping", "{}").errMsg(), QStringLiteral("BlockedByPeer"));
    srv->clearFault(QStringLiteral("/api/"));
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/ping", "{}").errCode(), 0);
    QCOMPARE(runs, 1);
}

void DevServerFaultTest::longestPrefixWins() {
    TestServer srv;
    int runs = 0;
    installPing(srv.server(), &runs);
    QNetworkAccessManager nam;
    srv->setFault(QStringLiteral("/api/"), Fault::error(500));
    srv->setFault(QStringLiteral("/api/msg/"), Fault::error(1404));
    // "/api/msg/ping" matches both prefixes and takes the longer one's 1404, "/api/ping" matches
    // only the shorter one, and "/chat/ping" matches neither.
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/msg/ping", "{}").errCode(), 1404);
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/ping", "{}").errCode(), 500);
    QCOMPARE(qz::test::post(nam, srv.origin() + "/chat/ping", "{}").errCode(), 0);
    srv->clearFaults();
    QCOMPARE(qz::test::post(nam, srv.origin() + "/api/msg/ping", "{}").errCode(), 0);
}

void DevServerFaultTest::requestLog() {
    TestServer srv;
    int runs = 0;
    installPing(srv.server(), &runs);
    QNetworkAccessManager nam;
    const QString token = srv.signInToken(demo::kBob);
    qz::test::post(nam, srv.origin() + "/api/ping?x=1", R"({"a":1})", token, {{"X-Qz-Device", "dev-1"}});
    srv->setFault(QStringLiteral("/chat/"), Fault::dropConnection());
    qz::test::post(nam, srv.origin() + "/chat/ping", "{}");

    const auto& log = srv->requestLog();
    // At least two, since the client may re-send the dropped request and add entries.
    QVERIFY(log.size() >= 2);
    QCOMPARE(log[0].method, QStringLiteral("POST"));
    QCOMPARE(log[0].path, QStringLiteral("/api/ping"));
    QCOMPARE(log[0].query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
    // Header names are stored in lower case, whatever case the client used, so look them up that
    // way.
    QCOMPARE(log[0].headers.value("x-qz-device"), QByteArray("dev-1"));
    // This header was not passed in above; the post helper adds it itself.
    QCOMPARE(log[0].headers.value("operationid"), QByteArray("1700000000000000"));
    QCOMPARE(log[0].json()["a"], 1);
    // The route asks for no token, yet a valid one still puts its user in the log.
    QCOMPARE(log[0].userID, QString::fromLatin1(demo::kBobID));
    QCOMPARE(log[1].path, QStringLiteral("/chat/ping"));  // a dropped request is logged too
    QVERIFY(!srv->requestsTo(QStringLiteral("/chat/ping")).isEmpty());

    srv->clearLog();
    QVERIFY(srv->requestLog().isEmpty());
    srv->clearFaults();
    qz::test::post(nam, srv.origin() + "/chat/ping", "{}");
    QCOMPARE(srv->requestLog().size(), 1);

    // A long-running server keeps a bounded log, newest last.
    DevServerOptions opts;
    opts.logLimit = 4;
    TestServer bounded(opts);
    installPing(bounded.server(), &runs);
    for (int i = 0; i < 7; ++i)
        qz::test::post(nam, bounded.origin() + "/api/ping?i=" + QString::number(i), "{}");
    // Seven requests, i = 0 to 6, against a limit of 4. Only the upper bound and the newest entry
    // are fixed, so how far the server trims stays open.
    QVERIFY(bounded->requestLog().size() <= 4);
    QCOMPARE(bounded->requestLog().constLast().query.queryItemValue(QStringLiteral("i")), QStringLiteral("6"));
}

QZ_TEST(DevServerFaultTest)
#include "devserver_fault_test.moc"
