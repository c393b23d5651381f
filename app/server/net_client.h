#pragma once
// The app's one shared HTTP client. A pool is one QNetworkAccessManager with its direct link (the
// plain requests of qzFetch go on the link, on this thread; see http_link.h); recycling makes a new
// pool while the old one lives on until the requests started on it are gone. Keep-alive
// connections that sit idle for 15 s are closed, and the first request after more than 15 s without
// one starts on a fresh pool, so a connection that went stale behind a NAT or a network change is
// never reused.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class QHttpMultiPart;

namespace qz {

class Timer;
class HttpLink;
class LinkExchange;

class Recycling : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kIdleMs = 15000;

    explicit Recycling(QObject* parent = nullptr);
    ~Recycling() override;

    // Every request method goes through send. The caller owns the reply and deletes it (deleteLater)
    // when done; the pool it started on stays alive until then.
    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body = {});
    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb, QHttpMultiPart* multiPart);
    QNetworkReply* get(const QNetworkRequest& request) { return send(request, "GET"); }
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body) { return send(request, "POST", body); }
    // The same on the pool's direct link, for a request HttpLink::takes. The caller owns the
    // exchange as it would a reply.
    LinkExchange* start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody);

    // Opens a new pool for requests that start from now on.
    void recycle();

    // The pool requests start on now (made on first use); for tests and diagnostics.
    QNetworkAccessManager* currentPool();
    // The current pool's direct link (made on first use); for tests and diagnostics.
    HttpLink* currentLink();
    // Pools that were replaced but still carry replies.
    int retiredPools() const;
    // Replies and exchanges started on any pool and not yet released; for tests and diagnostics.
    int inFlight() const;

private:
    struct Pool;
    Pool* pool();
    void prepare();
    void track(Pool* p, QObject* reply);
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
// Tests: false sends every qzFetch through the access manager, as a request the link does not take.
void setDirectHttpForTesting(bool on);

// The outcome of one whole HTTP exchange.
struct HttpResult {
    QUrl url;
    int status = 0;            // 0 when no HTTP reply arrived
    QByteArray body;
    QByteArray contentType;
    QList<QNetworkReply::RawHeaderPair> headers;
    bool ok = false;           // an HTTP reply arrived (whatever its status)
    bool timedOut = false;
    bool tooLarge = false;     // the body passed the caller's limit: cut off, nothing kept
    QString errorText;         // transport failure, worded like the usual socket errors
};

// Runs one exchange through qzHttp with a real deadline for the whole exchange (through qz::Clock):
// when it passes, the request is aborted and the result says timedOut. A maxBody above 0 holds
// the body to that many bytes: a longer one, announced or arriving, is aborted at once and the
// result says tooLarge with no body. Never throws.
QCoro::Task<HttpResult> qzFetch(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 timeoutMs,
                                qint64 maxBody = 0);

// The body decoded with the charset the Content-Type names: UTF-8 for JSON without one, else
// ISO-8859-1 when no known charset is named.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace qz
