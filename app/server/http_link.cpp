/*
 * Sends HTTP/1.1 requests over its own sockets and parses the replies, with a limited pool of
 * connections for each scheme, host and port. start() writes the request into one message and
 * queues an exchange at its origin, and dispatch() pairs waiting exchanges with idle or new
 * connections. A connection carries one exchange at a time, runs the socket's bytes through a
 * phase-driven parser that fills in status, headers and body, then finishes the exchange and
 * offers itself for the next. The finished signal is queued and dropped connections are deleted
 * later, so both can end inside a socket handler. Cookies are read from and saved to the access
 * manager's jar.
 */
#include "http_link.h"

#include <sys/socket.h>
#include <zlib.h>

#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>

#include "clock.h"

namespace qz {

namespace {

// What a reply may bring before its body: beyond this it is not a server we can talk to.
constexpr qsizetype kLinkMaxHeadBytes = 256 * 1024;
// Checked while no line end has arrived, so it bounds how much of an unfinished line can pile up
// in the input buffer.
constexpr qsizetype kLinkMaxLineBytes = 64 * 1024;
// As the access manager: past this many decompressed bytes, a ratio above 40 is taken for a bomb.
constexpr qint64 kInflateCheckBytes = 10 * 1024 * 1024;
constexpr qint64 kInflateMaxRatio = 40;

QString linkCorruptText() { return QStringLiteral("ClientException: Data corrupted"); }

// Undoes a gzip or deflate body as it comes.
class LinkInflater {
public:
    LinkInflater() = default;
    // zlib's internal state points back at its stream struct, and two copies would both call
    // inflateEnd on that state, so the object must stay where it was made.
    LinkInflater(const LinkInflater&) = delete;
    LinkInflater& operator=(const LinkInflater&) = delete;
    ~LinkInflater() {
        if (on_) inflateEnd(&z_);
    }

    // False for a coding it does not know (the body is then taken as it is).
    bool start(const QByteArray& coding) {
        const QByteArray c = coding.trimmed().toLower();
        // The window argument also tells zlib which wrapper to expect: 15 + 16 means gzip, 15 a
        // zlib header, and the -15 used in feed() raw deflate data.
        if (c == "gzip" || c == "x-gzip") return open(15 + 16);
        if (c == "deflate") {
            deflate_ = true;  // zlib-wrapped as the standard says, or raw as some servers send it
            return open(15);
        }
        return false;
    }

    // Appends what data decodes to; false on a broken stream or a bomb.
    bool feed(const char* data, qsizetype size, QByteArray& out) {
        // Input after the end of the stream is dropped and counts as success, so bytes behind the
        // gzip trailer do not fail the reply.
        if (ended_ || size <= 0) return true;
        // Kept until the first output shows which form the stream has.
        if (deflate_ && !raw_ && z_.total_out == 0) firstInput_.append(data, size);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = uInt(size);
        char chunk[16384];
        // A full output chunk may leave decoded bytes inside zlib although the input is used up,
        // so the loop goes on until a chunk comes back partly empty. If nothing was left after
        // all, inflate answers Z_BUF_ERROR, which ends the loop without failing.
        while (z_.avail_in > 0 || z_.avail_out == 0) {
            z_.next_out = reinterpret_cast<Bytef*>(chunk);
            z_.avail_out = sizeof chunk;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof chunk) - z_.avail_out;
            if (rc == Z_DATA_ERROR && deflate_ && z_.total_out == 0 && !raw_) {
                // Not zlib-wrapped: start again on the raw stream.
                inflateEnd(&z_);
                on_ = false;
                raw_ = true;
                if (!open(-15)) return false;
                // firstInput_ already includes the data of this call, so the replay begins at the
                // first byte of the stream, even if the header came split over two calls. As raw_
                // is now set, the nested feed() neither collects input nor tries a third form.
                const QByteArray again = std::exchange(firstInput_, {});
                return feed(again.constData(), again.size(), out);
            }
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
            out.append(chunk, produced);
            // Both counts run from the start of the stream. With 12 MiB out, 200 KiB in is a ratio
            // of about 61 and fails, while 400 KiB in is about 31 and passes.
            if (qint64(z_.total_out) > kInflateCheckBytes && qint64(z_.total_out) > kInflateMaxRatio * qint64(z_.total_in))
                return false;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                return true;
            }
            if (rc == Z_BUF_ERROR || (produced == 0 && z_.avail_in == 0)) break;
        }
        return true;
    }

private:
    bool open(int windowBits) {
        // Zeroed fields make zlib use its default allocator, and they restart the byte counts when
        // feed() switches to the raw form. on_ then records whether an inflateEnd is owed.
        z_ = z_stream{};
        on_ = inflateInit2(&z_, windowBits) == Z_OK;
        return on_;
    }

