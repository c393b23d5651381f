#include "net_client.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <optional>
#include <tuple>

#include <QCoro/QCoroSignal>

#include "clock.h"
#include "http_pool.h"

namespace qz {

struct Recycling::Pool {
    HttpPool* http = nullptr;
    int alive = 0;
    bool retired = false;
    Timer idle;
};

Recycling::Recycling(QObject* parent) : QObject(parent) { lastSend_ = Clock::monotonic(); }

Recycling::~Recycling() {
    auto quiet = [this](Pool* p) {
        if (!p) return;
        p->idle.disconnect(this);
        for (HttpExchange* e : p->http->findChildren<HttpExchange*>()) e->disconnect(this);
        delete p->http;
    };
    quiet(current_.get());
    for (auto& p : retired_) quiet(p.get());
}

Recycling::Pool* Recycling::pool() {
    if (!current_) {
        current_ = std::make_unique<Pool>();
        current_->http = new HttpPool();
        current_->idle.setSingleShot(true);
        Pool* p = current_.get();
        connect(&p->idle, &Timer::timeout, this, [this, p] { idleExpired(p); });
    }
    return current_.get();
}

HttpPool* Recycling::currentPool() { return pool()->http; }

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
            old->http->deleteLater();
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

HttpExchange* Recycling::start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody) {
    prepare();
    Pool* p = pool();
    HttpExchange* exchange = p->http->start(request, verb, body, maxBody);
    ++p->alive;
    p->idle.stop();
    connect(exchange, &QObject::destroyed, this, [this, p] { released(p); });
    return exchange;
}

void Recycling::released(Pool* p) {
    if (--p->alive > 0) return;
    if (!p->retired) {
        p->idle.start(kIdleMs);
        return;
    }
    for (auto it = retired_.begin(); it != retired_.end(); ++it) {
        if (it->get() != p) continue;
        p->http->deleteLater();
        retired_.erase(it);
        return;
    }
}

void Recycling::idleExpired(Pool* p) {
    // Close the idle keep-alive connections; the pool itself stays until the next send decides.
    if (p->alive == 0) p->http->closeIdle();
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
        // The pools must go while the application object still stands: their socket notifiers and
        // timers belong to its event loop.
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

// Where a redirect leads, with the request to send there, as Qt's client went: 301, 302, 303 and
// 305 go on as GET without a body (HEAD stays HEAD), 307 and 308 repeat the request. Empty when
// the reply is the result, as it is for a redirect the policy refuses or that leads nowhere.
bool followedRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

int requestRedirectPolicy(const QNetworkRequest& request) {
    return request.attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy).toInt();
}

std::optional<std::tuple<QNetworkRequest, QByteArray, QByteArray>> redirectTarget(const QNetworkRequest& request,
                                                                                 const QByteArray& verb, const QByteArray& body,
                                                                                 const HttpExchange& reply) {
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

} // namespace

QCoro::Task<HttpResult> qzFetch(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 timeoutMs, qint64 maxBody) {
    HttpResult r;
    r.url = request.url();
    const qint64 started = Clock::monotonic();
    for (;;) {
        const qint64 left = timeoutMs > 0 ? timeoutMs - (Clock::monotonic() - started) : 0;
        if (timeoutMs > 0 && left <= 0) {
            r.timedOut = true;
            r.errorText = timedOutText(timeoutMs, r.url);
            co_return r;
        }
        QPointer<HttpExchange> exchange = qzHttp().start(request, verb, body, maxBody);
        const bool timedOut = co_await endWithin(exchange, left);
        if (!exchange) {
            r.errorText = cancelledText();
            co_return r;
        }
        std::optional<std::tuple<QNetworkRequest, QByteArray, QByteArray>> next;
        // Only a whole reply is a result: a body cut short or broken is the failure it is.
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
                if (!followedRedirectStatus(r.status) || requestRedirectPolicy(request) == QNetworkRequest::ManualRedirectPolicy)
                    r.body = exchange->body();
                r.contentType = exchange->header("Content-Type");
                r.headers = exchange->headers();
            }
        } else {
            r.errorText = exchange->errorText().isEmpty() ? cancelledText() : exchange->errorText();
        }
        exchange->deleteLater();
        if (!next) co_return r;
        std::tie(request, verb, body) = std::move(*next);
    }
}
QCoro::Task<FormResult> qzPostForm(QUrl url, QList<HttpFormPart> parts, qint64 timeoutMs) {
    FormResult r;
    auto pool = std::make_unique<HttpPool>();
    const QNetworkRequest request(url);
    QPointer<HttpExchange> exchange = pool->startForm(request, parts);
    bool headIn = exchange->status() > 0;
    QObject::connect(exchange.data(), &HttpExchange::headReceived, exchange.data(), [exchange, &headIn] {
        headIn = true;
        // The status is all we need: end the wait now.
        if (exchange) QMetaObject::invokeMethod(exchange.data(), [exchange] { if (exchange) exchange->abort(); }, Qt::QueuedConnection);
    });
    const bool timedOut = co_await endWithin(exchange, timeoutMs);
    if (exchange && (headIn || exchange->hasReply())) {
        r.status = exchange->status();
    } else if (timedOut) {
        r.timedOut = true;
        r.errorText = QStringLiteral("TimeoutException after %1 s: no response status").arg(timeoutMs / 1000);
    } else {
        r.errorText = exchange ? exchange->errorText() : cancelledText();
    }
    if (exchange) QObject::disconnect(exchange.data(), &HttpExchange::headReceived, nullptr, nullptr);
    pool.release()->deleteLater();
    co_return r;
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
