#include "http_pool.h"

#include <cerrno>

#include <QIODevice>
#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include <curl/curl.h>
#include <zlib.h>

namespace qz {

namespace {

// As Qt's client: past this many decoded bytes, a ratio above 40 to the bytes received is taken
// for a bomb.
constexpr qint64 kInflateCheckBytes = 10 * 1024 * 1024;
constexpr qint64 kInflateMaxRatio = 40;
// A compressed body is decoded this much a turn of the event loop: a decompression bomb (or a large
// honest body) never holds the loop for long.
constexpr qint64 kInflateSliceBytes = 256 * 1024;
// Reaching a server has a limit of its own, for requests with no deadline of their own.
constexpr long kConnectSeconds = 60;
// A connection idle this long is never used again (the pools also close theirs after 15 s by the
// app's own clock).
constexpr long kMaxIdleSeconds = 15;

QList<QByteArray>& resolveEntries() {
    static QList<QByteArray> entries;
    return entries;
}

QByteArray poolAcceptLanguage() {
    const QString system = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (system == QLatin1String("C")) return QByteArrayLiteral("en,*");
    if (system.startsWith(QLatin1String("en-"))) return (system + QStringLiteral(",*")).toLatin1();
    return (system + QStringLiteral(",en,*")).toLatin1();
}

QString corruptText() { return QStringLiteral("ClientException: Data corrupted"); }

QString socketText(const char* what, const QString& host) {
    return QStringLiteral("SocketException: %1 (host: %2)").arg(QLatin1String(what), host);
}

// A failed transfer, worded like the socket errors Qt's client gave.
QString transferErrorText(CURLcode code, long osErrno, const QString& host, const char* detail) {
    const QString more = detail && *detail ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("SocketException: Failed host lookup: '%1'").arg(host);
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH) return socketText("Network is unreachable", host);
        if (osErrno == ETIMEDOUT) return QStringLiteral("TimeoutException: the connection timed out (host: %1)").arg(host);
        return socketText("Connection refused", host);
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("TimeoutException: the connection timed out (host: %1)").arg(host);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR: return socketText("Connection reset by peer", host);
    case CURLE_RECV_ERROR:
        // A read that failed at the socket is a reset; one that failed on what came is bad framing.
        if (osErrno != 0) return socketText("Connection reset by peer", host);
        return corruptText();
    case CURLE_PARTIAL_FILE: return QStringLiteral("ClientException: the reply from %1 was cut short").arg(host);
    case CURLE_BAD_CONTENT_ENCODING: return QStringLiteral("ClientException: Decompression failed");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_FILESIZE_EXCEEDED: return corruptText();
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return QStringLiteral("ClientException: SSL handshake failed: %1").arg(more);
    default: return QStringLiteral("ClientException: %1").arg(more);
    }
}

// The PEM form of the CA certificates Qt's default configuration lists, made again only when
// they change.
QByteArray trustedPem() {
    static QList<QSslCertificate> known;
    static QByteArray pem;
    const QList<QSslCertificate> now = QSslConfiguration::defaultConfiguration().caCertificates();
    if (now != known) {
        known = now;
        pem.clear();
        for (const QSslCertificate& c : now) pem += c.toPem();
    }
    return pem;
}

} // namespace

// Undoes a gzip or deflate body, a slice at a time.
class BodyInflater {
public:
    BodyInflater() = default;
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;
    ~BodyInflater() {
        if (on_) inflateEnd(&z_);
    }

    // False for a coding it does not know (the body is then taken as it is).
    bool start(const QByteArray& coding) {
        const QByteArray c = coding.trimmed().toLower();
        if (c == "gzip" || c == "x-gzip") return open(15 + 16);
        if (c == "deflate") {
            deflate_ = true;  // zlib-wrapped as the standard says, or raw as some servers send it
            return open(15);
        }
        return false;
    }

