/*
 * Sends real HTTP requests over local sockets and checks that the direct link behaves like Qt's
 * access manager, then checks the link's own handling of connections, deadlines, TLS and proxies.
 * A test gives CannedServer an answer function, calls fetch() or fetchInto(), and compares the
 * result with what the server recorded. Server and client share one thread, so nothing moves
 * unless the event loop runs while the test waits. The choice of route, the connection pool, the
 * TLS defaults and the application proxy are process-wide, so they are set before a request and
 * put back afterwards.
 */
#include <QFile>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

#include "qz_test.h"
#include "server/http_link.h"
#include "server/net_client.h"

using namespace qz;

namespace {

// An HTTP server in the test's own thread that answers each request with the raw bytes answer()
// gives: empty holds the request unanswered, "<close>" closes the connection without a reply.
// It keeps what it was asked and on which connection.
class CannedServer : public QObject {
public:
    // One parsed request. The connection number starts at 1 and follows the order in which the
    // server accepted the connections.
    struct Seen {
        int connection = 0;
        QByteArray method, path, body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Compares names without regard to case and returns the first match, so a repeated field
        // shows its first value. A missing field gives an empty array, the same as a field without
        // a value.
        QByteArray header(const QByteArray& name) const {
            for (const auto& [n, v] : headers)
                if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
            return {};
        }
    };
    // Called once for each complete request. It may be replaced while requests are held, and
    // leaving it unset holds them all. Locals it captures by reference must outlive the requests.
    std::function<QByteArray(const Seen&)> answer;
    // Needed for replies whose end is marked by the close of the connection: without it the client
    // would wait for more body.
    bool closeAfterReply = false;
    QList<Seen> seen;
    // Counts connections accepted since the start and never goes down; openSockets() gives those
    // still open.
    int connections = 0;

    // tls: on 127.0.0.2 with the certificate of tests/bridge/data (made out to that address).
    explicit CannedServer(bool tls = false) : tls_(tls) {
        if (tls) {
            auto* ssl = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(localCertificate());
            QFile key(qz::test::sourcePath(QStringLiteral("tests/bridge/data/local-tls.key")));
            key.open(QIODevice::ReadOnly);
            config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
            // Set before listen(), so that the first connection already finds the certificate and
            // key.
            ssl->setSslConfiguration(config);
            server_ = ssl;
            server_->listen(QHostAddress(QStringLiteral("127.0.0.2")));
        } else {
            server_ = new QTcpServer(this);
            // No port is given, so the system picks a free one and origin() reads it back. Tests
            // can then run side by side without clashing.
            server_->listen(QHostAddress::LocalHost);
        }
        // With QSslServer a connection becomes pending after its handshake has succeeded, so a
        // refused handshake adds nothing to the count.
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied here.
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                const int id = ++connections;
                sockets_.append(s);
                // A request can arrive in pieces, so its bytes are gathered here. The lambda
                // shares ownership, which keeps the buffer alive as long as the signal connection.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, id, buffer] {
                    *buffer += s->readAll();
                    serve(s, id, *buffer);
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    sockets_.removeAll(s);
                    // The socket is still emitting its signal at this point, so it is deleted
                    // later from the event loop and not at once.
                    s->deleteLater();
                });
            }
        });
    }
    // Static because the TLS test also needs the certificate as a trusted one on the client side.
    static QSslCertificate localCertificate() {
        QFile cert(qz::test::sourcePath(QStringLiteral("tests/bridge/data/local-tls.crt")));
        cert.open(QIODevice::ReadOnly);
        return QSslCertificate(cert.readAll());
    }
    QString origin() const {
        return tls_ ? QStringLiteral("https://127.0.0.2:%1").arg(server_->serverPort())
                    : QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
    }
    QUrl url(const QString& path) const { return QUrl(origin() + path); }
    quint16 port() const { return server_->serverPort(); }
    // Drops when the server has handled the disconnect, so tests wait for the value with
    // waitUntil() and do not read it once.
    int openSockets() const { return int(sockets_.size()); }
    // Closes every connection from the server's side, as a server's own idle time-out does.
    void closeAll() {
        for (QTcpSocket* s : std::as_const(sockets_)) s->close();
    }
    // Answers the request each connection holds.
    void writeAll(const QByteArray& reply) {
        // Writes the same bytes to each open connection without checking that a request is waiting
        // there. Call it while each one holds exactly one request, or a client gets a reply it did
        // not ask for.
        for (QTcpSocket* s : std::as_const(sockets_)) s->write(reply);
    }
    // Matches the request target exactly, query included.
    int count(const QByteArray& path) const {
        return int(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.path == path; }));
    }

