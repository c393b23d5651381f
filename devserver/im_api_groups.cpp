// Groups and members of the IM server's HTTP API, with the server's own rights: owner 100, admin 60,
// member 20; admins act only on plain members, only the owner changes roles or dismisses.

#include <QRandomGenerator>

#include "clock.h"
#include "dev_users.h"
#include "im_api.h"
#include "im_gateway.h"
#include "im_store.h"

namespace qz::dev::im {

// The join drops dismissed groups, so 0 can mean a non-member, an unknown group or a dismissed
// one. Callers that must tell these apart go through liveGroupRole().
int roleIn(DevServer& s, const QString& groupID, const QString& userID) {
    ensureTables(s);
    const auto row = s.db().row("SELECT m.role_level FROM im_group_members m JOIN im_groups g ON g.group_id = m.group_id "
                                "WHERE m.group_id = ? AND m.user_id = ? AND g.status != ?",
                                {groupID, userID, kGroupDismissed});
    return row ? row->value("role_level").toInt() : 0;
}

// Group status is not looked at: a dismissed group still lists its members unless they were
// deleted with it, although roleIn() gives 0 for them. Equal join times are ordered by user ID to
// keep the list stable.
QStringList groupMemberIDs(DevServer& s, const QString& groupID) {
    ensureTables(s);
    QStringList out;
    for (const auto& row : s.db().rows("SELECT user_id FROM im_group_members WHERE group_id = ? ORDER BY join_time, user_id",
                                       {groupID}))
        out.append(row.value("user_id").toString());
    return out;
}

// -1 is needed for a missing group because 0 is the normal status. A dismissed group still has its
// row and returns 2, so "exists" is tested as >= 0.
int groupStatus(DevServer& s, const QString& groupID) {
    ensureTables(s);
    const auto row = s.db().row("SELECT status FROM im_groups WHERE group_id = ?", {groupID});
    return row ? row->value("status").toInt() : -1;
}

// Returns the stored end time even when it has passed; callers compare it with the current time.
qint64 muteEndOf(DevServer& s, const QString& groupID, const QString& userID) {
    ensureTables(s);
    const auto row = s.db().row("SELECT mute_end FROM im_group_members WHERE group_id = ? AND user_id = ?", {groupID, userID});
    return row ? row->value("mute_end").toLongLong() : 0;
}

QString groupEx(DevServer& s, const QString& groupID) {
    ensureTables(s);
    const auto row = s.db().row("SELECT ex FROM im_groups WHERE group_id = ?", {groupID});
    return row ? row->value("ex").toString() : QString();
}

namespace {

// Gives JSON null when the group has no row, but a full entry for a dismissed group. memberCount
// is counted at each call, so build this after a membership change if the new count should show.
Json groupJson(DevServer& s, const QString& groupID) {
    const auto g = s.db().row("SELECT * FROM im_groups WHERE group_id = ?", {groupID});
    if (!g) return Json();
    Json o = Json::object();
    o["groupID"] = s8(groupID);
    o["groupName"] = s8(g->value("name").toString());
    o["notification"] = s8(g->value("notification").toString());
    o["introduction"] = s8(g->value("introduction").toString());
    o["faceURL"] = s8(g->value("face_url").toString());
    o["ownerUserID"] = s8(g->value("owner_id").toString());
    o["createTime"] = g->value("create_time").toLongLong();
    o["memberCount"] = s.db().scalar("SELECT COUNT(*) FROM im_group_members WHERE group_id = ?", {groupID}).toLongLong();
    o["ex"] = s8(g->value("ex").toString());
    o["status"] = g->value("status").toInt();
    o["creatorUserID"] = s8(g->value("creator_id").toString());
    o["groupType"] = g->value("group_type").toInt();
    o["needVerification"] = g->value("need_verification").toInt();
    o["lookMemberInfo"] = g->value("look_member_info").toInt();
    o["applyMemberFriend"] = g->value("apply_member_friend").toInt();
    o["notificationUpdateTime"] = 0;
    o["notificationUserID"] = "";
    return o;
}

// Expects a complete im_group_members row, as SELECT * returns it; a column left out would come
// back empty or zero.
Json memberJson(DevServer& s, const QVariantMap& row) {
    const QString uid = row.value("user_id").toString();
    const auto user = s.users().byID(uid);
    Json o = Json::object();
    o["groupID"] = s8(row.value("group_id").toString());
    o["userID"] = s8(uid);
    o["roleLevel"] = row.value("role_level").toInt();
    o["joinTime"] = row.value("join_time").toLongLong();
    const QString nick = row.value("nickname").toString();
    // The nickname set within the group wins and the account's own is the fallback. If the account
    // is missing as well, the empty string is sent.
    o["nickname"] = s8(nick.isEmpty() && user ? user->nickname : nick);
    o["faceURL"] = s8(user ? user->faceURL : QString());
    o["appMangerLevel"] = 0;
    o["joinSource"] = 2;
    o["operatorUserID"] = "";
    o["ex"] = "";
    o["muteEndTime"] = row.value("mute_end").toLongLong();
    o["inviterUserID"] = s8(row.value("inviter_id").toString());
    return o;
}

// Gives JSON null once the row is gone, so a notification about a removed member has to read it
// before the delete.
Json memberRow(DevServer& s, const QString& groupID, const QString& userID) {
    const auto row = s.db().row("SELECT * FROM im_group_members WHERE group_id = ? AND user_id = ?", {groupID, userID});
    return row ? memberJson(s, *row) : Json();
}

// A group notification as the server sends it: a system message of the given content type in the
// group's conversation, its content {"detail": the tips as JSON text}, stored and pushed to the
// group's members and to `alsoTo` (members who have just left it, to be told so).
void notifyGroup(DevServer& s, const QString& groupID, const QString& opUserID, int contentType, const Json& tips,
                 const QStringList& alsoTo) {
    MsgData d;
    d.sendID = opUserID;
    d.groupID = groupID;
    // The time and a random 64-bit hex number together keep apart notices made within the same
    // millisecond.
    d.clientMsgID = QStringLiteral("notice-%1-%2").arg(Clock::now()).arg(QRandomGenerator::global()->generate64(), 0, 16);
    if (const auto op = s.users().byID(opUserID)) d.senderNickname = op->nickname;
    d.sessionType = SessionType::Group;
    d.msgFrom = 200;
    d.contentType = contentType;
    Json content = Json::object();
    // The tips go in as a string holding JSON, not as a nested object, so a reader parses twice:
    // first the content, then the value of "detail".
    content["detail"] = tips.dump();
    d.content = QByteArray::fromStdString(content.dump());
    ImStore& store = ImStore::of(s);
    const MsgData stored = store.send(d);
    // The store's resolver lists current members only, so users who have just left must be named
    // here and again in the push, or the notice would pass them by.
    for (const QString& id : alsoTo) store.join(id, ImStore::groupConversationID(groupID));
    ImGatewayHub::of(s).push(stored, nullptr, alsoTo);
}

// The group must exist and not be dismissed; returns the caller's role (0 when not a member).
int liveGroupRole(DevServer& s, const QString& groupID, const QString& userID) {
    // Status is tested before the role because roleIn() returns 0 for dismissed groups too;
    // reading the role first would report them as a plain non-membership.
    const int status = groupStatus(s, groupID);
    if (status < 0) throw ApiError(Err::NotFound, QStringLiteral("GroupNotFoundError"));
    if (status == kGroupDismissed) throw ApiError(1304);
    return roleIn(s, groupID, userID);
}

// Since liveGroupRole() has already thrown for unknown and dismissed groups, a 0 here can only
// mean that the user is not a member.
int requireMember(DevServer& s, const QString& groupID, const QString& userID) {
    const int role = liveGroupRole(s, groupID, userID);
    if (role == 0) throw ApiError(1303);
    return role;
}

// Relies on the numeric order of the roles: 60 and 100 pass, 20 is refused. The role is returned
// so that callers can weigh it against a target's.
int requireAdmin(DevServer& s, const QString& groupID, const QString& userID) {
    const int role = requireMember(s, groupID, userID);
    if (role < kAdmin) throw ApiError(Err::NoPermission);
    return role;
}

// An insert that conflicts with an existing row is dropped, which keeps that row's role, join time
// and nickname. Callers depend on this when a user is named twice, so it must not become a
// replace.
void addMember(DevServer& s, const QString& groupID, const QString& userID, int role, const QString& inviter) {
    s.db().exec("INSERT OR IGNORE INTO im_group_members (group_id, user_id, role_level, join_time, nickname, mute_end, "
                "inviter_id) VALUES (?, ?, ?, ?, '', 0, ?)",
                {groupID, userID, role, Clock::now(), inviter});
}

// An admin may act on plain members only; the owner on everyone but themself.
void requireOutranks(int actorRole, int targetRole, bool self) {
    // Self and non-members (role 0) are bad arguments, whatever the actor's rank. This has to come
    // first: the owner test below would accept both.
    if (self || targetRole == 0) throw ApiError(Err::Args);
    if (actorRole >= kOwner) return;
    // An admin (60) may act on a member (20) but not on another admin (60) or the owner (100);
    // those fall through to NoPermission.
    if (actorRole >= kAdmin && targetRole < kAdmin) return;
    throw ApiError(Err::NoPermission);
}

void installGroups(DevServer& s) {
    // Several handlers below query the tables directly, without calling ensureTables() themselves,
    // so the tables must exist before a route is served. The handlers keep a reference to s, which
    // therefore has to outlive them.
    ensureTables(s);
    // The message store sends group messages to whoever is a member now.
    ImStore::of(s).setGroupMembersResolver([&s](const QString& groupID) { return groupMemberIDs(s, groupID); });

    s.route("POST", "/api/group/create_group", Auth::Im, [&s](Request& r) {
        const QString owner = requireSelf(r, "ownerUserID");
        const Json info = r.json.value("groupInfo", Json());
        // A missing groupType reads as 0 and is refused like any other value that is not 2.
        if (!info.is_object() || num(info, "groupType", 0) != 2)
            throw ApiError(Err::Args, {}, QStringLiteral("groupInfo.groupType must be 2"));
        QStringList members = strList(r.json, "memberUserIDs");
        const QStringList admins = strList(r.json, "adminUserIDs");
        // Every named user is looked up before anything is written, so one unknown ID leaves no
        // half-made group behind.
        for (const auto& id : members + admins)
            if (!s.users().byID(id)) throw ApiError(Err::UserNotFound, {}, id);
        QString groupID;
        do {
            // Draws from 1000000000 to 1999999999, the upper bound being exclusive, so IDs have
            // ten digits. The loop also passes over IDs of dismissed groups, whose rows remain
            // with status 2.
            groupID = QString::number(QRandomGenerator::global()->bounded(1000000000, 2000000000));
        } while (groupStatus(s, groupID) >= 0);
        // The group row and its members are written in one transaction, so a failure part-way does
        // not leave a group without its owner.
        s.db().transaction([&] {
            s.db().exec("INSERT INTO im_groups (group_id, name, notification, introduction, face_url, ex, owner_id, "
                        "creator_id, create_time, status, group_type, need_verification, look_member_info, "
                        "apply_member_friend) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 2, ?, ?, ?)",
                        {groupID, str(info, "groupName"), str(info, "notification"), str(info, "introduction"),
                         str(info, "faceURL"), str(info, "ex"), owner, owner, Clock::now(), num(info, "needVerification"),
                         num(info, "lookMemberInfo"), num(info, "applyMemberFriend")});
            // The order decides the role of a user named twice, because addMember() keeps the
            // first row. The owner goes in first, then admins, then members: someone in both lists
            // stays an admin at 60 instead of dropping to 20.
            addMember(s, groupID, owner, kOwner, owner);
            for (const auto& id : admins)
                if (id != owner) addMember(s, groupID, id, kAdmin, owner);
            for (const auto& id : members)
                if (id != owner) addMember(s, groupID, id, kMember, owner);
        });
        Json data = Json::object();
        // Built after the transaction so that memberCount includes everyone just added.
        data["groupInfo"] = groupJson(s, groupID);
        return Reply::ok(data);
    });

    s.route("POST", "/api/group/get_joined_group_list", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "fromUserID");
        const Page page = pageOf(r.json);
        // The count and the page share this text and its first two parameters, so the total
        // describes the same set that is being paged. Changing the filter here changes both.
        const QString from = QStringLiteral("FROM im_group_members m JOIN im_groups g ON g.group_id = m.group_id "
                                            "WHERE m.user_id = ? AND g.status != ?");
        const qint64 total = s.db().scalar(QStringLiteral("SELECT COUNT(*) ") + from, {me, kGroupDismissed}).toLongLong();
        Json list = Json::array();
        // Ordering by group ID after join time fixes the order of groups joined at the same
        // moment; without it a group could repeat or vanish between pages. With limit 20 and
        // offset 20 this gives the 21st to 40th group.
        for (const auto& row : s.db().rows(QStringLiteral("SELECT g.group_id ") + from +
                                               QStringLiteral(" ORDER BY m.join_time, g.group_id LIMIT ? OFFSET ?"),
                                           {me, kGroupDismissed, page.limit, page.offset}))
            list.push_back(groupJson(s, row.value("group_id").toString()));
        Json data = Json::object();
        data["total"] = total;
        data["groups"] = std::move(list);
        return Reply::ok(data);
    });

