/*
 * Sorts the text of a code into one of a few known forms and cuts it into labelled rows.
 * readQrContent trims the text, tries it as a web link, then tests one prefix after another, and
 * falls back to plain text when nothing fits. The helpers above it do the parsing: webLink for
 * links, fields for the semicolon-separated forms, cardValue for vCard lines. A part that cannot
 * be parsed gives an empty value or the raw text, so no branch reports an error. Nothing is kept
 * between calls but the compiled patterns.
 */
#include "qr_content.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include "base/l10n.h"
#include "bridge/platform_bridge.h"

namespace qz {

namespace {

// The first value of a query key, percent-decoded with "+" read as a space; empty when absent.
QString queryValue(const QUrl& url, const QString& key) {
    if (!url.isValid()) return {};
    // The query is split while still encoded, so an escaped "&" inside a value does not end it:
    // "subject=a%26b" gives "a&b".
    for (const QString& pair : url.query(QUrl::FullyEncoded).split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8()) != key) continue;
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        // This has to come before the decoding, or an escaped plus would turn into a space too:
        // "1%2B1+x" becomes "1+1 x".
        value.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return {};
}

// Percent-decoding as a URI component; none when an escape is malformed or the bytes are not
// UTF-8.
std::optional<QString> decodeComponent(const QString& text) {
    // Matches a "%" that two hex digits do not follow, as in "50%" or "%4G". QByteArray's own
    // decoding reports no error for these, so they are refused first.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (badEscape.match(text).hasMatch()) return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decode(bytes);
    // The decoder does its work when its result becomes a QString, so the error flag can only be
    // read after that.
    if (decode.hasError()) return std::nullopt;
    return out;
}

std::optional<QUrl> webLink(const QString& s) {
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (s.isEmpty() || space.match(s).hasMatch()) return std::nullopt;
    // Tolerant: a link with raw non-ASCII text (an IDN host, hidden marks) still parses, and its
    // encoded form then shows those characters escaped.
    const QUrl url(s, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return url;
    // The last label needs two or more letters, so "3.14" is no link while "a.bc/x" is. After the
    // host only a path may follow; a port, or a query without a slash before it, does not match.
    static const QRegularExpression bare(QStringLiteral("^(www\\.)?[a-z0-9-]+(\\.[a-z0-9-]+)*\\.[a-z]{2,}(/\\S*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (bare.match(s).hasMatch()) {
        const QUrl made(QStringLiteral("https://") + s, QUrl::TolerantMode);
        if (made.isValid()) return made;
    }
    return std::nullopt;
}

// Key-value fields "K:value;" with backslash escapes; keys upper-cased, the first of a key wins.
QHash<QString, QString> fields(const QString& text) {
    // Example: "S:my\;net;P:a:b;;" gives S = "my;net" and P = "a:b". Only the first colon of an
    // entry separates key from value.
    QHash<QString, QString> out;
    QString entry;
    const auto end = [&out, &entry] {
        const qsizetype colon = entry.indexOf(u':');
        // Drops entries without a key, among them the empty one that a closing ";;" produces.
        if (colon >= 1) {
            const QString key = entry.left(colon).toUpper();
            if (!out.contains(key)) out.insert(key, entry.mid(colon + 1));
        }
        entry.clear();
    };
    bool escaped = false;
    for (const QChar c : text) {
        // The character after a backslash is taken literally, so an escaped ";" stays in the value
        // instead of ending the field.
        if (escaped) {
            entry += c;
            escaped = false;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c == u';') {
            end();
        } else {
            entry += c;
        }
    }
    // Stores a last field that has no closing ";".
    end();
    return out;
}

// The first non-empty value of a vCard property; parameters after ";" are ignored in the name,
// grouped names ("item1.TEL") never match.
QString cardValue(const QStringList& lines, const QString& property) {
    // "TEL;TYPE=CELL:123" is cut at its first colon, then the name at its first semicolon, which
    // leaves "TEL" and "123". A property with a blank value is passed over for a later line of the
    // same name. The property must be given in upper case.
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 1) continue;
        QString name = line.left(colon);
        const qsizetype semi = name.indexOf(u';');
        if (semi >= 0) name = name.left(semi);
        if (name.toUpper() != property) continue;
        const QString value = line.mid(colon + 1).trimmed();
        if (!value.isEmpty()) return value;
    }
    return {};
}

QrContent card(const QString& s) {
    QStringList lines = s.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    QString name = cardValue(lines, QStringLiteral("FN"));
    if (name.isEmpty()) {
        // Without an FN line the name is built from the parts of N, family name first there, so
        // they are reversed: "Li;Ming;;" becomes "Ming Li".
        QStringList parts = cardValue(lines, QStringLiteral("N")).split(u';', Qt::SkipEmptyParts);
        std::reverse(parts.begin(), parts.end());
        name = parts.join(u' ');
    }
    // The copy action gets the whole card as scanned, not the rows; fields without a value leave
    // no row.
    QrContent c{L(QStringLiteral("联系人")), QrIcon::contact, {}, s, std::nullopt};
    const auto add = [&c](const QString& label, const QString& value) {
        if (!value.isEmpty()) c.rows.append({L(label), value});
    };
    add(QStringLiteral("姓名"), name);
    add(QStringLiteral("电话"), cardValue(lines, QStringLiteral("TEL")));
    add(QStringLiteral("邮箱"), cardValue(lines, QStringLiteral("EMAIL")));
    add(QStringLiteral("公司"), cardValue(lines, QStringLiteral("ORG")).replace(u';', u' '));
    add(QStringLiteral("网址"), cardValue(lines, QStringLiteral("URL")));
    return c;
}

} // namespace

