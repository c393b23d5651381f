/*
 * Builds what a WebSocket client sends and checks what comes back, on byte arrays alone with no
 * socket. The key from newKey goes into requestHead and must be given again to readReplyHead,
 * which compares the server's answer with acceptFor of it. Once the reply counts as upgraded, the
 * bytes past its consumed count are frames for FrameReader::feed, which keeps partial input
 * between calls and runs step until no whole frame is left. The two fail functions end their
 * reader's work with an error text; FrameReader's also keeps a close code and stays failed for
 * good.
 */
#include "gateway/gateway_wire.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <array>

namespace qz::wire {

namespace {
// True for well-formed UTF-8 (RFC 6455 requires it of text messages and close reasons).
bool isUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call. The decoding runs when the result is turned into a QString, so hasError() means
    // something only after that line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    Q_UNUSED(decoded);
    return !utf8.hasError();
}

// A close code a peer may send (RFC 6455 7.4): 1000-1003, 1007-1014, 3000-4999.
bool isValidCloseCode(int code) {
    // 1004 to 1006 are left out, so the 1005 that step() reports for a close without a code cannot
    // be mistaken for one the server sent.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}
} // namespace

QByteArray newKey() {
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), qsizetype(random.size()));
    return QByteArray(reinterpret_cast<const char*>(random.data()), qsizetype(sizeof(random))).toBase64();
}

