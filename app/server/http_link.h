#pragma once
// A small keep-alive HTTP/1.1 client that runs on the calling thread. The access manager hands
// every request to its own network thread, and a request then costs several wake-ups of both
// threads; an idle app sends a poll's worth of requests every few seconds, so that is most of
// what it costs at rest. Here a request is written at once on a socket of this thread and its
// reply read when it arrives: about one wake-up a request.
//
// It takes only the plain cases (see takes()); multipart uploads, proxies and unusual requests
// stay with the access manager. Up to six connections per origin, as the access manager keeps;
// more requests wait for one of them. An idle connection closes after 15 s.

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace qz {

class HttpLink;
class LinkConnection;

// A transport failure worded like the usual socket errors (both HTTP paths word theirs so).
QString socketErrorText(QAbstractSocket::SocketError error, const QString& host, const QString& detail);

// One request on a link and, once it ends, what came back. Made by HttpLink::start; the caller
// deletes it (deleteLater) when done. finished() is emitted once, on a later turn of the loop.
class LinkExchange : public QObject {
    Q_OBJECT
public:
    ~LinkExchange() override;

    bool isFinished() const { return done_; }
    // Ends it at once as cancelled; its connection, if it was on one, is closed.
    void abort();

    // The reply's status line and headers arrived (whatever came after).
    bool hasReply() const { return status_ > 0; }
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }
    const QList<QNetworkReply::RawHeaderPair>& headers() const { return headers_; }
    QByteArray header(const QByteArray& name) const;
    bool tooLarge() const { return tooLarge_; }
    bool cancelled() const { return cancelled_; }
    // A transport failure, worded like the usual socket errors; empty when the reply was whole.
    const QString& errorText() const { return error_; }
    const QUrl& url() const { return url_; }

Q_SIGNALS:
    void finished();

private:
    friend class HttpLink;
    friend class LinkConnection;
    LinkExchange(HttpLink* link, const QNetworkRequest& request, QByteArray message, bool head, bool inflate,
                 qint64 maxBody);
    void finish();

    HttpLink* link_;
    QNetworkRequest request_;
    QUrl url_;
    QByteArray message_;  // the whole request as written
    bool head_;            // a HEAD request: no body comes back
    bool inflate_;         // we asked for a compressed body and undo it
    qint64 maxBody_;
    bool resent_ = false;
    LinkConnection* on_ = nullptr;

    int status_ = 0;
    QByteArray body_;
    QList<QNetworkReply::RawHeaderPair> headers_;
    QString error_;
    bool tooLarge_ = false;
    bool cancelled_ = false;
    bool done_ = false;
};

class HttpLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectionsPerOrigin = 6;
    static constexpr qint64 kIdleMs = 15000;

    // cookies: the access manager whose cookie jar the requests share, as they did when the
    // manager sent them (may be null: no cookies).
    explicit HttpLink(QNetworkAccessManager* cookies, QObject* parent = nullptr);
    ~HttpLink() override;

    // Whether this client takes the request: http or https with no user name in the URL, no
    // proxy for it, a redirect policy it knows and a standard verb.
    static bool takes(const QNetworkRequest& request, const QByteArray& verb);

    LinkExchange* start(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                        qint64 maxBody = 0);

    // Open connections (idle or busy); for tests and diagnostics.
    int openConnections() const;
    // Connections opened since the link was made; for tests and diagnostics.
    int connectionsMade() const { return made_; }

private:
    friend class LinkExchange;
    friend class LinkConnection;
    struct Origin {
        QString scheme;
        QString host;
        quint16 port = 0;
        std::vector<LinkConnection*> connections;
        std::deque<LinkExchange*> waiting;
    };

    void dispatch(Origin& origin);
    void forget(LinkExchange* exchange);
    void dropConnection(LinkConnection* connection);
    // A connection ended the exchange it carried and can take another.
    void connectionFree(LinkConnection* connection);
    // A kept-alive connection closed before any byte of the reply: the exchange goes again.
    void resend(LinkExchange* exchange, Origin& origin);

    QPointer<QNetworkAccessManager> cookies_;
    std::map<QString, std::unique_ptr<Origin>> origins_;
    int made_ = 0;
    bool closing_ = false;
};

} // namespace qz