    // Decodes from the front of in (taking away what it used) into out, stopping once about
    // budget bytes came out. False on a broken stream.
    bool run(QByteArray& in, QByteArray& out, qint64 budget) {
        qint64 made = 0;
        z_.next_in = reinterpret_cast<Bytef*>(in.data());
        z_.avail_in = uInt(in.size());
        const uInt given = z_.avail_in;
        while (!ended_ && z_.avail_in > 0 && made < budget) {
            char chunk[16384];
            z_.next_out = reinterpret_cast<Bytef*>(chunk);
            z_.avail_out = sizeof chunk;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof chunk) - z_.avail_out;
            if (rc == Z_DATA_ERROR && deflate_ && !raw_ && z_.total_out == 0) {
                // Not zlib-wrapped: start again on the raw stream, from the first byte.
                inflateEnd(&z_);
                on_ = false;
                raw_ = true;
                if (!open(-15)) return false;
                in.prepend(std::exchange(seenBefore_, {}));
                return run(in, out, budget);
            }
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
            out.append(chunk, produced);
            made += produced;
            if (rc == Z_STREAM_END) ended_ = true;
            if (rc == Z_BUF_ERROR) break;
        }
        const qsizetype used = qsizetype(given - z_.avail_in);
        // Kept until the first output shows which form a deflate stream has.
        if (deflate_ && !raw_ && z_.total_out == 0) seenBefore_.append(in.constData(), used);
        in.remove(0, used);
        if (ended_) in.clear();  // what follows the stream's end is not part of the body
        return true;
    }

    bool ended() const { return ended_; }

private:
    bool open(int windowBits) {
        z_ = z_stream{};
        on_ = inflateInit2(&z_, windowBits) == Z_OK;
        return on_;
    }

    z_stream z_{};
    bool on_ = false;
    bool deflate_ = false;
    bool raw_ = false;
    bool ended_ = false;
    QByteArray seenBefore_;
};

// ---- libcurl's callbacks (none lets an exception out)

struct HttpCurl {
    static size_t header(char* data, size_t size, size_t count, void* user) noexcept {
        const size_t n = size * count;
        auto* ex = static_cast<HttpExchange*>(user);
        try {
            const QByteArrayView line(data, qsizetype(n));
            // Trailers after a body are not part of the head.
            if (ex->head_.ended() && !line.startsWith("HTTP/")) return n;
            if (!ex->head_.feed(line)) {
                ex->badHead_ = true;
                return 0;
            }
            if (!ex->head_.ended()) return n;
            const int status = ex->head_.status();
            if (status < 200 && status != 101) return n;  // an interim reply: the real one follows
            const bool noBody = ex->verb_ == "HEAD" || status == 204 || status == 304;
            const QByteArray transfer = ex->head_.value("transfer-encoding").toLower();
            const qint64 length = ex->head_.contentLength();
            if (!noBody && !transfer.contains("chunked") && length != -1) {
                if (length < 0) {
                    ex->badHead_ = true;
                    return 0;
                }
                if (ex->maxBody_ > 0 && length > ex->maxBody_) {
                    ex->tooLarge_ = true;
                    return 0;
                }
            }
            ex->inflater_.reset();
            ex->pending_.clear();
            ex->decoded_.clear();
            ex->decodedBytes_ = 0;
            const QByteArray coding = ex->head_.value("content-encoding");
            if (ex->decode_ && !noBody && !coding.isEmpty()) {
                auto inflater = std::make_unique<BodyInflater>();
                if (inflater->start(coding)) ex->inflater_ = std::move(inflater);
            }
            if (!ex->headTold_ && status >= 200) {
                ex->headTold_ = true;
                ex->status_ = status;
                QMetaObject::invokeMethod(ex, [ex] { Q_EMIT ex->headReceived(); }, Qt::QueuedConnection);
            }
            return n;
        } catch (...) {
            return 0;
        }
    }

    static size_t write(char* data, size_t size, size_t count, void* user) noexcept {
        const size_t n = size * count;
        auto* ex = static_cast<HttpExchange*>(user);
        try {
            if (ex->inflater_) {
                // While a backlog waits to be decoded, libcurl keeps the next piece.
                if (!ex->pending_.isEmpty()) {
                    ex->paused_ = true;
                    return CURL_WRITEFUNC_PAUSE;
                }
                ex->pending_.append(data, qsizetype(n));
                ex->wireBytes_ += qint64(n);
                if (!ex->inflateSome()) return 0;
                if (!ex->pending_.isEmpty()) ex->inflateLater();
                return n;
            }
            ex->body_.append(data, qsizetype(n));
            if (ex->maxBody_ > 0 && ex->body_.size() > ex->maxBody_) {
                ex->tooLarge_ = true;
                return 0;
            }
            return n;
        } catch (...) {
            return 0;
        }
    }

