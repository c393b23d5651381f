// Reading user and contact-card codes out of scanned or clicked texts.

#include "group_pages.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "server/endpoints.h"

namespace qz {

namespace {

// Lower case, because it is compared with lowered schemes and hosts as well as with the start of
// plain codes.
const QString kProduct = QStringLiteral("mivora");

// Puts a scheme before the configured site so that QUrl can split off a port or path:
// "chat.example:8443" gives "chat.example". Text that does not parse comes back as it is.
QString siteHostOnly() {
    const QString site = Endpoints::site().trimmed().toLower();
    const QUrl u(QStringLiteral("https://") + site);
    return u.isValid() && !u.host().isEmpty() ? u.host() : site;
}

bool onSite(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const QString host = url.host().toLower();
    const QString site = siteHostOnly();
    return !site.isEmpty() && (host == site || host == QStringLiteral("www.") + site);
}

bool appOpen(const QUrl& url) { return url.scheme().toLower() == kProduct && url.host().toLower() == QLatin1String("open"); }

bool isUserCode(const QString& id) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
    return re.match(id).hasMatch();
}

bool isCardCodeText(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{12,32}$"));
    return re.match(code).hasMatch();
}

QStringList segments(const QUrl& url) { return url.path().split(u'/', Qt::SkipEmptyParts); }

} // namespace

// The prefixed form is tried first, since it would itself parse as a URL with a scheme. After it
// come the u query value and then the path form, where /u/ab12 gives "ab12".
std::optional<QString> qzQrUserID(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QString prefix = kProduct + QStringLiteral(":u:");
    if (t.startsWith(prefix)) {
        const QString id = t.mid(prefix.size());
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    }
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    if (onSite(url) || appOpen(url)) {
        // A missing or malformed value does not end the search: the path form below is still
        // tried.
        const QString u = QUrlQuery(url).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
        if (isUserCode(u)) return u;
    }
    const QString host = url.host().toLower();
    if (host.isEmpty() || host.contains(kProduct)) {
        const QStringList parts = segments(url);
        if (parts.size() == 2 && parts[0] == QLatin1String("u") && isUserCode(parts[1])) return parts[1];
    }
    return std::nullopt;
}

std::optional<QString> qzCardCode(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    const bool site = onSite(url);
    if (site || url.scheme().toLower() == kProduct) {
        const QString c = QUrlQuery(url).queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded);
        if (isCardCodeText(c)) return c;
    }
    // The path form counts on the site alone; an app link must carry its code in the c query
    // value. A path with a third segment does not match.
    if (site) {
        const QStringList parts = segments(url);
        if (parts.size() == 2 && parts[0] == QLatin1String("c") && isCardCodeText(parts[1])) return parts[1];
    }
    return std::nullopt;
}

} // namespace qz
