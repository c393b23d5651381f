// Downloads kept as files, against raw servers that write exactly the bytes a case needs: a body
// is kept only when it came whole, a cut or reset one is an error and leaves nothing, a refusal is
// logged with its status, a trickle below the floor fails, the proxy of the app's other requests
// is used and answered in the scheme it asks for, redirects stay on the product's hosts and never
// go from https to http, the client says who it is as the API calls do, and the application's end
// stops a transfer that still waits for its server's name.

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/socket.h>

#include "clock.h"
#include "qz_test.h"
#include "bridge_fixture.h"
#include "slow_resolver.h"
#include "bridge/file_fetch.h"
#include "bridge/platform_bridge_io.h"
#include "server/endpoints.h"
#include "../server/server_fixture.h"

using namespace qz;
using namespace qz::test;
using namespace qz::bridge_detail;

namespace {

// A server that answers each request's head through `answer` (the socket and the head), on
// plain TCP or, with a certificate, on TLS. The heads it was sent are kept.
struct RawServer {
    std::unique_ptr<QTcpServer> server;
    QList<QByteArray> heads;
    std::function<void(QTcpSocket*, const QByteArray&)> answer;

    explicit RawServer(std::function<void(QTcpSocket*, const QByteArray&)> a, bool tls = false) : answer(std::move(a)) {
        if (tls) {
            auto* ssl = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            QFile cert(sourcePath("tests/bridge/data/local-tls.crt")), key(sourcePath("tests/bridge/data/local-tls.key"));
            cert.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            config.setLocalCertificate(QSslCertificate(cert.readAll()));
            config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
            ssl->setSslConfiguration(config);
            server.reset(ssl);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        // TLS on a loopback address of its own: the app maps 127.0.0.1 to the API's origin.
        server->listen(tls ? QHostAddress(QStringLiteral("127.0.0.2")) : QHostAddress(QHostAddress::LocalHost));
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->peek(1 << 16).contains("\r\n\r\n")) return;
                    const QByteArray head = s->readAll();
                    heads << head;
                    answer(s, head);
                });
            }
        });
    }
    quint16 port() const { return server->serverPort(); }
    QString origin(const char* scheme = "http") const {
        return QStringLiteral("%1://%2:%3").arg(scheme, server->serverAddress().toString()).arg(port());
    }
    QString url() const { return origin() + "/file?x=1"; }
};

// Writes bytes and closes: gracefully, or with a reset (no linger: the peer gets RST).
void writeAndClose(QTcpSocket* s, const QByteArray& bytes, bool reset) {
    s->write(bytes);
    s->flush();
    if (reset) {
        const linger hard{1, 0};
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        s->abort();
    } else {
        s->disconnectFromHost();
    }
}

RawServer answering(QByteArray bytes, bool reset = false) {
    return RawServer([bytes, reset](QTcpSocket* s, const QByteArray&) { writeAndClose(s, bytes, reset); });
}

QByteArray chunkedOf(const QList<QByteArray>& pieces, bool ended) {
    QByteArray out;
    for (const QByteArray& p : pieces) out += QByteArray::number(p.size(), 16) + "\r\n" + p + "\r\n";
    if (ended) out += "0\r\n\r\n";
    return out;
}

// What fetchTo did: the path it answered, or the error it threw.
struct Fetched {
    QString path;
    bool threw = false;
    QString error;
};

