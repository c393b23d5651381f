// Routes the app shell talks to: the mail-language report of the service API, and a source of
// test bytes for downloads ("/shell-test/bytes?n=<count>", "&cut=1" to end the body early;
// "&pieces=<k>&gap=<ms>&framing=chunked|close" sends the body in k pieces paced on qz::Clock,
// chunked or with no length at all).

#include "dev_server.h"
#include "dev_request.h"

namespace qz::dev {

namespace {

// Deterministic content: byte i is i mod 251, so a test can check every byte it got.
QByteArray testBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) out[i] = char(i % 251);
    return out;
}

void installShellRoutes(DevServer& server) {
    // The mail-language report carries a content type and nothing else (no operationID).
    server.route(QStringLiteral("POST"), QStringLiteral("/svc/user-lang"), Auth::None, [](Request& req) {
        if (!req.jsonOk || !req.json.is_object()) return Reply::error(Err::Args, QStringLiteral("ArgsError"));
        const auto email = req.json.value("email", std::string());
        const auto lang = req.json.value("lang", std::string());
        static const QStringList langs{"en", "zh", "zhHant", "ja"};
        if (email.find('@') == std::string::npos || !langs.contains(QString::fromStdString(lang)))
            return Reply::error(Err::Args, QStringLiteral("ArgsError"));
        return Reply::ok();
    }, RouteOptions{.needOperationID = false, .needJsonBody = true});
    server.route(QStringLiteral("GET"), QStringLiteral("/shell-test/bytes"), Auth::None, [](Request& req) {
        const qint64 n = std::clamp<qint64>(req.query.queryItemValue(QStringLiteral("n")).toLongLong(), 0, 64 << 20);
        Reply r = Reply::bytes(testBytes(n));
        r.cutShort = req.query.queryItemValue(QStringLiteral("cut")) == QLatin1String("1");
        const qint64 pieces = std::clamp<qint64>(req.query.queryItemValue(QStringLiteral("pieces")).toLongLong(), 0, 1000);
        if (pieces > 0) {
            const qint64 size = (n + pieces - 1) / pieces;
            for (qint64 at = 0; at < n; at += size) r.pieces.append(r.body.mid(at, size));
            if (!r.pieces.isEmpty()) r.body.clear();
            r.pieceGapMs = std::clamp<qint64>(req.query.queryItemValue(QStringLiteral("gap")).toLongLong(), 0, 60000);
            r.framing = req.query.queryItemValue(QStringLiteral("framing")) == QLatin1String("close")
                            ? Reply::Framing::closeDelimited
                            : Reply::Framing::chunked;
        }
        return r;
    });
}

} // namespace

QZ_DEV_MODULE(installShellRoutes)

} // namespace qz::dev
