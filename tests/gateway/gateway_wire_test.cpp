// The gateway socket's WebSocket wire without a socket: the opening request, the server's 101 reply
// head and its faults, client frames, and the reader of server frames with the faults a hostile
// server can send. Each frame case is read whole and again a byte at a time: the cut between
// reads must not change what comes out.

#include <QTest>

#include "gateway/gateway_wire.h"
#include "qz_test.h"

using namespace qz;
using Kind = wire::FrameReader::Event::Kind;

namespace {

// The accept value in kGoodHeaders belongs to this key. Change one without the other and the rows
// that expect an upgrade fail.
const QByteArray kKey = QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ==");

// The status comes without a line end and each header brings its own, so the last CRLF here forms
// the blank line that ends the head.
QByteArray head(const QByteArray& status, const QByteArray& headers) { return status + "\r\n" + headers + "\r\n"; }
const QByteArray kGoodHeaders = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";

// A server frame: unmasked unless a mask is given.
QByteArray frame(quint8 first, const QByteArray& payload, bool masked = false) {
    QByteArray out(1, char(first));
    const qsizetype n = payload.size();
    const char maskBit = masked ? char(0x80) : char(0);
    // The length takes the shortest of three forms: 2 bytes fit in the second byte itself, 300
    // becomes 126 then 01 2c, and 70000 becomes 127 then eight bytes ending 01 11 70, high byte
    // first.
    if (n < 126) {
        out.append(char(maskBit | n));
    } else if (n <= 0xffff) {
        out.append(char(maskBit | 126));
        out.append(char(n >> 8));
        out.append(char(n & 0xff));
    } else {
        out.append(char(maskBit | 127));
        for (int s = 56; s >= 0; s -= 8) out.append(char((quint64(n) >> s) & 0xff));
    }
    // An all-zero mask leaves the payload as it was under XOR, so the mask bit and these four
    // bytes are the whole difference from a valid frame. The explicit 4 is needed because the
    // bytes are NULs.
    if (masked) out.append("\0\0\0\0", 4);
    return out + payload;
}

// What the reader made of the bytes, as text: "text:hi binary:3 ping:x pong: close:1000:bye", and
// "error:<code>" at a protocol error.
QString readAll(const QByteArray& bytes, bool byteByByte, qint64 cap) {
    wire::FrameReader reader(cap);
    QList<wire::FrameReader::Event> events;
    bool ok = true;
    if (byteByByte) {
        // Stops at the first refused byte, as the whole read does with its single call, so both
        // ways end with the reader's first error.
        for (qsizetype i = 0; i < bytes.size() && ok; ++i) ok = reader.feed(bytes.mid(i, 1), events);
    } else {
        ok = reader.feed(bytes, events);
    }
    QStringList parts;
    // Events gathered before a failure are still listed, so a row can show what came out ahead of
    // the error.
    for (const auto& e : events) {
        switch (e.kind) {
        case Kind::text: parts << QStringLiteral("text:") + QString::fromUtf8(e.payload); break;
        case Kind::binary: parts << QStringLiteral("binary:%1").arg(e.payload.size()); break;
        case Kind::ping: parts << QStringLiteral("ping:") + QString::fromUtf8(e.payload); break;
        case Kind::pong: parts << QStringLiteral("pong:") + QString::fromUtf8(e.payload); break;
        case Kind::close: parts << QStringLiteral("close:%1:%2").arg(e.closeCode).arg(QString::fromUtf8(e.payload)); break;
        }
    }
    // The error comes last and hides "held": a reader that failed is not asked whether a message
    // is open. With neither part, the bytes ended on a message boundary.
    if (!ok) parts << QStringLiteral("error:%1").arg(reader.errorCode());
    else if (reader.midMessage()) parts << QStringLiteral("held");
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Rows from a _data slot feed the slot of the same name, one run per row. No test here opens a
// connection, so all input is built by head() and frame() or written out as bytes.
class GatewayWireTest : public QObject {
    Q_OBJECT
private slots:
    void openingRequest() {
        const QByteArray request =
            wire::requestHead(QUrl(QStringLiteral("wss://gateway.mivora.test:8443/ws?token=a%2Bb&sendID=1")), kKey);
        // The query must go out as it was encoded: %2B decoded to a plus sign could be read as a
        // space by the server.
        QVERIFY(request.startsWith("GET /ws?token=a%2Bb&sendID=1 HTTP/1.1\r\n"));
        QVERIFY(request.contains("\r\nHost: gateway.mivora.test:8443\r\n"));
        QVERIFY(request.contains("\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        QVERIFY(request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
        QVERIFY(request.endsWith("\r\n\r\n"));
        // An IPv6 host keeps its brackets, or its colons would run into the port. The URL names no
        // port, so the ws default of 80 is written out.
        QVERIFY(wire::requestHead(QUrl(QStringLiteral("ws://[::1]/ws")), kKey).contains("\r\nHost: [::1]:80\r\n"));
        // The accept key of RFC 6455's own example; fresh keys are 16 random bytes.
        QCOMPARE(wire::acceptFor(kKey), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        QCOMPARE(QByteArray::fromBase64(wire::newKey()).size(), 16);
        // Two calls in a row must differ, which a fixed or cached key would fail.
        QVERIFY(wire::newKey() != wire::newKey());
    }

    void replyHead_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("state");         // HeadResult::State
        QTest::addColumn<QString>("error");     // a part of the error text
        const int up = int(wire::HeadResult::State::upgraded);
        const int fail = int(wire::HeadResult::State::failed);
        const int more = int(wire::HeadResult::State::incomplete);
        // An empty error text is contained in any string, so rows that give "" check the state
        // alone.
        QTest::newRow("upgraded") << head("HTTP/1.1 101 Switching Protocols", kGoodHeaders) << up << "";
        QTest::newRow("upgraded, names in another case")
            << QByteArray("HTTP/1.1 101 OK\r\nupgrade: WebSocket\r\nCONNECTION: keep-alive, upgrade\r\n"
                          "sec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n")
            << up << "";
        // The frame that replyHead() appends adds no blank line, so this head stays unfinished.
        QTest::newRow("not all there yet") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgr") << more << "";
        QTest::newRow("refused: plain HTTP reply") << head("HTTP/1.1 401 Unauthorized", "Content-Length: 2\r\n") + "{}"
                                                   << fail << "Unhandled http status code: 401 (Unauthorized).";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << fail << "not HTTP";
        // The middle character is a letter, so the status must be parsed strictly and not merely
        // start with a digit.
        QTest::newRow("status not a number") << head("HTTP/1.1 1o1 Switching", kGoodHeaders) << fail << "not HTTP";
        QTest::newRow("bad accept key") << head("HTTP/1.1 101 Switching Protocols",
                                                "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: AAAA\r\n")
                                        << fail << "Sec-WebSocket-Accept";
        QTest::newRow("no accept key") << head("HTTP/1.1 101 Switching Protocols", "Upgrade: websocket\r\nConnection: Upgrade\r\n")
                                       << fail << "Sec-WebSocket-Accept";
        // Both values are the right one; the repetition alone is the fault.
        QTest::newRow("two accept keys") << head("HTTP/1.1 101 Switching Protocols",
                                                 kGoodHeaders + "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")
                                         << fail << "Sec-WebSocket-Accept";
        QTest::newRow("no upgrade header") << head("HTTP/1.1 101 Switching Protocols",
                                                   "Connection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")
                                           << fail << "WebSocket";
        QTest::newRow("connection not upgraded") << head("HTTP/1.1 101 Switching Protocols",
                                                         "Upgrade: websocket\r\nConnection: close\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")
                                                 << fail << "connection";
        // The client must have offered an extension before a server may choose it. Accepting this
        // one would leave compressed payloads that the frame reader takes for plain ones.
        QTest::newRow("extension not asked for") << head("HTTP/1.1 101 Switching Protocols", kGoodHeaders + "Sec-WebSocket-Extensions: permessage-deflate\r\n")
                                                 << fail << "extension";
        QTest::newRow("malformed header") << head("HTTP/1.1 101 Switching Protocols", kGoodHeaders + "no colon here\r\n")
                                          << fail << "malformed";
        // There is no blank line here, so the size must be judged before the end is found.
        // Otherwise the reader would go on asking for more bytes without limit.
        QTest::newRow("oversized head") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n") + QByteArray(20000, 'x') << fail
                                        << "too large";
        // This head does end, but its padding alone is kMaxHead bytes, so the blank line falls
        // beyond the cap. Finding the end must not excuse the size.
        QTest::newRow("end just past the cap")
            << head("HTTP/1.1 101 Switching Protocols", kGoodHeaders + "X-Pad: " + QByteArray(wire::kMaxHead, 'p') + "\r\n") << fail
            << "too large";
    }
    void replyHead() {
        QFETCH(QByteArray, reply);
        QFETCH(int, state);
        QFETCH(QString, error);
        // Four bytes of a text frame follow the reply, as when both arrive in one read. After an
        // upgrade, consumed must equal reply.size(), which leaves exactly those four.
        const wire::HeadResult r = wire::readReplyHead(reply + "\x81\x02hi", kKey);
        QCOMPARE(int(r.state), state);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        // The frames behind the head are left for the frame reader.
        if (r.state == wire::HeadResult::State::upgraded) QCOMPARE(reply.size() + 4 - r.consumed, 4);
    }

    // In the first byte 0x80 marks the last fragment and the low four bits are the opcode: 0x81 is
    // a whole text message, 0x01 opens one, 0x00 continues it and 0x80 finishes it.
    void serverFrames_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("read");
        QTest::newRow("text and binary") << frame(0x81, "hi") + frame(0x82, "abc") << "text:hi binary:3";
        QTest::newRow("16-bit length") << frame(0x82, QByteArray(300, 'x')) << "binary:300";
        QTest::newRow("64-bit length") << frame(0x82, QByteArray(70000, 'x')) << "binary:70000";
        // A control frame may come between fragments and is handed on at once, so the ping is
        // listed before the text. The text appears when 0x80 arrives, joined from "he", "l" and
        // "lo".
        QTest::newRow("fragments with a ping between") << frame(0x01, "he") + frame(0x89, "p") + frame(0x00, "l") + frame(0x80, "lo")
                                                       << "ping:p text:hello";
        QTest::newRow("empty messages") << frame(0x81, "") + frame(0x82, "") << "text: binary:0";
        // 0x03e8 is 1000. The reason is joined on separately because the b of "bye" is a hex digit
        // and would be drawn into the \xe8 escape.
        QTest::newRow("pong and close") << frame(0x8a, "x") + frame(0x88, QByteArray("\x03\xe8", 2) + "bye") << "pong:x close:1000:bye";
        // 1005 is what the reader reports for a close that carried no code; the row below that
        // sends 1005 as bytes is a protocol error.
        QTest::newRow("close without code") << frame(0x88, "") << "close:1005:";
        // The frame is 2 + 6 bytes; the cut leaves its head and three of the six payload bytes.
        QTest::newRow("half a frame held") << frame(0x82, "abcdef").left(5) << "held";
        // The frame itself is complete, but its final bit is clear, so the message is still open.
        QTest::newRow("a fragment held") << frame(0x01, "he") << "held";
        QTest::newRow("reserved opcode 3") << frame(0x83, "x") << "error:1002";
        QTest::newRow("reserved control opcode 11") << frame(0x8b, "x") << "error:1002";
        QTest::newRow("masked server frame") << frame(0x81, "hi", true) << "error:1002";
        // 0xc1 is 0x81 with 0x40 added, a bit that stays clear unless an extension gives it a
        // meaning.
        QTest::newRow("reserved bit") << frame(0xc1, "hi") << "error:1002";
        QTest::newRow("fragmented ping") << frame(0x09, "p") << "error:1002";
        // A control payload may hold 125 bytes at most, so one of 126, the first to need the
        // 16-bit length, is refused.
        QTest::newRow("ping of 126 bytes") << frame(0x89, QByteArray(126, 'p')) << "error:1002";
        QTest::newRow("continuation without a message") << frame(0x80, "x") << "error:1002";
        QTest::newRow("message inside a message") << frame(0x01, "a") + frame(0x81, "b") << "error:1002";
        // Bad text gets 1007, while faults in the framing get 1002.
        QTest::newRow("text not UTF-8") << frame(0x81, "\xff\xfe") << "error:1007";
        // A close payload is either empty or starts with a two-byte code, so a single byte cannot
        // be valid.
        QTest::newRow("close of one byte") << frame(0x88, "\x03") << "error:1002";
        QTest::newRow("close code 1005 sent") << frame(0x88, QByteArray("\x03\xed", 2)) << "error:1002";
        QTest::newRow("close reason not UTF-8") << frame(0x88, QByteArray("\x03\xe8\xff", 3)) << "error:1007";
        // The top bit of a 64-bit length must be zero. Read into a signed integer, this one would
        // turn negative and could pass a check against the cap.
        QTest::newRow("length with the top bit") << QByteArray("\x82\x7f\x80\0\0\0\0\0\0\x01", 10) << "error:1002";
        // The cap is 1,000 bytes here: a length over it is refused before its bytes come.
        QTest::newRow("oversized message") << QByteArray("\x82\x7f\0\0\0\x01\0\0\0\0", 10) << "error:1009";
        // Each fragment is under the cap of 1,000, but together they make 1,200: the cap applies
        // to the message, not to the frame.
        QTest::newRow("oversized in fragments") << frame(0x02, QByteArray(600, 'x')) + frame(0x80, QByteArray(600, 'x')) << "error:1009";
        QTest::newRow("frames after an error are not read") << frame(0x83, "x") + frame(0x81, "hi") << "error:1002";
    }
    void serverFrames() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, read);
        // The row's name picks the cap, so the "oversized" prefix matters. Under another name the
        // 600 + 600 row would fit, as kMaxMessage has to let the 70,000-byte row through.
        const qint64 cap = QByteArray(QTest::currentDataTag()).startsWith("oversized") ? 1000 : wire::kMaxMessage;
        QCOMPARE(readAll(bytes, false, cap), read);
        QCOMPARE(readAll(bytes, true, cap), read);
    }

    // Sizes sit on both sides of each change of length form. The head is 2 bytes plus 4 of mask,
    // with 2 more from 126 and 8 more from 65536.
    void clientFramesAreMasked_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("headSize");   // with the 4 mask bytes
        QTest::newRow("0") << 0 << 6;
        QTest::newRow("125") << 125 << 6;
        QTest::newRow("126") << 126 << 8;
        QTest::newRow("65535") << 65535 << 8;
        QTest::newRow("65536") << 65536 << 14;
    }
    void clientFramesAreMasked() {
        QFETCH(int, size);
        QFETCH(int, headSize);
        QByteArray payload(size, '\0');
        // The values wrap at 256 and repeat only after 256 bytes, so a byte lost, moved or
        // unmasked with the wrong mask byte shows up in the comparison.
        for (int i = 0; i < size; ++i) payload[i] = char(i * 7);
        const QByteArray out = wire::clientFrame(wire::Opcode::binary, payload, 0x11223344);
        QCOMPARE(out.size(), size + headSize);
        QCOMPARE(quint8(out[0]), quint8(0x82));
        QVERIFY(quint8(out[1]) & 0x80);
        // The mask is the last four bytes of the head, whatever the length form, and is written
        // high byte first.
        const QByteArray mask = out.mid(headSize - 4, 4);
        QCOMPARE(mask, QByteArray("\x11\x22\x33\x44"));
        QByteArray unmasked = out.mid(headSize);
        // XOR with the same mask byte restores the payload. The index counts from the payload's
        // start, not from the frame's.
        for (int i = 0; i < unmasked.size(); ++i) unmasked[i] = char(unmasked[i] ^ mask[i % 4]);
        QCOMPARE(unmasked, payload);
        // The close payload: the code, then a reason cut to fit a control frame.
        const QByteArray close = wire::closePayload(1002, QString(200, QChar(0x4e2d)));
        // 0x03ea is 1002, high byte first.
        QCOMPARE(close.left(2), QByteArray("\x03\xea"));
        // The reason is 200 characters of three UTF-8 bytes, 600 in all, but after the code there
        // is room for 123.
        QVERIFY(close.size() <= 125);
    }
};
QZ_TEST(GatewayWireTest)

#include "gateway_wire_test.moc"