    static size_t readPart(char* buffer, size_t size, size_t count, void* user) noexcept {
        auto* device = static_cast<QIODevice*>(user);
        try {
            const qint64 got = device->read(buffer, qint64(size * count));
            return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
        } catch (...) {
            return CURL_READFUNC_ABORT;
        }
    }

    static int seekPart(void* user, curl_off_t offset, int origin) noexcept {
        auto* device = static_cast<QIODevice*>(user);
        try {
            if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
            return device->seek(qint64(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
        } catch (...) {
            return CURL_SEEKFUNC_FAIL;
        }
    }

    static int socket(CURL*, curl_socket_t s, int what, void* user, void*) noexcept {
        auto* pool = static_cast<HttpPool*>(user);
        try {
            if (what == CURL_POLL_REMOVE) pool->unwatch(long(s));
            else pool->watch(long(s), what);
        } catch (...) {
            return -1;
        }
        return 0;
    }

    static int timer(CURLM*, long ms, void* user) noexcept {
        auto* pool = static_cast<HttpPool*>(user);
        try {
            pool->timerAsked(ms);
        } catch (...) {
            return -1;
        }
        return 0;
    }
};

// ---- an exchange

HttpExchange::HttpExchange(HttpPool* pool, const QUrl& url, qint64 maxBody)
    : QObject(pool), pool_(pool), url_(url), maxBody_(maxBody), errorBuffer_(new char[CURL_ERROR_SIZE]) {
    errorBuffer_[0] = 0;
}

HttpExchange::~HttpExchange() {
    detach();
    delete[] errorBuffer_;
}

QByteArray HttpExchange::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void HttpExchange::detach() {
    if (easy_) {
        if (pool_) pool_->remove(this);
        curl_easy_cleanup(static_cast<CURL*>(easy_));
        easy_ = nullptr;
    }
    if (mime_) curl_mime_free(static_cast<curl_mime*>(mime_));
    mime_ = nullptr;
    if (slist_) curl_slist_free_all(static_cast<curl_slist*>(slist_));
    slist_ = nullptr;
}

void HttpExchange::abort() {
    if (done_) return;
    detach();
    error_ = QStringLiteral("ClientException: the request was cancelled");
    whole_ = false;
    finish();
}

bool HttpExchange::inflateSome() {
    if (!inflater_) return true;
    // Each slice is kept apart and joined once at the end: growing one buffer slice by slice
    // would copy it again and again, a turn of the loop at a time.
    QByteArray slice;
    slice.reserve(kInflateSliceBytes + 16384);
    if (!inflater_->run(pending_, slice, kInflateSliceBytes)) {
        badCoding_ = true;
        return false;
    }
    decodedBytes_ += slice.size();
    if (!slice.isEmpty()) decoded_.append(std::move(slice));
    if (maxBody_ > 0 && decodedBytes_ > maxBody_) {
        tooLarge_ = true;
        return false;
    }
    if (decodedBytes_ > kInflateCheckBytes && decodedBytes_ > kInflateMaxRatio * wireBytes_) {
        bomb_ = true;
        return false;
    }
    return true;
}

void HttpExchange::inflateLater() {
    if (!inflateTimer_) {
        // A timer, not a posted call: the loop's other timers get their turn between slices.
        inflateTimer_ = new QTimer(this);
        inflateTimer_->setSingleShot(true);
        inflateTimer_->setInterval(0);
        connect(inflateTimer_, &QTimer::timeout, this, [this] {
            // Nothing may leave a slot: a failure to allocate ends the exchange instead.
            try {
                inflateTurn();
            } catch (...) {
                badCoding_ = true;
                detach();
                conclude();
            }
        });
    }
    if (!inflateTimer_->isActive()) inflateTimer_->start();
}

void HttpExchange::inflateTurn() {
    if (done_) return;
    const bool fine = inflateSome();
    if (!fine || (pending_.isEmpty() && transferDone_)) {
        if (!fine) detach();
        conclude();
        return;
    }
    if (!pending_.isEmpty()) {
        inflateLater();
        return;
    }
    if (paused_ && easy_) {
        // The backlog is decoded: libcurl hands over the piece it kept and reads on.
        paused_ = false;
        curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_CONT);
    }
}

void HttpExchange::ended(int code, long osErrno) {
    doneCode_ = code;
    doneErrno_ = osErrno;
    transferDone_ = true;
    detach();
    // A backlog still to decode decides the result when it is through.
    if (code == CURLE_OK && !pending_.isEmpty() && !tooLarge_ && !bomb_ && !badCoding_) {
        inflateLater();
        return;
    }
    conclude();
}

void HttpExchange::conclude() {
    const QString host = url_.host();
    const auto code = CURLcode(doneCode_);
    if (tooLarge_) {
        body_.clear();
    } else if (bomb_ || badCoding_) {
        error_ = QStringLiteral("ClientException: Decompression failed");
    } else if (badHead_ || (code == CURLE_OUT_OF_MEMORY && !head_.ended())) {
        error_ = corruptText();
    } else if (!transferDone_) {
        error_ = QStringLiteral("ClientException: the request was cancelled");
    } else if (code != CURLE_OK) {
        error_ = transferErrorText(code, doneErrno_, host, errorBuffer_);
    } else if (!head_.ended() || head_.status() < 100) {
        error_ = socketText("Connection reset by peer", host);
    } else if (inflater_ && !inflater_->ended()) {
        // The framing said the body was whole, but its compressed stream stops short.
        error_ = QStringLiteral("ClientException: Decompression failed");
    } else {
        whole_ = true;
        status_ = head_.status();
        headers_ = head_.headers();
        // The length no longer says what the caller gets once the body was decoded.
        if (inflater_) {
            body_.reserve(qsizetype(decodedBytes_));
            for (const QByteArray& slice : std::as_const(decoded_)) body_ += slice;
            const HttpHeaders all = headers_;
            headers_.clear();
            for (const auto& f : all)
                if (f.first.compare("Content-Length", Qt::CaseInsensitive) != 0) headers_.append(f);
        }
    }
    if (!whole_) body_.clear();
    inflater_.reset();
    pending_.clear();
    decoded_.clear();
    finish();
}

void HttpExchange::finish() {
    if (done_) return;
    done_ = true;
    payload_.clear();
    // On a later turn: whoever waits may start the next request on this pool at once.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
}

// ---- a pool

HttpPool::HttpPool(QObject* parent) : QObject(parent) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { drive(long(CURL_SOCKET_TIMEOUT), 0); });
    CURLSH* share = curl_share_init();
    // The pool's requests share their cookies, as an access manager's requests share its jar.
    if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    share_ = share;
    curl_slist* resolve = nullptr;
    for (const QByteArray& e : std::as_const(resolveEntries())) resolve = curl_slist_append(resolve, e.constData());
    resolve_ = resolve;
}

