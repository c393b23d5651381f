#pragma once
// A GET over HTTP/1.1 that reads the body's framing itself, for downloads kept as files. Qt's own
// client ends a reply without an error when the connection closes in the middle of a chunked body
// (whenever it finds the socket closed with nothing left to read, which depends on the order in
// which it handles the socket's notices), so a cut download could be kept as a whole file. Here
// a chunked body is whole only with its last chunk, and one with a length only with all of it.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class QTcpSocket;

namespace qz::bridge_detail {

// Decodes a chunked body as it arrives, in pieces of any size.
class ChunkedBody {
public:
    // Appends the data of `in` to `out`; false once the framing is broken (and from then on).
    // Bytes after the last chunk's end are not read.
    bool feed(QByteArrayView in, QByteArray& out);
    bool ended() const { return state_ == State::done; }
    bool broken() const { return state_ == State::broken; }

private:
    enum class State { size, data, dataEnd, trailer, done, broken };
    State state_ = State::size;
    QByteArray line_;
    qint64 left_ = 0;
};

// A response's status line and the headers a download needs.
struct HttpHead {
    int status = 0;
    qint64 length = -1;   // Content-Length, -1 when none
    bool chunked = false; // Transfer-Encoding ends in chunked
    QByteArray location;
};

// Reads the head at the front of `buffer` and removes it; nullopt while it is incomplete.
// Throws std::runtime_error for a head that is not HTTP or too long.
std::optional<HttpHead> takeHttpHead(QByteArray& buffer);

class HttpGet : public QObject {
    Q_OBJECT
public:
    enum class End { running, whole, cut, failed };
    // Starts at once; redirects are followed (at most five) only to the product's own hosts.
    explicit HttpGet(const QUrl& url, QObject* parent = nullptr);
    ~HttpGet() override;

    // The final response's status, 0 until its head came.
    int status() const { return head_ ? head_->status : 0; }
    // The announced length of the body, 0 when none was announced.
    qint64 length() const { return head_ && head_->length > 0 ? head_->length : 0; }
    // The body's bytes that came since the last call.
    QByteArray takeBody();
    End end() const { return end_; }
    // Ends the transfer as failed. finished always comes on a later turn of the event loop.
    void abort();

Q_SIGNALS:
    void bodyArrived();
    void finished();

private:
    void start(const QUrl& url);
    void read();
    void closed();
    void finish(End end);

    QPointer<QTcpSocket> socket_;
    QByteArray in_;
    QByteArray body_;
    std::optional<HttpHead> head_;
    ChunkedBody chunks_;
    qint64 received_ = 0;
    int redirects_ = 0;
    QUrl url_;
    End end_ = End::running;
};

} // namespace qz::bridge_detail