    z_stream z_{};
    bool on_ = false;
    bool deflate_ = false;
    bool raw_ = false;
    bool ended_ = false;
    QByteArray firstInput_;
};

// A system locale of de_DE gives "de-DE,en,*" and en_US gives "en-US,*", as English need not be
// named twice. The locale "C" names no language, so it becomes plain English.
QByteArray linkAcceptLanguage() {
    const QString system = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (system == QLatin1String("C")) return QByteArrayLiteral("en,*");
    if (system.startsWith(QLatin1String("en-"))) return (system + QStringLiteral(",*")).toLatin1();
    return (system + QStringLiteral(",en,*")).toLatin1();
}

// QUrl gives an IPv6 host without its brackets, so they are put back here, or the colons of the
// address would run into the port. Other names go out in their ASCII form. The port appears only
// when the URL spells one out.
QByteArray linkHostHeader(const QUrl& url) {
    const QString host = url.host();
    QByteArray out;
    QHostAddress address;
    if (address.setAddress(host)) out = address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host.toLatin1() + ']' : host.toLatin1();
    else out = QUrl::toAce(host);
    if (url.port() != -1) out += ':' + QByteArray::number(url.port());
    return out;
}

bool requestHasHeader(const QNetworkRequest& request, const char* name) { return request.hasRawHeader(QByteArray(name)); }

// The whole request as the access manager would write it for this client.
QByteArray linkRequestMessage(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                          QNetworkAccessManager* cookies, bool* inflate) {
    QUrl target = request.url();
    QUrl::FormattingOptions format(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded);
    // The request line needs a path, so a URL with only a host and the query x=1 asks for "/?x=1".
    // Otherwise dot segments are resolved, and "/a/../b" goes out as "/b".
    if (target.path().isEmpty()) target.setPath(QStringLiteral("/"));
    else format |= QUrl::NormalizePathSegments;
    QByteArray m;
    m.reserve(512 + body.size());
    m += verb + ' ' + target.toEncoded(format) + " HTTP/1.1\r\n";
    m += "Host: " + linkHostHeader(request.url()) + "\r\n";
    QByteArray cookieLine;
    if (cookies && request.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt() ==
                       QNetworkRequest::Automatic) {
        const QList<QNetworkCookie> jarred = cookies->cookieJar()->cookiesForUrl(request.url());
        for (const QNetworkCookie& c : jarred) {
            if (!cookieLine.isEmpty()) cookieLine += "; ";
            cookieLine += c.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
    }
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // Host is written above and Content-Length below from the real body; a second, different
        // length would put the connection out of step. A caller's own Cookie header goes out only
        // when the jar gave nothing for this URL.
        if (lower == "host" || lower == "content-length" || (lower == "cookie" && !cookieLine.isEmpty())) continue;
        m += name + ": " + request.rawHeader(name) + "\r\n";
    }
    if (!cookieLine.isEmpty()) m += "Cookie: " + cookieLine + "\r\n";
    // A POST, PUT or PATCH with an empty body still announces "Content-Length: 0", so the server
    // does not have to guess whether a body follows. A GET without a body announces nothing.
    const bool sendsBody = !body.isEmpty() || verb == "POST" || verb == "PUT" || verb == "PATCH";
    if (verb == "POST" && !requestHasHeader(request, "Content-Type")) m += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (sendsBody) m += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!requestHasHeader(request, "Connection")) m += "Connection: Keep-Alive\r\n";
    *inflate = !requestHasHeader(request, "Accept-Encoding");
    // A caller who sets Accept-Encoding gets the body as it was sent. Decoding is switched on only
    // when this function made the offer itself, and these two codings are the ones LinkInflater
    // can undo.
    if (*inflate) m += "Accept-Encoding: gzip, deflate\r\n";
    if (!requestHasHeader(request, "Accept-Language")) m += "Accept-Language: " + linkAcceptLanguage() + "\r\n";
    if (!requestHasHeader(request, "User-Agent")) m += "User-Agent: Mozilla/5.0\r\n";
    m += "\r\n";
    if (sendsBody) m += body;
    return m;
}

QString linkOriginKey(const QString& scheme, const QString& host, quint16 port) {
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}

} // namespace