HttpPool::~HttpPool() {
    // The exchanges still held go with the pool, as replies go with their access manager.
    for (HttpExchange* ex : findChildren<HttpExchange*>(Qt::FindDirectChildrenOnly)) {
        ex->detach();
        ex->pool_ = nullptr;
        delete ex;
    }
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
    for (auto& [fd, w] : sockets_) {
        delete w.read;
        delete w.write;
    }
    sockets_.clear();
    if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
    if (resolve_) curl_slist_free_all(static_cast<curl_slist*>(resolve_));
}

void HttpPool::setResolveForTesting(const QList<QByteArray>& entries) { resolveEntries() = entries; }

void* HttpPool::multi() {
    if (multi_) return multi_;
    CURLM* m = curl_multi_init();
    if (!m) return nullptr;
    curl_multi_setopt(m, CURLMOPT_SOCKETFUNCTION, &HttpCurl::socket);
    curl_multi_setopt(m, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m, CURLMOPT_TIMERFUNCTION, &HttpCurl::timer);
    curl_multi_setopt(m, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m, CURLMOPT_MAX_HOST_CONNECTIONS, long(kConnectionsPerOrigin));
    curl_multi_setopt(m, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    multi_ = m;
    return m;
}

QByteArray curlProxyFor(const QUrl& url) {
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& p : proxies) {
        QString scheme;
        switch (p.type()) {
        case QNetworkProxy::NoProxy: return {};
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy: scheme = QStringLiteral("http"); break;
        case QNetworkProxy::Socks5Proxy: scheme = QStringLiteral("socks5h"); break;
        default: continue;
        }
        QUrl proxy;
        proxy.setScheme(scheme);
        proxy.setHost(p.hostName());
        proxy.setPort(p.port());
        proxy.setUserName(p.user());
        proxy.setPassword(p.password());
        return proxy.toEncoded();
    }
    return {};
}

