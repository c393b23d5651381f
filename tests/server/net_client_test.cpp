/*
 * Runs the shared HTTP client and the chat API on top of it against local servers, and checks when
 * connections are reused, when a request is given up and what text the user finally sees. Time
 * limits are driven by a fake clock, while sockets and waitUntil run on real events, so a test
 * first waits until its request has reached the server and only then moves the clock. The client
 * is shared by the whole process, which is why it is reset between tests. Failures travel from the
 * fetch result into ChatApiException, whose message friendlyError then shortens.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "dev_fixture.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "server/chat_api.h"
#include "server/friendly_error.h"
#include "server/net_client.h"
#include "server_fixture.h"

using namespace qz;

namespace {

// Waits for a reply and gives back the pool it ran on.
HttpPool* runOnPool(const QUrl& url) {
    // The exchange is a child of the pool it was started on, so its parent tells which pool was
    // used. The result is null if the reply does not finish in time, and the caller does not own
    // the pointer.
    HttpExchange* r = qzHttp().start(QNetworkRequest(url), "GET", {});
    auto* pool = qobject_cast<HttpPool*>(r->parent());
    if (!qz::test::waitUntil([r] { return r->isFinished(); })) return nullptr;
    r->deleteLater();
    return pool;
}

// Answers with headers at once, then one body byte every few milliseconds of real time.
class TrickleServer : public QObject {
public:
    TrickleServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            connect(socket_, &QTcpSocket::readyRead, this, [this] {
                socket_->readAll();
                // A request may arrive in several reads; only the first one triggers the answer,
                // or the headers would be sent again in the middle of the body.
                if (started_) return;
                started_ = true;
                // The promised length of 100000 bytes is far more than the test lets through, so
                // the exchange cannot complete by itself and only the deadline can end it.
                socket_->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
                timer_.start(5);
            });
        });
        connect(&timer_, &QTimer::timeout, this, [this] {
            // The client closes the connection when it gives up, while the timer keeps ticking;
            // the check stops writes to a closed or deleted socket.
            if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
                socket_->write(" ");
                ++sent_;
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(server_.serverPort())); }
    int sent() const { return sent_; }

private:
    QTcpServer server_;
    // The socket belongs to server_, which may delete it first, so it is held through a QPointer
    // that turns null.
    QPointer<QTcpSocket> socket_;
    QTimer timer_;
    bool started_ = false;
    int sent_ = 0;
};

// A GET whose result lands in *out, with *flag set once it ended (tests that drive the clock
// in between and cannot simply await it).
QCoro::Task<void> fetchInto(QUrl url, qint64 timeoutMs, HttpResult* out, bool* flag) {
    // Named locals live in the coroutine frame and so stay valid while the fetch is suspended. The
    // caller must keep out and flag alive until the flag is set.
    const QNetworkRequest request(url);
    const QByteArray verb("GET");
    const QByteArray noBody;
    *out = co_await qzFetch(request, verb, noBody, timeoutMs);
    *flag = true;
}

} // namespace

// Covers the client below the API: pool lifetime, the overall deadline, cancellation and body
// decoding.
class SharedClientTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void init() { resetQzHttpForTesting(); }
    void cleanup() { resetQzHttpForTesting(); }

    void poolRenewsAfterMoreThan15sIdle() {
        FakeClock clock;
        // Repeats the reset from init now that the fake clock is in place, so the pool measured
        // below is made under it.
        resetQzHttpForTesting();
        dev::TestServer srv;
        const QUrl url(srv.origin() + "/qz-version.json");
        HttpPool* first = runOnPool(url);
        QVERIFY(first);
        // Exactly 15000 ms of idling still reuses the pool; the 15001 ms further down is the first
        // value that replaces it.
        clock.advance(15000);
        QCOMPARE(runOnPool(url), first);
        clock.advance(15001);
        HttpPool* second = runOnPool(url);
        QVERIFY(second && second != first);
        // 100 ms is well within the idle limit, so the new pool here can only come from
        // freshQzConnections.
        clock.advance(100);
        freshQzConnections();
        QVERIFY(runOnPool(url) != second);
    }

    // A pool replaced while a request runs on it lives until that reply is gone.
    void replacedPoolLivesUntilItsRepliesEnd() {
        FakeClock clock;
        resetQzHttpForTesting();
        dev::TestServer srv;
        srv->setFault("/qz-version.json", dev::Fault::delay(5000));
        HttpExchange* reply = qzHttp().start(QNetworkRequest(QUrl(srv.origin() + "/qz-version.json")), "GET", {});
        QPointer<HttpPool> old = qobject_cast<HttpPool*>(reply->parent());
        // The request has to be under way before the pool is replaced, otherwise nothing would
        // keep the old pool in use.
        QVERIFY(qz::test::waitUntil([&] { return !srv->requestLog().isEmpty(); }));
        freshQzConnections();
        QCOMPARE(qzHttp().retiredPools(), 1);
        QVERIFY(qzHttp().currentPool() != old);
        clock.advance(5000);
        QVERIFY(qz::test::waitUntil([&] { return reply->isFinished(); }));
        QCOMPARE(reply->status(), 200);
        // A finished reply still keeps its pool: the pool goes only after the reply object itself
        // is deleted, which the next lines show.
        QVERIFY(old);
        reply->deleteLater();
        QVERIFY(qz::test::waitUntil([&] { return old.isNull(); }));
        QCOMPARE(qzHttp().retiredPools(), 0);
    }

    // The limit covers the whole exchange: bytes that keep arriving do not extend it.
    void deadlineIsNotAnInactivityTimer() {
        FakeClock clock;
        TrickleServer trickle;
        bool done = false;
        HttpResult result;
        auto task = fetchInto(trickle.url(), 20000, &result, &done);
        // The clock moves 5000 three times and then 4999, 19999 ms in all, one short of the limit.
        // Waiting for three more bytes before each step proves that data was still flowing, so a
        // timer restarted by incoming data would not fire at 20000.
        for (int step = 0; step < 4; ++step) {
            const int before = trickle.sent();
            QVERIFY(qz::test::waitUntil([&] { return trickle.sent() >= before + 3; }));
            QVERIFY(!done);
            clock.advance(step < 3 ? 5000 : 4999);
        }
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(qz::test::waitUntil([&] { return done; }));
        QVERIFY(result.timedOut);
        QVERIFY(!result.ok);
        QVERIFY(result.errorText.contains("TimeoutException"));
    }

    // A reply deleted before it finished (its client torn down) still ends the waiting request,
    // as a cancelled one: whatever the request holds is let go.
    void replyGoneUnfinishedEndsTheWait() {
        FakeClock clock;
        dev::TestServer srv;
        srv->setFault("/qz-version.json", dev::Fault::delay(5000));
        bool done = false;
        HttpResult result;
        // The fake clock never moves in this test, so neither the 5000 ms delay nor a time limit
        // can end the request; only the reset below does.
        auto task = fetchInto(QUrl(srv.origin() + "/qz-version.json"), 0, &result, &done);
        QVERIFY(qz::test::waitUntil([&] { return !srv->requestLog().isEmpty(); }));
        resetQzHttpForTesting();
        QVERIFY(qz::test::waitUntil([&] { return done; }));
        QVERIFY(!result.ok);
        QVERIFY2(result.errorText.contains(QStringLiteral("cancelled")), qPrintable(result.errorText));
    }

    void accountRequestTimesOutAfter20s() {
        FakeClock clock;
        resetQzHttpForTesting();
        qz::test::StoreSandbox box;
        dev::TestServer srv;
        qz::test::OriginScope origin(srv.origin());
        // The delay is three times the expected limit, so the answer cannot arrive before the
        // timeout.
        srv->setFault("/chat/", dev::Fault::delay(60000));
        bool done = false;
        QString message;
        // The pointers are passed as parameters because those are copied into the coroutine frame,
        // whereas captures would stay in the lambda object.
        auto run = [](QString* out, bool* flag) -> QCoro::Task<void> {
            try {
                co_await ChatApi().sendVerifyCode("a@x.test", 1);
            } catch (const ChatApiException& e) {
                *out = e.message();
            }
            *flag = true;
        };
        auto task = run(&message, &done);
        QVERIFY(qz::test::waitUntil([&] { return !srv->requestLog().isEmpty(); }));
        clock.advance(19999);
        // Gives a timer that is already due the chance to fire, so that the check for not being
        // done at 19999 ms means something.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(qz::test::waitUntil([&] { return done; }));
        QVERIFY2(message.startsWith("连不上 " + srv.origin() + "/chat/account/code/send（"), qPrintable(message));
        // The raw message starts like that of a refused connection, but friendlyError must still
        // tell a timeout apart from a network failure.
        QCOMPARE(friendlyError(message), QStringLiteral("请求超时，请稍后再试"));
    }

    // The byte E9 alone is invalid UTF-8 but a letter in Latin-1, so the last two rows show which
    // decoder ran. JSON needs no charset, and a charset name may be quoted and in upper case.
    void decodeBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json is utf-8") << QByteArray("\xe4\xb8\xad") << QByteArray("application/json") << QString::fromUtf8("中");
        QTest::newRow("charset named") << QByteArray("\xe4\xb8\xad") << QByteArray("text/plain; charset=\"UTF-8\"") << QString::fromUtf8("中");
        QTest::newRow("other is latin-1") << QByteArray("\xe9") << QByteArray("text/plain") << QString::fromLatin1("\xe9");
        QTest::newRow("unknown charset is latin-1") << QByteArray("\xe9") << QByteArray("text/plain; charset=bogus") << QString::fromLatin1("\xe9");
    }
    void decodeBody() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        QCOMPARE(qz::decodeBody(body, contentType), expected);
    }
};

// Covers the layer above: how a reply's status and JSON envelope become either success or a
// ChatApiException text.
class EnvelopeTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void init() { resetQzHttpForTesting(); }

    void replies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");  // "ok" or the exception text
        QTest::newRow("HTML with 500") << 500 << QByteArray("<html><body>Bad gateway</body></html>") << "服务器返回了无法解析的内容（HTTP 500）";
        // The body decides, not the status: a readable envelope with errCode 0 is a success even
        // under HTTP 500.
        QTest::newRow("JSON with 500 passes") << 500 << QByteArray(R"({"errCode":0,"data":{}})") << "ok";
        // Valid JSON that is not an object gets the same message as content that cannot be parsed.
        QTest::newRow("JSON list") << 200 << QByteArray("[1,2]") << "服务器返回了无法解析的内容（HTTP 200）";
        // The spaces around the error name must not prevent it from being recognised.
        QTest::newRow("error name") << 200 << QByteArray(R"({"errCode":1501,"errMsg":" TokenExpiredError "})") << "登录已过期，请重新登录";
        // An errCode given as text still counts as an error, and errDlt is consulted because
        // errMsg is empty.
        QTest::newRow("detail when no message") << 200 << QByteArray(R"({"errCode":"7","errMsg":"","errDlt":"verifycode expired"})")
                                                << "验证码已过期，请重新发送";
        // A missing errCode is a failure, not an implied 0, even though data is present.
        QTest::newRow("no errCode") << 200 << QByteArray(R"({"data":{}})") << "请求失败";
        QTest::newRow("cancel") << 200 << QByteArray(R"({"errCode":1,"errMsg":"user cancelled"})") << "请求失败";
    }
    void replies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        qz::test::StoreSandbox box;
        dev::TestServer srv;
        qz::test::OriginScope origin(srv.origin());
        srv->setFault("/chat/", dev::Fault::status(status, body));
        // Stays "ok" only if the call does not throw, which lets success and error rows share one
        // comparison.
        QString got = "ok";
        try {
            QZ_AWAIT(ChatApi().sendVerifyCode("a@x.test", 1));
        } catch (const ChatApiException& e) {
            got = e.message();
        }
        QCOMPARE(got, expected);
    }

    void headersInOrder() {
        qz::test::StoreSandbox box;
        dev::TestServer srv;
        qz::test::OriginScope origin(srv.origin());
        LocalStore::setSessionHeaderValue("qs-9");
        const Json reply = QZ_AWAIT(ChatApi::post(Endpoints::chat("/account/code/send"), Json::object({{"usedFor", 1}}), "tok"));
        QVERIFY(reply.is_object());
        const auto log = srv->requestsTo("/chat/account/code/send");
        QCOMPARE(log.size(), 1);
        const auto& h = log[0].headers;
        QCOMPARE(h.value("content-type"), QByteArray("application/json"));
        bool ok = false;
        // toLongLong sets ok before the right side of && reads it. The bound asks for a number of
        // at least 16 digits.
        QVERIFY(h.value("operationid").toLongLong(&ok) > 1000000000000000LL && ok);
        QCOMPARE(h.value("x-qz-device"), LocalStore::deviceID().toUtf8());
        QCOMPARE(h.value("x-qz-session"), QByteArray("qs-9"));
        QCOMPARE(h.value("token"), QByteArray("tok"));
        // With the session value cleared and no token passed, both headers must be left out
        // altogether, not sent empty. The server's log keeps growing, so the second request is at
        // index 1.
        LocalStore::setSessionHeaderValue({});
        QZ_AWAIT(ChatApi::post(Endpoints::chat("/account/code/send"), Json::object()));
        QVERIFY(!srv->requestsTo("/chat/account/code/send")[1].headers.contains("x-qz-session"));
        QVERIFY(!srv->requestsTo("/chat/account/code/send")[1].headers.contains("token"));
    }

    void refusedConnection() {
        qz::test::StoreSandbox box;
        // Listening briefly makes the system pick a free port; once it is closed again nothing
        // answers there and the connection is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        qz::test::OriginScope scope(origin);
        try {
            QZ_AWAIT(ChatApi().sendVerifyCode("a@x.test", 1));
            QFAIL("no error");
        } catch (const ChatApiException& e) {
            QVERIFY2(e.message().startsWith("连不上 " + origin), qPrintable(e.message()));
            QCOMPARE(friendlyError(e.message()), QStringLiteral("网络异常，请检查"));
        }
    }
};

QZ_TEST(SharedClientTest)
QZ_TEST(EnvelopeTest)
#include "net_client_test.moc"
