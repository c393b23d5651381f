// Groups, members, roles and mutes, plus the group notices and invitation cards that travel as
// messages. Settings the IM server has no field for live in the group's "ex" document.

#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include "server/social_api.h"
#include "server/proto_min.h"
#include "server/social_api_read.h"
#include "base/l10n.h"

namespace qz {

using namespace socialread;

namespace {
// Turns each group operation into a JSON body sent through im(), or through svc() for kicks and
// for offering and accepting invitations, and turns replies into GroupRoom and GroupMember values
// with groupFrom and memberFrom. List reads share the page object built here, with page numbers
// starting at 1. Of the writes, only setGroupInfo waits at a per-group gate, and saveGroupPrefs
// passes through it as well. The free functions at the end contact no server: they order pins and
// read invitations out of message text.
Json groupsPagination(int number, int size) {
    Json p = Json::object();
    p["pageNumber"] = number;
    p["showNumber"] = size;
    return p;
}
} // namespace

QCoro::Task<QList<GroupRoom>> SocialApi::groups() {
    JoinedGroups joined = co_await joinedGroups();
    co_return std::move(joined.groups);
}

QCoro::Task<SocialApi::JoinedGroups> SocialApi::joinedGroups() {
    JoinedGroups out;
    // Reads at most 10 pages of 100, so 1000 groups is the ceiling. With 250 groups the pages hold
    // 100, 100 and 50, and the short third page ends the loop.
    for (int n = 1; n <= 10; ++n) {
        Json body = Json::object();
        body["fromUserID"] = js(session.userID);
        body["pagination"] = groupsPagination(n, 100);
        const QString route = QStringLiteral("/group/get_joined_group_list");
        quint64 answer = 0;
        const Json reply = co_await im(route, body, &answer);
        // The first page names the list: later pages come only with it.
        if (n == 1) out.answer = answer;
        const QList<Json> entries = mapList(reply, {"groups"});
        for (const Json& e : entries) out.groups.append(groupFrom(e));
        if (entries.size() < 100) break;
    }
    co_return out;
}

QCoro::Task<QList<GroupRoom>> SocialApi::groupsInfo(QStringList groupIDs) {
    QList<GroupRoom> out;
    // An empty request returns at once, without a call to the server.
    if (groupIDs.isEmpty()) co_return out;
    Json ids = Json::array();
    for (const QString& id : groupIDs) ids.push_back(js(id));
    Json body = Json::object();
    body["groupIDs"] = std::move(ids);
    const QString route = QStringLiteral("/group/get_groups_info");
    const Json reply = co_await im(route, body);
    for (const Json& e : mapList(reply, {"groupInfos"})) out.append(groupFrom(e));
    co_return out;
}

QCoro::Task<SocialApi::MemberPage> SocialApi::memberPage(QString groupID, int pageNumber, int pageSize) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["pagination"] = groupsPagination(pageNumber, pageSize);
    const QString route = QStringLiteral("/group/get_group_member_list");
    const Json reply = co_await im(route, body);
    MemberPage result;
    result.total = reply.contains("total") ? asInt(reply["total"]) : 0;
    QStringList ids;
    for (const Json& e : mapList(reply, {"members"})) {
        result.members.append(memberFrom(e));
        // Collected in the same pass as the members, so one customIDsOf call covers the whole page
        // instead of one call per member.
        ids.append(result.members.last().userID);
    }
    // Member lists take custom IDs from the cache; unknown ones are fetched once.
    const auto customs = co_await customIDsOf(ids, false);
    for (auto& m : result.members) m.customID = customs.value(m.userID.trimmed());
    co_return result;
}

QCoro::Task<QList<GroupMember>> SocialApi::members(QString groupID) {
    // Only the first page, so at most 100 members; allMembers is the call that walks the whole
    // list.
    const MemberPage p = co_await memberPage(groupID, 1, 100);
    co_return p.members;
}

QCoro::Task<QList<GroupMember>> SocialApi::allMembers(QString groupID) {
    QList<GroupMember> out;
    // The bound of 100 pages of 1000 keeps the loop finite even if the server keeps sending full
    // pages.
    for (int n = 1; n <= 100; ++n) {
        const MemberPage p = co_await memberPage(groupID, n, 1000);
        out.append(p.members);
        // Either a short page or reaching the reported total ends the walk. With 2000 members and
        // a total of 2000, the second full page is the last request; the size test alone would ask
        // for an empty third page.
        if (p.members.size() < 1000 || out.size() >= p.total) break;
    }
    co_return out;
}

AsyncGate& SocialApi::groupGate(const QString& groupID) {
    // Being static, the table is shared by all SocialApi objects, so two of them writing to the
    // same group still meet at one gate.
    static QHash<QString, AsyncGate*> gates;  // one per group, kept for the process
    // operator[] inserts a null pointer for a new ID, and g refers to that slot, so the assignment
    // below stores the gate in the table. The gates live on the heap because the table may move
    // its slots as it grows, while callers keep references to a gate across suspensions.
    AsyncGate*& g = gates[groupID];
    if (!g) g = new AsyncGate;
    return *g;
}

