#pragma once
// The WebSocket wire of the gateway's link, as a client speaks it (RFC 6455), without a socket: the
// opening request, the check of the server's 101 reply, client frames (masked) and the reader of
// server frames (unmasked), with caps on what a server can make us hold. Everything read here
// comes from the network: bad input ends in an error text, never in a crash or an unbounded buffer.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace qz::wire {

// The largest reply head read before the upgrade, and the largest message taken.
inline constexpr qsizetype kMaxHead = 16 * 1024;
inline constexpr qint64 kMaxMessage = 16 * 1024 * 1024;

// Close codes we send.
inline constexpr int kCloseNormal = 1000;
inline constexpr int kCloseProtocol = 1002;
inline constexpr int kCloseBadData = 1007;
inline constexpr int kCloseTooBig = 1009;

enum class Opcode : quint8 { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// A fresh Sec-WebSocket-Key: 16 random bytes, Base64.
QByteArray newKey();
// The Sec-WebSocket-Accept a server must answer to key.
QByteArray acceptFor(const QByteArray& key);
// The opening request for url (ws or wss): the path and query, Host with the name and port.
QByteArray requestHead(const QUrl& url, const QByteArray& key);

// The server's reply head, read from what came so far.
struct HeadResult {
    enum class State { incomplete, upgraded, failed };
    State state = State::incomplete;
    QString error;
    // Upgraded: how many bytes the head took (frames may follow in the same read).
    qsizetype consumed = 0;
};
HeadResult readReplyHead(const QByteArray& received, const QByteArray& key);

// A client frame: FIN set, masked with mask (RFC 6455 5.3).
QByteArray clientFrame(Opcode opcode, const QByteArray& payload, quint32 mask);
// The payload of a close frame: the code and the reason (cut to fit a control frame).
QByteArray closePayload(int code, const QString& reason);

// Reads the frames a server sends: whole messages (fragments joined), pings, pongs and the close.
class FrameReader {
public:
    struct Event {
        enum class Kind { text, binary, ping, pong, close };
        Kind kind = Kind::binary;
        QByteArray payload;      // text as UTF-8 (checked), binary as is, close: the reason
        int closeCode = 0;       // close: the code, 1005 when none was given
    };

    explicit FrameReader(qint64 maxMessage = kMaxMessage) : maxMessage_(maxMessage) {}

    // Takes the bytes and appends the events they complete. False on a protocol error: error() and
    // errorCode() (the close code to send) tell it, and nothing more is read.
    bool feed(const QByteArray& bytes, QList<Event>& out);
    const QString& error() const { return error_; }
    int errorCode() const { return errorCode_; }
    // Part of a frame or of a fragmented message is held: an end now cuts it.
    bool midMessage() const { return buffer_.size() > pos_ || fragmented_; }

private:
    bool fail(int code, const QString& text);
    bool step(QList<Event>& out, bool& progressed);

    qint64 maxMessage_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool fragmented_ = false;
    Opcode messageOpcode_ = Opcode::binary;
    QByteArray message_;
    QString error_;
    int errorCode_ = 0;
};

} // namespace qz::wire