QByteArray HttpPool::proxyFor(const QUrl& url) {
    // Asked once per origin: the system's proxy settings may take a lookup of their own.
    const QString origin = url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port());
    const auto it = proxies_.constFind(origin);
    if (it != proxies_.constEnd()) return *it;
    const QByteArray proxy = curlProxyFor(url);
    proxies_.insert(origin, proxy);
    return proxy;
}

HttpExchange* HttpPool::start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody) {
    auto* ex = new HttpExchange(this, request.url(), maxBody);
    CURL* h = curl_easy_init();
    if (!h) {
        ex->error_ = QStringLiteral("ClientException: no transfer handle");
        ex->finish();
        return ex;
    }
    ex->easy_ = h;
    ex->verb_ = verb;
    ex->payload_ = body;
    const bool sendsBody = !body.isEmpty() || verb == "POST" || verb == "PUT" || verb == "PATCH";
    if (verb == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (verb != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.constData());
        if (sendsBody) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ex->payload_.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, ex->payload_.constData());
        }
    }
    return begin(ex, request);
}

HttpExchange* HttpPool::startForm(const QNetworkRequest& request, const QList<HttpFormPart>& parts) {
    auto* ex = new HttpExchange(this, request.url(), 0);
    CURL* h = curl_easy_init();
    curl_mime* mime = h ? curl_mime_init(h) : nullptr;
    if (!mime) {
        if (h) curl_easy_cleanup(h);
        ex->error_ = QStringLiteral("ClientException: no transfer handle");
        ex->finish();
        return ex;
    }
    ex->easy_ = h;
    ex->mime_ = mime;
    ex->verb_ = "POST";
    for (const HttpFormPart& p : parts) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, p.name.constData());
        if (!p.fileName.isEmpty()) curl_mime_filename(part, p.fileName.constData());
        if (!p.contentType.isEmpty()) curl_mime_type(part, p.contentType.constData());
        if (p.device) {
            p.device->seek(0);
            curl_mime_data_cb(part, curl_off_t(p.device->size()), &HttpCurl::readPart, &HttpCurl::seekPart, nullptr, p.device);
        } else {
            curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
        }
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
    return begin(ex, request);
}

