#include "net_client.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <optional>
#include <tuple>

#include <QCoro/QCoroSignal>

#include "clock.h"
#include "http_link.h"

namespace qz {

struct Recycling::Pool {
    QNetworkAccessManager* nam = nullptr;
    HttpLink* link = nullptr;  // made on its first request
    int alive = 0;
    bool retired = false;
    Timer idle;
};

Recycling::Recycling(QObject* parent) : QObject(parent) { lastSend_ = Clock::monotonic(); }

Recycling::~Recycling() {
    auto quiet = [this](Pool* p) {
        if (!p) return;
        p->idle.disconnect(this);
        for (QNetworkReply* r : p->nam->findChildren<QNetworkReply*>()) r->disconnect(this);
        if (p->link) {
            for (LinkExchange* e : p->link->findChildren<LinkExchange*>()) e->disconnect(this);
            delete p->link;
        }
        delete p->nam;
    };
    quiet(current_.get());
    for (auto& p : retired_) quiet(p.get());
}

Recycling::Pool* Recycling::pool() {
    if (!current_) {
        current_ = std::make_unique<Pool>();
        current_->nam = new QNetworkAccessManager();
        current_->idle.setSingleShot(true);
        Pool* p = current_.get();
        connect(&p->idle, &Timer::timeout, this, [this, p] { idleExpired(p); });
    }
    return current_.get();
}

QNetworkAccessManager* Recycling::currentPool() { return pool()->nam; }

HttpLink* Recycling::currentLink() {
    Pool* p = pool();
    if (!p->link) p->link = new HttpLink(p->nam);
    return p->link;
}

int Recycling::retiredPools() const { return int(retired_.size()); }

int Recycling::inFlight() const {
    int n = current_ ? current_->alive : 0;
    for (const auto& p : retired_) n += p->alive;
    return n;
}

void Recycling::recycle() {
    if (current_) {
        Pool* old = current_.get();
        if (old->alive == 0) {
            old->idle.stop();
            if (old->link) old->link->deleteLater();
            old->nam->deleteLater();
        } else {
            old->retired = true;
            retired_.push_back(std::move(current_));
        }
        current_.reset();
    }
    pool();
}

void Recycling::prepare() {
    const qint64 now = Clock::monotonic();
    if (now - lastSend_ > kIdleMs) recycle();
    lastSend_ = now;
}

void Recycling::track(Pool* p, QObject* reply) {
    ++p->alive;
    p->idle.stop();
    connect(reply, &QObject::destroyed, this, [this, p] { released(p); });
}

QNetworkReply* Recycling::send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body) {
    prepare();
    Pool* p = pool();
    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = p->nam->get(request);
    else if (verb == "POST")
        reply = p->nam->post(request, body);
    else if (verb == "PUT")
        reply = p->nam->put(request, body);
    else if (verb == "DELETE" && body.isEmpty())
        reply = p->nam->deleteResource(request);
    else if (verb == "HEAD")
        reply = p->nam->head(request);
    else
        reply = p->nam->sendCustomRequest(request, verb, body);
    track(p, reply);
    return reply;
}

LinkExchange* Recycling::start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody) {
    prepare();
    Pool* p = pool();
    if (!p->link) p->link = new HttpLink(p->nam);
    LinkExchange* exchange = p->link->start(request, verb, body, maxBody);
    track(p, exchange);
    return exchange;
}

QNetworkReply* Recycling::send(const QNetworkRequest& request, const QByteArray& verb, QHttpMultiPart* multiPart) {
    prepare();
    Pool* p = pool();
    QNetworkReply* reply = verb == "POST" ? p->nam->post(request, multiPart) : p->nam->sendCustomRequest(request, verb, multiPart);
    track(p, reply);
    return reply;
}

void Recycling::released(Pool* p) {
    if (--p->alive > 0) return;
    if (!p->retired) {
        p->idle.start(kIdleMs);
        return;
    }
    for (auto it = retired_.begin(); it != retired_.end(); ++it) {
        if (it->get() != p) continue;
        if (p->link) p->link->deleteLater();
        p->nam->deleteLater();
        retired_.erase(it);
        return;
    }
}

void Recycling::idleExpired(Pool* p) {
    // Close the idle keep-alive connections; the pool itself stays until the next send decides.
    if (p->alive == 0) p->nam->clearConnectionCache();
}

namespace {
std::unique_ptr<Recycling>& sharedRecycling() {
    static std::unique_ptr<Recycling> client;
    return client;
}
} // namespace

Recycling& qzHttp() {
    auto& c = sharedRecycling();
    if (!c) {
        c = makeQzClient();
        // The access manager must go while the application object still stands: destroyed by the
        // exit handlers, its worker thread dies on a torn-down Qt and aborts the process.
        static const bool once = [] {
            qAddPostRoutine([] { sharedRecycling().reset(); });
            return true;
        }();
        Q_UNUSED(once);
    }
    return *c;
}

