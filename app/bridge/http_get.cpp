#include "http_get.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "server/endpoints.h"

namespace qz::bridge_detail {

namespace {
// A chunk-size line, a trailer line or a head longer than these is no HTTP this client reads.
constexpr qsizetype kMaxChunkLine = 4096;
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr int kMaxRedirects = 5;

// The line's text without its CR (a bare LF is taken too).
QByteArrayView lineText(const QByteArray& line) {
    QByteArrayView v(line);
    return v.endsWith('\r') ? v.chopped(1) : v;
}
} // namespace

bool ChunkedBody::feed(QByteArrayView in, QByteArray& out) {
    qsizetype at = 0;
    while (at < in.size() && state_ != State::done && state_ != State::broken) {
        if (state_ == State::data) {
            const qsizetype take = qsizetype(std::min<qint64>(left_, in.size() - at));
            out.append(in.sliced(at, take));
            at += take;
            left_ -= take;
            if (left_ == 0) state_ = State::dataEnd;
            continue;
        }
        // The other states read whole lines.
        const qsizetype lf = in.indexOf('\n', at);
        const qsizetype end = lf < 0 ? in.size() : lf;
        line_.append(in.sliced(at, end - at));
        at = lf < 0 ? in.size() : lf + 1;
        if (line_.size() > kMaxChunkLine) {
            state_ = State::broken;
            break;
        }
        if (lf < 0) break;
        const QByteArrayView text = lineText(line_);
        switch (state_) {
        case State::size: {
            // The size in hex, then maybe ";extensions"; at most 15 digits, so it fits.
            const QByteArrayView digits = text.first(text.indexOf(';') < 0 ? text.size() : text.indexOf(';')).trimmed();
            bool ok = !digits.isEmpty() && digits.size() <= 15;
            for (const char c : digits) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
            left_ = ok ? digits.toLongLong(nullptr, 16) : 0;
            state_ = !ok ? State::broken : left_ == 0 ? State::trailer : State::data;
            break;
        }
        case State::dataEnd: state_ = text.isEmpty() ? State::size : State::broken; break;
        case State::trailer:
            if (text.isEmpty()) state_ = State::done;
            break;
        default: break;
        }
        line_.clear();
    }
    return state_ != State::broken;
}

std::optional<HttpHead> takeHttpHead(QByteArray& buffer) {
    qsizetype end = buffer.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    if (end < 0) {
        end = buffer.indexOf("\n\n");
        skip = 2;
    }
    if (end < 0) {
        if (buffer.size() > kMaxHead) throw std::runtime_error("the response head is too long");
        return std::nullopt;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + skip);
    // "HTTP/1.1 200 OK"
    const QByteArray first = lines.first().trimmed();
    const QList<QByteArray> parts = first.split(' ');
    bool ok = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3;
    HttpHead head;
    head.status = ok ? parts[1].toInt(&ok) : 0;
    if (!ok || head.status < 100) throw std::runtime_error("not an HTTP response");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool digits = !value.isEmpty();
            for (const char c : value) digits = digits && c >= '0' && c <= '9';
            const qint64 length = digits && value.size() <= 18 ? value.toLongLong() : -1;
            // Two lengths that differ, or one that is no number: which part is the body is unknown.
            if (length < 0 || (head.length >= 0 && head.length != length)) throw std::runtime_error("a bad Content-Length");
            head.length = length;
        } else if (name == "transfer-encoding") {
            head.chunked = value.toLower().endsWith("chunked");
        } else if (name == "location") {
            head.location = value;
        }
    }
    return head;
}

HttpGet::HttpGet(const QUrl& url, QObject* parent) : QObject(parent) { start(url); }

HttpGet::~HttpGet() {
    if (socket_) socket_->abort();
    delete socket_;
}

void HttpGet::start(const QUrl& url) {
    url_ = url;
    in_.clear();
    body_.clear();
    received_ = 0;
    head_.reset();
    chunks_ = ChunkedBody();
    const bool tls = url.scheme() == QLatin1String("https");
    if (url.host().isEmpty() || (!tls && url.scheme() != QLatin1String("http")) || (tls && !QSslSocket::supportsSsl())) {
        finish(End::failed);
        return;
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket_ = socket;
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() > 0) host += ':' + QByteArray::number(url.port());
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // One request a connection, its end the body's end where the body has no framing; no coding
    // the file would have to be decoded from.
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                               "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    connect(socket, &QTcpSocket::readyRead, this, &HttpGet::read);
    connect(socket, &QTcpSocket::disconnected, this, &HttpGet::closed);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer's close is the end of the connection, judged by the framing; anything else fails.
        if (error == QAbstractSocket::RemoteHostClosedError) closed();
        else finish(End::failed);
    });
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket);
        connect(ssl, &QSslSocket::encrypted, this, [ssl, request] { ssl->write(request); });
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QTcpSocket::connected, this, [socket, request] { socket->write(request); });
        socket->connectToHost(url.host(), port);
    }
}

QByteArray HttpGet::takeBody() { return std::exchange(body_, QByteArray()); }

void HttpGet::abort() { finish(End::failed); }

void HttpGet::read() {
    if (end_ != End::running || !socket_) return;
    in_.append(socket_->readAll());
    try {
        while (!head_) {
            head_ = takeHttpHead(in_);
            if (!head_) return;
            // An interim answer (100 Continue): the real one follows.
            if (head_->status < 200) head_.reset();
        }
    } catch (const std::exception&) {
        finish(End::failed);
        return;
    }
    const int code = head_->status;
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        const std::optional<QUrl> next = ++redirects_ > kMaxRedirects || head_->location.isEmpty()
                                             ? std::nullopt
                                             : Endpoints::productUrl(url_.resolved(QUrl::fromEncoded(head_->location)).toString());
        if (!next) finish(End::failed);
        else start(*next);
        return;
    }
    // No body to read: the head is the whole answer.
    if (code == 204 || code == 304) {
        finish(End::whole);
        return;
    }
    const qint64 before = body_.size();
    if (head_->chunked) {
        if (!chunks_.feed(in_, body_)) {
            finish(End::failed);
            return;
        }
    } else if (head_->length >= 0) {
        body_.append(in_.left(qsizetype(std::min<qint64>(in_.size(), head_->length - received_))));
    } else {
        body_.append(in_);
    }
    in_.clear();
    received_ += body_.size() - before;
    if (body_.size() > before) Q_EMIT bodyArrived();
    if (end_ != End::running) return;
    if ((head_->chunked && chunks_.ended()) || (!head_->chunked && head_->length >= 0 && received_ >= head_->length))
        finish(End::whole);
}

void HttpGet::closed() {
    if (end_ != End::running) return;
    // What was still buffered counts first.
    if (socket_ && socket_->bytesAvailable() > 0) read();
    if (end_ != End::running) return;
    // Only a body without framing ends with the connection; any other is cut.
    const bool whole = head_ && !head_->chunked && head_->length < 0;
    finish(!head_ ? End::failed : whole ? End::whole : End::cut);
}

void HttpGet::finish(End end) {
    if (end_ != End::running) return;
    end_ = end;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    // On the next turn: the owner may delete this when it hears it, never inside the socket's
    // own notice or the owner's own call.
    QMetaObject::invokeMethod(this, &HttpGet::finished, Qt::QueuedConnection);
}

} // namespace qz::bridge_detail
