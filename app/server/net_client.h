#pragma once
// The app's one shared HTTP client. A pool is one set of libcurl connections (http_pool.h), driven
// on the thread that asks; recycling makes a new pool while the old one lives on until the requests
// started on it are gone. Keep-alive connections that sit idle for 15 s are closed, and the first
// request after more than 15 s without one starts on a fresh pool, so a connection that went stale
// behind a NAT or a network change is never reused.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "http_pool.h"

namespace qz {

class Timer;

class Recycling : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kIdleMs = 15000;

    explicit Recycling(QObject* parent = nullptr);
    ~Recycling() override;

    // Every request starts here. The caller owns the exchange and deletes it (deleteLater) when
    // done; the pool it started on stays alive until then.
    HttpExchange* start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody = 0);

    // Opens a new pool for requests that start from now on.
    void recycle();

    // The pool requests start on now (made on first use); for tests and diagnostics.
    HttpPool* currentPool();
    // Pools that were replaced but still carry requests.
    int retiredPools() const;
    // Exchanges started on any pool and not yet released; for tests and diagnostics.
    int inFlight() const;

private:
    struct Pool;
    Pool* pool();
    void prepare();
    void released(Pool* p);
    void idleExpired(Pool* p);

    std::unique_ptr<Pool> current_;
    std::vector<std::unique_ptr<Pool>> retired_;
    qint64 lastSend_ = 0;
};

// The shared client, made on first use.
Recycling& qzHttp();
// Makes a new client with a fresh pool and the last-send time set to now.
std::unique_ptr<Recycling> makeQzClient();
// Starts a fresh pool at once (after the host reports a network change).
void freshQzConnections();
// Tests: replaces the shared client by a new one (nothing in flight may remain on the old one).
void resetQzHttpForTesting();

// The outcome of one whole HTTP exchange.
struct HttpResult {
    QUrl url;
    int status = 0;            // 0 when no HTTP reply arrived
    QByteArray body;
    QByteArray contentType;
    HttpHeaders headers;
    bool ok = false;           // a whole HTTP reply arrived (whatever its status)
    bool timedOut = false;
    bool tooLarge = false;     // the body passed the caller's limit: cut off, nothing kept
    QString errorText;         // transport failure, worded like the usual socket errors
};

// Runs one exchange through qzHttp with a real deadline for the whole exchange (through qz::Clock):
// when it passes, the request is aborted and the result says timedOut. A maxBody above 0 holds
// the decoded body to that many bytes: a longer one, announced or arriving, is aborted at once
// and the result says tooLarge with no body. A reply cut short, badly framed or badly encoded is
// a failure with its own text, never ok. Redirects go as the request's policy says (301, 302,
// 303 and 305 on as GET without a body, 307 and 308 repeat it; never from https to http by
// default). Never throws.
QCoro::Task<HttpResult> qzFetch(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 timeoutMs,
                                qint64 maxBody = 0);

// What a form POST came to: its status (0 when none came), or why not.
struct FormResult {
    int status = 0;
    bool timedOut = false;
    QString errorText;
};

// A multipart/form-data POST on a pool of its own (no app headers, not the shared pool), within
// timeoutMs: it ends once the reply's status line is in (its body is not needed), on a transport
// failure, or at the deadline. Never throws.
QCoro::Task<FormResult> qzPostForm(QUrl url, QList<HttpFormPart> parts, qint64 timeoutMs);

// The body decoded with the charset the Content-Type names: UTF-8 for JSON without one, else
// ISO-8859-1 when no known charset is named.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace qz