// The named network errors carry the host and drop the socket's own text; a failed handshake and
// everything under default carry that text instead and leave the host out.
QString socketErrorText(QAbstractSocket::SocketError error, const QString& host, const QString& detail) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("SocketException: Connection refused (host: %1)").arg(host);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("SocketException: Connection reset by peer (host: %1)").arg(host);
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("SocketException: Failed host lookup: '%1'").arg(host);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("TimeoutException: the connection timed out (host: %1)").arg(host);
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("ClientException: SSL handshake failed: %1").arg(detail);
    default:
        return QStringLiteral("ClientException: %1").arg(detail);
    }
}

// ---- one connection

class LinkConnection : public QObject {
public:
    // Only wires up the socket; connecting starts in open(), once take() has put an exchange on
    // the connection. For TLS the ready signal is encrypted() and not connected(), so the request
    // waits for the end of the handshake.
    LinkConnection(HttpLink* link, HttpLink::Origin* origin) : QObject(link), link_(link), origin_(origin) {
        const bool tls = origin->scheme == QLatin1String("https");
        if (tls) {
            auto* ssl = new QSslSocket(this);
            socket_ = ssl;
            connect(ssl, &QSslSocket::encrypted, this, [this] { ready(); });
        } else {
            socket_ = new QTcpSocket(this);
            connect(socket_, &QTcpSocket::connected, this, [this] { ready(); });
        }
        // HttpLink::takes() says yes only where no proxy applies. A socket left at its default
        // would follow the application-wide proxy setting.
        socket_->setProxy(QNetworkProxy::NoProxy);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readSome(); });
        // A close by the peer can raise both this signal and errorOccurred. The first call to
        // lost() ends with dead_ set, and the second then returns at once.
        connect(socket_, &QTcpSocket::disconnected, this, [this] { lost(QAbstractSocket::RemoteHostClosedError); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { lost(e); });
        idle_.setSingleShot(true);
        connect(&idle_, &Timer::timeout, this, [this] { link_->dropConnection(this); });
    }

    // request: the one that opens it, whose TLS configuration the connection takes.
    void open(const QNetworkRequest& request) {
        if (auto* ssl = qobject_cast<QSslSocket*>(socket_)) {
            // The configuration the request carries, as the access manager gives its sockets
            // (the process default unless a caller set one), speaking HTTP/1.1 only.
            QSslConfiguration config = request.sslConfiguration();
            config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
            ssl->setSslConfiguration(config);
            ssl->connectToHostEncrypted(origin_->host, origin_->port);
        } else {
            socket_->connectToHost(origin_->host, origin_->port);
        }
    }

    HttpLink::Origin* origin() const { return origin_; }
    LinkExchange* exchange() const { return exchange_; }
    // A connection that is still connecting is not idle: it already counts towards the origin's
    // limit, but it must not be given a second exchange.
    bool isIdle() const { return ready_ && !exchange_ && !dead_; }

    // An idle connection the server may have closed while we were not looking: a close or stray
    // bytes already waiting mean it cannot carry a request.
    bool stillOpen() const {
        if (dead_ || socket_->state() != QAbstractSocket::ConnectedState || socket_->bytesAvailable() > 0) return false;
        const qintptr fd = socket_->socketDescriptor();
        if (fd < 0) return true;
        char c;
        // MSG_PEEK leaves the byte for Qt to read and MSG_DONTWAIT returns at once. A result of 0
        // is the peer's close and 1 a waiting byte; only an error saying that the call would block
        // means open and quiet.
        const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // On a kept-alive connection the request is written here. On a new one ready_ is still false,
    // and ready() sends it once the socket is up. The reply state is reset first, because send()
    // sets sent_, which resetReply() clears.
    void take(LinkExchange* exchange) {
        idle_.stop();
        exchange_ = exchange;
        exchange->on_ = this;
        resetReply();
        if (ready_) send();
    }

    // The exchange gives up (cancelled or deleted): the connection cannot carry on mid-reply.
    void release() {
        // Both pointers are cut before the drop, so neither side can reach the other afterwards,
        // even though this object lives on until its deferred deletion.
        if (exchange_) exchange_->on_ = nullptr;
        exchange_ = nullptr;
        link_->dropConnection(this);
    }

    void shut() {
        dead_ = true;
        idle_.stop();
        // The signals are cut before abort(), which would otherwise emit disconnected and lead
        // back into lost().
        socket_->disconnect(this);
        socket_->abort();
    }

private:
    // Status and Headers repeat for each interim reply. The head then leads to Body for a known
    // length, to UntilClose when the close alone marks the end, or to ChunkSize, ChunkData and
    // ChunkEnd in a circle until a chunk of size zero leads to Trailers.
    enum class Phase { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose };

    void ready() {
        if (ready_ || dead_) return;
        ready_ = true;
        if (exchange_) send();
        else link_->connectionFree(this);
    }

    void send() {
        sent_ = true;
        socket_->write(exchange_->message_);
        // Written now, not on a later turn: the reply is the next thing that wakes us.
        socket_->flush();
    }

    // The other parser fields need no reset: headBytes_ is back at 0 after a complete head, and
    // each status line sets http10_, pendingStatus_ and pendingHeaders_ anew.
    void resetReply() {
        phase_ = Phase::Status;
        in_.clear();
        gotAny_ = false;
        sent_ = false;
        closeAfter_ = false;
        left_ = 0;
        inflater_.reset();
    }

    void readSome() {
        if (dead_) return;
        const QByteArray data = socket_->readAll();
        if (data.isEmpty()) return;  // TLS records with nothing for us (session tickets)
        if (!exchange_) {
            // Nothing was asked: whatever this is, the connection is no longer in step.
            link_->dropConnection(this);
            return;
        }
        gotAny_ = gotAny_ || !data.isEmpty();
        in_ += data;
        parse();
    }

    void lost(QAbstractSocket::SocketError error) {
        if (dead_) return;
        // Set before the last bytes are parsed, so that a reply completed by them makes complete()
        // drop the connection and not offer it for another request.
        eof_ = true;
        idle_.stop();
        const QString detail = socket_->errorString();
        if (exchange_ && socket_->bytesAvailable() > 0) {
            // What came with the close still counts.
            gotAny_ = true;
            in_ += socket_->readAll();
            parse();
        }
        if (dead_) return;  // the reply ended (or failed) with those bytes and the connection went
        dead_ = true;
        LinkExchange* ex = takeExchange();
        if (!ex) {
            link_->dropConnection(this);
            return;
        }
        // Here the close is the regular end of the body, so the exchange finishes without an error
        // text.
        if (phase_ == Phase::UntilClose) {
            complete(ex);
        } else if (!gotAny_ && reused_ && sent_ && !ex->resent_ && error == QAbstractSocket::RemoteHostClosedError) {
            // The server let a kept-alive connection go as we used it, before answering: the
            // request goes once more on another connection, as the access manager does.
            HttpLink::Origin* origin = origin_;
            // Dropped first, so that its place under the origin's limit is free when resend()
            // dispatches. The exchange has not been finished, so its message is still whole.
            // resend() marks it, and a second loss then ends in an error.
            link_->dropConnection(this);
            link_->resend(ex, *origin);
            return;
        } else if (ex->status_ > 0) {
            // The head had arrived but the body was cut short. This is reported as a reset
            // whatever the socket said, and the headers and the partial body stay on the exchange.
            ex->error_ = socketErrorText(QAbstractSocket::RemoteHostClosedError, origin_->host, detail);
            ex->finish();
        } else {
            ex->error_ = socketErrorText(error, origin_->host, detail);
            ex->finish();
        }
        // After complete() the connection has already been dropped; the second call finds it
        // missing from the origin's list and does nothing.
        link_->dropConnection(this);
    }

    // Takes one line off the input; false when none is whole yet (or it is too long: failed set).
    bool takeLine(QByteArray* line) {
        const qsizetype end = in_.indexOf('\n');
        if (end < 0) {
            if (in_.size() > kLinkMaxLineBytes) fail(linkCorruptText());
            return false;
        }
        *line = in_.left(end);
        if (line->endsWith('\r')) line->chop(1);
        in_.remove(0, end + 1);
        return true;
    }

    // The exchange is detached before it is finished, so the drop that follows cannot touch it.
    // Body bytes received so far stay on it, unlike in tooLarge().
    void fail(const QString& text) {
        LinkExchange* ex = exchange_;
        exchange_ = nullptr;
        if (ex) {
            ex->on_ = nullptr;
            ex->error_ = text;
            ex->finish();
        }
        link_->dropConnection(this);
    }

    void parse() {
        LinkExchange* ex = exchange_;
        // A step can end the exchange, and complete() may give this connection its next one before
        // it returns. The loop therefore runs only while the exchange it started with is still in
        // place.
        while (exchange_ == ex && ex && !dead_) {
            QByteArray line;
            switch (phase_) {
            case Phase::Status: {
                if (!takeLine(&line)) return;
                if (line.isEmpty() && headBytes_ == 0) continue;  // a stray empty line before the status
                const QList<QByteArray> parts = line.split(' ');
                bool ok = false;
                const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
                if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) return fail(linkCorruptText());
                http10_ = line.startsWith("HTTP/1.0");
                pendingStatus_ = status;
                pendingHeaders_.clear();
                headBytes_ = line.size();
                phase_ = Phase::Headers;
                break;
            }
            case Phase::Headers: {
                if (!takeLine(&line)) return;
                // The 2 stands for the line end that takeLine() cut off. The count starts with the
                // status line and returns to 0 at the blank line, so each interim head has its own
                // allowance.
                headBytes_ += line.size() + 2;
                if (headBytes_ > kLinkMaxHeadBytes) return fail(linkCorruptText());
                if (!line.isEmpty()) {
                    if ((line.startsWith(' ') || line.startsWith('\t')) && !pendingHeaders_.isEmpty()) {
                        pendingHeaders_.last().second += ' ' + line.trimmed();
                        continue;
                    }
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0) return fail(linkCorruptText());
                    pendingHeaders_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                    continue;
                }
                headBytes_ = 0;
                // 101 is below 200 but no further reply in this protocol follows it, so it is
                // handed on as the final one; headersDone() ends it without a body and has the
                // connection closed.
                if (pendingStatus_ < 200 && pendingStatus_ != 101) {
                    phase_ = Phase::Status;  // an interim reply: the real one follows
                    continue;
                }
                if (!headersDone()) return;
                break;
            }
            case Phase::Body: {
                // With "Content-Length: 0" left_ starts at 0, n is 0, and the exchange completes
                // without waiting for input. Bytes beyond the announced length stay in in_, which
                // makes complete() drop the connection.
                const qsizetype n = qsizetype(std::min<qint64>(left_, in_.size()));
                if (n > 0 && !append(in_.constData(), n)) return;
                in_.remove(0, n);
                left_ -= n;
                if (left_ > 0) return;
                complete(takeExchange());
                return;
            }
            case Phase::ChunkSize: {
                if (!takeLine(&line)) return;
                const qsizetype semi = line.indexOf(';');
                const QByteArray digits = (semi >= 0 ? line.left(semi) : line).trimmed();
                bool ok = false;
                const qint64 size = digits.toLongLong(&ok, 16);
                // "1a;x=y" gives 26, as the part from the semicolon on is cut off. At most 15 hex
                // digits pass, which keeps the size below 2^60 and well inside qint64.
                if (!ok || size < 0 || digits.size() > 15) return fail(linkCorruptText());
                if (size == 0) {
                    phase_ = Phase::Trailers;
                } else {
                    left_ = size;
                    phase_ = Phase::ChunkData;
                }
                break;
            }
            case Phase::ChunkData: {
                const qsizetype n = qsizetype(std::min<qint64>(left_, in_.size()));
                if (n > 0 && !append(in_.constData(), n)) return;
                in_.remove(0, n);
                left_ -= n;
                if (left_ > 0) return;
                phase_ = Phase::ChunkEnd;
                break;
            }
            case Phase::ChunkEnd:
                if (!takeLine(&line)) return;
                // The line end after a chunk has to stand alone. Any other byte here means that
                // the chunk's size and its data disagree, and the next size line could not be
                // found.
                if (!line.isEmpty()) return fail(linkCorruptText());
                phase_ = Phase::ChunkSize;
                break;
            case Phase::Trailers:
                if (!takeLine(&line)) return;
                // Trailer fields are read past and not kept. The closing blank line has to be
                // consumed as well: if it stayed in in_, complete() would drop a connection that
                // could be used again.
                if (!line.isEmpty()) continue;
                complete(takeExchange());
                return;
            case Phase::UntilClose:
                // This phase never completes the exchange itself; lost() does so when the peer
                // closes.
                if (!in_.isEmpty() && !append(in_.constData(), in_.size())) return;
                in_.clear();
                return;
            }
        }
    }

    // The reply's head is in: set it on the exchange and choose how its body is framed. False
    // when the exchange ended here.
    bool headersDone() {
        LinkExchange* ex = exchange_;
        ex->status_ = pendingStatus_;
        QByteArray connection, length, transfer, coding;
        for (const auto& [name, value] : std::as_const(pendingHeaders_)) {
            const QByteArray lower = name.toLower();
            if (lower == "connection") connection = value.toLower();
            else if (lower == "content-length") length = value;
            else if (lower == "transfer-encoding") transfer = value.toLower();
            else if (lower == "content-encoding") coding = value;
            // Repeated fields are joined as the access manager joins them.
            QByteArray joined;
            // A repeated field moves to the place of its last appearance: a: 1, b: 2, a: 3 becomes
            // b: 2, a: "1, 3". As each repeat is merged at once, there is at most one earlier
            // entry to find. For Location joined stays empty, so the last value replaces the
            // others.
            for (qsizetype i = 0; i < ex->headers_.size(); ++i) {
                if (ex->headers_.at(i).first.compare(name, Qt::CaseInsensitive) != 0) continue;
                if (lower != "location") joined = ex->headers_.at(i).second + (lower == "set-cookie" ? "\n" : ", ");
                ex->headers_.removeAt(i);
                break;
            }
            ex->headers_.append({name, joined + value});
            if (lower == "set-cookie") saveCookies(value);
        }
        // HTTP/1.1 keeps the connection unless the server says close, HTTP/1.0 closes it unless
        // the server says keep-alive. After a 101 the bytes would belong to another protocol.
        closeAfter_ = connection.contains("close") || (http10_ && !connection.contains("keep-alive")) || ex->status_ == 101;
        if (ex->inflate_ && !coding.isEmpty()) {
            inflater_ = std::make_unique<LinkInflater>();
            if (inflater_->start(coding)) {
                // The length no longer says what the caller gets; the access manager drops it too.
                ex->headers_.removeIf([](const QNetworkReply::RawHeaderPair& h) {
                    return h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
                });
            } else {
                inflater_.reset();
            }
        }
        // A reply to HEAD, or a 304, may carry a Content-Length for a body that is never sent.
        // Without this test the parser would wait for it until the connection broke.
        const bool noBody = ex->head_ || ex->status_ == 204 || ex->status_ == 304 || ex->status_ < 200;
        bool lengthOk = false;
        const qint64 announced = length.trimmed().toLongLong(&lengthOk);
        // Refuses an oversized body before any of it is kept; a maxBody_ of 0 means no limit.
        // Bodyless replies are exempt, so a HEAD may report a large length.
        if (!noBody && lengthOk && ex->maxBody_ > 0 && announced > ex->maxBody_) {
            tooLarge(ex);
            return false;
        }
        if (noBody) {
            complete(takeExchange());
            return false;
        }
        // Chunked framing is looked at first and wins over a Content-Length in the same reply.
        if (transfer.contains("chunked")) {
            phase_ = Phase::ChunkSize;
        } else if (!length.isEmpty()) {
            if (!lengthOk || announced < 0) {
                fail(linkCorruptText());
                return false;
            }
            left_ = announced;
            phase_ = Phase::Body;
        } else {
            phase_ = Phase::UntilClose;
            closeAfter_ = true;
        }
        return true;
    }

    // Called for each Set-Cookie line by itself, before the joined form matters.
    // linkRequestMessage() reads the same jar, so the next request built for a matching URL
    // carries these cookies.
    void saveCookies(const QByteArray& value) {
        LinkExchange* ex = exchange_;
        QNetworkAccessManager* manager = link_->cookies_;
        if (!manager) return;
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(value);
        if (!cookies.isEmpty()) manager->cookieJar()->setCookiesFromUrl(cookies, ex->url_);
    }

    bool append(const char* data, qsizetype size) {
        LinkExchange* ex = exchange_;
        if (inflater_) {
            if (!inflater_->feed(data, size, ex->body_)) {
                fail(QStringLiteral("ClientException: Decompression failed"));
                return false;
            }
        } else {
            ex->body_.append(data, size);
        }
        // Counts decoded bytes, so a compressed reply whose announced length was small enough is
        // still held to the limit. The piece is added before the check, so body_ can stand above
        // maxBody_ until tooLarge() clears it.
        if (ex->maxBody_ > 0 && ex->body_.size() > ex->maxBody_) {
            tooLarge(ex);
            return false;
        }
        return true;
    }

    // Callers learn of this through the tooLarge_ flag, as no error text is set. The body is
    // emptied so that a cut-off one is not taken for the whole.
    void tooLarge(LinkExchange* ex) {
        exchange_ = nullptr;
        ex->on_ = nullptr;
        ex->tooLarge_ = true;
        ex->body_.clear();
        ex->finish();
        link_->dropConnection(this);
    }

    LinkExchange* takeExchange() {
        LinkExchange* ex = exchange_;
        exchange_ = nullptr;
        if (ex) ex->on_ = nullptr;
        return ex;
    }

    void complete(LinkExchange* ex) {
        if (!ex) return;
        ex->finish();
        // Bytes left over after a complete reply would be read as the start of the next one, so
        // such a connection is not reused.
        if (eof_ || closeAfter_ || !in_.isEmpty()) {
            link_->dropConnection(this);
            return;
        }
        reused_ = true;
        // The timer has to start before connectionFree(), which may give this connection a new
        // exchange at once; take() then stops it. The other way round, the timer would run on and
        // drop the connection in the middle of a reply.
        idle_.start(HttpLink::kIdleMs);
        link_->connectionFree(this);
    }

    HttpLink* link_;
    // The link owns the origin through a unique_ptr and erases no entry while it lives, so this
    // address stays valid, also for the queued call in dropConnection().
    HttpLink::Origin* origin_;
    QTcpSocket* socket_ = nullptr;
    QPointer<LinkExchange> exchange_;
    Timer idle_;
    bool ready_ = false;
    bool dead_ = false;
    bool eof_ = false;  // the peer closed: nothing more comes
    // Set once a reply has been completed here. lost() needs it to tell a kept-alive connection
    // that went stale from a server that never answered at all.
    bool reused_ = false;
    bool sent_ = false;
    // Some reply bytes came for the current exchange; from then on lost() will not send the
    // request again.
    bool gotAny_ = false;
    bool http10_ = false;
    bool closeAfter_ = false;
    Phase phase_ = Phase::Status;
    QByteArray in_;
    qsizetype headBytes_ = 0;
    int pendingStatus_ = 0;
    QList<QNetworkReply::RawHeaderPair> pendingHeaders_;
    // Bytes still due in the body or the current chunk, counted as they travel, before any
    // decompression.
    qint64 left_ = 0;
    std::unique_ptr<LinkInflater> inflater_;
};

