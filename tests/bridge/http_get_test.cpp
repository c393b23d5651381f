// The download reader's own view of a body's framing: a chunked body in pieces of any size, and
// whole answers, cut ones and broken ones from a raw server that closes the connection when it
// has written them. A cut body is never reported whole.

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "qz_test.h"
#include "bridge/http_get.h"

using namespace qz;
using namespace qz::test;
using namespace qz::bridge_detail;

namespace {

// Answers every connection with `answer` once the request's head came, then closes (gracefully,
// or with a reset when `reset`).
struct RawServer {
    QTcpServer server;
    QByteArray answer;
    bool reset = false;
    explicit RawServer(QByteArray a, bool r = false) : answer(std::move(a)), reset(r) {
        // No port is given, so the system picks a free one; url() reads it back, which is why
        // listening comes first.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // peek() leaves the bytes in the socket's buffer, so a head that comes in
                    // several pieces is looked at from its start each time until the blank line is
                    // there.
                    if (!s->peek(1 << 16).contains("\r\n\r\n")) return;
                    // Taking the request out of the buffer means a later readyRead does not find
                    // the same head and answer twice.
                    s->readAll();
                    s->write(answer);
                    // abort() drops what is still in Qt's write buffer, so the answer is pushed to
                    // the system first; disconnectFromHost() waits for pending writes by itself.
                    s->flush();
                    if (reset) s->abort();
                    else s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/file?x=1").arg(server.serverPort())); }
};

// Frames each piece as a hex size line, the data and a line end: {"hello", " world"} gives
// "5\r\nhello\r\n6\r\n world\r\n", and `ended` adds the zero-size last chunk with its blank line.
// An empty piece would itself be written as size 0, which reads as that last chunk.
QByteArray chunkedOf(const QList<QByteArray>& pieces, bool ended) {
    QByteArray out;
    for (const QByteArray& p : pieces) out += QByteArray::number(p.size(), 16) + "\r\n" + p + "\r\n";
    if (ended) out += "0\r\n\r\n";
    return out;
}

} // namespace

class HttpGetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The same bytes fed whole, a byte at a time and in threes decode alike.
    void chunkedBodies_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ended");
        // No row sets both flags. Both false means the bytes so far are well formed but the end
        // has not come, which is how a cut body is told from a broken one.
        QTest::addColumn<bool>("broken");
        QTest::newRow("two chunks") << chunkedOf({"hello", " world"}, true) << QByteArray("hello world") << true << false;
        QTest::newRow("extension and trailer") << QByteArray("5;name=x\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n") << QByteArray("hello") << true << false;
        QTest::newRow("bare line feeds") << QByteArray("3\nabc\n0\n\n") << QByteArray("abc") << true << false;
        QTest::newRow("upper-case hex") << QByteArray("A\r\n0123456789\r\n0\r\n\r\n") << QByteArray("0123456789") << true << false;
        QTest::newRow("no last chunk") << chunkedOf({"hello"}, false) << QByteArray("hello") << false << false;
        QTest::newRow("cut inside a chunk") << QByteArray("a\r\nhello") << QByteArray("hello") << false << false;
        QTest::newRow("last chunk without its blank line") << QByteArray("2\r\nhi\r\n0\r\n") << QByteArray("hi") << false << false;
        QTest::newRow("size not hex") << QByteArray("zz\r\nhello\r\n") << QByteArray() << false << true;
        QTest::newRow("empty size") << QByteArray("\r\nhello\r\n") << QByteArray() << false << true;
        QTest::newRow("negative size") << QByteArray("-5\r\nhello\r\n") << QByteArray() << false << true;
        // Sixteen hex digits, 2 to the power 60: it would fit a signed 64-bit number, yet the
        // reader must refuse it.
        QTest::newRow("size too long") << QByteArray("1000000000000000\r\n") << QByteArray() << false << true;
        // After the two promised bytes a line end must follow; the "l" there breaks the framing,
        // and the "he" already given out stays.
        QTest::newRow("data longer than its size") << QByteArray("2\r\nhello\r\n0\r\n\r\n") << QByteArray("he") << false << true;
        QTest::newRow("endless size line") << QByteArray(5000, '1') << QByteArray() << false << true;
    }
    void chunkedBodies() {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, body);
        QFETCH(bool, ended);
        QFETCH(bool, broken);
        for (const qsizetype step : {wire.size(), qsizetype(1), qsizetype(3)}) {
            ChunkedBody chunks;
            QByteArray out;
            // The last piece is shorter when the step does not divide the wire: the 8 bytes of
            // "a\r\nhello" go in as 3, 3 and 2. Feeding goes on after a break, so a broken reader
            // must also add nothing more to `out`.
            for (qsizetype at = 0; at < wire.size(); at += step) chunks.feed(QByteArrayView(wire).sliced(at, std::min(step, wire.size() - at)), out);
            QCOMPARE(out, body);
            QCOMPARE(chunks.ended(), ended);
            QCOMPARE(chunks.broken(), broken);
        }
    }

    // Each answer as a server writes it before it closes: whole only with all of its framing.
    void answersEndingWithTheConnection_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        const auto whole = int(HttpGet::End::whole), cut = int(HttpGet::End::cut), failed = int(HttpGet::End::failed);
        QTest::newRow("chunked, ended") << chunkedHead + chunkedOf({"abc", "def"}, true) << false << whole << 200 << QByteArray("abcdef");
        // A graceful close proves nothing for a chunked body: without the zero-size chunk it is
        // cut, though the data that came is kept.
        QTest::newRow("chunked, closed after a whole chunk") << chunkedHead + chunkedOf({"abc", "def"}, false) << false << cut << 200 << QByteArray("abcdef");
        QTest::newRow("chunked, reset after a whole chunk") << chunkedHead + chunkedOf({"abc"}, false) << true << cut << 200 << QByteArray("abc");
        QTest::newRow("chunked, closed inside a chunk") << chunkedHead + "10\r\nabc" << false << cut << 200 << QByteArray("abc");
        // The head was read, so the status is 200 even though the body's framing fails at its
        // first line.
        QTest::newRow("chunked, broken framing") << chunkedHead + "xyz\r\nabc\r\n" << false << failed << 200 << QByteArray();
        QTest::newRow("length, whole") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << whole << 200 << QByteArray("hello");
        QTest::newRow("length, extra bytes not read") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello") << false << whole << 200 << QByteArray("he");
        QTest::newRow("length, short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << false << cut << 200 << QByteArray("hello");
        // Lengths that disagree refuse the head itself: the status stays 0 and the five bytes are
        // not given out.
        QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello") << false << failed << 0 << QByteArray();
        QTest::newRow("no framing: the close ends it") << QByteArray("HTTP/1.1 200 OK\r\n\r\nhello") << false << whole << 200 << QByteArray("hello");
        QTest::newRow("interim answer first") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false << whole << 200 << QByteArray("ok");
        // The end speaks of framing alone, so an error answer with all its bytes is whole; the
        // caller has to look at status() too.
        QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop") << false << whole << 404 << QByteArray("nop");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << failed << 0 << QByteArray();
        QTest::newRow("head cut") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << false << failed << 0 << QByteArray();
        QTest::newRow("redirect off the product's hosts") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/x\r\n\r\n") << false << failed << 302 << QByteArray();
    }
    void answersEndingWithTheConnection() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, reset);
        QFETCH(int, end);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        RawServer server(answer, reset);
        HttpGet get(server.url());
        QByteArray got;
        QObject::connect(&get, &HttpGet::bodyArrived, &get, [&] { got += get.takeBody(); });
        QSignalSpy finished(&get, &HttpGet::finished);
        QVERIFY(finished.wait(10000));
        // Picks up bytes not yet taken when the download finished. takeBody() has to hand each
        // byte out once, or `got` would hold it twice here.
        got += get.takeBody();
        QCOMPARE(int(get.end()), end);
        QCOMPARE(get.status(), status);
        QCOMPARE(got, body);
        QCOMPARE(finished.size(), 1);
    }
};

QZ_TEST(HttpGetTest)
#include "http_get_test.moc"