HttpExchange* HttpPool::begin(HttpExchange* ex, const QNetworkRequest& request) {
    CURL* h = static_cast<CURL*>(ex->easy_);
    const QUrl url = request.url();
    ex->urlBytes_ = url.toEncoded(QUrl::RemoveFragment);
    curl_easy_setopt(h, CURLOPT_URL, ex->urlBytes_.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PRIVATE, ex);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ex->errorBuffer_);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpCurl::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpCurl::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, ex);
    if (url.scheme() == QLatin1String("https")) {
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        // Requests started together wait for the first connection when it may carry them all.
        curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds);
    // A request stopped while its name is being looked up leaves the lookup to end by itself.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    if (share_) curl_easy_setopt(h, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
    if (request.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt() ==
        QNetworkRequest::Automatic)
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    if (resolve_) curl_easy_setopt(h, CURLOPT_RESOLVE, static_cast<curl_slist*>(resolve_));
    // The proxy as Qt would pick it; "" goes direct, past the environment's own settings.
    const QByteArray proxy = proxyFor(url);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // What Qt's default configuration trusts. While it lists no certificate of its own, Qt reads
    // the system's store when it needs a root, and libcurl reads the same store; once it lists
    // some, those are the ones trusted.
    if (!caLoaded_) {
        caLoaded_ = true;
        caPem_ = trustedPem();
    }
    if (!caPem_.isEmpty()) {
        curl_blob blob{const_cast<char*>(caPem_.constData()), size_t(caPem_.size()), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }

    // The headers Qt's client put on every request, unless the request sets its own.
    curl_slist* list = nullptr;
    const auto add = [&list](const QByteArray& line) {
        if (curl_slist* next = curl_slist_append(list, line.constData())) list = next;
    };
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length") continue;
        const QByteArray value = request.rawHeader(name);
        // An empty value is sent as such only in this form.
        add(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // Compressed bodies are decoded here, a slice a turn, not inside libcurl in one go.
    ex->decode_ = !request.hasRawHeader("Accept-Encoding");
    if (ex->decode_) add("Accept-Encoding: gzip, deflate");
    if (!request.hasRawHeader("Content-Type") && ex->verb_ != "POST") add("Content-Type:");
    if (!request.hasRawHeader("Connection")) add("Connection: Keep-Alive");
    if (!request.hasRawHeader("Accept-Language")) add("Accept-Language: " + poolAcceptLanguage());
    if (!request.hasRawHeader("User-Agent")) add("User-Agent: Mozilla/5.0");
    if (!request.hasRawHeader("Accept")) add("Accept:");
    if (!request.hasRawHeader("Expect")) add("Expect:");
    ex->slist_ = list;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    CURLM* m = static_cast<CURLM*>(multi());
    if (!m || curl_multi_add_handle(m, h) != CURLM_OK) {
        ex->detach();
        ex->error_ = QStringLiteral("ClientException: no transfer handle");
        ex->finish();
    }
    return ex;
}

void HttpPool::remove(HttpExchange* ex) {
    if (multi_ && ex->easy_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(ex->easy_));
}

void HttpPool::closeIdle() {
    if (!multi_) return;
    for (HttpExchange* ex : findChildren<HttpExchange*>(Qt::FindDirectChildrenOnly))
        if (ex->easy_) return;
    timer_->stop();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
    for (auto& [fd, w] : sockets_) {
        for (QSocketNotifier* n : {w.read, w.write}) {
            if (!n) continue;
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    sockets_.clear();
}

void HttpPool::watch(long fd, int what) {
    Watch& w = sockets_[fd];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    const auto need = [this, fd](QSocketNotifier*& n, QSocketNotifier::Type type, bool on, int event) {
        if (on && !n) {
            n = new QSocketNotifier(qintptr(fd), type, this);
            connect(n, &QSocketNotifier::activated, this, [this, fd, event] { drive(fd, event); });
        }
        if (n && n->isEnabled() != on) n->setEnabled(on);
    };
    need(w.read, QSocketNotifier::Read, wantRead, CURL_CSELECT_IN);
    need(w.write, QSocketNotifier::Write, wantWrite, CURL_CSELECT_OUT);
}

void HttpPool::unwatch(long fd) {
    const auto it = sockets_.find(fd);
    if (it == sockets_.end()) return;
    // libcurl may close the socket as soon as this returns, and a notifier may be the one whose
    // signal is being handled: silenced now, deleted once the loop is back.
    for (QSocketNotifier* n : {it->second.read, it->second.write}) {
        if (!n) continue;
        n->setEnabled(false);
        n->deleteLater();
    }
    sockets_.erase(it);
}

void HttpPool::timerAsked(long ms) {
    if (ms < 0) timer_->stop();
    else timer_->start(int(std::min<long>(ms, 24L * 3600 * 1000)));
}

void HttpPool::drive(long fd, int events) {
    CURLM* m = static_cast<CURLM*>(multi_);
    if (!m || driving_) return;
    if (fd != long(CURL_SOCKET_TIMEOUT) && sockets_.find(fd) == sockets_.end()) return;
    int running = 0;
    driving_ = true;
    curl_multi_socket_action(m, curl_socket_t(fd), events, &running);
    driving_ = false;
    try {
        collect();
    } catch (...) {
        // Nothing may leave a notifier's or the timer's slot; what is left is collected next time.
        qWarning("mivora: an HTTP exchange could not be concluded");
    }
}

void HttpPool::collect() {
    CURLM* m = static_cast<CURLM*>(multi_);
    int left = 0;
    while (CURLMsg* msg = m ? curl_multi_info_read(m, &left) : nullptr) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* h = msg->easy_handle;
        const CURLcode code = msg->data.result;
        HttpExchange* ex = nullptr;
        curl_easy_getinfo(h, CURLINFO_PRIVATE, reinterpret_cast<char**>(&ex));
        if (!ex) continue;
        long connects = 0;
        curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
        made_ += int(connects);
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        ex->ended(int(code), osErrno);
    }
}

} // namespace qz
