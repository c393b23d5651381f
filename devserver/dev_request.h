#pragma once
// A request as a route's handler sees it, its body parsed.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "dev_server.h"

namespace qz::dev {

// One incoming request as a handler sees it.
struct Request {
    QString method;                          // "GET", "POST", ...
    QString path;                            // decoded path, no query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;   // names lower-cased
    QByteArray body;                         // raw body
    Json json;                               // parsed body (null when it did not parse)
    bool jsonOk = false;                     // body parsed as JSON
    // From the verified token only; never taken from the body.
    QString userID;
    int platformID = 0;
    TokenKind tokenKind = TokenKind::Im;
    QString token;
    QString remainder;                       // for a prefix route: the path after the prefix

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    bool authenticated() const { return !userID.isEmpty(); }
};

} // namespace qz::dev