// ---- an exchange

LinkExchange::LinkExchange(HttpLink* link, const QNetworkRequest& request, QByteArray message, bool head, bool inflate,
                           qint64 maxBody)
    : QObject(link), link_(link), request_(request), url_(request.url()), message_(std::move(message)), head_(head), inflate_(inflate),
      maxBody_(maxBody) {}

LinkExchange::~LinkExchange() {
    // An unfinished exchange is still in a waiting list or on a connection, and either would keep
    // a dangling pointer. A finished one has already been taken off both.
    if (!done_ && link_) link_->forget(this);
}

QByteArray LinkExchange::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// The exchange is taken off the link before it is finished, so no later reply byte can reach it.
// finished() is still emitted, with cancelled_ set, so a waiting caller wakes up.
void LinkExchange::abort() {
    if (done_) return;
    if (link_) link_->forget(this);
    cancelled_ = true;
    finish();
}

// Takes effect once, however many paths lead here. It frees the request bytes, so an exchange that
// is to be sent again must not pass through it first. If the exchange is deleted before the queued
// call runs, no signal is emitted.
void LinkExchange::finish() {
    if (done_) return;
    done_ = true;
    message_.clear();
    // On a later turn: whoever waits may start the next request on this link at once.
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

// ---- the link

HttpLink::HttpLink(QNetworkAccessManager* cookies, QObject* parent) : QObject(parent), cookies_(cookies) {}

HttpLink::~HttpLink() {
    // Makes dispatch(), forget() and dropConnection() return at once, so nothing changes the lists
    // while they are walked here.
    closing_ = true;
    for (auto& [key, origin] : origins_) {
        for (LinkConnection* c : origin->connections) {
            c->shut();
            delete c;
        }
        origin->connections.clear();
        origin->waiting.clear();
    }
    // The exchanges still held go with the link, as replies go with their access manager.
    for (LinkExchange* ex : findChildren<LinkExchange*>(Qt::FindDirectChildrenOnly)) {
        // With link_ empty the exchange's destructor does not call back into the link that is
        // being destroyed.
        ex->link_ = nullptr;
        ex->on_ = nullptr;
        delete ex;
    }
}

// True when this code can carry the request itself. start() does not test any of this again, so
// the question has to be asked first.
bool HttpLink::takes(const QNetworkRequest& request, const QByteArray& verb) {
    static const QList<QByteArray> verbs{"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH"};
    if (!verbs.contains(verb)) return false;
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    const bool tls = scheme == QLatin1String("https");
    // A user name or password in the URL is refused because linkRequestMessage() builds no
    // Authorization header from it.
    if ((!tls && scheme != QLatin1String("http")) || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (tls && !QSslSocket::supportsSsl()) return false;
    // Nothing here asks the caller about a redirect or runs a transfer timer, so requests that
    // want either are turned down.
    const int policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy).toInt();
    if (policy == QNetworkRequest::UserVerifiedRedirectPolicy) return false;
    if (request.transferTimeout() > 0) return false;
    // The proxy the access manager would pick for this URL (the first that suits it): only
    // when that is none does the request go straight.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& p : proxies) {
        if (!tls && p.isCachingProxy() && (p.type() == QNetworkProxy::HttpProxy || p.type() == QNetworkProxy::HttpCachingProxy))
            return false;
        // Qt counts the NoProxy entry as able to tunnel too, so direct access ends here with true,
        // while a SOCKS entry ends here with false.
        if (p.isTransparentProxy()) return p.type() == QNetworkProxy::NoProxy;
    }
    return false;
}

