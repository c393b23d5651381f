/*
 * Drives qzFetch() and qzHttp() against small socket servers that live in the test's own thread,
 * so one event loop serves both sides and must keep turning while a test waits. A CannedServer
 * parses what arrives, records it in its list of requests and sends back raw bytes the test chose;
 * the test then compares the HttpResult with what the server saw, request by request and
 * connection by connection. The client is shared by the whole process, so it is reset around every
 * test. Tests that swap the clock, the trusted certificates or the name resolution reset it once
 * more after the swap, before their next request.
 */
#include <sys/socket.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <ctime>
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
#include "server/http_pool.h"
#include "server/net_client.h"

using namespace qz;

namespace {

// An HTTP server in the test's own thread that answers each request with the raw bytes answer()
// gives: empty holds the request unanswered, "<close>" closes the connection without a reply.
// It keeps what it was asked and on which connection.
class CannedServer : public QObject {
public:
    // One complete request, copied out of the connection's buffer so that it outlives the socket.
    // Connections are numbered from 1 in the order the server took them.
    struct Seen {
        int connection = 0;
        QByteArray method, path, body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Returns the first field of that name, whatever its case. A missing field gives a null
        // array, which is what lets a test assert with isNull() that a header was not sent.
        QByteArray header(const QByteArray& name) const {
            for (const auto& [n, v] : headers)
                if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
            return {};
        }
    };
    // Called once for each complete request, after it was added to seen. It may be replaced while
    // connections are open, and the next request then gets the new answer; left unset, it holds
    // every request.
    std::function<QByteArray(const Seen&)> answer;
    std::function<void(QTcpSocket*)> onConnection;  // told of each connection's first request
    // Needed for replies whose end is marked by the end of the connection, and for those meant to
    // break off early.
    bool closeAfterReply = false;
    QList<Seen> seen;
    // Counts every connection ever taken and is not lowered when one closes; openSockets() gives
    // those open now.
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
            ssl->setSslConfiguration(config);
            server_ = ssl;
            // No port is named, so the system picks a free one; url() and port() read it back from
            // the server.
            server_->listen(QHostAddress(QStringLiteral("127.0.0.2")));
        } else {
            server_ = new QTcpServer(this);
            server_->listen(QHostAddress::LocalHost);
        }
        // A QSslServer queues a connection here only once its TLS handshake is done, so
        // connections counts finished handshakes for TLS and plain accepts otherwise.
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                const int id = ++connections;
                sockets_.append(s);
                // Bytes of a request may arrive in several pieces, so each connection keeps its
                // own buffer between readyRead signals. The lambda's copy of the pointer keeps it
                // alive as long as the socket's signal is connected.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, id, buffer] {
                    *buffer += s->readAll();
                    serve(s, id, *buffer);
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    sockets_.removeAll(s);
                    // Deletion is put off because this runs inside a signal of the socket itself.
                    s->deleteLater();
                });
            }
        });
    }
    // Static so that the TLS test can add this same certificate to the trusted ones without asking
    // a server for it.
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
    int openSockets() const { return int(sockets_.size()); }
    // Closes every connection from the server's side, as a server's own idle time-out does.
    void closeAll() {
        for (QTcpSocket* s : std::as_const(sockets_)) s->close();
    }
    // Answers the request each connection holds.
    void writeAll(const QByteArray& reply) {
        // Goes past answer() straight to the sockets, so each open connection should be holding
        // exactly one request; an idle one would receive a reply it never asked for.
        for (QTcpSocket* s : std::as_const(sockets_)) s->write(reply);
    }
    // Counts requests as received, so one that was held or met with "<close>" counts too. The path
    // is compared as it stood on the request line, query included.
    int count(const QByteArray& path) const {
        return int(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.path == path; }));
    }

private:
    // Takes as many whole requests from the buffer as it holds. An unfinished one is left where it
    // is and parsed again from its start when more bytes come, which is why the buffer is passed
    // by reference and cut only after a request is complete.
    void serve(QTcpSocket* s, int id, QByteArray& in) {
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) return;
            Seen req;
            req.connection = id;
            // Splitting at the line feed leaves a carriage return at the end of each line; the
            // trimmed() calls below take it off.
            const QList<QByteArray> lines = in.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0) req.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
            // Without the header the conversion of an empty array gives 0, and the request ends at
            // the blank line.
            const qsizetype length = req.header("Content-Length").toLongLong();
            // The 4 is the blank line's own "\r\n\r\n". With the head ending at 60 and a length of
            // 3, the request is whole once 67 bytes are there.
            if (in.size() < end + 4 + length) return;
            req.body = in.mid(end + 4, length);
            in.remove(0, end + 4 + length);
            seen.append(req);
            // The list has one entry only for the first request since it was last empty, so the
            // hook runs for that one, before answer() is asked.
            if (onConnection && seen.size() == 1) onConnection(s);
            const QByteArray reply = answer ? answer(req) : QByteArray();
            if (reply == "<close>") {
                s->close();
                // Whatever else the buffer holds is dropped with the connection.
                return;
            }
            // The request stays unanswered with its connection open, and the loop looks for
            // another one behind it in the buffer.
            if (reply.isEmpty()) continue;
            s->write(reply);
            // disconnectFromHost() first sends what write() has queued, so the reply still goes
            // out whole before the connection ends.
            if (closeAfterReply) s->disconnectFromHost();
        }
    }

    bool tls_;
    QTcpServer* server_ = nullptr;
    // Open connections only: each leaves the list when it disconnects.
    QList<QTcpSocket*> sockets_;
};

