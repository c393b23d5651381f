/*
 * Derives every server address from one EndpointConfig, which is either the test override or the
 * built-in values read once. With an API origin, services are told apart by path prefixes under
 * that root; without one, mostly by ports on the bare host. media rewrites stored media URLs to
 * fit the configuration in force, productUrl checks the rewritten result against the product's own
 * origins, and redirectUrl puts each redirect target through productUrl again.
 */
#include "endpoints.h"

#include <QUrlQuery>

#ifndef MIVORA_API_ORIGIN
#define MIVORA_API_ORIGIN ""
#endif
#ifndef MIVORA_SITE_ORIGIN
#define MIVORA_SITE_ORIGIN ""
#endif
#ifndef MIVORA_LIVEKIT_ORIGIN
#define MIVORA_LIVEKIT_ORIGIN ""
#endif

namespace qz {

namespace {

std::optional<EndpointConfig>& overrideConfig() {
    static std::optional<EndpointConfig> c;
    return c;
}

// A variable that is set but empty still wins over the fallback, which is how one run can switch
// off a compiled-in origin.
QString envOr(const char* name, const QString& fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

// Callers append paths that begin with "/", so a trailing slash left here would be doubled.
QString trimmedRoot(const QString& origin) {
    QString t = origin.trimmed();
    if (t.endsWith(QLatin1Char('/'))) t.chop(1);
    return t;
}

} // namespace

EndpointConfig Endpoints::builtInConfig() {
    EndpointConfig c;
    c.apiOrigin = envOr("MIVORA_API_ORIGIN", QStringLiteral(MIVORA_API_ORIGIN));
    c.host = envOr("MIVORA_DEFAULT_HOST", QStringLiteral("127.0.0.1")).trimmed();
    if (c.host.isEmpty()) c.host = QStringLiteral("127.0.0.1");
    const QString siteOrigin = envOr("MIVORA_SITE_ORIGIN", QStringLiteral(MIVORA_SITE_ORIGIN)).trimmed();
    // Without a scheme, QUrl would read the host in "host:port" as the scheme, so https is put in
    // front first. An empty origin becomes a URL with no host and takes the else branch below.
    const QUrl site(siteOrigin.contains(QLatin1String("://")) ? siteOrigin : QStringLiteral("https://") + siteOrigin);
    if (site.isValid() && !site.host().isEmpty()) {
        // QUrl reports -1 when no port is written, so only an explicit port becomes part of the
        // site.
        c.site = site.port() > 0 ? site.host() + QLatin1Char(':') + QString::number(site.port()) : site.host();
        c.siteScheme = site.scheme();
    } else {
        c.site = c.host;
    }
    const QString root = trimmedRoot(c.apiOrigin);
    c.mediaOrigin = trimmedRoot(envOr("MIVORA_MEDIA_ORIGIN", root.isEmpty() ? QStringLiteral("http://") + c.host + QStringLiteral(":10005") : root));
    c.livekit = trimmedRoot(envOr("MIVORA_LIVEKIT_ORIGIN", QStringLiteral(MIVORA_LIVEKIT_ORIGIN)));
    // Without a room server of its own, the app takes the room of the backend it talks to (the
    // loopback backend serves one on "/room"), so a program started by hand against it can call.
    if (c.livekit.isEmpty() && root.startsWith(QLatin1String("http")))
        c.livekit = QStringLiteral("ws") + root.mid(4) + QStringLiteral("/room");
    return c;
}

const EndpointConfig& Endpoints::config() {
    // The override is looked up on each call, so tests can switch it at any time; the built-in
    // values are fixed at first use, and later environment changes have no effect.
    if (overrideConfig()) return *overrideConfig();
    static const EndpointConfig builtIn = builtInConfig();
    return builtIn;
}

void Endpoints::setConfigForTesting(std::optional<EndpointConfig> config) { overrideConfig() = std::move(config); }

QString Endpoints::apiRoot() { return trimmedRoot(config().apiOrigin); }
QString Endpoints::host() { return config().host; }
QString Endpoints::site() { return config().site; }

// For "/x" this gives the root plus "/api/x", or port 10002 on the bare host with "/x" alone. The
// path must bring its own leading slash, since none is inserted; the same holds for the builders
// below.
QUrl Endpoints::im(const QString& path) {
    const QString root = apiRoot();
    return QUrl(root.isEmpty() ? QStringLiteral("http://") + host() + QStringLiteral(":10002") + path : root + QStringLiteral("/api") + path);
}

QUrl Endpoints::chat(const QString& path) {
    const QString root = apiRoot();
    return QUrl(root.isEmpty() ? QStringLiteral("http://") + host() + QStringLiteral(":10008") + path : root + QStringLiteral("/chat") + path);
}

QUrl Endpoints::call(const QString& path) {
    const QString root = apiRoot();
    return QUrl(root.isEmpty() ? QStringLiteral("http://") + host() + QStringLiteral(":10018") + path : root + QStringLiteral("/svc") + path);
}

QUrl Endpoints::moments(const QString& path) {
    const QString root = apiRoot();
    return QUrl(root.isEmpty() ? QStringLiteral("http://") + host() + QStringLiteral("/moments") + path : root + QStringLiteral("/moments") + path);
}

QString Endpoints::webSocket() {
    const QString root = apiRoot();
    if (root.isEmpty()) return QStringLiteral("ws://") + host() + QStringLiteral(":10001");
    QString ws = root;
    // Replacing just the first four letters turns "http" into "ws" and "https" into "wss".
    if (ws.startsWith(QLatin1String("http"))) ws.replace(0, 4, QStringLiteral("ws"));
    return ws + QStringLiteral("/ws");
}

QString Endpoints::livekit() {
    const QString configured = trimmedRoot(config().livekit);
    return configured.isEmpty() ? QStringLiteral("ws://") + host() + QStringLiteral(":7880") : configured;
}

QString Endpoints::versionUri() {
    return (viaApi() ? apiRoot() : QStringLiteral("http://") + host()) + QStringLiteral("/qz-version.json");
}

QString Endpoints::page(const QString& path) { return config().siteScheme + QStringLiteral("://") + site() + path; }

QString Endpoints::objectOrigin() { return config().mediaOrigin; }

// The first "/openim/" in the result is the store's path and the second belongs to the key. Both
// "a.png" and "//openim/a.png" therefore end in "/openim/openim/a.png": leading slashes go first,
// so an existing prefix is recognised and not added twice.
QString Endpoints::objectUrl(const QString& key) {
    QString k = key;
    int i = 0;
    while (i < k.size() && k.at(i) == QLatin1Char('/')) ++i;
    k = k.mid(i);
    if (!k.startsWith(QLatin1String("openim/"))) k.prepend(QStringLiteral("openim/"));
    return objectOrigin() + QStringLiteral("/openim/") + k;
}

// Text without a host, such as a relative path, comes back unchanged. A loopback URL on port 10005
// with path "/openim/a.png" first gets the path "/openim/openim/a.png", then moves to the API
// root, or to the configured host with its scheme and port kept when there is no root.
QString Endpoints::media(const QString& url) {
    const QUrl u(url, QUrl::TolerantMode);
    if (!u.isValid() || u.authority().isEmpty() || u.host().isEmpty()) return url;
    const QString oldPath = u.path(QUrl::FullyEncoded);
    QString path = oldPath;
    if (path.startsWith(QLatin1String("/openim/")) && !path.startsWith(QLatin1String("/openim/openim/")))
        path.prepend(QStringLiteral("/openim"));
    const QString h = u.host();
    const bool local = h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("10.0.2.2") || h == host();
    const int port = u.port();
    // A URL on one of these ports is treated as the backend's own whatever its host, so it is
    // rewritten like a local one.
    const bool apiPort = port == 10002 || port == 10005 || port == 10008;
    if (!local && !apiPort) {
        // Returning the input itself avoids re-encoding a URL that needed no change.
        if (path == oldPath) return url;
        QUrl r = u;
        r.setPath(path, QUrl::TolerantMode);
        return r.toString(QUrl::FullyEncoded);
    }
    const QString root = apiRoot();
    if (root.isEmpty()) {
        QUrl r = u;
        r.setHost(host());
        r.setPath(path, QUrl::TolerantMode);
        return r.toString(QUrl::FullyEncoded);
    }
    // The result is put together from root, path and query, so a fragment in the input is not
    // carried over.
    QString out = root + path;
    if (u.hasQuery()) out += QLatin1Char('?') + u.query(QUrl::FullyEncoded);
    return out;
}

std::optional<QUrl> Endpoints::productUrl(const QString& url) {
    const QUrl u(media(url.trimmed()), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty()) return std::nullopt;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    // Ports are compared after filling in the scheme's default, so an https origin without a port
    // equals one that spells out 443. An empty origin has no host and matches nothing, which
    // covers a missing API root.
    const auto sameOrigin = [&u](const QString& origin) {
        const QUrl o(origin);
        return !o.host().isEmpty() && o.host().compare(u.host(), Qt::CaseInsensitive) == 0 &&
               o.port(o.scheme() == QLatin1String("https") ? 443 : 80) == u.port(u.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    };
    if (sameOrigin(apiRoot()) || sameOrigin(objectOrigin())) return u;
    const QUrl site(config().siteScheme + QStringLiteral("://") + Endpoints::site());
    if (sameOrigin(site.toString())) return u;
    // Without an API origin the servers are reached on defaultHost's own ports.
    if (!viaApi() && u.host().compare(host(), Qt::CaseInsensitive) == 0) return u;
    return std::nullopt;
}

std::optional<QUrl> Endpoints::redirectUrl(const QUrl& from, const QString& location) {
    if (location.trimmed().isEmpty()) return std::nullopt;
    // A relative location such as "/b" is resolved against the address that sent it before the
    // product check, which needs a host.
    const QUrl target = from.resolved(QUrl(location.trimmed()));
    std::optional<QUrl> next = productUrl(target.toString(QUrl::FullyEncoded));
    // Judged after `media` maps it: that may send a local address to the API's plain origin.
    const auto secure = [](const QUrl& u) { return u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; };
    // Only the step from https down to http is refused here; http to http and http to https pass.
    if (next && secure(from) && !secure(*next)) return std::nullopt;
    return next;
}

} // namespace qz