LinkExchange* HttpLink::start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody) {
    bool inflate = false;
    // The message is fixed at this point: cookies that arrive while the exchange waits for a
    // connection are not added to it.
    QByteArray message = linkRequestMessage(request, verb, body, cookies_, &inflate);
    auto* ex = new LinkExchange(this, request, std::move(message), verb == "HEAD", inflate, maxBody);
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    // The scheme's default port is filled in, so an https URL that names 443 and one that leaves
    // it out share the same connections.
    const quint16 port = quint16(url.port(scheme == QLatin1String("https") ? 443 : 80));
    const QString key = linkOriginKey(scheme, url.host(), port);
    auto& slot = origins_[key];
    if (!slot) {
        slot = std::make_unique<Origin>();
        slot->scheme = scheme;
        slot->host = url.host();
        slot->port = port;
    }
    slot->waiting.push_back(ex);
    // May write the request before start() returns. The caller still has time to connect to
    // finished(), because that signal comes on a later turn of the event loop.
    dispatch(*slot);
    return ex;
}

void HttpLink::dispatch(Origin& origin) {
    if (closing_) return;
    while (!origin.waiting.empty()) {
        LinkConnection* use = nullptr;
        // The loop header has no step because dropConnection() erases entry i, and the next
        // connection moves into its place.
        for (std::size_t i = 0; i < origin.connections.size();) {
            LinkConnection* c = origin.connections[i];
            if (!c->isIdle()) {
                ++i;
                continue;
            }
            if (c->stillOpen()) {
                use = c;
                break;
            }
            // Gone while idle: never written to, so nothing is sent twice.
            dropConnection(c);
        }
        const bool fresh = !use;
        if (fresh) {
            // The rest keep waiting; connectionFree() and dropConnection() bring them back here
            // when a connection is done or gone.
            if (int(origin.connections.size()) >= kConnectionsPerOrigin) return;
            use = new LinkConnection(this, &origin);
            origin.connections.push_back(use);
            ++made_;
        }
        LinkExchange* ex = origin.waiting.front();
        origin.waiting.pop_front();
        use->take(ex);
        // Opened after take(), so that ready() finds the exchange in place and sends it. A reused
        // connection has already written the request in take().
        if (fresh) use->open(ex->request_);
    }
}