// The exact length lets the client see where the reply ends without a close, so the connection can
// be kept for the next request.
QByteArray ok(const QByteArray& body, const QByteArray& type = "application/json") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The body as a gzip member: the raw deflate stream of qCompress's zlib one, framed.
QByteArray gzipped(const QByteArray& data) {
    // qCompress() puts four bytes of its own, the uncompressed size, before the zlib stream; they
    // are dropped here.
    const QByteArray zlib = qCompress(data).mid(4);
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        // The usual CRC-32, one bit at a time: 0u - (crc & 1u) is all ones when the lowest bit is
        // set and 0 otherwise, so the polynomial is mixed in only in the first case.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The length is given because the array holds zero bytes, and a plain C string would end at
    // the first of them.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // Cuts the zlib header of 2 bytes in front and the checksum of 4 at the end, 6 in all, since
    // gzip brings its own.
    out += zlib.mid(2, zlib.size() - 6);
    // The gzip trailer is the CRC and then the uncompressed size, both lowest byte first. A body
    // of 4000 bytes (0x0fa0) ends in a0 0f 00 00.
    for (const quint32 v : {crc, quint32(data.size())})
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    return out;
}

// The body must already be encoded; the length announced is that of the encoded bytes, as HTTP
// requires.
QByteArray encodedReply(const QByteArray& coding, const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// Waits for the result while the event loop goes on, without which the server in this thread could
// not answer. A maxBody of 0 sets no limit of the caller's, and a policy below 0 leaves the
// redirect attribute unset.
HttpResult fetch(const QUrl& url, const QByteArray& verb = "GET", const QByteArray& body = {}, qint64 timeoutMs = 10000,
                 qint64 maxBody = 0, int policy = -1) {
    QNetworkRequest request(url);
    if (!body.isEmpty()) request.setRawHeader("Content-Type", "application/json");
    if (policy >= 0) request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    return QZ_AWAIT(qzFetch(request, verb, body, timeoutMs, maxBody));
}

// A fetch that can be left running while the test drives the clock.
QCoro::Task<void> fetchInto(QUrl url, QByteArray verb, qint64 timeoutMs, HttpResult* out, bool* flag) {
    // The arguments that make up the request come by value because the coroutine goes on after the
    // caller's temporaries are gone, and the empty body is a local so that it lives in the
    // coroutine's frame across the wait. The caller must keep out and flag alive until the task
    // ends.
    const QNetworkRequest request(url);
    const QByteArray none;
    *out = co_await qzFetch(request, verb, none, timeoutMs);
    *flag = true;
}


// The loop turned within 50 ms of CPU time throughout. A sanitizer build spends several times the
// CPU on the same work, so there the figure is only reported.
#if defined(__SANITIZE_ADDRESS__)
#define VERIFY_LOOP_TURNED(watch) qInfo("the loop worked at most %lld ms without turning", qint64((watch).longest()))
#else
// A macro and not a function because QVERIFY2 returns from the function it stands in, which has to
// be the test itself.
#define VERIFY_LOOP_TURNED(watch) \
    QVERIFY2((watch).longest() < 50, qPrintable(QStringLiteral("the loop worked %1 ms without turning").arg((watch).longest())))
#endif

// The longest the event loop worked without turning while it was watched: a repeating 10 ms
// timer notes the CPU time this thread spent between its firings. CPU time, not wall time: on a
// loaded machine the test itself is preempted for tens of milliseconds, and that is no fault of
// the code under test.
class LoopWatch : public QObject {
public:
    LoopWatch() {
        // The default timer type may shift its firings to save wake-ups, which would stretch the
        // intervals measured here.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = threadCpuMs();
            // With firings at 3, 8 and 65 ms of CPU time the longest stretch is 57 ms, over the
            // limit of 50. A stretch counts once the timer fires after it.
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        // Taken at construction, so work done before the watch began is not charged to the code
        // being watched.
        last_ = threadCpuMs();
        timer_.start(10);
    }
    qint64 longest() const { return longest_; }

private:
    static qint64 threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Whole milliseconds, with the remainder cut off.
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// An IPv6 address that takes no connection: a listening socket on ::1 whose queue of connections
// waiting for accept is full, so further connection requests are dropped unanswered.
class SilentIpv6 {
public:
    // On any failure the constructor leaves port_ at 0, which the test checks before it goes on.
    // The address is bound without a port, and getsockname() then tells which one the system gave.
    SilentIpv6() {
        listener_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin6_port);
        // On Linux a backlog of 0 leaves room for a single waiting connection, so three attempts
        // are more than enough to fill it. They are non-blocking because those beyond the queue
        // would otherwise hang the test here.
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            // Kept open for the life of the object, since nothing ever accepts them and they are
            // what keeps the queue full.
            fillers_.push_back(c);
        }
    }
    ~SilentIpv6() {
        for (int c : fillers_) ::close(c);
        if (listener_ >= 0) ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

// Gives the fields in order as "name=value|". A line feed inside a value, which separates joined
// Set-Cookie fields, shows as a slash: "Set-Cookie=a=1/b=2|".
QByteArray headerDump(const HttpHeaders& headers) {
    QByteArray out;
    for (const auto& [n, v] : headers) out += n + '=' + QByteArray(v).replace('\n', '/') + '|';
    return out;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table its
// namesake reads with QFETCH, and init() and cleanup() run around each row of it.
class HttpPoolTest : public QObject {
    Q_OBJECT
private slots:
    void init() { resetQzHttpForTesting(); }
    void cleanup() {
        resetQzHttpForTesting();
        // The resolve entries are static and would otherwise outlive the test that set them, even
        // when that test stopped at a failed check.
        HttpPool::setResolveForTesting({});
    }

    // What the caller gets for each kind of reply.
    void replies_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("maxBody");
        QTest::addColumn<int>("policy");  // -1: the request leaves it to the default
        QTest::addColumn<int>("status");   // 0: no result, errorText says why
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("headers");  // checked when not empty
        const QByteArray zipped = qCompress(QByteArray(3000, 'z')).mid(4);  // a zlib stream
        const QByteArray none;
        const QString tooLarge = QStringLiteral("ClientException: the body from 127.0.0.1 passed %1 bytes");
        QTest::newRow("length") << QByteArray("POST") << ok(R"({"errCode":0})") << qint64(0) << -1 << 200
                                << QByteArray(R"({"errCode":0})") << QString() << QByteArray("Content-Type=application/json|Content-Length=13|");
        // The chunks carry 5 and 7 bytes, which make the 12 of "hello, world". The chunk extension
        // must not end up in the body, nor the trailer field among the headers.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "5;x=1\r\nhello\r\n7\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << qint64(0) << -1 << 200 << QByteArray("hello, world") << QString()
            << QByteArray("Transfer-Encoding=chunked|Content-Type=text/plain; charset=utf-8|");
        QTest::newRow("until close") << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end")
                                     << qint64(0) << -1 << 200 << QByteArray("to the end") << QString() << none;
        // The server also sends a Content-Length, but the expected headers lack it: it counts the
        // compressed bytes and would not fit the decoded body.
        QTest::newRow("deflate") << QByteArray("GET") << encodedReply("deflate", zipped) << qint64(0) << -1 << 200
                                 << QByteArray(3000, 'z') << QString() << QByteArray("Content-Encoding=deflate|");
        // Servers send "deflate" both with and without the zlib wrapping, and either has to decode
        // to the same body.
        QTest::newRow("raw deflate") << QByteArray("GET") << encodedReply("deflate", zipped.mid(2, zipped.size() - 6)) << qint64(0)
                                     << -1 << 200 << QByteArray(3000, 'z') << QString() << none;
        QTest::newRow("gzip") << QByteArray("GET") << encodedReply("gzip", gzipped(QByteArray("{\"gz\":1}").repeated(500)))
                              << qint64(0) << -1 << 200 << QByteArray("{\"gz\":1}").repeated(500) << QString() << none;
        // The limit counts decoded bytes: 5000 equal letters compress to far fewer than 1000, and
        // pass the limit only as they are unpacked.
        QTest::newRow("gzip over the limit") << QByteArray("GET") << encodedReply("gzip", gzipped(QByteArray(5000, 'g')))
                                             << qint64(1000) << -1 << 0 << none << tooLarge.arg(1000) << none;
        QTest::newRow("broken gzip") << QByteArray("GET") << encodedReply("gzip", QByteArray("\x1f\x8b\x08garbage-here", 15))
                                     << qint64(0) << -1 << 0 << none << QStringLiteral("ClientException: Decompression failed") << none;
        // Repeated fields become one at the place of the first, under the spelling of the last,
        // with the values joined by a comma. Set-Cookie is the exception, since a comma may occur
        // inside a cookie.
        QTest::newRow("repeated fields") << QByteArray("GET")
                                         << QByteArray("HTTP/1.1 404 Not Found\r\nX-A: 1\r\nSet-Cookie: a=1\r\nx-a: 2\r\n"
                                                       "Set-Cookie: b=2\r\nContent-Length: 0\r\n\r\n")
                                         << qint64(0) << -1 << 404 << none << QString()
                                         << QByteArray("x-a=1, 2|Set-Cookie=a=1/b=2|Content-Length=0|");
        // A 204 has no body by definition, so it must finish without a length and without the
        // server closing; waiting for either would run into the deadline.
        QTest::newRow("no content") << QByteArray("POST") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << qint64(0) << -1
                                    << 204 << none << QString() << none;
        QTest::newRow("interim reply first") << QByteArray("POST") << "HTTP/1.1 100 Continue\r\n\r\n" + ok("{}") << qint64(0) << -1
                                             << 200 << QByteArray("{}") << QString() << none;
        // The length tells what a GET would bring. Waiting for those 5 bytes would last until the
        // deadline.
        QTest::newRow("HEAD has no body") << QByteArray("HEAD") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n")
                                          << qint64(0) << -1 << 200 << none << QString() << QByteArray("Content-Length=5|");
        QTest::newRow("announced over the limit") << QByteArray("GET") << ok(QByteArray(100, 'a')) << qint64(10) << -1 << 0 << none
                                                  << tooLarge.arg(10) << none;
        // No length is announced here, so the limit of 10 is passed only when the second chunk
        // brings the total to 16.
        QTest::newRow("arriving over the limit")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n8\r\n12345678\r\n0\r\n\r\n")
            << qint64(10) << -1 << 0 << none << tooLarge.arg(10) << none;
        QTest::newRow("at the limit") << QByteArray("GET") << ok(QByteArray(10, 'a')) << qint64(10) << -1 << 200 << QByteArray(10, 'a')
                                      << QString() << none;
        // The target answers with the method, a space and the body it got, so "GET " with nothing
        // after the space shows that the redirected request went without the POST's body.
        QTest::newRow("POST redirected as GET")
            << QByteArray("POST") << QByteArray("HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 0\r\n\r\n") << qint64(0) << -1
            << 200 << QByteArray("GET ") << QString() << none;
        QTest::newRow("307 repeats the POST")
            << QByteArray("POST") << QByteArray("HTTP/1.1 307 Temporary\r\nLocation: /target\r\nContent-Length: 0\r\n\r\n")
            << qint64(0) << -1 << 200 << QByteArray(R"(POST {"a":1})") << QString() << none;
        QTest::newRow("redirect not followed when manual")
            << QByteArray("GET") << QByteArray("HTTP/1.1 301 Moved\r\nLocation: /target\r\nContent-Length: 3\r\n\r\nold")
            << qint64(0) << int(QNetworkRequest::ManualRedirectPolicy) << 301 << QByteArray("old") << QString()
            << QByteArray("Location=/target|Content-Length=3|");
        // A redirect that is not followed for its policy, its missing place or its scheme is still
        // a result with its own status, but its body is dropped. Only the manual policy above
        // hands the body over.
        QTest::newRow("redirect to another origin refused")
            << QByteArray("GET") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://localhost:1/x\r\nContent-Length: 3\r\n\r\nold")
            << qint64(0) << int(QNetworkRequest::SameOriginRedirectPolicy) << 302 << none << QString() << none;
        QTest::newRow("redirect without a place")
            << QByteArray("GET") << QByteArray("HTTP/1.1 303 See Other\r\nContent-Length: 4\r\n\r\nnone") << qint64(0) << -1 << 303
            << none << QString() << none;
        QTest::newRow("redirect to another scheme")
            << QByteArray("GET") << QByteArray("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 3\r\n\r\nold")
            << qint64(0) << -1 << 302 << none << QString() << none;
    }
    void replies() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, maxBody);
        QFETCH(int, policy);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QByteArray, headers);
        CannedServer srv;
        // The row's own bytes decide: a reply that says it closes is followed by a real close.
        srv.closeAfterReply = reply.contains("Connection: close");
        srv.answer = [&](const CannedServer::Seen& s) {
            if (s.path == "/target") return ok(s.method + ' ' + s.body, "text/plain");
            return reply;
        };
        const HttpResult r = fetch(srv.url("/first"), verb, verb == "POST" ? QByteArray(R"({"a":1})") : QByteArray(), 10000, maxBody, policy);
        QCOMPARE(r.errorText, error);
        QCOMPARE(r.ok, status > 0);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        QCOMPARE(r.tooLarge, error.contains("passed"));
        QVERIFY(!r.timedOut);
        // The result names the URL that was asked for, even when the reply came from the
        // redirect's target.
        QCOMPARE(r.url, srv.url("/first"));
        if (!headers.isEmpty()) QCOMPARE(headerDump(r.headers), headers);
        if (status == 200 && r.contentType.isEmpty()) QVERIFY(!r.headers.isEmpty());
        // Each request goes once.
        QCOMPARE(srv.count("/first"), 1);
    }

    // The requests carry the headers Qt's client put on them, and nothing of libcurl's own.
    void requestHeaders() {
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        // "%202" is an encoded space followed by a 2. It must reach the server as written, neither
        // decoded nor encoded a second time.
        QNetworkRequest request(srv.url("/p?q=1%202"));
        request.setRawHeader("token", "t-1");
        QZ_AWAIT(qzFetch(request, "POST", "x=1", 10000));
        QCOMPARE(srv.seen.size(), 1);
        const CannedServer::Seen& seen = srv.seen.at(0);
        QCOMPARE(seen.path, QByteArray("/p?q=1%202"));
        QCOMPARE(seen.body, QByteArray("x=1"));
        QCOMPARE(seen.header("Host"), "127.0.0.1:" + QByteArray::number(srv.port()));
        QCOMPARE(seen.header("token"), QByteArray("t-1"));
        // The request set no type, so this is the default given to a body without one.
        QCOMPARE(seen.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(seen.header("Content-Length"), QByteArray("3"));
        QCOMPARE(seen.header("Connection"), QByteArray("Keep-Alive"));
        QVERIFY(!seen.header("Accept-Language").isEmpty());
        QCOMPARE(seen.header("User-Agent"), QByteArray("Mozilla/5.0"));
        QVERIFY(seen.header("Accept-Encoding").contains("gzip"));
        // libcurl adds an Accept field by itself unless told otherwise; null means that none was
        // sent.
        QVERIFY(seen.header("Accept").isNull());
        QVERIFY(seen.header("Expect").isNull());
    }

    // Sequential requests share one connection, whatever the framing of the replies.
    void sequentialRequestsShareAConnection() {
        CannedServer srv;
        int n = 0;
        srv.answer = [&](const CannedServer::Seen&) {
            // Odd replies carry a length and even ones are chunked, so a POST answered by length
            // alternates with a GET answered in chunks. A byte left unread after either would
            // spoil the next reply on the connection.
            return ++n % 2 ? ok("{}") : QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
        };
        for (int i = 0; i < 4; ++i) {
            const HttpResult r = fetch(srv.url("/x"), i % 2 ? "GET" : "POST", i % 2 ? QByteArray() : QByteArray("{}"));
            QVERIFY2(r.ok, qPrintable(r.errorText));
            QCOMPARE(r.body, QByteArray("{}"));
        }
        QCOMPARE(srv.connections, 1);
        QCOMPARE(qzHttp().currentPool()->connectionsMade(), 1);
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
            QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 1; }));
            // The loop has not run between this close and the next fetch, so the client still
            // holds the connection as idle and has to find out for itself that it is dead.
            srv.closeAll();  // the client has not looked at the socket since
        }
        const HttpResult r = fetch(srv.url("/post"), "POST", R"({"n":1})");
        QVERIFY2(r.ok, qPrintable(r.errorText));
        // It is a POST, so sending it twice could do its work twice; the count proves that it
        // arrived once.
        QCOMPARE(srv.count("/post"), 1);
        QCOMPARE(srv.connections, 2);
    }

    // A kept-alive connection that closes after the request went, before any byte of the
    // reply, carries the request again on a new connection, once (as libcurl and Qt's client do);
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
            // Only the first attempt is dropped. If the client sends the request again it gets a
            // proper reply, which is how the two rows come to differ.
            if (s.path == "/drop" && !dropped) {
                dropped = true;
                return QByteArray("<close>");
            }
            return ok("{}");
        };
        // Leaves an idle connection in the pool for the next request to take. Without it the drop
        // happens on a new connection, which must fail after a single send.
        if (reused) QVERIFY(fetch(srv.url("/warm")).ok);
        const HttpResult r = fetch(srv.url("/drop"), "GET");
        QCOMPARE(r.ok, okAfter);
        QCOMPARE(srv.count("/drop"), sent);
        if (!okAfter)
            QCOMPARE(r.errorText, QStringLiteral("SocketException: Connection reset by peer (host: 127.0.0.1)"));
    }

    // The deadline covers the whole exchange; the connection it cut is not used again.
    void deadlineEndsTheExchange() {
        // The fake clock has to be in place before the client is reset, so that nothing timed by
        // the real clock carries over.
        FakeClock clock;
        resetQzHttpForTesting();
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen& s) { return s.path == "/slow" ? QByteArray() : ok("{}"); };
        bool done = false;
        HttpResult r;
        auto task = fetchInto(srv.url("/slow"), "GET", 20000, &r, &done);
        // Time moves only once the server has the request, so that the deadline falls in the
        // middle of the exchange and not before it began.
        QVERIFY(qz::test::waitUntil([&] { return srv.seen.size() == 1; }));
        clock.advance(19999);
        // Gives a timer that is due too early the chance to fire; 19999 ms of the 20000 have
        // passed, so nothing may end yet.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(qz::test::waitUntil([&] { return done; }));
        QVERIFY(r.timedOut);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, QStringLiteral("TimeoutException after 20 s: no complete reply from 127.0.0.1"));
        // The reply is still owed on this connection, and if it were kept, a late one could be
        // taken for the answer to the next request.
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 0; }));
        QVERIFY(fetch(srv.url("/next")).ok);
        QCOMPARE(srv.connections, 2);
    }

    void refusedConnection() {
        QTcpServer probe;
        // Listening for a moment finds a port that is free; after the close nothing answers on it.
        // The port is read before that, since a closed server reports 0.
        probe.listen(QHostAddress::LocalHost);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()));
        probe.close();
        const HttpResult r = fetch(url, "POST", "{}");
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, QStringLiteral("SocketException: Connection refused (host: 127.0.0.1)"));
    }

    // Connections start afresh after 15 s without a request and after a network change; an
    // idle one closes 15 s after its last reply.
    void freshConnections() {
        FakeClock clock;
        resetQzHttpForTesting();
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        QVERIFY(fetch(srv.url("/1")).ok);
        // One millisecond short of the limit, so the second request still finds the connection,
        // and its reply starts the 15 s anew.
        clock.advance(14999);
        QVERIFY(fetch(srv.url("/2")).ok);
        QCOMPARE(srv.connections, 1);
        clock.advance(15001);  // the idle connection closes, and the next request starts a new pool
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 0; }));
        QVERIFY(fetch(srv.url("/3")).ok);
        QCOMPARE(srv.connections, 2);
        // The clock stands still from here on, so the third connection can only come from this
        // call.
        freshQzConnections();
        QVERIFY(fetch(srv.url("/4")).ok);
        QCOMPARE(srv.connections, 3);
        // The replaced pool's idle connection went with it.
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 1; }));
    }

    // https trusts what Qt's default TLS configuration trusts: a certificate it does not know
    // fails the handshake, and once added there the connection is made and kept.
    void tls() {
        CannedServer srv(true);
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        const HttpResult refused = fetch(srv.url("/x"));
        QVERIFY(!refused.ok);
        QVERIFY2(refused.errorText.startsWith("ClientException: SSL handshake failed: "), qPrintable(refused.errorText));
        // The handshake failed before any HTTP was sent, so the server never learned what was
        // asked.
        QVERIFY(srv.seen.isEmpty());

        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(CannedServer::localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The default configuration belongs to the whole process, and a failed check returns from
        // the test early; the guard puts it back either way.
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        resetQzHttpForTesting();
        // The server may or may not have counted the refused handshake as finished, so the check
        // below goes by the difference: two requests, one more connection.
        const int opened = srv.connections;
        for (int i = 0; i < 2; ++i) {
            const HttpResult r = fetch(srv.url("/x"), "POST", "{}");
            QVERIFY2(r.ok, qPrintable(r.errorText));
            QCOMPARE(r.body, QByteArray("{}"));
        }
        QCOMPARE(srv.connections, opened + 1);
    }

    // The proxy Qt picks for the URL carries the request (this host does not resolve, so only
    // the proxy can answer it).
    void proxyForTheUrl() {
        CannedServer proxy;
        proxy.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        // The application proxy is global too, and left in place it would send later tests'
        // requests to a server that is gone.
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); });
        const HttpResult r = fetch(QUrl(QStringLiteral("http://api.mivora.invalid/x")), "POST", "{}");
        QVERIFY2(r.ok, qPrintable(r.errorText));
        QCOMPARE(proxy.seen.size(), 1);
        // A proxy gets the full URL on the request line, where an origin server gets only the
        // path.
        QCOMPARE(proxy.seen.at(0).path, QByteArray("http://api.mivora.invalid/x"));
    }

    // Many requests at once to one origin use at most six connections; the rest wait their turn.
    void sixConnectionsPerOrigin() {
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen&) { return QByteArray(); };
        constexpr int kRequests = 9;
        // Declared before the tasks and therefore destroyed after them, since each task holds
        // pointers into both arrays.
        HttpResult results[kRequests];
        bool done[kRequests] = {};
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < kRequests; ++i)
            tasks.push_back(fetchInto(srv.url(QStringLiteral("/%1").arg(i)), "GET", 0, &results[i], &done[i]));
        QVERIFY(qz::test::waitUntil([&] { return srv.seen.size() == 6; }));
        QCOMPARE(srv.connections, 6);
        // Those still waiting for a connection count as in flight too: six at the server and three
        // in the queue.
        QCOMPARE(qzHttp().inFlight(), kRequests);
        // Answering now lets the waiting ones through on the same connections.
        srv.answer = [](const CannedServer::Seen&) { return ok("{}"); };
        // Copied before the list is cleared, so that the total below can be taken: 6 + 3 = 9, each
        // request sent once.
        const QList<CannedServer::Seen> first = srv.seen;
        srv.seen.clear();
        // The new answer must be set before this, because each reply frees a connection and lets a
        // waiting request through on it.
        srv.writeAll(ok("{}"));
        QVERIFY(qz::test::waitUntil([&] { return std::all_of(std::begin(done), std::end(done), [](bool d) { return d; }); }));
        for (const HttpResult& r : results) QVERIFY2(r.ok, qPrintable(r.errorText));
        QCOMPARE(srv.connections, 6);
        QCOMPARE(first.size() + srv.seen.size(), kRequests);
    }

    // Hostile and broken servers: each request ends in its result or its own error within its
    // deadline, and the event loop keeps turning meanwhile.
    void hostileServers_data() {
        QTest::addColumn<QByteArray>("reply");     // "<trickle>": a byte a second; empty: no answer
        QTest::addColumn<qint64>("maxBody");
        QTest::addColumn<qint64>("deadline");
        QTest::addColumn<QString>("error");        // empty: a whole 200 reply
        const QString cut = QStringLiteral("ClientException: the reply from 127.0.0.1 was cut short");
        const QString corrupt = QStringLiteral("ClientException: Data corrupted");
        const QString decompression = QStringLiteral("ClientException: Decompression failed");
        QTest::newRow("cut body, length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc")
                                          << qint64(0) << qint64(10000) << cut;
        // The data so far is well formed, but the closing chunk of size 0 never comes, and that
        // alone tells a cut reply from a whole one.
        QTest::newRow("cut body, chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n") << qint64(0)
            << qint64(10000) << cut;
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n") << qint64(0)
            << qint64(10000) << corrupt;
        // Two lengths that disagree leave the end of the body open, so the reply is refused even
        // though all its bytes are there.
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!") << qint64(0) << qint64(10000)
            << corrupt;
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello") << qint64(0)
                                         << qint64(10000) << corrupt;
        QByteArray badSum = gzipped(QByteArray("{\"a\":1}").repeated(100));
        // The last 8 bytes are the checksum and the size, so this alters the checksum's first
        // byte. The data still unpacks correctly, and only comparing the sum can reveal the
        // change.
        badSum[badSum.size() - 8] = char(badSum.at(badSum.size() - 8) ^ 0x55);
        QTest::newRow("bad gzip checksum") << encodedReply("gzip", badSum) << qint64(0) << qint64(10000) << decompression;
        // 24 MiB of zeros shrink to a small reply. With a cap the error names it (1024 * 1024 =
        // 1048576 bytes); without one the reply is still refused, as a failed decompression.
        const QByteArray bomb = gzipped(QByteArray(24 * 1024 * 1024, '\0'));
        QTest::newRow("gzip bomb at the cap") << encodedReply("gzip", bomb) << qint64(1024 * 1024) << qint64(10000)
                                              << QStringLiteral("ClientException: the body from 127.0.0.1 passed 1048576 bytes");
        QTest::newRow("gzip bomb, no cap") << encodedReply("gzip", bomb) << qint64(0) << qint64(10000) << decompression;
        // 44,000 short fields (3,844 names), under the head's 256 KiB.
        static const char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QByteArray many("HTTP/1.1 200 OK\r\n");
        for (int i = 0; i < 44000; ++i) {
            // Two characters from 62 give 62 * 62 = 3844 names, used over and over: i = 63 gives
            // "bb", and i = 3844 starts again at "aa". At 5 bytes a field the block is 220,000
            // bytes, below the 262,144 of 256 KiB. Joining so many repeats must not hold up the
            // loop.
            const int k = i % (62 * 62);
            many += kNameChars[k / 62];
            many += kNameChars[k % 62];
            many += ":\r\n";
        }
        QTest::newRow("44,000 header fields") << many + "Content-Length: 2\r\n\r\n{}" << qint64(0) << qint64(10000) << QString();
        QTest::newRow("header block past 256 KiB") << "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(300 * 1024, 'b') + "\r\n\r\n"
                                                   << qint64(0) << qint64(10000) << corrupt;
        // The 100 bytes promised would take 100 s, so the deadline must not start again each time
        // a byte arrives.
        QTest::newRow("a byte a second") << QByteArray("<trickle>") << qint64(0) << qint64(2500)
                                         << QStringLiteral("TimeoutException after 2.5 s: no complete reply from 127.0.0.1");
        QTest::newRow("never answers") << QByteArray() << qint64(0) << qint64(1500)
                                       << QStringLiteral("TimeoutException after 1.5 s: no complete reply from 127.0.0.1");
    }
    void hostileServers() {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, maxBody);
        QFETCH(qint64, deadline);
        QFETCH(QString, error);
        CannedServer srv;
        QTimer trickle;
        // The client drops its connection at the deadline and the server then deletes the socket
        // while the timer is still running; a QPointer turns null at that moment.
        QList<QPointer<QTcpSocket>> trickled;
        // For the trickle answer() gives nothing, so the head and the single bytes come only from
        // the hook and the timer below.
        srv.answer = [&](const CannedServer::Seen&) { return reply == "<trickle>" ? QByteArray() : reply; };
        srv.closeAfterReply = reply.contains("Connection: close");
        if (reply == "<trickle>") {
            srv.onConnection = [&](QTcpSocket* s) {
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
                trickled.append(s);
            };
            connect(&trickle, &QTimer::timeout, this, [&] {
                for (const QPointer<QTcpSocket>& s : std::as_const(trickled))
                    if (s) s->write("x");
            });
            trickle.start(1000);
        }
        // Client and server share this thread, so the watch sees the work of both. It starts after
        // the replies were built, which is costly for the large ones.
        LoopWatch watch;
        QElapsedTimer took;
        took.start();
        const HttpResult r = fetch(srv.url("/x"), "GET", {}, deadline, maxBody);
        QCOMPARE(r.errorText, error);
        QCOMPARE(r.ok, error.isEmpty());
        if (r.ok) {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.body, QByteArray("{}"));
        }
        // A failed request must not hand over the part of the body that had arrived.
        QVERIFY(r.body.isEmpty() || r.ok);
        // The extra second allows for a busy machine; a request that ran on past its deadline
        // would exceed it.
        QVERIFY2(took.elapsed() < deadline + 1000, qPrintable(QString::number(took.elapsed())));
        VERIFY_LOOP_TURNED(watch);
    }

    // A name whose IPv6 address takes no connection and whose IPv4 one does: the request goes
    // through IPv4 within moments, not after a wait on IPv6 longer than any deadline.
    void silentIpv6BesideLiveIpv4() {
        SilentIpv6 silent;
        QVERIFY(silent.port() > 0);
        QTcpServer live;
        // The URL has one port for both addresses, so the IPv4 server must take the very number
        // the IPv6 side was given.
        QVERIFY(live.listen(QHostAddress::LocalHost, silent.port()));
        QByteArray seen;
        connect(&live, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = live.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, &seen] {
                seen += s->readAll();
                // The head may come in pieces, so the reply waits until the blank line has been
                // seen.
                if (seen.contains("\r\n\r\n")) s->write(ok("{}"));
            });
        });
        const QByteArray port = QByteArray::number(silent.port());
        // Host, port and addresses, with the silent IPv6 one first. It is set before the reset so
        // that it is in place when the client starts afresh.
        HttpPool::setResolveForTesting({"dual.mivora.test:" + port + ":[::1],127.0.0.1"});
        resetQzHttpForTesting();
        LoopWatch watch;
        const HttpResult r = fetch(QUrl("http://dual.mivora.test:" + port + "/x"), "GET", {}, 5000);
        QVERIFY2(r.ok, qPrintable(r.errorText));
        QCOMPARE(r.body, QByteArray("{}"));
        QVERIFY(seen.startsWith("GET /x HTTP/1.1"));
        // The name and not the address it resolved to, since the server may choose a site by it.
        QVERIFY(seen.contains("Host: dual.mivora.test:" + port));
        VERIFY_LOOP_TURNED(watch);
    }

    // A request whose owner goes while it runs is ended with it; the pool goes on serving.
    void exchangeDeletedMidFlight() {
        CannedServer srv;
        srv.answer = [](const CannedServer::Seen& s) { return s.path == "/held" ? QByteArray() : ok("{}"); };
        HttpExchange* ex = qzHttp().start(QNetworkRequest(srv.url("/held")), "GET", {});
        QVERIFY(qz::test::waitUntil([&] { return srv.seen.size() == 1; }));
        // Deleting the exchange is enough to cancel it: the count falls at once, before the loop
        // has turned.
        delete ex;
        QCOMPARE(qzHttp().inFlight(), 0);
        // The connection closes and does not go back to the pool, because the reply to the held
        // request could still arrive on it.
        QVERIFY(qz::test::waitUntil([&] { return srv.openSockets() == 0; }));
        QVERIFY(fetch(srv.url("/next")).ok);
    }
};

QZ_TEST(HttpPoolTest)
#include "http_pool_test.moc"