private:
    // Takes complete requests off the front of the buffer until it runs out of them. What is left
    // stays in the caller's buffer and is completed by the next readyRead.
    void serve(QTcpSocket* s, int id, QByteArray& in) {
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) return;
            Seen req;
            req.connection = id;
            // Splitting at the line feed leaves a carriage return at the end of each line, which
            // the trimmed() calls remove.
            const QList<QByteArray> lines = in.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0) req.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
            // A missing Content-Length reads as 0, so the request counts as having no body. A
            // chunked request body is not understood here.
            const qsizetype length = req.header("Content-Length").toLongLong();
            // The 4 is the blank line that ends the head. With the head ending at 60 and a length
            // of 7, the request is complete at 71 bytes.
            if (in.size() < end + 4 + length) return;
            req.body = in.mid(end + 4, length);
            in.remove(0, end + 4 + length);
            // Recorded before the answer is asked for, so a request that is held or dropped is
            // counted as well.
            seen.append(req);
            const QByteArray reply = answer ? answer(req) : QByteArray();
            if (reply == "<close>") {
                s->close();
                return;
            }
            // Nothing is written, which leaves the client waiting, but a further request in the
            // buffer is still read.
            if (reply.isEmpty()) continue;
            s->write(reply);
            // disconnectFromHost() lets the bytes already written go out before the connection
            // closes.
            if (closeAfterReply) s->disconnectFromHost();
        }
    }

    bool tls_;
    QTcpServer* server_ = nullptr;
    QList<QTcpSocket*> sockets_;
};

