// Reading user and contact-card codes out of scanned or clicked texts.

#include "qz_id.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "base/l10n.h"
#include "server/endpoints.h"

namespace qz {

namespace {

const QString kProduct = QStringLiteral("mivora");
// The longest ID a code may name: longer texts are no account's ID, only noise on a screen.
constexpr int kMaxId = 64;

QString siteHostOnly() {
    const QString site = Endpoints::site().trimmed().toLower();
    const QUrl u(QStringLiteral("https://") + site);
    return u.isValid() && !u.host().isEmpty() ? u.host() : site;
}

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool onSite(const QUrl& url) {
    if (!isWeb(url)) return false;
    const QString host = url.host().toLower();
    const QString site = siteHostOnly();
    return !site.isEmpty() && (host == site || host == QStringLiteral("www.") + site);
}

// The first value of a query key, percent-decoded with "+" read as a space; empty when absent.
QString queryValue(const QUrl& url, const QString& key) {
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& pair : query.split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8());
        if (name != key) continue;
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        value.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return {};
}

// The decoded pieces between "/" separators, without the empty piece before a leading "/". An
// escaped "/" stays inside its piece.
QStringList segments(const QUrl& url) {
    QStringList parts = url.path(QUrl::FullyEncoded).split(u'/');
    if (!parts.isEmpty() && parts.first().isEmpty()) parts.removeFirst();
    for (QString& p : parts) p = QUrl::fromPercentEncoding(p.toUtf8());
    return parts;
}

bool isUserCode(const QString& id) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
    return re.match(id).hasMatch();
}

bool isCardCodeText(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{12,32}$"));
    return re.match(code).hasMatch();
}

// An ID taken without a character check still must not carry invisible, control or space
// characters (which would show one name and look up another) nor be longer than any ID.
std::optional<QString> plainId(const QString& id) {
    if (id.isEmpty() || id.size() > kMaxId) return std::nullopt;
    for (const QChar c : id) {
        const QChar::Category cat = c.category();
        if (c.isSpace() || cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line ||
            cat == QChar::Separator_Paragraph)
            return std::nullopt;
    }
    return id;
}

} // namespace

std::optional<QString> qzQrUserID(const QString& text) {
    const QString t = text.trimmed();
    const QString prefix = kProduct + QStringLiteral(":u:");
    // The app's own prefix decides alone: an empty rest is no code, whatever else the text holds.
    if (t.startsWith(prefix)) return plainId(t.mid(prefix.size()).trimmed());
    const QUrl url(t, QUrl::StrictMode);
    if (t.isEmpty() || !url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (onSite(url) || (scheme == kProduct && host == QLatin1String("open"))) {
        const QString u = queryValue(url, QStringLiteral("u")).trimmed();
        if (isUserCode(u)) return u;
    }
    if (host.isEmpty() || host.contains(kProduct)) {
        const QStringList parts = segments(url);
        if (parts.size() >= 2 && parts[0] == QLatin1String("u")) return plainId(parts[1].trimmed());
    }
    return std::nullopt;
}

std::optional<QString> qzCardCode(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid()) return std::nullopt;
    const bool site = onSite(url);
    if (site || url.scheme().toLower() == kProduct) {
        const QString c = queryValue(url, QStringLiteral("c"));
        if (isCardCodeText(c)) return c;
    }
    if (site) {
        const QStringList parts = segments(url);
        if (parts.size() == 2 && parts[0] == QLatin1String("c") && isCardCodeText(parts[1])) return parts[1];
    }
    return std::nullopt;
}

QString qzUserLink(const QString& publicID) {
    QString value = QString::fromLatin1(QUrl::toPercentEncoding(publicID.trimmed()));
    value.replace(QStringLiteral("%20"), QStringLiteral("+"));
    return QStringLiteral("https://") + Endpoints::site() + QStringLiteral("/?u=") + value;
}

std::optional<QString> qzCustomIdError(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{4,16}$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || re.match(t).hasMatch()) return std::nullopt;
    return L(QStringLiteral("自定义 ID 只能用 4 到 16 位英文或数字"));
}

} // namespace qz