// The key is hashed as its Base64 text, not as the 16 bytes behind it, and the raw 20-byte digest
// is what gets encoded.
QByteArray acceptFor(const QByteArray& key) {
    return QCryptographicHash::hash(key + QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11"), QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray requestHead(const QUrl& url, const QByteArray& key) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets; they go back on so that the address's colons
    // stay apart from the one before the port.
    if (host.contains(':')) host = '[' + host + ']';
    const int port = url.port(url.scheme() == QLatin1String("wss") ? 443 : 80);
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + ':' + QByteArray::number(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
           "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

HeadResult readReplyHead(const QByteArray& received, const QByteArray& key) {
    HeadResult r;
    const auto failed = [&r](const QString& error) {
        r.state = HeadResult::State::failed;
        r.error = error;
        return r;
    };
    // The received bytes must start at the reply's first byte on each call, as nothing is kept
    // here between calls. The blank line has to lie wholly within the first kMaxHead bytes;
    // without it the result stays incomplete until that many have come, then fails.
    const qsizetype end = received.left(kMaxHead).indexOf("\r\n\r\n");
    if (end < 0) {
        if (received.size() >= kMaxHead) return failed(QStringLiteral("the server's handshake reply is too large"));
        return r;
    }
    const QList<QByteArray> lines = received.left(end).split('\n');
    const auto lineAt = [&lines](qsizetype i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        return line;
    };
    const QByteArray status = lineAt(0);
    const QList<QByteArray> parts = status.split(' ');
    bool numeric = false;
    // With fewer than two parts numeric stays false, which stops the test below before it reaches
    // parts[1].
    const int code = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
    if (!status.startsWith("HTTP/1.") || !numeric || parts[1].size() != 3)
        return failed(QStringLiteral("the server's handshake reply is not HTTP"));
    if (code != 101) {
        // For "HTTP/1.1 401 Unauthorized" this skips 8 + 1 + 3 characters and trims the rest to
        // "Unauthorized".
        const QByteArray reason = status.mid(parts[0].size() + 1 + parts[1].size()).trimmed();
        return failed(QStringLiteral("Unhandled http status code: %1 (%2).").arg(code).arg(QString::fromLatin1(reason)));
    }
    QByteArray upgrade, connection, accept, extensions, protocol;
    int accepts = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lineAt(i);
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon or an empty name, and one that begins with a blank, the old
        // way of continuing the header above.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            return failed(QStringLiteral("the server's handshake reply has a malformed header"));
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade") upgrade = value;
        else if (name == "connection") connection = value;
        else if (name == "sec-websocket-accept") {
            accept = value;
            ++accepts;
        } else if (name == "sec-websocket-extensions") extensions += value;
        else if (name == "sec-websocket-protocol") protocol += value;
    }
    if (upgrade.compare("websocket", Qt::CaseInsensitive) != 0)
        return failed(QStringLiteral("the server's handshake reply does not upgrade to WebSocket"));
    // Connection is a comma-separated list, so "keep-alive, Upgrade" passes too.
    bool upgradeToken = false;
    for (const QByteArray& token : connection.split(','))
        upgradeToken = upgradeToken || token.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0;
    if (!upgradeToken) return failed(QStringLiteral("the server's handshake reply does not upgrade the connection"));
    if (accepts != 1 || accept != acceptFor(key))
        return failed(QStringLiteral("the server's handshake reply has a wrong Sec-WebSocket-Accept"));
    // We asked for no extension and no subprotocol: a server that picks one speaks another wire.
    if (!extensions.isEmpty() || !protocol.isEmpty())
        return failed(QStringLiteral("the server's handshake reply picks an extension or protocol not asked for"));
    r.state = HeadResult::State::upgraded;
    r.consumed = end + 4;
    return r;
}

QByteArray clientFrame(Opcode opcode, const QByteArray& payload, quint32 mask) {
    QByteArray out;
    const qsizetype n = payload.size();
    // 14 is the longest header: 2 bytes, 8 of extended length and 4 of mask.
    out.reserve(n + 14);
    out.append(char(0x80 | quint8(opcode)));
    // The shortest length form that fits is used, big-endian: a payload of 300 bytes gives 0xFE
    // 0x01 0x2C after the first byte.
    if (n < 126) {
        out.append(char(0x80 | n));
    } else if (n <= 0xffff) {
        out.append(char(0x80 | 126));
        out.append(char(n >> 8));
        out.append(char(n & 0xff));
    } else {
        out.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.append(char((quint64(n) >> shift) & 0xff));
    }
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    out.append(key, 4);
    const qsizetype start = out.size();
    out.append(payload);
    char* data = out.data() + start;
    // Masks the copy inside the frame, so the caller's payload stays as it was. The key bytes must
    // be used in the order they were written above.
    for (qsizetype i = 0; i < n; ++i) data[i] = char(data[i] ^ key[i & 3]);
    return out;
}

QByteArray closePayload(int code, const QString& reason) {
    QByteArray out;
    out.append(char((code >> 8) & 0xff));
    out.append(char(code & 0xff));
    QString cut = reason.left(61);   // at most 123 bytes of UTF-8 fit beside the code
    while (cut.toUtf8().size() > 123) cut.chop(1);
    // Cutting by UTF-16 units can split a surrogate pair; the half left over has no UTF-8 form and
    // is dropped.
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    out.append(cut.toUtf8());
    return out;
}

// Returns false so that step() can return it directly. The non-zero code makes each later feed()
// refuse at once; events already appended to the caller's list stay there.
bool FrameReader::fail(int code, const QString& text) {
    errorCode_ = code;
    error_ = text;
    buffer_.clear();
    pos_ = 0;
    message_.clear();
    return false;
}

bool FrameReader::feed(const QByteArray& bytes, QList<Event>& out) {
    if (errorCode_) return false;
    // Bytes used by earlier frames are dropped here, once per feed, so a read holding many small
    // frames doesn't shift the buffer after each.
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    } else if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
    for (;;) {
        bool progressed = false;
        if (!step(out, progressed)) return false;
        if (!progressed) return true;
    }
}

// Reads at most one frame. True without progress means more bytes are needed: pos_ hasn't moved,
// and the next call parses the same header again.
bool FrameReader::step(QList<Event>& out, bool& progressed) {
    const qsizetype avail = buffer_.size() - pos_;
    if (avail < 2) return true;
    const auto* p = reinterpret_cast<const uchar*>(buffer_.constData()) + pos_;
    const bool fin = p[0] & 0x80;
    const int op = p[0] & 0x0f;
    if (p[0] & 0x70) return fail(kCloseProtocol, QStringLiteral("the server sent a frame with reserved bits set"));
    if (p[1] & 0x80) return fail(kCloseProtocol, QStringLiteral("the server sent a masked frame"));
    const bool control = op >= 8;
    if (op != 0 && op != 1 && op != 2 && op != 8 && op != 9 && op != 10)
        return fail(kCloseProtocol, QStringLiteral("the server sent a frame with unknown opcode %1").arg(op));
    quint64 length = p[1] & 0x7f;
    qsizetype head = 2;
    if (length == 126) {
        if (avail < 4) return true;
        length = (quint64(p[2]) << 8) | p[3];
        head = 4;
    } else if (length == 127) {
        if (avail < 10) return true;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
        if (length >> 63) return fail(kCloseProtocol, QStringLiteral("the server sent a frame with a bad length"));
        head = 10;
    }
    // These checks need just the header, so a bad or oversized frame is refused before its payload
    // is waited for and buffered.
    if (control) {
        if (!fin) return fail(kCloseProtocol, QStringLiteral("the server sent a fragmented control frame"));
        if (length > 125) return fail(kCloseProtocol, QStringLiteral("the server sent a control frame that is too long"));
    } else {
        if (op == 0 && !fragmented_) return fail(kCloseProtocol, QStringLiteral("the server sent a continuation without a message"));
        if (op != 0 && fragmented_) return fail(kCloseProtocol, QStringLiteral("the server began a message inside another"));
        const quint64 held = op == 0 ? quint64(message_.size()) : 0;
        // Testing length alone first keeps the sum from overflowing. With a 16 MiB cap and 10 MiB
        // held, a 7 MiB continuation is refused.
        if (length > quint64(maxMessage_) || held + length > quint64(maxMessage_))
            return fail(kCloseTooBig, QStringLiteral("the server sent a message that is too large"));
    }
    if (quint64(avail - head) < length) return true;
    const QByteArray payload(reinterpret_cast<const char*>(p) + head, qsizetype(length));
    pos_ += head + qsizetype(length);
    progressed = true;

    // Control frames may come between the fragments of a message, so this branch leaves message_
    // and fragmented_ alone.
    if (control) {
        Event e;
        if (op == 9) e.kind = Event::Kind::ping;
        else if (op == 10) e.kind = Event::Kind::pong;
        else {
            e.kind = Event::Kind::close;
            e.closeCode = 1005;
            if (payload.size() == 1) return fail(kCloseProtocol, QStringLiteral("the server sent a bad close frame"));
            if (payload.size() >= 2) {
                // The quint8 casts matter where char is signed: 0x03 0xE8 must give 1000, and a
                // negative second byte would set all the high bits.
                e.closeCode = (quint8(payload[0]) << 8) | quint8(payload[1]);
                if (!isValidCloseCode(e.closeCode))
                    return fail(kCloseProtocol, QStringLiteral("the server sent close code %1").arg(e.closeCode));
                if (!isUtf8(payload.mid(2))) return fail(kCloseBadData, QStringLiteral("the server's close reason is not UTF-8"));
            }
            e.payload = payload.mid(2);
            out.append(std::move(e));
            return true;
        }
        e.payload = payload;
        out.append(std::move(e));
        return true;
    }
    // Continuations carry opcode 0, so the message's kind is remembered from its first frame.
    if (op != 0) {
        messageOpcode_ = Opcode(op);
        message_.clear();
    }
    message_.append(payload);
    fragmented_ = !fin;
    if (!fin) return true;
    Event e;
    e.kind = messageOpcode_ == Opcode::text ? Event::Kind::text : Event::Kind::binary;
    e.payload = std::move(message_);
    message_ = QByteArray();
    // UTF-8 is checked on the joined message, since a fragment may end in the middle of a
    // character.
    if (e.kind == Event::Kind::text && !isUtf8(e.payload))
        return fail(kCloseBadData, QStringLiteral("the server sent a text message that is not UTF-8"));
    out.append(std::move(e));
    return true;
}

} // namespace qz::wire
