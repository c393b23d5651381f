#pragma once
// The app's HTTP transport: libcurl's multi interface driven by the calling thread's own event
// loop (a socket notifier per socket libcurl watches and one single-shot timer), so a request
// costs no thread hop and about one wake-up when its reply arrives on a kept-alive connection.
// libcurl does the protocol: keep-alive HTTP/1.1, HTTP/2 over TLS where the server offers it (the
// requests of a pool then share one connection), IPv4 and IPv6 addresses tried side by side,
// proxies, gzip and deflate bodies, and its own framing checks. A pool keeps at most six
// connections per origin; more requests wait for one of them.
//
// What we add on top: the proxy the rest of Qt would pick (asked once per origin and pool), the
// CA certificates of Qt's default TLS configuration, the default request headers, the reply's
// headers merged as callers read them, the caller's size limit on the decoded body with a guard
// against decompression bombs, and error texts worded as socket errors.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>

#include "http_head.h"

class QIODevice;
class QSocketNotifier;
class QTimer;

namespace qz {

class HttpPool;
class BodyInflater;

// One part of a multipart/form-data body.
struct HttpFormPart {
    QByteArray name;
    QByteArray fileName;     // empty: a plain field
    QByteArray contentType;  // empty: none is sent
    QByteArray data;         // the part's body, unless device is set
    QIODevice* device = nullptr;  // read from its start; must outlive the exchange
};

// One request and, once it ends, what came back. Made by HttpPool::start; the caller deletes it
// (deleteLater) when done. headReceived() and finished() are emitted at most once each, on a
// later turn of the loop than the event that caused them.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    ~HttpExchange() override;

    bool isFinished() const { return done_; }
    // Ends it at once as cancelled.
    void abort();

    // A whole reply arrived (whatever its status).
    bool hasReply() const { return whole_; }
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }
    const HttpHeaders& headers() const { return headers_; }
    QByteArray header(const QByteArray& name) const;
    bool tooLarge() const { return tooLarge_; }
    // A transport failure, worded like the usual socket errors; empty when the reply was whole.
    const QString& errorText() const { return error_; }
    const QUrl& url() const { return url_; }

Q_SIGNALS:
    // The final reply's status line and headers are in.
    void headReceived();
    void finished();

private:
    friend class HttpPool;
    friend struct HttpCurl;
    HttpExchange(HttpPool* pool, const QUrl& url, qint64 maxBody);
    void finish();
    void detach();
    // Takes what the transfer's end left: the result, or (while a compressed body is still being
    // decoded) the code to conclude with once it is.
    void ended(int code, long osErrno);
    void conclude();
    // Decodes the next slice of the compressed body; false when it is broken or too large.
    bool inflateSome();
    void inflateLater();
    void inflateTurn();

    HttpPool* pool_;
    void* easy_ = nullptr;     // CURL*
    void* mime_ = nullptr;     // curl_mime*
    void* slist_ = nullptr;    // curl_slist*
    QUrl url_;
    QByteArray urlBytes_;
    QByteArray payload_;
    QByteArray verb_;
    qint64 maxBody_;
    HttpHeadReader head_;
    bool headTold_ = false;
    bool badHead_ = false;
    bool bomb_ = false;
    bool badCoding_ = false;
    bool decode_ = false;          // we asked for gzip or deflate and undo it
    std::unique_ptr<BodyInflater> inflater_;
    QByteArray pending_;           // compressed bytes not decoded yet
    QList<QByteArray> decoded_;    // the decoded body so far, a slice a piece
    qint64 decodedBytes_ = 0;
    qint64 wireBytes_ = 0;         // compressed bytes received
    bool paused_ = false;          // libcurl holds the next piece until the backlog is decoded
    QTimer* inflateTimer_ = nullptr;
    bool transferDone_ = false;    // libcurl is done; the backlog decides the result
    int doneCode_ = 0;
    long doneErrno_ = 0;
    char* errorBuffer_ = nullptr;

    int status_ = 0;
    QByteArray body_;
    HttpHeaders headers_;
    QString error_;
    bool whole_ = false;
    bool tooLarge_ = false;
    bool done_ = false;
};

// One set of connections (a libcurl multi handle with its cookies). Deleting it ends every
// exchange still on it, as cancelled.
class HttpPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectionsPerOrigin = 6;

    explicit HttpPool(QObject* parent = nullptr);
    ~HttpPool() override;

    HttpExchange* start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 maxBody = 0);
    // A multipart/form-data POST.
    HttpExchange* startForm(const QNetworkRequest& request, const QList<HttpFormPart>& parts);

    // Closes the connections when nothing runs on them; the next request opens new ones.
    void closeIdle();
    // Sockets libcurl watches now (open connections, and lookups under way); for tests.
    int watchedSockets() const { return int(sockets_.size()); }
    // Connections opened since the pool was made; for tests and diagnostics.
    int connectionsMade() const { return made_; }
    // Test-only: where a host name leads ("host:port:address[,address]", CURLOPT_RESOLVE),
    // for the pools made from now on.
    static void setResolveForTesting(const QList<QByteArray>& entries);

private:
    friend class HttpExchange;
    friend struct HttpCurl;
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    void* multi();
    HttpExchange* begin(HttpExchange* ex, const QNetworkRequest& request);
    void drive(long fd, int events);
    void collect();
    void watch(long fd, int what);
    void unwatch(long fd);
    void timerAsked(long ms);
    void remove(HttpExchange* ex);
    QByteArray proxyFor(const QUrl& url);

    void* multi_ = nullptr;   // CURLM*
    void* share_ = nullptr;   // CURLSH*
    void* resolve_ = nullptr; // curl_slist*
    QTimer* timer_ = nullptr;
    std::map<long, Watch> sockets_;
    QHash<QString, QByteArray> proxies_;
    QByteArray caPem_;
    bool caLoaded_ = false;
    int made_ = 0;
    bool driving_ = false;
};

// The curl form of the proxy Qt would take to url (application proxy, its factory, the system's
// settings and environment): "" to go direct.
QByteArray curlProxyFor(const QUrl& url);

} // namespace qz