void HttpLink::forget(LinkExchange* exchange) {
    if (closing_) return;
    if (LinkConnection* c = exchange->on_) {
        exchange->on_ = nullptr;
        c->release();
        return;
    }
    // The exchange does not record its origin, so every waiting list is searched.
    for (auto& [key, origin] : origins_) {
        auto& w = origin->waiting;
        w.erase(std::remove(w.begin(), w.end(), exchange), w.end());
    }
}

void HttpLink::dropConnection(LinkConnection* connection) {
    if (closing_) return;
    Origin* origin = connection->origin();
    auto& list = origin->connections;
    const auto it = std::find(list.begin(), list.end(), connection);
    // A connection may be dropped twice on one path, as in lost(). Only the first call finds it in
    // the list; the rest must not run again.
    if (it == list.end()) return;
    list.erase(it);
    connection->shut();
    // This is often reached from the connection's own socket handlers, so it cannot be deleted at
    // once. The dispatch below is queued because dispatch() itself calls this function while it
    // walks the list.
    connection->deleteLater();
    // A place came free for a request that waited for one.
    if (!origin->waiting.empty())
        QMetaObject::invokeMethod(this, [this, origin] { dispatch(*origin); }, Qt::QueuedConnection);
}

// Includes connections that are still being set up, as they join the list before open() is called.
int HttpLink::openConnections() const {
    int n = 0;
    for (const auto& [key, origin] : origins_) n += int(origin->connections.size());
    return n;
}

void HttpLink::connectionFree(LinkConnection* connection) { dispatch(*connection->origin()); }

void HttpLink::resend(LinkExchange* exchange, Origin& origin) {
    exchange->resent_ = true;
    // Goes to the front, since this request had its turn before the ones that are still waiting.
    origin.waiting.push_front(exchange);
    dispatch(origin);
}

} // namespace qz