QByteArray ok(const QByteArray& body, const QByteArray& type = "application/json") {
    // The exact length marks the end of the reply, which lets the client keep the connection for
    // the next request.
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The body as a gzip member: the raw deflate stream of qCompress's zlib one, framed.
QByteArray gzipped(const QByteArray& data) {
    // qCompress puts four bytes of length in front of the zlib stream; they are dropped here.
    const QByteArray zlib = qCompress(data).mid(4);
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        // One step of the bitwise CRC-32 that gzip uses. The bracket with 0u is all ones when the
        // low bit is set and zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The length is passed because the literal contains zero bytes, which would otherwise end it
    // early.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // Leaves out the two-byte zlib header and the four-byte checksum at the end. Of a 50-byte
    // stream, the 44 bytes from index 2 remain.
    out += zlib.mid(2, zlib.size() - 6);
    // The gzip trailer is the CRC and then the unpacked size, each with its lowest byte first. A
    // body of 4000 bytes, 0x0fa0, ends in a0 0f 00 00.
    for (const quint32 v : {crc, quint32(data.size())})
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    return out;
}

QByteArray encodedReply(const QByteArray& coding, const QByteArray& body) {
    // The length is that of the encoded bytes, as they travel, and not of the unpacked body.
    return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

HttpResult fetch(const QUrl& url, const QByteArray& verb = "GET", const QByteArray& body = {}, qint64 timeoutMs = 10000,
                 qint64 maxBody = 0, int policy = -1) {
    QNetworkRequest request(url);
    if (!body.isEmpty()) request.setRawHeader("Content-Type", "application/json");
    // A policy of -1 leaves the attribute unset, so the default of the route under test applies.
    if (policy >= 0) request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    // Waits for the result while events keep running, which the server in the same thread needs in
    // order to answer.
    return QZ_AWAIT(qzFetch(request, verb, body, timeoutMs, maxBody));
}

// A fetch that can be left running while the test drives the clock.
QCoro::Task<void> fetchInto(QUrl url, QByteArray verb, qint64 timeoutMs, HttpResult* out, bool* flag) {
    // The url and verb are taken by value, so the coroutine holds its own copies while suspended.
    // The two pointers are not protected like that: their targets must live until the flag turns
    // true, which happens after the result is stored.
    const QNetworkRequest request(url);
    const QByteArray none;
    *out = co_await qzFetch(request, verb, none, timeoutMs);
    *flag = true;
}

} // namespace

class HttpLinkTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so they start on the direct link with fresh
    // connections. The route is chosen before the reset, the order kept wherever a test changes
    // it.
    void init() {
        setDirectHttpForTesting(true);
        resetQzHttpForTesting();
    }
    // Repeated after the test because a failed check can leave the access manager selected.
    void cleanup() {
        setDirectHttpForTesting(true);
        resetQzHttpForTesting();
    }

    // Whatever the server sends, the link gives the caller what the access manager gave.
    void sameResultAsTheAccessManager_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("maxBody");
        QTest::addColumn<int>("policy");  // -1: the request leaves it to the default
        const QByteArray zipped = qCompress(QByteArray(3000, 'z')).mid(4);  // a zlib stream
        QTest::newRow("length") << QByteArray("POST") << ok(R"({"errCode":0})") << qint64(0) << -1;
        // The chunks hold 5 and 7 bytes, so the body is the 12 bytes "hello, world". The extension
        // after the semicolon and the trailer after the last chunk must not end up in it.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "5;x=1\r\nhello\r\n7\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << qint64(0) << -1;
        QTest::newRow("until close") << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end")
                                     << qint64(0) << -1;
        QTest::newRow("deflate") << QByteArray("GET") << encodedReply("deflate", zipped) << qint64(0) << -1;
        // The same data without zlib header and checksum. Servers send both forms under the name
        // "deflate", so both have to be unpacked.
        QTest::newRow("raw deflate") << QByteArray("GET") << encodedReply("deflate", zipped.mid(2, zipped.size() - 6)) << qint64(0) << -1;
        QTest::newRow("gzip") << QByteArray("GET") << encodedReply("gzip", gzipped(QByteArray("{\"gz\":1}").repeated(500)))
                              << qint64(0) << -1;
        // 5000 equal bytes pack into far fewer than 1000, so the limit is passed by the unpacked
        // size and not by what travels.
        QTest::newRow("gzip over the limit")
            << QByteArray("GET") << encodedReply("gzip", gzipped(QByteArray(5000, 'g'))) << qint64(1000) << -1;
        // Begins like gzip and goes on with bytes that cannot be unpacked. The 15 is 3 leading
        // bytes plus 12 of text.
        QTest::newRow("broken gzip") << QByteArray("GET") << encodedReply("gzip", QByteArray("\x1f\x8b\x08garbage-here", 15))
                                     << qint64(0) << -1;
        QTest::newRow("repeated fields") << QByteArray("GET")
                                         << QByteArray("HTTP/1.1 404 Not Found\r\nX-A: 1\r\nSet-Cookie: a=1\r\nx-a: 2\r\n"
                                                       "Set-Cookie: b=2\r\nContent-Length: 0\r\n\r\n")
                                         << qint64(0) << -1;
        // A 204 reply has no body even though no length is given. A client that read until the
        // close would wait on a connection that stays open.
        QTest::newRow("no content") << QByteArray("POST") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << qint64(0) << -1;
        // The 100 reply is not the answer; the client has to read past it to the 200 that follows
        // in the same bytes.
        QTest::newRow("interim reply first")
            << QByteArray("POST") << "HTTP/1.1 100 Continue\r\n\r\n" + ok("{}") << qint64(0) << -1;
        // The length describes what a GET would have returned. Waiting for those 5 bytes would
        // last until the deadline.
        QTest::newRow("HEAD has no body") << QByteArray("HEAD") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n")
                                          << qint64(0) << -1;
        // Here the head already tells that 100 bytes exceed the limit of 10. In the next row no
        // length is announced, and the limit is passed when the second chunk brings the total from
        // 8 to 16.
        QTest::newRow("announced over the limit") << QByteArray("GET") << ok(QByteArray(100, 'a')) << qint64(10) << -1;
        QTest::newRow("arriving over the limit")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n8\r\n12345678\r\n0\r\n\r\n")
            << qint64(10) << -1;
        QTest::newRow("at the limit") << QByteArray("GET") << ok(QByteArray(10, 'a')) << qint64(10) << -1;
        // Three of the ten announced bytes arrive before the close, so the reply is incomplete
        // although its status is 200.
        QTest::newRow("cut short") << QByteArray("GET")
                                   << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabc")
                                   << qint64(0) << -1;
        // The target answers with the method and body it received, so the result shows whether the
        // POST became a GET. The next row uses 307, which keeps both.
        QTest::newRow("POST redirected as GET")
            << QByteArray("POST") << QByteArray("HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 0\r\n\r\n") << qint64(0) << -1;
        QTest::newRow("307 repeats the POST")
            << QByteArray("POST") << QByteArray("HTTP/1.1 307 Temporary\r\nLocation: /target\r\nContent-Length: 0\r\n\r\n")
            << qint64(0) << -1;
        QTest::newRow("redirect not followed when manual")
            << QByteArray("GET") << QByteArray("HTTP/1.1 301 Moved\r\nLocation: /target\r\nContent-Length: 3\r\n\r\nold")
            << qint64(0) << int(QNetworkRequest::ManualRedirectPolicy);
        // The same machine under another host name and port is a different origin, so this policy
        // stops the redirect.
        QTest::newRow("redirect to another origin refused")
            << QByteArray("GET") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://localhost:1/x\r\nContent-Length: 3\r\n\r\nold")
            << qint64(0) << int(QNetworkRequest::SameOriginRedirectPolicy);
        QTest::newRow("redirect without a place")
            << QByteArray("GET") << QByteArray("HTTP/1.1 303 See Other\r\nContent-Length: 4\r\n\r\nnone") << qint64(0) << -1;
        QTest::newRow("redirect to another scheme")
            << QByteArray("GET") << QByteArray("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 3\r\n\r\nold")
            << qint64(0) << -1;
    }
    void sameResultAsTheAccessManager() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, maxBody);
        QFETCH(int, policy);
        CannedServer srv;
        // Derived from the reply text itself, so a row that relies on the close must contain
        // exactly this spelling.
        srv.closeAfterReply = reply.contains("Connection: close");
        srv.answer = [&](const CannedServer::Seen& s) {
            if (s.path == "/target") return ok(s.method + ' ' + s.body, "text/plain");
            return reply;
        };
        HttpResult results[2];
        int sent[2] = {0, 0};
        // The flag doubles as the index: 0 holds the access manager's result and 1 the link's.
        for (const bool direct : {false, true}) {
            setDirectHttpForTesting(direct);
            resetQzHttpForTesting();
            // The server keeps its record across both passes, so the requests of one pass are the
            // difference between two counts.
            const int before = srv.count("/first");
            results[direct] = fetch(srv.url("/first"), verb, verb == "POST" ? QByteArray(R"({"a":1})") : QByteArray(), 10000,
                                    maxBody, policy);
            sent[direct] = srv.count("/first") - before;
        }
        const HttpResult& manager = results[0];
        const HttpResult& link = results[1];
        // The access manager's result serves as the expected value, so a row checks that the two
        // agree and not that a certain outcome occurs.
        QCOMPARE(link.errorText, manager.errorText);
        QCOMPARE(link.ok, manager.ok);
        QCOMPARE(link.status, manager.status);
        QCOMPARE(link.body, manager.body);
        QCOMPARE(link.contentType, manager.contentType);
        QCOMPARE(link.tooLarge, manager.tooLarge);
        QCOMPARE(link.timedOut, manager.timedOut);
        QCOMPARE(link.url, manager.url);
        QCOMPARE(link.headers, manager.headers);
        // The link sends each request once. The access manager may send it again on a loaded
        // machine: when the server's close is seen before the reply it closed after, Qt resends.
        QCOMPARE(sent[1], 1);
        QVERIFY(sent[0] >= 1);
    }

    // The requests carry what the access manager put on them.
    void requestHeaders() {
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        for (const bool direct : {false, true}) {
            setDirectHttpForTesting(direct);
            resetQzHttpForTesting();
            // The query has an encoded space, so comparing the paths also shows whether both
            // routes send the same encoding.
            QNetworkRequest request(srv.url("/p?q=1%202"));
            request.setRawHeader("token", "t-1");
            // No Content-Type is set, so the comparison below covers what each route supplies by
            // itself.
            QZ_AWAIT(qzFetch(request, "POST", "x=1", 10000));
        }
        // Also guards the two at() calls that follow; the passes ran in the order manager, link.
        QCOMPARE(srv.seen.size(), 2);
        const CannedServer::Seen& manager = srv.seen.at(0);
        const CannedServer::Seen& link = srv.seen.at(1);
        QCOMPARE(link.path, manager.path);
        QCOMPARE(link.body, QByteArray("x=1"));
        for (const char* name : {"Host", "token", "Content-Type", "Content-Length", "Connection", "Accept-Language", "User-Agent"})
            QCOMPARE(link.header(name), manager.header(name));
        // Checked more loosely than the other fields: the two routes may offer different encodings
        // as long as the link offers gzip.
        QVERIFY(link.header("Accept-Encoding").contains("gzip"));
    }

    // Sequential requests share one connection, whatever the framing of the replies.
    void sequentialRequestsShareAConnection() {
        CannedServer srv;
        int n = 0;
        srv.answer = [&](const CannedServer::Seen&) {
            // n is raised first, so requests 1 and 3 get a reply with a length and 2 and 4 a
            // chunked one. Both ways of ending a body have to leave the connection reusable.
            return ++n % 2 ? ok("{}") : QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
        };
        for (int i = 0; i < 4; ++i) {
            const HttpResult r = fetch(srv.url("/x"), i % 2 ? "GET" : "POST", i % 2 ? QByteArray() : QByteArray("{}"));
            QVERIFY2(r.ok, qPrintable(r.errorText));
            QCOMPARE(r.body, QByteArray("{}"));
        }
        QCOMPARE(srv.connections, 1);
        // The idle connection stays open while no request is in flight; the two numbers count
        // different things.
        QCOMPARE(qzHttp().currentLink()->openConnections(), 1);
        QCOMPARE(qzHttp().inFlight(), 0);
    }

    // A connection the server ended (Connection: close, or its own idle time-out) is never used
    // again, and the next request goes once on a new one.
    void serverClosedConnection_data() {
        QTest::addColumn<bool>("saysClose");
        QTest::newRow("Connection: close") << true;
        QTest::newRow("closed while idle") << false;
    }
    void serverClosedConnection() {
        QFETCH(bool, saysClose);
        CannedServer srv;
        srv.answer = [&](const CannedServer::Seen&) {
            return saysClose ? QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}") : ok("{}");
        };
        QVERIFY(fetch(srv.url("/a")).ok);
        if (!saysClose) {
            // The client can have its reply before the server's side has settled, so the test
            // makes sure there is exactly one socket to close.
            QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 1; }));
            srv.closeAll();  // the client has not looked at the socket since
        }
        const HttpResult r = fetch(srv.url("/post"), "POST", R"({"n":1})");
        QVERIFY2(r.ok, qPrintable(r.errorText));
        // A POST may have effects on the server, so it must arrive exactly once, even though the
        // first connection was already dead.
        QCOMPARE(srv.count("/post"), 1);
        QCOMPARE(srv.connections, 2);
    }

    // A kept-alive connection that closes after the request went, before any byte of the
    // reply, carries the request again on a new connection, once (as the access manager does);
    // a new connection that does the same is a failure, and nothing is sent twice.
    void closedBeforeAnyReplyByte_data() {
        QTest::addColumn<bool>("reused");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("okAfter");
        QTest::newRow("kept-alive connection") << true << 2 << true;
        QTest::newRow("new connection") << false << 1 << false;
    }
    void closedBeforeAnyReplyByte() {
        QFETCH(bool, reused);
        QFETCH(int, sent);
        QFETCH(bool, okAfter);
        CannedServer srv;
        bool dropped = false;
        srv.answer = [&](const CannedServer::Seen& s) {
            // Only the first /drop is cut off. A repeated one gets a normal reply, which is how
            // the kept-alive row succeeds.
            if (s.path == "/drop" && !dropped) {
                dropped = true;
                return QByteArray("<close>");
            }
            return ok("{}");
        };
        // This request leaves an open connection behind. /drop then goes out on it, is cut off,
        // and is sent again on a second one: two in all. Without the warm-up /drop opens the first
        // connection itself and fails after one.
        if (reused) QVERIFY(fetch(srv.url("/warm")).ok);
        const HttpResult r = fetch(srv.url("/drop"), "GET");
        QCOMPARE(r.ok, okAfter);
        QCOMPARE(srv.count("/drop"), sent);
        if (!okAfter)
            QCOMPARE(r.errorText, QStringLiteral("SocketException: Connection reset by peer (host: 127.0.0.1)"));
    }

    // The deadline covers the whole exchange; the connection it cut is not used again.
    void deadlineEndsTheExchange() {
        // The clock is faked before the reset, so that whatever is built afterwards starts under
        // the fake time.
        FakeClock clock;
        resetQzHttpForTesting();
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen& s) { return s.path == "/slow" ? QByteArray() : ok("{}"); };
        bool done = false;
        HttpResult r;
        auto task = fetchInto(srv.url("/slow"), "GET", 20000, &r, &done);
        // Time may move only once the request has reached the server, so that the deadline meets a
        // running exchange.
        QVERIFY(qz::test::waitUntil([&] { return srv.seen.size() == 1; }));
        clock.advance(19999);
        // Gives a deadline that fires too early the chance to show before done is checked. The
        // limit is 20000 ms, so 19999 must not end the request and one more must.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(qz::test::waitUntil([&] { return done; }));
        QVERIFY(r.timedOut);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, QStringLiteral("TimeoutException after 20 s: no complete reply from 127.0.0.1"));
        // The server notices the end of the cut connection, which shows that the client closed it
        // and did not return it to the pool.
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 0; }));
        QVERIFY(fetch(srv.url("/next")).ok);
        QCOMPARE(srv.connections, 2);
    }

    void refusedConnection() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()));
        // The port was free a moment ago and nobody listens on it now, so a connection to it is
        // refused.
        probe.close();
        for (const bool direct : {false, true}) {
            setDirectHttpForTesting(direct);
            resetQzHttpForTesting();
            const HttpResult r = fetch(url, "POST", "{}");
            QVERIFY(!r.ok);
            QCOMPARE(r.errorText, QStringLiteral("SocketException: Connection refused (host: 127.0.0.1)"));
        }
    }

    // Connections start afresh after 15 s without a request and after a network change; an
    // idle one closes 15 s after its last reply.
    void freshConnections() {
        FakeClock clock;
        resetQzHttpForTesting();
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        QVERIFY(fetch(srv.url("/1")).ok);
        // One millisecond short of the limit, so the second request still finds the connection.
        // Its reply starts the 15 s again: the next step counts from 14999 and not from 0.
        clock.advance(14999);
        QVERIFY(fetch(srv.url("/2")).ok);
        QCOMPARE(srv.connections, 1);
        clock.advance(15001);  // the idle connection closes, and the next request starts a new pool
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 0; }));
        QVERIFY(fetch(srv.url("/3")).ok);
        QCOMPARE(srv.connections, 2);
        // No time passes here, so the third connection is due to this call alone and not to the
        // idle limit.
        freshQzConnections();
        QVERIFY(fetch(srv.url("/4")).ok);
        QCOMPARE(srv.connections, 3);
        // The replaced pool's idle connection went with it.
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 1; }));
    }

    // https goes with the process's TLS configuration, as the access manager's requests do: a
    // certificate it does not trust fails alike, and once trusted the connection is kept.
    void tls() {
        CannedServer srv(true);
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        HttpResult refused[2];
        for (const bool direct : {false, true}) {
            setDirectHttpForTesting(direct);
            resetQzHttpForTesting();
            refused[direct] = fetch(srv.url("/x"));
        }
        QVERIFY(!refused[1].ok);
        // Only the beginning is fixed, as the rest comes from the TLS library. The next check
        // compares the whole text with the access manager's.
        QVERIFY2(refused[1].errorText.startsWith("ClientException: SSL handshake failed: "), qPrintable(refused[1].errorText));
        QCOMPARE(refused[1].errorText, refused[0].errorText);
        // The failed handshake must stop the request before any of it is sent.
        QVERIFY(srv.seen.isEmpty());

        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(CannedServer::localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The default configuration applies to the whole process, so it is put back even when a
        // failed check leaves the function early.
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        // Starts anew after the trust was added, so the following connections are made with the
        // new configuration.
        resetQzHttpForTesting();
        // Taken as a base, so the check at the end counts only what the two trusted requests
        // opened: one connection for both.
        const int opened = srv.connections;
        for (int i = 0; i < 2; ++i) {
            const HttpResult r = fetch(srv.url("/x"), "POST", "{}");
            QVERIFY2(r.ok, qPrintable(r.errorText));
            QCOMPARE(r.body, QByteArray("{}"));
        }
        QCOMPARE(srv.connections, opened + 1);
    }

    // A proxy that applies to the URL is used as before: such a request stays with the access
    // manager (this host does not resolve, so only the proxy can answer it).
    void proxyForTheUrl() {
        // The canned server plays the proxy and answers the request itself without passing it on.
        CannedServer proxy;
        proxy.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        // The proxy is process-wide too; left in place, it would catch the requests of later
        // tests.
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); });
        const HttpResult r = fetch(QUrl(QStringLiteral("http://api.mivora.invalid/x")), "POST", "{}");
        QVERIFY2(r.ok, qPrintable(r.errorText));
        QCOMPARE(proxy.seen.size(), 1);
        // A request line with the full URL is what a client sends to an HTTP proxy, so this proves
        // that the request went through it.
        QCOMPARE(proxy.seen.at(0).path, QByteArray("http://api.mivora.invalid/x"));
        // Asked while the proxy is still set, since the answer depends on it.
        QVERIFY(!HttpLink::takes(QNetworkRequest(QUrl(QStringLiteral("http://api.mivora.invalid/x"))), "GET"));
    }

    // Many requests at once to one origin use at most six connections; the rest wait their turn.
    void sixConnectionsPerOrigin() {
        CannedServer srv;
        // An empty reply holds each request, so the connections stay busy and the queue can be
        // observed.
        srv.answer = [](const CannedServer::Seen&) { return QByteArray(); };
        constexpr int kRequests = 9;
        HttpResult results[kRequests];
        bool done[kRequests] = {};
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < kRequests; ++i)
            tasks.push_back(fetchInto(srv.url(QStringLiteral("/%1").arg(i)), "GET", 0, &results[i], &done[i]));
        // Six requests have arrived while nine are in flight, so three are waiting for a
        // connection.
        QVERIFY(qz::test::waitUntil([&] { return srv.seen.size() == 6; }));
        QCOMPARE(srv.connections, 6);
        QCOMPARE(qzHttp().inFlight(), kRequests);
        // Answering now lets the waiting ones through on the same connections.
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        const QList<CannedServer::Seen> first = srv.seen;
        // Cleared after the copy, so the list now collects only the requests that had to wait.
        srv.seen.clear();
        // Frees the six busy connections. The three waiting requests then go out on them and are
        // answered by the new function.
        srv.writeAll(ok("{}"));
        QVERIFY(qz::test::waitUntil([&] { return std::all_of(std::begin(done), std::end(done), [](bool d) { return d; }); }));
        for (const HttpResult& r : results) QVERIFY2(r.ok, qPrintable(r.errorText));
        QCOMPARE(srv.connections, 6);
        // Six before and three after make nine, so no request was lost or sent twice.
        QCOMPARE(first.size() + srv.seen.size(), kRequests);
    }
};

QZ_TEST(HttpLinkTest)
#include "http_link_test.moc"
