/*
 * Turns loosely typed JSON into channel and post records, and writes and reads the texts that
 * share a channel: cards, quote IDs and links. The small helpers at the top replace missing or
 * mistyped fields with defaults, so the record readers need hardly any checks of their own.
 * Writers and readers come in pairs that must change together: toCard with ChannelCard::from,
 * channelQuoteID with channelQuoteOf, the link builders with qzInviteLink. pastedInvite joins two
 * of them, since it reads back the two-line text that ChannelCard::fallback writes for a public
 * channel.
 */
#include "server/channel_api_records.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "server/json_util.h"
#include "server/proto_min.h"
#include "server/endpoints.h"
#include "base/l10n.h"

namespace qz {

namespace {

qint64 lenient(const Json& obj, const char* key) { return jsonInt(obj, key, 0); }
// Only a JSON true counts: a missing key, null, 1 or "true" all read as false, so a flag such as
// banned needs an explicit yes.
bool isTrue(const Json& obj, const char* key) {
    if (!obj.is_object()) return false;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}
// The mirror of isTrue, for flags that are on unless switched off: only a JSON false gives false,
// while a missing key, null or 0 gives true. This matches the member defaults of forward and
// react.
bool notFalse(const Json& obj, const char* key) {
    if (!obj.is_object()) return true;
    const auto it = obj.find(key);
    return !(it != obj.end() && it->is_boolean() && !it->get<bool>());
}
// Returns a copy, and an empty object in place of anything else, so the caller can read keys or
// loop over the result without checking it first.
Json objectOf(const Json& obj, const char* key) {
    if (!obj.is_object()) return Json::object();
    const auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? *it : Json::object();
}

// Links are built on the configured site origin, its scheme included: a link that names https on
// a site served over http would not open.
QString siteRoot() { return Endpoints::page(QStringLiteral("/")); }

// The web-site host without a port, lower-cased.
QString siteHost() {
    // The https prefix is only there to let QUrl split off a port: example.com:8080 gives
    // example.com. If no host can be read, the configured text itself is the answer.
    const QString site = Endpoints::site().trimmed().toLower();
    const QUrl u(QStringLiteral("https://") + site);
    return u.isValid() && !u.host().isEmpty() ? u.host() : site;
}

} // namespace

ChannelInfo ChannelInfo::fromJson(const Json& m) {
    ChannelInfo c;
    c.id = jsonText(m, "id");
    c.name = jsonText(m, "name");
    c.about = jsonText(m, "about");
    c.face = jsonText(m, "face");
    c.isPublic = isTrue(m, "public");
    c.forward = notFalse(m, "forward");
    c.react = notFalse(m, "react");
    c.subs = lenient(m, "subs");
    c.seq = lenient(m, "seq");
    c.ver = lenient(m, "ver");
    c.pin = lenient(m, "pin");
    c.pinText = jsonText(m, "pinText");
    c.pinKind = jsonText(m, "pinKind");
    c.at = lenient(m, "at");
    c.role = jsonText(m, "role");
    c.muted = isTrue(m, "muted");
    c.read = lenient(m, "read");
    c.unread = lenient(m, "unread");
    c.invite = jsonText(m, "invite");
    c.joinedAt = lenient(m, "joinedAt");
    c.banned = isTrue(m, "banned");
    return c;
}

Json ChannelInfo::toJson() const {
    Json o = Json::object();
    o["id"] = toStd(id);
    o["name"] = toStd(name);
    o["about"] = toStd(about);
    o["face"] = toStd(face);
    o["public"] = isPublic;
    o["forward"] = forward;
    o["react"] = react;
    o["subs"] = subs;
    o["seq"] = seq;
    o["ver"] = ver;
    o["pin"] = pin;
    o["pinText"] = toStd(pinText);
    o["pinKind"] = toStd(pinKind);
    o["at"] = at;
    o["role"] = toStd(role);
    o["muted"] = muted;
    o["read"] = read;
    o["unread"] = unread;
    // These three are left out while unset. For joinedAt and banned, fromJson reads the missing
    // key back as 0 and false, the same values the record had.
    if (!invite.isEmpty()) o["invite"] = toStd(invite);
    if (joinedAt > 0) o["joinedAt"] = joinedAt;
    if (banned) o["banned"] = true;
    return o;
}

// An empty optional keeps the field, while 0 and false are real values and overwrite it.
// copyWith(std::nullopt, 40, std::nullopt, 0) moves read to 40 and clears unread, leaving muted
// and subs alone.
ChannelInfo ChannelInfo::copyWith(std::optional<bool> m, std::optional<qint64> r, std::optional<qint64> s,
                                  std::optional<qint64> u) const {
    ChannelInfo c = *this;
    if (m) c.muted = *m;
    if (r) c.read = *r;
    if (s) c.subs = *s;
    if (u) c.unread = *u;
    return c;
}

QString ChannelInfo::title() const {
    const QString t = name.trimmed();
    return t.isEmpty() ? L(QStringLiteral("频道")) : t;
}

// Empty for a private channel even when it holds an invite, so callers must take an empty text as
// "no link to share".
QString ChannelInfo::link() const { return isPublic && !invite.isEmpty() ? qzChannelLinkOf(invite) : QString(); }

ChannelPost ChannelPost::fromJson(const Json& m) {
    ChannelPost p;
    const Json media = objectOf(m, "media");
    const Json album = objectOf(m, "album");
    const Json reacts = objectOf(m, "reacts");
    p.seq = lenient(m, "seq");
    p.id = jsonText(m, "id");
    // Depends on seq having been read above: a post with seq 42 and no ID becomes p42. The same
    // post gets the same ID on each load, and toMessage passes it on as clientMsgID.
    if (p.id.isEmpty()) p.id = QStringLiteral("p") + QString::number(p.seq);
    p.gone = isTrue(m, "gone");
    p.at = lenient(m, "at");
    // A missing or null kind means text, the value toMessage tests to decide whether media fields
    // apply. The contains check must stay in front, because indexing a const JSON object with an
    // absent key is undefined.
    p.kind = m.is_object() && m.contains("kind") && !m["kind"].is_null() ? jsonText(m, "kind") : QStringLiteral("text");
    p.text = jsonText(m, "text");
    p.edited = lenient(m, "edited");
    for (auto it = reacts.begin(); it != reacts.end(); ++it) {
        // A count that cannot be read, or is below 1, is dropped instead of being stored as 0. Of
        // the counts 2, 0 and "x", only the 2 is kept.
        const auto n = jsonInt(it.value());
        if (n && *n >= 1) p.reacts.append({QString::fromStdString(it.key()), *n});
    }
    p.my = jsonText(m, "my");
    p.url = jsonText(media, "url");
    p.name = jsonText(media, "name");
    p.size = lenient(media, "size");
    p.secs = lenient(media, "secs");
    p.w = lenient(media, "w");
    p.h = lenient(media, "h");
    p.albumID = jsonText(album, "id");
    p.albumIndex = lenient(album, "idx");
    p.albumCount = lenient(album, "cnt");
    p.views = lenient(m, "views");
    return p;
}

qint64 ChannelPost::reactCount(const QString& emoji) const {
    for (const auto& [e, n] : reacts)
        if (e == emoji) return n;
    return 0;
}

// Recasts the post as a chat message. A post record names no sender, so the caller supplies one;
// reactions, views and the edited and gone marks are not carried over.
TextMessage ChannelPost::toMessage(const QString& senderID) const {
    TextMessageFields f;
    f.clientMsgID = id;
    f.sendID = senderID;
    f.text = text;
    f.sendTime = at;
    f.seq = seq;
    // The text above is set for media posts too. For a plain text post the media fields keep the
    // defaults of TextMessageFields, even if the record holds a URL.
    if (kind != QLatin1String("text")) {
        f.mediaKind = kind;
        f.mediaURL = url;
        f.mediaName = name;
        f.mediaSize = size;
        f.mediaSeconds = secs;
        f.mediaWidth = w;
        f.mediaHeight = h;
        f.mediaAlbumID = albumID;
        f.mediaAlbumIndex = albumIndex;
        f.mediaAlbumCount = albumCount;
    }
    return TextMessage(std::move(f));
}

bool isChannelID(const QString& text) {
    // "ch-" and twelve lower-case hex digits. Asked of every chat on every repaint of the list,
    // so read by hand rather than through a pattern.
    if (text.size() != 15 || !text.startsWith(QLatin1String("ch-"))) return false;
    // Starts behind the three characters of "ch-"; the size check above keeps each index in range.
    // Upper-case A to F is refused, so an ID has one spelling.
    for (qsizetype i = 3; i < 15; ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

// Channel ch-0123456789ab with seq 42 gives chp:ch-0123456789ab:42. A valid channel ID holds no
// colon, which is what lets channelQuoteOf split the text into exactly three parts.
QString channelQuoteID(const QString& channelID, qint64 seq) {
    return QStringLiteral("chp:") + channelID + QLatin1Char(':') + QString::number(seq);
}

std::optional<ChannelQuote> channelQuoteOf(const QString& text) {
    if (!text.startsWith(QLatin1String("chp:"))) return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3 || !isChannelID(parts[1])) return std::nullopt;
    bool ok = false;
    // An unreadable number does not void the quote: the channel is still known, so it is returned
    // with seq 0.
    const qint64 seq = parts[2].toLongLong(&ok);
    return ChannelQuote{parts[1], ok ? seq : 0};
}

bool isInviteCode(const QString& text) {
    // \A and \z tie the pattern to the whole text. With $ in place of \z, a code followed by a
    // line break would match as well.
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z0-9_-]{10,32}\\z"));
    return re.match(text).hasMatch();
}

std::optional<ChannelCard> ChannelCard::from(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    const auto type = j->find("type");
    // The string test must come before get, which throws on a value of another type.
    if (type == j->end() || !type->is_string() || type->get<std::string>() != "channel") return std::nullopt;
    ChannelCard c;
    c.channelID = jsonText(*j, "channelID");
    if (!isChannelID(c.channelID)) return std::nullopt;
    c.name = jsonText(*j, "name");
    c.face = jsonText(*j, "face");
    c.code = jsonText(*j, "code");
    c.ticket = jsonText(*j, "ticket");
    c.about = jsonText(*j, "about");
    c.subs = lenient(*j, "subs");
    c.isPublic = isTrue(*j, "public");
    return c;
}

ChannelCard ChannelCard::of(const ChannelInfo& info, const QString& ticket) {
    ChannelCard c;
    c.channelID = info.id;
    c.name = info.title();
    c.face = info.face;
    c.subs = info.subs;
    c.isPublic = info.isPublic;
    // A card carries either the invite code or the ticket, never both: a private channel's own
    // invite stays out of the card, and a ticket passed for a public channel is dropped.
    c.code = info.isPublic ? info.invite : QString();
    c.ticket = info.isPublic ? QString() : ticket;
    c.about = info.about.size() > 120 ? info.about.left(120) + QStringLiteral("…") : info.about;
    // When the text was cut, index 119 holds the last unit kept. If an emoji fills units 119 and
    // 120, its second half is gone, so the cut moves back to 119 units. The size test comes first
    // because a shorter text may have no index 119.
    if (info.about.size() > 120 && c.about.at(119).isHighSurrogate())   // never split a pair
        c.about = info.about.left(119) + QStringLiteral("…");
    return c;
}

QString ChannelCard::toCard() const {
    Json o = Json::object();
    o["type"] = "channel";
    o["channelID"] = toStd(channelID);
    o["name"] = toStd(name);
    o["face"] = toStd(face);
    o["subs"] = subs;
    o["public"] = isPublic;
    // The fields are open to change after of() built the card, so the rule of one or the other is
    // applied again on writing.
    if (isPublic && !code.isEmpty()) o["code"] = toStd(code);
    if (!isPublic && !ticket.isEmpty()) o["ticket"] = toStd(ticket);
    if (!about.isEmpty()) o["about"] = toStd(about);
    return toJsonText(o);
}

// The public form is the card's label line followed by the link, which pastedInvite recognises
// when a user copies it. A changed label must be changed in isCardLabel too.
QString ChannelCard::fallback() const {
    if (!isPublic) return storeL(QStringLiteral("[私有频道邀请] %s，请升级 Mivora 后查看"), name);
    return storeL(QStringLiteral("[公开频道] %s"), name) + QLatin1Char('\n') + link();
}

QString ChannelCard::link() const { return isPublic && !code.isEmpty() ? qzChannelLinkOf(code) : QString(); }

// The code goes in unescaped; the characters isInviteCode allows need no escaping in a query.
QString qzChannelLinkOf(const QString& code) { return siteRoot() + QStringLiteral("?join=") + code; }
QString qzGroupLinkOf(const QString& code) { return siteRoot() + QStringLiteral("?group=") + code; }

std::optional<InviteLink> qzInviteLink(const QString& text) {
    // Strict mode refuses a malformed address, where the default mode would try to repair it. The
    // whole text has to be the link, so a sentence containing one gives none.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    bool ours = false;
    if (scheme == QLatin1String("mivora")) {
        ours = true;
    } else if (scheme == QLatin1String("https") || scheme == Endpoints::config().siteScheme.toLower()) {
        // Plain http is refused unless the configured site itself is served over it: a link read
        // off a chat must not lead to a page anyone on the path can change.
        const QString host = url.host().toLower();
        const QString site = siteHost();
        // Hosts are compared whole, so example.com.other.net does not pass for example.com. Port
        // and path play no part.
        ours = !site.isEmpty() && (host == site || host == QStringLiteral("www.") + site);
    }
    if (!ours) return std::nullopt;
    const QUrlQuery q(url);
    // A valid join code wins over a group code in the same link; an invalid one is passed over and
    // group is tried next.
    const QString join = q.queryItemValue(QStringLiteral("join"), QUrl::FullyDecoded);
    if (isInviteCode(join)) return InviteLink{join, QStringLiteral("channel")};
    const QString group = q.queryItemValue(QStringLiteral("group"), QUrl::FullyDecoded);
    if (isInviteCode(group)) return InviteLink{group, QStringLiteral("group")};
    // Such a link names a channel but holds no code to join with. It gets its own kind, with an
    // empty code, so that a caller can tell it from a link that is not ours.
    if (isChannelID(q.queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded)))
        return InviteLink{QString(), QStringLiteral("expired")};
    return std::nullopt;
}