std::unique_ptr<Recycling> makeQzClient() {
    auto c = std::make_unique<Recycling>();
    c->currentPool();
    return c;
}

void freshQzConnections() { qzHttp().recycle(); }

void resetQzHttpForTesting() { sharedRecycling().reset(); }

namespace {

QString transportErrorText(QNetworkReply* reply) {
    const QString host = reply->url().host();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError: return socketErrorText(QAbstractSocket::ConnectionRefusedError, host, {});
    case QNetworkReply::RemoteHostClosedError: return socketErrorText(QAbstractSocket::RemoteHostClosedError, host, {});
    case QNetworkReply::HostNotFoundError: return socketErrorText(QAbstractSocket::HostNotFoundError, host, {});
    case QNetworkReply::TimeoutError: return socketErrorText(QAbstractSocket::SocketTimeoutError, host, {});
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("SocketException: Network is unreachable (host: %1)").arg(host);
    default:
        return QStringLiteral("ClientException: %1").arg(reply->errorString());
    }
}

// Waits for a reply's (or an exchange's) end: its finish, or its deletion unfinished (its client
// went, as when the shared client is torn down). A bare wait for "finished" would never wake then,
// and whatever the waiting request holds (a profile document's gate) would stay taken for good.
template <class Reply>
struct ReplyEnd {
    QPointer<Reply> reply;
    bool await_ready() const noexcept { return !reply || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        auto woken = std::make_shared<bool>(false);
        QObject::connect(reply.data(), &Reply::finished, reply.data(), [h, woken] {
            if (!std::exchange(*woken, true)) h.resume();
        });
        // Gone unfinished: resumed on the next turn, not inside the reply's destructor.
        QObject::connect(reply.data(), &QObject::destroyed, QCoreApplication::instance(), [h, woken] {
            if (std::exchange(*woken, true)) return;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

bool gDirectHttp = true;

QString cancelledText() { return QStringLiteral("ClientException: the request was cancelled"); }

QString timedOutText(qint64 timeoutMs, const QUrl& url) {
    return QStringLiteral("TimeoutException after %1 s: no complete reply from %2")
        .arg(QString::number(double(timeoutMs) / 1000.0), url.host());
}

QString tooLargeText(const QUrl& url, qint64 maxBody) {
    return QStringLiteral("ClientException: the body from %1 passed %2 bytes").arg(url.host()).arg(maxBody);
}

// Waits for the reply's (or the exchange's) end within timeoutMs (none at 0): when the deadline
// passes first, the reply is aborted and true is returned.
template <class Reply>
QCoro::Task<bool> endWithin(QPointer<Reply> reply, qint64 timeoutMs) {
    bool timedOut = false;
    Timer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &Timer::timeout, reply.data(), [reply, &timedOut] {
        timedOut = true;
        // Aborting finishes the reply synchronously; leave the timer's emission first.
        QMetaObject::invokeMethod(reply.data(), [reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
    });
    if (timeoutMs > 0) deadline.start(timeoutMs);
    if (reply && !reply->isFinished()) {
        ReplyEnd<Reply> end{reply};
        co_await end;
    }
    co_return timedOut;
}

// The exchange through the access manager: what the link does not take, and the hops after a
// redirect.
QCoro::Task<HttpResult> fetchByManager(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 timeoutMs,
                                       qint64 maxBody) {
    HttpResult r;
    r.url = request.url();
    QPointer<QNetworkReply> reply = qzHttp().send(request, verb, body);
    bool tooLarge = false;
    QMetaObject::Connection onHeaders, onBody;
    if (maxBody > 0 && reply) {
        // Judged as the body comes, so memory never holds much more than the limit.
        const auto watch = [reply, maxBody, &tooLarge] {
            if (!reply || tooLarge) return;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > maxBody || reply->bytesAvailable() > maxBody) {
                tooLarge = true;
                QMetaObject::invokeMethod(reply.data(), [reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
            }
        };
        onHeaders = QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), watch);
        onBody = QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), watch);
    }
    const bool timedOut = co_await endWithin(reply, timeoutMs);
    if (!reply) {
        r.errorText = cancelledText();
        co_return r;
    }
    // The watchers refer to this frame: nothing may reach them once it ends.
    QObject::disconnect(onHeaders);
    QObject::disconnect(onBody);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (tooLarge) {
        r.tooLarge = true;
        r.errorText = tooLargeText(r.url, maxBody);
    } else if (timedOut) {
        r.timedOut = true;
        r.errorText = timedOutText(timeoutMs, r.url);
    } else if (status.isValid() && reply->error() != QNetworkReply::OperationCanceledError) {
        r.ok = true;
        r.status = status.toInt();
        r.body = reply->readAll();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        r.headers = reply->rawHeaderPairs();
    } else {
        r.errorText = transportErrorText(reply.data());
    }
    reply->deleteLater();
    co_return r;
}

// Where the access manager would go next after a reply of the link, with the request it would
// send there: 301, 302, 303 and 305 go on as GET without a body (HEAD stays HEAD), 307 and 308
// repeat the request. Empty when the reply is the result, as it is for a redirect the policy
// refuses or that leads nowhere: the manager, too, gives that reply as it came.
bool followedRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

int requestRedirectPolicy(const QNetworkRequest& request) {
    return request.attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy).toInt();
}

std::optional<std::tuple<QNetworkRequest, QByteArray, QByteArray>> redirectTarget(const QNetworkRequest& request,
                                                                                 const QByteArray& verb, const QByteArray& body,
                                                                                 const LinkExchange& reply) {
    const int status = reply.status();
    const int policy = requestRedirectPolicy(request);
    if (!followedRedirectStatus(status) || policy == QNetworkRequest::ManualRedirectPolicy) return std::nullopt;
    const QUrl prior = request.url();
    QUrl target = QUrl::fromEncoded(reply.header("Location"));
    if (!target.isValid() || target.isEmpty() || request.maximumRedirectsAllowed() <= 0) return std::nullopt;
    if (target.isRelative()) target = prior.resolved(target);
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")) return std::nullopt;
    const bool sameOrigin = prior.host() == target.host() && prior.scheme() == target.scheme() && prior.port() == target.port();
    const bool lessSafe = prior.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
    if ((policy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin) ||
        (policy == QNetworkRequest::NoLessSafeRedirectPolicy && lessSafe))
        return std::nullopt;
    QNetworkRequest next(request);
    next.setUrl(target);
    next.setMaximumRedirectsAllowed(request.maximumRedirectsAllowed() - 1);
    if (status == 307 || status == 308) return std::make_tuple(next, verb, body);
    return std::make_tuple(next, verb == "HEAD" ? verb : QByteArrayLiteral("GET"), QByteArray());
}

QCoro::Task<HttpResult> fetchByLink(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 timeoutMs,
                                    qint64 maxBody) {
    HttpResult r;
    r.url = request.url();
    const qint64 started = Clock::monotonic();
    QPointer<LinkExchange> exchange = qzHttp().start(request, verb, body, maxBody);
    const bool timedOut = co_await endWithin(exchange, timeoutMs);
    if (!exchange) {
        r.errorText = cancelledText();
        co_return r;
    }
    std::optional<std::tuple<QNetworkRequest, QByteArray, QByteArray>> next;
    if (exchange->tooLarge()) {
        r.tooLarge = true;
        r.errorText = tooLargeText(r.url, maxBody);
    } else if (timedOut) {
        r.timedOut = true;
        r.errorText = timedOutText(timeoutMs, r.url);
    } else if (exchange->hasReply()) {
        next = redirectTarget(request, verb, body, *exchange);
        if (!next) {
            r.ok = true;
            r.status = exchange->status();
            // A redirect's own body is never handed on when redirects are followed.
            if (!followedRedirectStatus(r.status) || requestRedirectPolicy(request) == QNetworkRequest::ManualRedirectPolicy) r.body = exchange->body();
            r.contentType = exchange->header("Content-Type");
            r.headers = exchange->headers();
        }
    } else {
        r.errorText = exchange->errorText().isEmpty() ? cancelledText() : exchange->errorText();
    }
    exchange->deleteLater();
    if (!next) co_return r;
    // The rest of the way goes as the access manager goes it, within what is left of the time.
    const qint64 left = timeoutMs > 0 ? timeoutMs - (Clock::monotonic() - started) : 0;
    if (timeoutMs > 0 && left <= 0) {
        r.timedOut = true;
        r.errorText = timedOutText(timeoutMs, r.url);
        co_return r;
    }
    auto [nextRequest, nextVerb, nextBody] = std::move(*next);
    HttpResult after = co_await fetchByManager(nextRequest, nextVerb, nextBody, left, maxBody);
    after.url = r.url;
    if (after.timedOut) after.errorText = timedOutText(timeoutMs, r.url);
    if (after.tooLarge) after.errorText = tooLargeText(r.url, maxBody);
    co_return after;
}

} // namespace

void setDirectHttpForTesting(bool on) { gDirectHttp = on; }

QCoro::Task<HttpResult> qzFetch(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 timeoutMs, qint64 maxBody) {
    if (gDirectHttp && HttpLink::takes(request, verb)) co_return co_await fetchByLink(request, verb, body, timeoutMs, maxBody);
    co_return co_await fetchByManager(request, verb, body, timeoutMs, maxBody);
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts.at(i).trimmed();
        if (!p.toLower().startsWith("charset=")) continue;
        QByteArray name = p.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
        QStringDecoder dec(name.constData());
        if (dec.isValid()) return dec.decode(body);
        break;
    }
    if (mime == "application/json") return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

} // namespace qz