// toEncoded returns pure ASCII, so the Latin-1 conversion loses nothing.
QString qrLinkText(const QUrl& link) { return QString::fromLatin1(link.toEncoded()); }

QrContent readQrContent(const QString& text) {
    const QString s = text.trimmed();
    // Only for the prefix tests, which thereby ignore case. Values are always cut from s, since
    // upper-casing would spoil a password or a name.
    const QString U = s.toUpper();
    if (const std::optional<QUrl> url = webLink(s)) {
        // This one string is the row, the copy text and the source of c.link, so they cannot
        // differ. When isOpenableLink refuses it, the content is still titled as a link but c.link
        // stays empty.
        const QString shown = qrLinkText(*url);
        QrContent c{L(QStringLiteral("网址")), QrIcon::globe, {{QString(), shown}}, shown, std::nullopt};
        // Only a link the launcher takes switches the sheet to link mode.
        if (isOpenableLink(shown)) c.link = QUrl::fromEncoded(shown.toLatin1());
        return c;
    }
    if (U.startsWith(QLatin1String("WIFI:"))) {
        const QHash<QString, QString> f = fields(s.mid(5));
        const QString p = f.value(QStringLiteral("P"));
        const QString t = f.value(QStringLiteral("T")).toUpper();
        const QString ssid = f.value(QStringLiteral("S"));
        QrContent c{QStringLiteral("Wi\u2011Fi"), QrIcon::wifi, {}, {}, std::nullopt};
        c.rows.append({L(QStringLiteral("网络名称")), ssid});
        // A missing type and "nopass" in any case both read as no password; another type is shown
        // upper-cased, "wpa" as "WPA".
        c.rows.append({L(QStringLiteral("加密方式")), t.isEmpty() || t == QLatin1String("NOPASS") ? L(QStringLiteral("无密码")) : t});
        if (!p.isEmpty()) c.rows.append({L(QStringLiteral("密码")), p});
        if (f.value(QStringLiteral("H")).toLower() == QLatin1String("true")) c.rows.append({L(QStringLiteral("隐藏网络")), L(QStringLiteral("是"))});
        // The password is the most useful thing to copy, then the network name, then the raw text.
        c.copyText = !p.isEmpty() ? p : !ssid.isEmpty() ? ssid : s;
        return c;
    }
    if (U.startsWith(QLatin1String("TEL:"))) {
        const QString rest = s.mid(4);
        // A malformed escape keeps the number as it was written rather than losing it.
        const QString number = decodeComponent(rest).value_or(rest).trimmed();
        return {L(QStringLiteral("电话号码")), QrIcon::phone, {{QString(), number}}, number, std::nullopt};
    }
    if (U.startsWith(QLatin1String("MAILTO:"))) {
        const QUrl url(s, QUrl::StrictMode);
        // The path is the address without its query: "mailto:a@b?subject=Hi" gives "a@b". For an
        // invalid URL everything after the prefix is shown, and queryValue returns nothing, so no
        // subject or body rows follow.
        const QString address = url.isValid() ? url.path() : s.mid(7);
        QrContent c{L(QStringLiteral("电子邮件")), QrIcon::envelope, {{L(QStringLiteral("收件人")), address}}, address, std::nullopt};
        const QString subject = queryValue(url, QStringLiteral("subject"));
        const QString body = queryValue(url, QStringLiteral("body"));
        if (!subject.isEmpty()) c.rows.append({L(QStringLiteral("主题")), subject});
        if (!body.isEmpty()) c.rows.append({L(QStringLiteral("内容")), body});
        return c;
    }
    if (U.startsWith(QLatin1String("SMSTO:")) || U.startsWith(QLatin1String("SMS:"))) {
        const QString r = s.mid(s.indexOf(u':') + 1);
        const qsizetype colon = r.indexOf(u':');
        QString numberPart = colon >= 0 ? r.left(colon) : r;
        // The body comes after a second colon, as in "smsto:123:hello", or else from the query, as
        // in "sms:123?body=hello". The number is cut at "?" below for the second form.
        const QString body = colon >= 0 ? r.mid(colon + 1) : queryValue(QUrl(s, QUrl::StrictMode), QStringLiteral("body"));
        const qsizetype q = numberPart.indexOf(u'?');
        const QString number = (q >= 0 ? numberPart.left(q) : numberPart).trimmed();
        QrContent c{L(QStringLiteral("短信")), QrIcon::message, {{L(QStringLiteral("号码")), number}}, number, std::nullopt};
        if (!body.isEmpty()) c.rows.append({L(QStringLiteral("内容")), body});
        return c;
    }
    if (U.startsWith(QLatin1String("GEO:"))) {
        const QString rest = s.mid(4);
        const QStringList pieces = rest.left(rest.indexOf(u'?') < 0 ? rest.size() : rest.indexOf(u'?')).split(u',');
        // "geo:39.9,116.4?z=5" is shown as "39.9, 116.4"; a third part, if present, is dropped.
        // Without a comma the text after the prefix is shown unchanged.
        const QString place = pieces.size() >= 2 ? pieces[0].trimmed() + QStringLiteral(", ") + pieces[1].trimmed() : rest;
        return {L(QStringLiteral("地理位置")), QrIcon::place, {{L(QStringLiteral("经纬度")), place}}, place, std::nullopt};
    }
    if (U.startsWith(QLatin1String("BEGIN:VCARD"))) return card(s);
    if (U.startsWith(QLatin1String("MECARD:"))) {
        const QHash<QString, QString> f = fields(s.mid(7));
        QrContent c{L(QStringLiteral("联系人")), QrIcon::contact, {}, s, std::nullopt};
        const auto add = [&c](const QString& label, const QString& value) {
            if (!value.isEmpty()) c.rows.append({L(label), value});
        };
        // Here the name's parts keep their order, "Li,Ming" becoming "Li Ming", unlike the N line
        // of a vCard.
        add(QStringLiteral("姓名"), QString(f.value(QStringLiteral("N"))).replace(u',', u' ').trimmed());
        add(QStringLiteral("电话"), f.value(QStringLiteral("TEL")));
        add(QStringLiteral("邮箱"), f.value(QStringLiteral("EMAIL")));
        add(QStringLiteral("公司"), f.value(QStringLiteral("ORG")));
        return c;
    }
    // Empty input ends here as well and gives one row with an empty value.
    return {L(QStringLiteral("文字")), QrIcon::text, {{QString(), s}}, s, std::nullopt};
}

} // namespace qz
