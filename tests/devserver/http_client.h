/*
 * Turns one request into a plain value that a test can check. post() and get() chain
 * startRequest(), which returns without waiting, and collect(), which waits, reads the reply and
 * disposes of it, so the caller must not use the reply afterwards.
 */
#pragma once
// A small blocking HTTP client over real sockets for the backend's tests.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "qz_test.h"

namespace qz::test {

// A status of 0 means no HTTP status was received.
struct HttpResult {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    nlohmann::ordered_json json;  // null when the body is not JSON

    // Gives -1 unless the body is an object with that key; a non-numeric errCode makes get<int>()
    // throw.
    int errCode() const { return json.is_object() && json.contains("errCode") ? json["errCode"].get<int>() : -1; }
    QString errMsg() const {
        return json.is_object() && json.contains("errMsg") ? QString::fromStdString(json["errMsg"].get<std::string>()) : QString();
    }
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Starts a request (POST when body is given and method is empty).
inline QNetworkReply* startRequest(QNetworkAccessManager& nam, const QString& method, const QUrl& url,
                                   const QByteArray& body, const Headers& headers) {
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A later pair replaces an earlier one of the same name, so the extra headers of post()
    // override its own.
    for (const auto& [k, v] : headers) req.setRawHeader(k, v);
    return nam.sendCustomRequest(req, method.toLatin1(), body);
}

inline HttpResult collect(QNetworkReply* reply, int timeoutMs = 10000) {
    HttpResult r;
    // Becomes null if the reply is destroyed during the wait, which then ends with finished true
    // and the other fields at their defaults.
    QPointer<QNetworkReply> guard(reply);
    r.finished = waitUntil([&] { return !guard || guard->isFinished(); }, timeoutMs);
    if (!guard) return r;
    r.error = reply->error();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    // With exceptions off, bad or empty input yields a discarded value, leaving json null.
    auto j = nlohmann::ordered_json::parse(r.body.toStdString(), nullptr, false);
    if (!j.is_discarded()) r.json = std::move(j);
    reply->deleteLater();
    return r;
}

// POST with JSON headers: "operationID" always, "token" when not empty.
inline HttpResult post(QNetworkAccessManager& nam, const QString& url, const QByteArray& body,
                       const QString& token = {}, Headers extra = {}) {
    Headers h{{"operationID", "1700000000000000"}};
    if (!token.isEmpty()) h.append({"token", token.toUtf8()});
    h.append(extra);
    return collect(startRequest(nam, QStringLiteral("POST"), QUrl(url), body, h));
}

inline HttpResult get(QNetworkAccessManager& nam, const QString& url, Headers headers = {}) {
    return collect(startRequest(nam, QStringLiteral("GET"), QUrl(url), {}, headers));
}

} // namespace qz::test