// Writes of one group go out one after another, in the order they were asked for, so the last
// change asked for is the one the server keeps.
QCoro::Task<void> SocialApi::setGroupInfo(QString groupID, GroupInfoSet info) {
    // held lives until the coroutine ends, so it spans the co_await of the request below.
    // Narrowing its scope would let a second write to the group start before the first is
    // answered.
    auto held = co_await groupGate(groupID).enter();
    Json set = Json::object();
    set["groupID"] = js(groupID);
    // Only fields that hold a value enter the body: an unset name is left out, while a name set to
    // blanks is sent as an empty string. Name and introduction are trimmed; faceURL and ex go out
    // as given.
    if (info.name) set["groupName"] = js(info.name->trimmed());
    if (info.introduction) set["introduction"] = js(info.introduction->trimmed());
    if (info.faceURL) set["faceURL"] = js(*info.faceURL);
    if (info.ex) set["ex"] = js(*info.ex);
    if (info.applyMemberFriend) set["applyMemberFriend"] = *info.applyMemberFriend;
    if (info.lookMemberInfo) set["lookMemberInfo"] = *info.lookMemberInfo;
    Json body = Json::object();
    body["groupInfoForSet"] = std::move(set);
    const QString route = QStringLiteral("/group/set_group_info");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::saveGroupPrefs(GroupRoom room) {
    // All four fields are taken from room, so an outdated room writes its outdated values back.
    // Name and introduction stay unset and are not sent.
    GroupInfoSet info;
    info.faceURL = room.faceURL;
    info.ex = encodeGroupExtra(room);
    // The flag runs opposite to the room setting: 0 when member IDs are shown, 1 when they are
    // not. lookMemberInfo below is 1 when other members are hidden.
    info.applyMemberFriend = room.showMemberID() ? 0 : 1;
    info.lookMemberInfo = room.hidesOtherMembers() ? 1 : 0;
    co_await setGroupInfo(room.groupID, std::move(info));
}

QCoro::Task<void> SocialApi::setMemberRole(QString groupID, QString userID, bool admin) {
    Json m = Json::object();
    m["groupID"] = js(groupID);
    m["userID"] = js(userID);
    // Promotion and demotion share this request; taking the admin role away means sending 20, not
    // removing a field.
    m["roleLevel"] = admin ? 60 : 20;
    Json body = Json::object();
    // The route takes a list, so the single member is wrapped explicitly. Json::array always makes
    // an array, whereas bare braces around one value can be read by nlohmann as a copy of that
    // value.
    body["members"] = Json::array({m});
    const QString route = QStringLiteral("/group/set_group_member_info");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::muteMember(QString groupID, QString userID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["userID"] = js(userID);
    // A member's mute is sent with a length, unlike setGroupMuted, which sends none and needs the
    // opposite call to end it.
    body["mutedSeconds"] = kMuteSeconds;
    const QString route = QStringLiteral("/group/mute_group_member");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::unmuteMember(QString groupID, QString userID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["userID"] = js(userID);
    const QString route = QStringLiteral("/group/cancel_mute_group_member");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::kickMember(QString groupID, QString userID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    // Two users travel in this body: kickedUserID is the one to remove, userID the signed-in user
    // who asks.
    body["kickedUserID"] = js(userID);
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/group/kick_member");
    co_await svc(route, body);
}

QCoro::Task<void> SocialApi::setGroupMuted(QString groupID, bool muted) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    const QString route = muted ? QStringLiteral("/group/mute_group") : QStringLiteral("/group/cancel_mute_group");
    co_await im(route, body);
}

QCoro::Task<GroupRoom> SocialApi::createGroup(QStringList memberUserIDs, QString name) {
    Json ex = Json::object();
    // bounded(7) excludes its limit, so the colour is one of 0 to 6.
    ex["color"] = int(QRandomGenerator::global()->bounded(7));
    ex["privacy"] = "open";
    ex["invite"] = "admin";
    Json info = Json::object();
    info["groupName"] = js(name.trimmed());
    info["notification"] = "";
    info["introduction"] = "";
    info["faceURL"] = "";
    // ex travels as a string holding JSON text, not as a nested object, which matches the string
    // that setGroupInfo sends for the same field.
    info["ex"] = ex.dump();
    info["groupType"] = 2;
    info["needVerification"] = 0;
    info["lookMemberInfo"] = 0;
    info["applyMemberFriend"] = 0;
    Json members = Json::array();
    for (const auto& id : memberUserIDs) members.push_back(js(id));
    Json body = Json::object();
    body["memberUserIDs"] = std::move(members);
    body["adminUserIDs"] = Json::array();
    // The signed-in user becomes the owner through this field; memberUserIDs is sent exactly as
    // the caller gave it.
    body["ownerUserID"] = js(session.userID);
    body["groupInfo"] = std::move(info);
    const QString route = QStringLiteral("/group/create_group");
    const Json reply = co_await im(route, body);
    auto g = reply.find("groupInfo");
    // The request has already been answered at this point, so this exception does not prove that
    // no group was created. Repeating the call blindly could create a second one.
    if (g == reply.end() || !g->is_object()) throw ChatApiException(L(QStringLiteral("服务器没有返回群信息")));
    co_return groupFrom(*g);
}

QCoro::Task<void> SocialApi::inviteToGroup(QString groupID, QStringList userIDs) {
    Json ids = Json::array();
    for (const auto& id : userIDs) ids.push_back(js(id));
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["reason"] = "";
    body["invitedUserIDs"] = std::move(ids);
    const QString route = QStringLiteral("/group/invite_user_to_group");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::offerGroupInvite(QString groupID, QString inviteeID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["inviteeID"] = js(inviteeID);
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/group/invite_offer");
    co_await svc(route, body);
}

QCoro::Task<void> SocialApi::acceptGroupInvite(QString groupID, QString inviterID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    // Mirror image of offerGroupInvite: userID is the signed-in user in both bodies, so here it is
    // the invitee, and the other field names the inviter.
    body["inviterID"] = js(inviterID);
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/group/invite_accept");
    co_await svc(route, body);
}

QCoro::Task<void> SocialApi::quitGroup(QString groupID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/group/quit_group");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::dismissGroup(QString groupID) {
    Json body = Json::object();
    body["groupID"] = js(groupID);
    body["deleteMember"] = true;
    const QString route = QStringLiteral("/group/dismiss_group");
    co_await im(route, body);
}

// ---- group messages ----

QList<GroupPin> pinsInChatOrder(const QList<GroupPin>& pins, const QList<TextMessage>& messages) {
    // Reduces each message to its client ID, seq and send time, then hands over to the overload
    // that takes PinMessageRef. The type of refs selects that overload, so the call below does not
    // recurse.
    QList<PinMessageRef> refs;
    refs.reserve(messages.size());
    for (const auto& m : messages) refs.append({m.clientMsgID(), m.seq(), m.sendTime()});
    return pinsInChatOrder(pins, refs);
}

namespace {
// Accepts two shapes: the fields directly in the object, or an object whose "content" string holds
// them as JSON text, as in {"content":"{\"groupID\":\"g1\"}"}.
std::optional<Json> serviceMap(const QString& text) {
    const Json outer = parseReceivedJson(text.toStdString());
    if (!outer.is_object()) return std::nullopt;
    auto gid = outer.find("groupID");
    auto content = outer.find("content");
    // A groupID that is present and not null wins, so a flat payload that also has a "content"
    // text is not unwrapped.
    if ((gid == outer.end() || gid->is_null()) && content != outer.end() && content->is_string()) {
        const Json inner = parseReceivedJson(content->get<std::string>());
        if (inner.is_object()) return inner;
        // Content that is not JSON at all rejects the message. Valid JSON that is no object, such
        // as 5, falls through to the outer object.
        if (inner.is_discarded()) return std::nullopt;
    }
    return outer;
}
} // namespace

std::optional<GroupInvitePayload> groupInvitePayload(const QString& text) {
    const auto m = serviceMap(text);
    if (!m) return std::nullopt;
    GroupInvitePayload p;
    p.groupID = textAt(*m, "groupID");
    // The group ID is the one required field; without it the text is no invitation. isGroupInvite
    // relies on this to tell cards from ordinary text.
    if (p.groupID.isEmpty()) return std::nullopt;
    p.face = textAt(*m, "face");
    p.members = int(intAt(*m, "members"));
    p.name = textAt(*m, "name");
    auto pub = m->find("public");
    auto code = m->find("code");
    // Both parts are needed and types are strict: "public" must be the boolean true and "code" a
    // non-empty string. {"public":true,"code":""} gives a card that is not open, and so does
    // "public":1.
    p.open = pub != m->end() && pub->is_boolean() && pub->get<bool>() && code != m->end() && code->is_string() &&
             !code->get<std::string>().empty();
    return p;
}

bool isGroupJoin(const TextMessage& message) { return message.serviceKind() == QLatin1String("group_join"); }

bool isGroupKick(const TextMessage& message) { return message.serviceKind() == QLatin1String("group_kick"); }

bool isGroupInvite(const TextMessage& message) {
    // Tested first because a join notice whose text carries a groupID would otherwise pass the
    // payload test below.
    if (isGroupJoin(message)) return false;
    // The service kind is enough even when the text cannot be read; groupInvitePreview then falls
    // back to a generic group name.
    if (message.serviceKind() == QLatin1String("group_invite")) return true;
    return groupInvitePayload(message.text()).has_value();
}

QString groupInvitePreview(const TextMessage& message, bool mine) {
    const auto p = groupInvitePayload(message.text());
    const QString name = (p && !p->name.isEmpty()) ? p->name : L(QStringLiteral("群聊"));
    // An open group's card reads the same for sender and receiver, so this comes before the choice
    // on mine.
    if (p && p->open) return L(QStringLiteral("[公开群] %s"), name);
    return mine ? L(QStringLiteral("进群邀请：%s"), name) : L(QStringLiteral("邀请你加入 %s"), name);
}

} // namespace qz