namespace channelrec {
bool isCardLabel(const QString& line) {
    // untranslated: the card's label as each language writes it, matched in pasted text
    static const QStringList labels = {
        QStringLiteral("[公开频道] %s"), QStringLiteral("[Public channel] %s"), QStringLiteral("[公開頻道] %s"),
        QStringLiteral("[公開チャンネル] %s"), QStringLiteral("[公开群] %s"), QStringLiteral("[Public group] %s"),
        QStringLiteral("[公開群] %s"), QStringLiteral("[公開グループ] %s")};
    for (const QString& label : labels) {
        const qsizetype at = label.indexOf(QStringLiteral("%s"));
        // Compares only the part before %s, so "[Public channel] News" matches. The test for at
        // least 1 rules out an empty prefix, with which any line begins.
        if (at >= 1 && line.startsWith(label.left(at))) return true;
    }
    return false;
}
} // namespace channelrec

std::optional<InviteLink> pastedInvite(const QString& text) {
    QStringList lines;
    for (const QString& raw : text.trimmed().split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty()) lines.append(line);
    }
    // Blank lines are already gone here. One line must be the link itself and two must be label
    // and link; anything longer counts as ordinary text.
    if (lines.isEmpty() || lines.size() > 2) return std::nullopt;
    if (lines.size() == 2 && !channelrec::isCardLabel(lines.first())) return std::nullopt;
    const auto link = qzInviteLink(lines.last());
    if (!link || link->kind == QLatin1String("expired")) return std::nullopt;
    return link;
}

QString channelKindLabel(bool isPublic) { return isPublic ? L(QStringLiteral("公开频道")) : L(QStringLiteral("私有频道")); }

QString channelSubsLine(qint64 count) {
    if (count < 1) return L(QStringLiteral("还没有订阅者"));
    return countL(count, QStringLiteral("1 位订阅者"), QStringLiteral("%s 位订阅者"));
}

QString channelViewsLabel(qint64 views) {
    if (views < 1000) return QString::number(views);
    const bool mega = views >= 1000000;
    const double x = double(views) / (mega ? 1e6 : 1e3);
    // One decimal below 100, none from there on: 1500 gives 1.5K and 123456 gives 123K. 12000
    // first gives 12.0 and loses the ".0" below, as does 99960, which rounds to 100.0 and ends as
    // 100K.
    QString s = QString::number(x, 'f', x < 100 ? 1 : 0);
    if (s.endsWith(QLatin1String(".0"))) s.chop(2);
    return s + (mega ? u'M' : u'K');
}

} // namespace qz
