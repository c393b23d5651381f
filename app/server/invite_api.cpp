/*
 * Exchanges share codes and invite tickets with the service and converts group cards to and from
 * the JSON text a chat carries. Each request is a small JSON object handed to qzService with the
 * stored session, through send() when its body is a single string field. Replies are then reduced
 * to plain values by target(), mode() or GroupInvite::fromJson, which the calls share so that
 * equal reply shapes are read the same way.
 */
#include "server/invite_api.h"

#include <nlohmann/json.hpp>

#include "server/json_util.h"
#include "base/l10n.h"

namespace qz {

namespace {
// Only a JSON true counts: a missing key, null, 1 or "true" all give false. The type is tested
// first because get<bool>() throws on a non-boolean.
bool inviteFlag(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

GroupInvite GroupInvite::fromJson(const Json& m) {
    GroupInvite g;
    // Anything but an object yields a default invite with an empty groupID, not an error.
    if (!m.is_object()) return g;
    g.groupID = jsonText(m, "groupID");
    g.name = jsonText(m, "name");
    g.face = jsonText(m, "face");
    g.intro = jsonText(m, "intro");
    g.members = jsonInt(m, "members", 0);
    g.joined = inviteFlag(m, "joined");
    return g;
}

QString GroupInvite::title() const {
    const QString t = name.trimmed();
    return t.isEmpty() ? L(QStringLiteral("群聊")) : t;
}

// Accepts the card's own JSON or an object that wraps it as a string, so
// {"content":"{\"groupID\":\"g1\"}"} gives card g1. Only one level is unwrapped, and a groupID
// that is present and not null stops the unwrapping.
std::optional<GroupCard> GroupCard::from(const QString& text) {
    auto j = parseJson(text);
    if (!j) return std::nullopt;
    if (j->is_object()) {
        const auto id = j->find("groupID");
        const auto content = j->find("content");
        if ((id == j->end() || id->is_null()) && content != j->end() && content->is_string()) {
            // Replacing j ends the life of the document that id and content point into; neither
            // may be used after this.
            j = parseJson(QString::fromStdString(content->get<std::string>()));
            if (!j) return std::nullopt;
        }
    }
    // Checked again here because the unwrapped text may hold an array or a bare value.
    if (!j->is_object()) return std::nullopt;
    GroupCard c;
    c.groupID = jsonText(*j, "groupID");
    if (c.groupID.isEmpty()) return std::nullopt;
    c.name = jsonText(*j, "name");
    c.face = jsonText(*j, "face");
    c.code = jsonText(*j, "code");
    c.ticket = jsonText(*j, "ticket");
    c.members = jsonInt(*j, "members", 0);
    c.isPublic = inviteFlag(*j, "public");
    return c;
}

QString GroupCard::toText() const {
    Json o = Json::object();
    o["groupID"] = toStd(groupID);
    o["name"] = toStd(name);
    o["face"] = toStd(face);
    o["members"] = members;
    o["public"] = isPublic;
    // At most one of the two credentials is written: a private card holding code "abc" and ticket
    // "t1" sends only "t1".
    if (isPublic && !code.isEmpty()) o["code"] = toStd(code);
    if (!isPublic && !ticket.isEmpty()) o["ticket"] = toStd(ticket);
    return toJsonText(o);
}

QString GroupCard::link() const { return open() ? qzGroupLinkOf(code) : QString(); }

QString GroupCard::copyText() const {
    const QString t = name.trimmed();
    const QString title = t.isEmpty() ? L(QStringLiteral("群聊")) : t;
    return storeL(QStringLiteral("[公开群] %s"), title) + QLatin1Char('\n') + link();
}

// Either, both or neither member may be set, so callers must test each before use.
InviteTarget InviteApi::target(const Json& reply) {
    InviteTarget t;
    const auto ch = reply.find("channel");
    if (ch != reply.end() && ch->is_object()) t.channel = ChannelInfo::fromJson(*ch);
    const auto g = reply.find("group");
    if (g != reply.end() && g->is_object()) t.group = GroupInvite::fromJson(*g);
    return t;
}

GroupLinkState InviteApi::mode(const Json& reply) { return {jsonText(reply, "code"), inviteFlag(reply, "public")}; }

// The parameters are taken by value so that the coroutine's frame owns them while it is suspended.
QCoro::Task<Json> InviteApi::send(QString path, QString key, QString value) {
    Json body = Json::object();
    body[toStd(key)] = toStd(value);
    co_return co_await qzService(session_, path, std::move(body));
}

QCoro::Task<QString> InviteApi::ticket(QString id, QString kind, QString to) {
    Json body = Json::object();
    body["kind"] = toStd(kind);
    body["id"] = toStd(id);
    body["to"] = toStd(to);
    const QString path = QStringLiteral("/invite/ticket");
    const Json data = co_await qzService(session_, path, std::move(body));
    const QString t = jsonText(data, "ticket");
    // A reply without a ticket becomes an exception at the caller's co_await, so a returned ticket
    // is never empty.
    if (t.isEmpty()) throw ChatApiException(L(QStringLiteral("请求失败")));
    co_return t;
}

QCoro::Task<InviteTarget> InviteApi::ticketInfo(QString ticket) {
    const QString path = QStringLiteral("/invite/ticket/info");
    const QString key = QStringLiteral("ticket");
    const Json data = co_await send(path, key, ticket);
    co_return target(data);
}

QCoro::Task<InviteTarget> InviteApi::ticketAccept(QString ticket) {
    const QString path = QStringLiteral("/invite/ticket/accept");
    const QString key = QStringLiteral("ticket");
    const Json data = co_await send(path, key, ticket);
    co_return target(data);
}

QCoro::Task<GroupLinkState> InviteApi::groupLink(QString groupID) {
    const QString path = QStringLiteral("/group/link");
    const QString key = QStringLiteral("groupID");
    const Json data = co_await send(path, key, groupID);
    co_return mode(data);
}

QCoro::Task<GroupLinkState> InviteApi::groupReset(QString groupID) {
    const QString path = QStringLiteral("/group/link/reset");
    const QString key = QStringLiteral("groupID");
    const Json data = co_await send(path, key, groupID);
    co_return mode(data);
}

QCoro::Task<GroupLinkState> InviteApi::groupMode(QString groupID, bool isPublic) {
    // Built here because send() carries only string values and "public" goes out as a boolean. The
    // result is what the reply states, not an echo of isPublic.
    Json body = Json::object();
    body["groupID"] = toStd(groupID);
    body["public"] = isPublic;
    const QString path = QStringLiteral("/group/mode");
    const Json data = co_await qzService(session_, path, std::move(body));
    co_return mode(data);
}

QCoro::Task<GroupInvite> InviteApi::groupPublicInfo(QString code) {
    const QString path = QStringLiteral("/group/public/info");
    const QString key = QStringLiteral("code");
    const Json data = co_await send(path, key, code);
    // Here the reply itself is the invite, not nested under "group" as target() expects.
    co_return GroupInvite::fromJson(data);
}

QCoro::Task<QString> InviteApi::groupPublicJoin(QString code) {
    const QString path = QStringLiteral("/group/public/join");
    const QString key = QStringLiteral("code");
    const Json data = co_await send(path, key, code);
    // Unlike in ticket(), an empty value is not turned into an exception here.
    co_return jsonText(data, "groupID");
}

} // namespace qz