QCoro::Task<Fetched> fetchCatching(QString url, QString target) {
    Fetched out;
    try {
        const DownloadProgress unwatched;
        out.path = co_await fetchTo(url, target, unwatched);
    } catch (const std::exception& e) {
        out.threw = true;
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}

QStringList entries(const QTemporaryDir& dir) { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The environment variable set for the scope, its old value back after it.
class EnvScope {
public:
    EnvScope(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    ~EnvScope() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A product host that only the proxy at `proxy` reaches, for as long as it lives.
class BehindProxy {
public:
    explicit BehindProxy(const QByteArray& proxy)
        : httpProxy_("http_proxy", proxy), noProxy_("no_proxy", QByteArray()), noProxyUpper_("NO_PROXY", QByteArray()) {
        EndpointConfig c;
        c.apiOrigin = "http://files.mivora.test";
        c.host = QStringLiteral("127.0.0.1");
        c.site = QStringLiteral("mivora.test");
        c.mediaOrigin = c.apiOrigin;
        Endpoints::setConfigForTesting(c);
    }
    ~BehindProxy() { Endpoints::setConfigForTesting(std::nullopt); }
    BehindProxy(const BehindProxy&) = delete;
    BehindProxy& operator=(const BehindProxy&) = delete;
    static inline const QString url = QStringLiteral("http://files.mivora.test/file?x=1");

private:
    EnvScope httpProxy_, noProxy_, noProxyUpper_;
};

} // namespace

class FileFetchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        setLowSpeedForTesting(0, 0);
        setCaFileForTesting({});
        setChunkObserverForTesting({});
    }

    // Each answer as a server writes it before it closes: kept only with all of its framing.
    void answersEndingWithTheConnection_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("outcome"); // kept, none (nothing, no error) or error
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("warning"); // logged, when not empty
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        QTest::newRow("chunked, ended") << chunkedHead + chunkedOf({"abc", "def"}, true) << false << "kept" << QByteArray("abcdef") << QString();
        QTest::newRow("chunked, closed after a whole chunk") << chunkedHead + chunkedOf({"abc", "def"}, false) << false << "error" << QByteArray() << QString();
        QTest::newRow("chunked, reset after a whole chunk") << chunkedHead + chunkedOf({"abc"}, false) << true << "error" << QByteArray() << QString();
        QTest::newRow("chunked, closed inside a chunk") << chunkedHead + "10\r\nabc" << false << "error" << QByteArray() << QString();
        QTest::newRow("chunked, broken framing") << chunkedHead + "xyz\r\nabc\r\n" << false << "error" << QByteArray() << QString();
        QTest::newRow("length, whole") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << "kept" << QByteArray("hello") << QString();
        QTest::newRow("length, extra bytes not read") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello") << false << "kept" << QByteArray("he") << QString();
        QTest::newRow("length, short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << false << "error" << QByteArray() << QString();
        QTest::newRow("length, reset short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << true << "error" << QByteArray() << QString();
        QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello") << false << "error" << QByteArray() << QString();
        QTest::newRow("no framing: the close ends it") << QByteArray("HTTP/1.1 200 OK\r\n\r\nhello") << false << "kept" << QByteArray("hello") << QString();
        QTest::newRow("no framing: a reset cuts it") << QByteArray("HTTP/1.1 200 OK\r\n\r\nhello") << true << "error" << QByteArray() << QString();
        QTest::newRow("empty body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false << "kept" << QByteArray() << QString();
        QTest::newRow("interim answer first") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false << "kept" << QByteArray("ok") << QString();
        QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop") << false << "none" << QByteArray()
                                   << "mivora: download refused: HTTP status 404";
        QTest::newRow("server error") << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n") << false << "none"
                                      << QByteArray() << "mivora: download refused: HTTP status 503";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << "error" << QByteArray() << QString();
        QTest::newRow("head cut") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << false << "error" << QByteArray() << QString();
        QTest::newRow("redirect off the product's hosts") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/x\r\nContent-Length: 0\r\n\r\n") << false << "none" << QByteArray() << QString();
    }
    void answersEndingWithTheConnection() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, reset);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, body);
        QFETCH(QString, warning);
        if (!warning.isEmpty()) QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        RawServer server = answering(answer, reset);
        OriginScope origin(server.origin());
        QTemporaryDir dir;
        const Fetched got = QZ_AWAIT(fetchCatching(server.url(), dir.filePath("x.bin")));
        QCOMPARE(got.threw, outcome == "error");
        if (outcome == "kept") {
            QCOMPARE(got.path, dir.filePath("x.bin"));
            QCOMPARE(readAll(got.path), body);
            QCOMPARE(entries(dir), QStringList{"x.bin"});
        } else {
            QCOMPARE(got.path, QString());
            QCOMPARE(entries(dir), QStringList()); // no file, no part file
        }
    }

    // The servers see the same client for a download as for an API call.
    void userAgentAsTheApiCalls() {
        RawServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        OriginScope origin(server.origin());
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(server.url())));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        reply->deleteLater();
        QTemporaryDir dir;
        const Fetched got = QZ_AWAIT(fetchCatching(server.url(), dir.filePath("ua.bin")));
        QVERIFY(!got.path.isEmpty());
        QCOMPARE(server.heads.size(), 2);
        const auto agentOf = [](const QByteArray& head) {
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("user-agent:")) return line.mid(11).trimmed();
            return QByteArray();
        };
        QVERIFY(!agentOf(server.heads[0]).isEmpty());
        QCOMPARE(agentOf(server.heads[1]), agentOf(server.heads[0]));
    }

    // Behind a proxy that allows no tunnel to port 80 but serves a plain proxied GET, a download
    // goes the way the app's API calls go: a plain GET through the proxy.
    void downloadsTakeTheProxy() {
        RawServer proxy([](QTcpSocket* s, const QByteArray& head) {
            if (head.startsWith("CONNECT")) writeAndClose(s, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false);
            else writeAndClose(s, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy", false);
        });
        const BehindProxy behind(proxy.origin().toUtf8());
        const QString url = BehindProxy::url;
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->readAll(), QByteArray("via proxy"));
        reply->deleteLater();
        QTemporaryDir dir;
        const Fetched got = QZ_AWAIT(fetchCatching(url, dir.filePath("p.bin")));
        QVERIFY2(!got.threw, qPrintable(got.error));
        QCOMPARE(readAll(got.path), QByteArray("via proxy"));
        QCOMPARE(proxy.heads.size(), 2);
        for (const QByteArray& head : proxy.heads)
            QVERIFY2(head.startsWith("GET " + url.toUtf8() + " HTTP/1.1"), head.constData());
    }

    // A proxy that asks for Digest is answered in Digest, as the API calls answer it: the download
    // goes through, and the proxy checked the answer against the password.
    void downloadsAnswerADigestProxy() {
        const QByteArray user = "alice", password = "s3cret", realm = "mivora proxy", nonce = "5f2a9c";
        const auto md5 = [](const QByteArray& text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(); };
        int accepted = 0;
        RawServer proxy([&](QTcpSocket* s, const QByteArray& head) {
            QHash<QByteArray, QByteArray> p;
            static const QRegularExpression param(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
            for (const QByteArray& line : head.split('\n')) {
                if (!line.toLower().startsWith("proxy-authorization: digest ")) continue;
                for (auto it = param.globalMatch(QString::fromUtf8(line.mid(28))); it.hasNext();) {
                    const QRegularExpressionMatch m = it.next();
                    p.insert(m.captured(1).toUtf8(), (m.hasCaptured(2) ? m.captured(2) : m.captured(3)).toUtf8());
                }
            }
            const QByteArray ha1 = md5(user + ':' + realm + ':' + password), ha2 = md5("GET:" + p.value("uri"));
            const QByteArray expected = md5(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
            if (p.value("username") == user && p.value("realm") == realm && p.value("nonce") == nonce && p.value("qop") == "auth" &&
                !p.value("response").isEmpty() && p.value("response") == expected) {
                ++accepted;
                writeAndClose(s, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy", false);
                return;
            }
            writeAndClose(s, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest realm=\"" + realm + "\", nonce=\"" + nonce +
                                 "\", qop=\"auth\", algorithm=MD5\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                          false);
        });
        const BehindProxy behind(QStringLiteral("http://%1:%2@127.0.0.1:%3").arg(user, password).arg(proxy.port()).toUtf8());
        const QString url = BehindProxy::url;
        QTemporaryDir dir;
        const Fetched got = QZ_AWAIT(fetchCatching(url, dir.filePath("d.bin")));
        QVERIFY2(!got.threw, qPrintable(got.error));
        QCOMPARE(readAll(got.path), QByteArray("via proxy"));
        QCOMPARE(accepted, 1);
    }

    // Quitting while a download still waits for its server's name ends the transfer at once: the
    // application's end does not wait for the resolver, which here answers only when let go.
    void quitEndsATransferWaitingForItsName() {
        SlowResolverHold hold;
        EndpointConfig c;
        c.apiOrigin = "http://files.slow-resolve.test";
        c.host = QStringLiteral("127.0.0.1");
        c.site = QStringLiteral("mivora.test");
        c.mediaOrigin = c.apiOrigin;
        Endpoints::setConfigForTesting(c);
        const auto restore = qScopeGuard([] { Endpoints::setConfigForTesting(std::nullopt); });
        const EnvScope httpProxy("http_proxy", QByteArray());
        const EnvScope httpProxyUpper("HTTP_PROXY", QByteArray());
        QTemporaryDir dir;
        std::optional<bool> done;
        auto download = bridgeRunDownload(c.apiOrigin + "/file?x=1", "slow.bin", {}, [&](bool ok, const QString&) { done = ok; }, dir.path());
        QVERIFY(hold.waitForLookup(10000));
        endTransfersForTesting();
        QCOMPARE(hold.answered(), 0);
        QVERIFY(waitUntil([&] { return done.has_value(); }));
        QCOMPARE(*done, false);
        QCOMPARE(entries(dir), QStringList());
    }

    // One byte now and then keeps no download alive: under the floor for its span, it fails with
    // a clear error and leaves nothing.
    void trickleBelowTheFloorFails() {
        setLowSpeedForTesting(1000, 1);
        QTimer drip;
        QPointer<QTcpSocket> peer;
        RawServer server([&](QTcpSocket* s, const QByteArray&) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            peer = s;
            drip.start(20);
        });
        QObject::connect(&drip, &QTimer::timeout, &drip, [&] {
            if (peer) peer->write("x");
        });
        OriginScope origin(server.origin());
        QTemporaryDir dir;
        const Fetched got = QZ_AWAIT(fetchCatching(server.url(), dir.filePath("slow.bin")));
        drip.stop();
        QVERIFY(got.threw);
        QVERIFY2(got.error.contains("too slow"), qPrintable(got.error));
        QCOMPARE(entries(dir), QStringList());
    }

    // What keeps coming is never cut by a limit on the whole transfer: the viewer's save of a
    // file that takes longer than any fixed span is kept.
    void slowSaveHasNoTimeLimit() {
        FakeClock clock;
        const QByteArray first(4000, 'a'), rest(4000, 'b');
        QPointer<QTcpSocket> peer;
        RawServer server([&](QTcpSocket* s, const QByteArray&) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 8000\r\n\r\n" + first);
            peer = s;
        });
        OriginScope origin(server.origin());
        FakeHost host;
        QString savedFrom;
        host.answers["saveMedia"] = [&](const MethodCall& c, const MethodResult& r) {
            savedFrom = readAll(c.arguments["path"].toString()) == first + rest ? "whole" : "partial";
            r.success(Value());
        };
        qint64 received = 0;
        setChunkObserverForTesting([&](qint64 n) { received = n; });
        auto save = bridgeSaveMedia(server.url(), "video", "long.mp4");
        QVERIFY(waitUntil([&] { return received == first.size(); }));
        clock.advance(3600 * 1000); // an hour on the clock, the bytes still coming
        QVERIFY(peer);
        writeAndClose(peer, rest, false);
        const std::optional<QString> answer = QZ_AWAIT(std::move(save));
        QCOMPARE(answer, std::nullopt);
        QCOMPARE(savedFrom, QStringLiteral("whole"));
    }

    // The rule a redirect is judged by: the product's hosts only, never down from https.
    void redirectRule_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("next");
        QTest::newRow("same origin, relative") << "http://127.0.0.2:9001/a/b" << "../c?x=1" << "http://127.0.0.2:9001/c?x=1";
        QTest::newRow("up to https") << "http://127.0.0.2:9001/a" << "https://127.0.0.2:9001/b" << "https://127.0.0.2:9001/b";
        QTest::newRow("https to https") << "https://127.0.0.2:9001/a" << "/b" << "https://127.0.0.2:9001/b";
        QTest::newRow("https down to http") << "https://127.0.0.2:9001/a" << "http://127.0.0.2:9001/b" << "";
        QTest::newRow("https to no scheme's http") << "https://127.0.0.2:9001/a" << "HTTP://127.0.0.2:9001/b" << "";
        QTest::newRow("another host") << "http://127.0.0.2:9001/a" << "http://elsewhere.example/b" << "";
        QTest::newRow("a local file") << "http://127.0.0.2:9001/a" << "file:///etc/passwd" << "";
        QTest::newRow("no location") << "http://127.0.0.2:9001/a" << "  " << "";
    }
    void redirectRule() {
        QFETCH(QString, from);
        QFETCH(QString, location);
        QFETCH(QString, next);
        OriginScope origin("http://127.0.0.2:9001");
        const std::optional<QUrl> got = Endpoints::redirectUrl(QUrl(from), location);
        QCOMPARE(got ? got->toString() : QString(), next);
    }

    // A download over https that is redirected to http on another of the product's origins is
    // not followed: nothing is fetched over plain http, nothing kept.
    void noRedirectFromHttpsToHttp() {
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS here");
        RawServer plain = answering("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain");
        const QString plainUrl = plain.url();
        RawServer tls(
            [plainUrl](QTcpSocket* s, const QByteArray& head) {
                const auto to = [s](const QByteArray& where) {
                    writeAndClose(s, "HTTP/1.1 302 Found\r\nLocation: " + where + "\r\nContent-Length: 0\r\n\r\n", false);
                };
                if (head.startsWith("GET /start")) to(plainUrl.toUtf8());
                else if (head.startsWith("GET /other")) to("/final");
                else writeAndClose(s, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure", false);
            },
            true);
        setCaFileForTesting(sourcePath("tests/bridge/data/local-tls.crt"));
        // Both servers are the product's: the API on plain http, the media on https.
        EndpointConfig c;
        c.apiOrigin = plain.origin();
        c.host = QStringLiteral("127.0.0.1");
        c.site = QStringLiteral("mivora.test");
        c.mediaOrigin = tls.origin("https");
        Endpoints::setConfigForTesting(c);
        const auto restore = qScopeGuard([] { Endpoints::setConfigForTesting(std::nullopt); });
        QTemporaryDir dir;
        // The same server's https redirect to https is followed: TLS itself works here.
        const Fetched secure = QZ_AWAIT(fetchCatching(tls.origin("https") + "/other", dir.filePath("s.bin")));
        QVERIFY2(!secure.threw, qPrintable(secure.error));
        QCOMPARE(readAll(secure.path), QByteArray("secure"));
        QFile::remove(secure.path);
        const Fetched got = QZ_AWAIT(fetchCatching(tls.origin("https") + "/start", dir.filePath("d.bin")));
        QVERIFY(!got.threw);
        QCOMPARE(got.path, QString());
        QVERIFY(plain.heads.isEmpty());
        QCOMPARE(entries(dir), QStringList());
    }
};

QZ_TEST(FileFetchTest)
#include "file_fetch_test.moc"