    // Any signed-in user may read any group's entry, member or not; a dismissed group keeps its
    // entry with the dismissed status, and an ID the server does not know is left out.
    s.route("POST", "/api/group/get_groups_info", Auth::Im, [&s](Request& r) {
        const QStringList ids = strList(r.json, "groupIDs");
        if (ids.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("groupID is empty"));
        Json list = Json::array();
        for (const QString& id : ids)
            if (groupStatus(s, id) >= 0) list.push_back(groupJson(s, id));
        Json data = Json::object();
        data["groupInfos"] = std::move(list);
        return Reply::ok(data);
    });

    s.route("POST", "/api/group/get_group_member_list", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        // Membership is judged for the token's user, not for an ID in the body. It also refuses
        // dismissed groups, even when their member rows were kept.
        requireMember(s, groupID, r.userID);
        const Page page = pageOf(r.json);
        const qint64 total = s.db().scalar("SELECT COUNT(*) FROM im_group_members WHERE group_id = ?", {groupID}).toLongLong();
        Json list = Json::array();
        // Descending role puts the owner (100) first, then admins (60), then members (20). Join
        // time and user ID settle ties, so consecutive pages do not overlap while the membership
        // stays the same.
        for (const auto& row : s.db().rows("SELECT * FROM im_group_members WHERE group_id = ? "
                                           "ORDER BY role_level DESC, join_time, user_id LIMIT ? OFFSET ?",
                                           {groupID, page.limit, page.offset}))
            list.push_back(memberJson(s, row));
        Json data = Json::object();
        data["total"] = total;
        data["members"] = std::move(list);
        return Reply::ok(data);
    });

    s.route("POST", "/api/group/set_group_info", Auth::Im, [&s](Request& r) {
        const Json set = r.json.value("groupInfoForSet", Json());
        if (!set.is_object()) throw ApiError(Err::Args);
        const QString groupID = str(set, "groupID");
        requireAdmin(s, groupID, r.userID);
        // Pairs of JSON key and column. A column name cannot be a bound parameter and is put into
        // the SQL text, so it has to come from these fixed tables; the request only selects among
        // them, and its values are bound.
        static const std::pair<const char*, const char*> texts[] = {
            {"groupName", "name"}, {"notification", "notification"}, {"introduction", "introduction"},
            {"faceURL", "face_url"}, {"ex", "ex"}};
        static const std::pair<const char*, const char*> flags[] = {{"needVerification", "need_verification"},
                                                                    {"lookMemberInfo", "look_member_info"},
                                                                    {"applyMemberFriend", "apply_member_friend"}};
        s.db().transaction([&] {
            // Only keys present in the request are written; a column whose key is absent keeps its
            // value. The shared transaction makes the whole set of changes land together.
            for (const auto& [key, col] : texts)
                if (set.contains(key))
                    s.db().exec(QStringLiteral("UPDATE im_groups SET %1 = ? WHERE group_id = ?").arg(QLatin1String(col)),
                                {str(set, key), groupID});
            for (const auto& [key, col] : flags)
                if (set.contains(key))
                    s.db().exec(QStringLiteral("UPDATE im_groups SET %1 = ? WHERE group_id = ?").arg(QLatin1String(col)),
                                {num(set, key), groupID});
        });
        return Reply::ok();
    });

    s.route("POST", "/api/group/set_group_member_info", Auth::Im, [&s](Request& r) {
        const Json members = r.json.value("members", Json());
        if (!members.is_array() || members.empty()) throw ApiError(Err::Args);
        // Every change is checked before any is written.
        for (const auto& m : members) {
            // Each entry names its own group, so a batch may span several groups and the caller's
            // role is looked up afresh for each entry.
            const QString groupID = str(m, "groupID"), uid = str(m, "userID");
            const int actor = requireMember(s, groupID, r.userID);
            const int target = roleIn(s, groupID, uid);
            if (target == 0) throw ApiError(1303);
            if (m.contains("roleLevel")) {
                const qint64 level = num(m, "roleLevel");
                // The owner level, 100, is not accepted, so this request cannot create a second
                // owner or hand the group over.
                if (level != kAdmin && level != kMember) throw ApiError(Err::Args, {}, QStringLiteral("roleLevel"));
                // Only the owner changes roles, and not their own: an owner who set themself to 20
                // would leave the group with nobody at 100.
                if (actor < kOwner || uid == r.userID) throw ApiError(Err::NoPermission);
            }
            // Members may rename themselves freely; renaming someone else takes a higher rank. The
            // last argument is false because the condition has already ruled out the caller's own
            // entry.
            if (m.contains("nickname") && uid != r.userID) requireOutranks(actor, target, false);
        }
        // The second pass repeats no checks and relies on the loop above having accepted every
        // entry. An entry with neither key changes nothing.
        s.db().transaction([&] {
            for (const auto& m : members) {
                if (m.contains("roleLevel"))
                    s.db().exec("UPDATE im_group_members SET role_level = ? WHERE group_id = ? AND user_id = ?",
                                {num(m, "roleLevel"), str(m, "groupID"), str(m, "userID")});
                if (m.contains("nickname"))
                    s.db().exec("UPDATE im_group_members SET nickname = ? WHERE group_id = ? AND user_id = ?",
                                {str(m, "nickname"), str(m, "groupID"), str(m, "userID")});
            }
        });
        return Reply::ok();
    });

    s.route("POST", "/api/group/mute_group_member", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID"), uid = str(r.json, "userID");
        const qint64 seconds = num(r.json, "mutedSeconds");
        // Zero and negative durations are refused; lifting a mute has its own request.
        if (seconds < 1) throw ApiError(Err::Args, {}, QStringLiteral("mutedSeconds"));
        const int actor = requireAdmin(s, groupID, r.userID);
        // roleIn() gives 0 for a user outside the group, which requireOutranks() turns into an
        // argument error, so the UPDATE below has a row to change.
        requireOutranks(actor, roleIn(s, groupID, uid), uid == r.userID);
        // Stores the end as an absolute time in ms: 30 seconds become now + 30000. A new mute
        // replaces the earlier end instead of adding to it, and can thus also shorten it.
        s.db().exec("UPDATE im_group_members SET mute_end = ? WHERE group_id = ? AND user_id = ?",
                    {Clock::now() + seconds * 1000, groupID, uid});
        return Reply::ok();
    });

    s.route("POST", "/api/group/cancel_mute_group_member", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID"), uid = str(r.json, "userID");
        const int actor = requireAdmin(s, groupID, r.userID);
        requireOutranks(actor, roleIn(s, groupID, uid), uid == r.userID);
        // Setting 0 does no harm when the member was not muted, so the request may be repeated.
        s.db().exec("UPDATE im_group_members SET mute_end = 0 WHERE group_id = ? AND user_id = ?", {groupID, uid});
        return Reply::ok();
    });

    // One body serves both routes. requireAdmin() refuses a dismissed group, and that keeps the
    // write of status 0 or 3 from bringing such a group back to life.
    auto groupMute = [&s](Request& r, bool muted) {
        const QString groupID = str(r.json, "groupID");
        requireAdmin(s, groupID, r.userID);
        s.db().exec("UPDATE im_groups SET status = ? WHERE group_id = ?", {muted ? kGroupMuted : 0, groupID});
        return Reply::ok();
    };
    // The lambda is captured by value because groupMute is a local of installGroups() and is gone
    // by the time a request arrives.
    s.route("POST", "/api/group/mute_group", Auth::Im, [groupMute](Request& r) { return groupMute(r, true); });
    s.route("POST", "/api/group/cancel_mute_group", Auth::Im, [groupMute](Request& r) { return groupMute(r, false); });

    s.route("POST", "/api/group/invite_user_to_group", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        // Any member may add people directly, without an offer to accept; rank is not considered.
        requireMember(s, groupID, r.userID);
        const QStringList ids = strList(r.json, "invitedUserIDs");
        if (ids.isEmpty()) throw ApiError(Err::Args);
        // All IDs are checked before the first insert, so an unknown user fails the whole request
        // and nobody is added.
        for (const auto& id : ids)
            if (!s.users().byID(id)) throw ApiError(Err::UserNotFound, {}, id);
        s.db().transaction([&] {
            // Someone already in the group keeps their present role, since addMember() does not
            // overwrite a row.
            for (const auto& id : ids) addMember(s, groupID, id, kMember, r.userID);
        });
        return Reply::ok();
    });

    s.route("POST", "/api/group/quit_group", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString groupID = str(r.json, "groupID");
        const int role = requireMember(s, groupID, me);
        // The owner hands the group over or dismisses it; leaving would orphan it.
        if (role >= kOwner) throw ApiError(Err::NoPermission, {}, QStringLiteral("the owner cannot quit"));
        // Leaving by choice writes no im_group_removed row, unlike a kick.
        s.db().exec("DELETE FROM im_group_members WHERE group_id = ? AND user_id = ?", {groupID, me});
        return Reply::ok();
    });

    s.route("POST", "/api/group/dismiss_group", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        if (requireMember(s, groupID, r.userID) < kOwner) throw ApiError(Err::NoPermission);
        const bool deleteMembers = r.json.value("deleteMember", false) == true;
        s.db().transaction([&] {
            // The group's row is kept with status 2 instead of being deleted, so get_groups_info
            // can still show it and its ID is not drawn again. From here on liveGroupRole()
            // answers 1304.
            s.db().exec("UPDATE im_groups SET status = ? WHERE group_id = ?", {kGroupDismissed, groupID});
            // Without deleteMember the rows stay, and groupMemberIDs() goes on returning them,
            // though roleIn() already reports 0 for each.
            if (deleteMembers) s.db().exec("DELETE FROM im_group_members WHERE group_id = ?", {groupID});
        });
        return Reply::ok();
    });

    // ---- the service API's group requests ----

    // Removal follows the group's own kick policy (from its extras): the owner always, admins only
    // when the policy says "admin", and never the owner or another admin.
    s.route("POST", "/svc/group/kick_member", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString groupID = str(r.json, "groupID"), target = str(r.json, "kickedUserID");
        const int actor = requireAdmin(s, groupID, me);
        // Parsed without exceptions because "ex" is free text set by clients. Empty or broken text
        // gives a value that is not an object, so the policy falls back to the owner alone.
        const Json ex = Json::parse(groupEx(s, groupID).toStdString(), nullptr, false);
        // {"kick":"admin"} lets admins remove members; a missing key or any other value does not.
        const bool adminsMayKick = ex.is_object() && ex.value("kick", Json()) == "admin";
        if (actor < kOwner && !adminsMayKick) throw ApiError(Err::NoPermission);
        // The policy only admits admins to this point; the rank test still applies, so an admin
        // (60) cannot remove another admin (60) or the owner.
        requireOutranks(actor, roleIn(s, groupID, target), target == me);
        Json tips = Json::object();
        // Both member entries are read before the delete, since memberRow() would return null for
        // the target afterwards.
        tips["opUser"] = memberRow(s, groupID, me);
        tips["kickedUserList"] = Json::array({memberRow(s, groupID, target)});
        // The removal and its record in im_group_removed are written together, so neither exists
        // without the other.
        s.db().transaction([&] {
            s.db().exec("DELETE FROM im_group_members WHERE group_id = ? AND user_id = ?", {groupID, target});
            s.db().exec("INSERT OR IGNORE INTO im_group_removed (group_id, user_id) VALUES (?, ?)", {groupID, target});
        });
        // The members, and the removed member too, are told (MemberKickedNotification).
        tips = Json{{"group", groupJson(s, groupID)}, {"opUser", tips["opUser"]}, {"kickedUserList", tips["kickedUserList"]},
                    {"operationTime", Clock::now()}};
        // Sent after the transaction, so a failed removal is not announced. The group entry in the
        // tips was also built after the delete, so its memberCount leaves out the target, who gets
        // the notice through the last argument.
        notifyGroup(s, groupID, me, kMemberKickedNotification, tips, {target});
        return Reply::ok();
    });

    s.route("POST", "/svc/group/invite_offer", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString groupID = str(r.json, "groupID"), invitee = str(r.json, "inviteeID");
        // This also refuses a dismissed group, so the 0 that roleIn() gives for the invitee below
        // can only mean that they are not a member yet.
        requireMember(s, groupID, me);
        if (!s.users().byID(invitee)) throw ApiError(Err::UserNotFound);
        if (roleIn(s, groupID, invitee) != 0) throw ApiError(1302);
        // An offer adds nobody; membership begins when the invitee accepts it. Where the new row
        // conflicts with an earlier offer it replaces it, renewing create_time.
        s.db().exec("INSERT OR REPLACE INTO im_group_offers (group_id, inviter_id, invitee_id, create_time) VALUES (?, ?, ?, ?)",
                    {groupID, me, invitee, Clock::now()});
        return Reply::ok();
    });

    s.route("POST", "/svc/group/invite_accept", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString groupID = str(r.json, "groupID"), inviter = str(r.json, "inviterID");
        // requireMember() would be wrong here, as the caller must not be a member yet.
        // liveGroupRole() still throws for unknown and dismissed groups, and 0 is the answer
        // wanted.
        if (liveGroupRole(s, groupID, me) != 0) throw ApiError(1302, QStringLiteral("AlreadyInGroupError"));
        // The offer must match group, inviter and the token's own user, so nobody can accept an
        // offer made to someone else.
        if (!s.db().row("SELECT 1 FROM im_group_offers WHERE group_id = ? AND inviter_id = ? AND invitee_id = ?",
                        {groupID, inviter, me}))
            throw ApiError(Err::NotFound);
        // An offer is only as good as its inviter's membership.
        if (roleIn(s, groupID, inviter) == 0) throw ApiError(Err::NoPermission);
        s.db().transaction([&] {
            addMember(s, groupID, me, kMember, inviter);
            // The inviter is not part of this condition: one acceptance clears the offers of every
            // inviter for this user and group, so none is left to be used after a later removal.
            s.db().exec("DELETE FROM im_group_offers WHERE group_id = ? AND invitee_id = ?", {groupID, me});
            // Joining again ends the removed state that kick_member recorded for this user.
            s.db().exec("DELETE FROM im_group_removed WHERE group_id = ? AND user_id = ?", {groupID, me});
        });
        return Reply::ok();
    });
}

} // namespace

} // namespace qz::dev::im

using qz::dev::im::installGroups;
// The macro stands outside the namespaces, so the using declaration above is what lets it name
// installGroups without qualification.
QZ_DEV_MODULE(installGroups)
