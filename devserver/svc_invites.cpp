// Invites of the service API: one-chat tickets bound to their target and to the chat they were sent
// to ("/svc/invite/ticket..."), and the public share codes of groups ("/svc/group/link...",
// "/svc/group/mode", "/svc/group/public/...").

#include "clock.h"
#include "im_api.h"
#include "svc_api.h"

namespace qz::dev::svc {

namespace {

using im::str;
using im::s8;

// Reads only whether the group row exists, not whether it was dismissed, so both callers run
// requireLiveGroup first. The member count is taken from the member table at each call, and
// "joined" is answered for the asking user.
Json groupInviteJson(DevServer& s, const QString& groupID, const QString& userID) {
    const auto g = s.db().row("SELECT * FROM im_groups WHERE group_id = ?", {groupID});
    if (!g) throw ApiError(Err::NotFound, QStringLiteral("GroupNotFoundError"));
    Json o = Json::object();
    o["groupID"] = s8(groupID);
    o["name"] = s8(g->value("name").toString());
    o["face"] = s8(g->value("face_url").toString());
    o["intro"] = s8(g->value("introduction").toString());
    o["members"] = s.db().scalar("SELECT COUNT(*) FROM im_group_members WHERE group_id = ?", {groupID}).toLongLong();
    o["joined"] = im::roleIn(s, groupID, userID) > 0;
    return o;
}

// Separates a group that is unknown (negative status) from one that was dismissed, so the client
// gets a different error for each.
void requireLiveGroup(DevServer& s, const QString& groupID) {
    const int status = im::groupStatus(s, groupID);
    if (status < 0) throw ApiError(Err::NotFound, QStringLiteral("GroupNotFoundError"));
    if (status == im::kGroupDismissed) throw ApiError(1304);
}

// Checks that the group is live but not that the user may enter; that is the caller's duty. OR
// IGNORE skips a row that collides with an existing key instead of raising an error.
void joinGroup(DevServer& s, const QString& groupID, const QString& userID, const QString& inviter) {
    requireLiveGroup(s, groupID);
    s.db().exec("INSERT OR IGNORE INTO im_group_members (group_id, user_id, role_level, join_time, nickname, mute_end, "
                "inviter_id) VALUES (?, ?, ?, ?, '', 0, ?)",
                {groupID, userID, im::kMember, Clock::now(), inviter});
}

// Whether the user belongs to the chat a ticket was sent to ("g:" group or "u:" direct chat).
bool inChat(DevServer& s, const QString& toKey, const QString& issuer, const QString& userID) {
    // mid(2) drops the prefix: "g:42" asks for the user's role in group "42". Membership is read
    // at the time of use, so a user who has left that chat can no longer use the ticket.
    if (toKey.startsWith(QLatin1String("g:"))) return im::roleIn(s, toKey.mid(2), userID) > 0;
    // A direct chat has two sides: the issuer, and the user named after the prefix.
    if (toKey.startsWith(QLatin1String("u:"))) return userID == issuer || userID == toKey.mid(2);
    return false;
}

// Answers the group's code and its public flag. Without a row the code is empty and public is
// false; with makeCode a missing row is first created with a fresh code, still private, then read
// back.
Json linkState(DevServer& s, const QString& groupID, bool makeCode) {
    auto row = s.db().row("SELECT code, public FROM svc_group_links WHERE group_id = ?", {groupID});
    if (!row && makeCode) {
        s.db().exec("INSERT INTO svc_group_links (group_id, code, public) VALUES (?, ?, 0)", {groupID, randomCode(16)});
        row = s.db().row("SELECT code, public FROM svc_group_links WHERE group_id = ?", {groupID});
    }
    Json o = Json::object();
    o["code"] = s8(row ? row->value("code").toString() : QString());
    o["public"] = row ? row->value("public").toBool() : false;
    return o;
}

// The query matches public rows only, so the code of a private group is refused with the same
// error as an unknown one. Switching the group back to public makes the same code work again.
QString groupOfCode(DevServer& s, const QString& code) {
    const auto row = s.db().row("SELECT group_id FROM svc_group_links WHERE code = ? AND public = 1", {code});
    if (code.isEmpty() || !row) throw ApiError(Err::NotFound, QStringLiteral("邀请已失效"));
    return row->value("group_id").toString();
}

QVariantMap ticketRow(DevServer& s, const Request& r) {
    const auto row = s.db().row("SELECT * FROM svc_tickets WHERE ticket = ?", {str(r.json, "ticket")});
    if (!row) throw ApiError(Err::NotFound, QStringLiteral("邀请已失效"));
    // Only the members of the chat it was sent to may use a ticket.
    if (!inChat(s, row->value("to_key").toString(), row->value("issuer").toString(), r.userID))
        throw ApiError(Err::NoPermission);
    return *row;
}

// Describes what the ticket leads to, as seen by the given user. Any kind other than "channel" is
// taken as a group, which holds because the issuing route stores only these two kinds.
Json ticketTarget(DevServer& s, const QVariantMap& t, const QString& userID) {
    Json data = Json::object();
    const QString target = t.value("target").toString();
    if (t.value("kind").toString() == QLatin1String("channel")) {
        const Json ch = channelJson(s, target, userID);
        if (ch.is_null()) throw ApiError(Err::NotFound, QStringLiteral("频道不存在"));
        data["channel"] = ch;
    } else {
        requireLiveGroup(s, target);
        data["group"] = groupInviteJson(s, target, userID);
    }
    return data;
}

// Creates both sets of tables before the routes that query them. The handlers keep a reference to
// the server, so it must outlive them.
void installInvites(DevServer& s) {
    ensureTables(s);
    im::ensureTables(s);

    s.route("POST", "/svc/invite/ticket", Auth::Im, [&s](Request& r) {
        const QString kind = str(r.json, "kind");
        const QString id = str(r.json, "id");
        const QString to = str(r.json, "to");
        if (kind == QLatin1String("channel")) {
            // Only the owner can issue a ticket for a channel, while any member can issue one for
            // a live group.
            if (channelRole(s, id, r.userID) != QLatin1String("owner")) throw ApiError(Err::NoPermission);
        } else if (kind == QLatin1String("group")) {
            requireLiveGroup(s, id);
            if (im::roleIn(s, id, r.userID) == 0) throw ApiError(Err::NoPermission);
        } else {
            throw ApiError(Err::Args, {}, QStringLiteral("kind"));
        }
        // The size check refuses a bare prefix: "g:" has two characters and fails, "g:7" has three
        // and passes.
        if (!(to.startsWith(QLatin1String("g:")) || to.startsWith(QLatin1String("u:"))) || to.size() < 3)
            throw ApiError(Err::Args, {}, QStringLiteral("to"));
        // The issuer must be in the chat that receives the ticket.
        if (to.startsWith(QLatin1String("g:")) && im::roleIn(s, to.mid(2), r.userID) == 0) throw ApiError(Err::NoPermission);
        const QString ticket = randomCode(24);
        s.db().exec("INSERT INTO svc_tickets (ticket, kind, target, to_key, issuer, at) VALUES (?, ?, ?, ?, ?, ?)",
                    {ticket, kind, id, to, r.userID, Clock::now()});
        Json data = Json::object();
        data["ticket"] = s8(ticket);
        return Reply::ok(data);
    });

    s.route("POST", "/svc/invite/ticket/info", Auth::Im, [&s](Request& r) {
        return Reply::ok(ticketTarget(s, ticketRow(s, r), r.userID));
    });

    s.route("POST", "/svc/invite/ticket/accept", Auth::Im, [&s](Request& r) {
        // ticketRow comes first, so nobody outside the receiving chat gets as far as joining. The
        // ticket row is not changed here, so the other members of that chat can accept it too.
        const QVariantMap t = ticketRow(s, r);
        const QString target = t.value("target").toString();
        if (t.value("kind").toString() == QLatin1String("channel")) {
            if (channelJson(s, target, r.userID).is_null() || s.db().scalar("SELECT dismissed FROM svc_channels WHERE id = ?",
                                                                           {target}).toBool())
                throw ApiError(Err::NotFound, QStringLiteral("频道不存在"));
            // Only a user without a role is subscribed, so an owner or subscriber who accepts
            // keeps the role they have.
            if (channelRole(s, target, r.userID).isEmpty()) subscribe(s, target, r.userID);
        } else {
            joinGroup(s, target, r.userID, t.value("issuer").toString());
        }
        // Built after the join, so a group answer already counts the new member and says "joined".
        return Reply::ok(ticketTarget(s, t, r.userID));
    });

    s.route("POST", "/svc/group/link", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        requireLiveGroup(s, groupID);
        if (im::roleIn(s, groupID, r.userID) == 0) throw ApiError(1303);
        // Passes false so that looking at the link never creates one; a group without a row
        // answers an empty code.
        return Reply::ok(linkState(s, groupID, false));
    });

    s.route("POST", "/svc/group/link/reset", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        requireLiveGroup(s, groupID);
        if (im::roleIn(s, groupID, r.userID) < im::kAdmin) throw ApiError(Err::NoPermission);
        // Makes sure there is a row for the UPDATE to hit. On a first reset the code created here
        // is replaced at once by the next one; the public flag is left as it was, and the old code
        // stops matching.
        linkState(s, groupID, true);
        s.db().exec("UPDATE svc_group_links SET code = ? WHERE group_id = ?", {randomCode(16), groupID});
        return Reply::ok(linkState(s, groupID, false));
    });

    s.route("POST", "/svc/group/mode", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        requireLiveGroup(s, groupID);
        if (im::roleIn(s, groupID, r.userID) < im::kAdmin) throw ApiError(Err::NoPermission);
        const auto pub = r.json.find("public");
        // Accepts only a real JSON boolean: a missing field, 1 or "true" is refused before a row
        // is created.
        if (pub == r.json.end() || !pub->is_boolean()) throw ApiError(Err::Args);
        linkState(s, groupID, true);
        s.db().exec("UPDATE svc_group_links SET public = ? WHERE group_id = ?", {pub->get<bool>(), groupID});
        return Reply::ok(linkState(s, groupID, false));
    });

    s.route("POST", "/svc/group/public/info", Auth::Im, [&s](Request& r) {
        const QString groupID = groupOfCode(s, str(r.json, "code"));
        requireLiveGroup(s, groupID);
        return Reply::ok(groupInviteJson(s, groupID, r.userID));
    });

    s.route("POST", "/svc/group/public/join", Auth::Im, [&s](Request& r) {
        const QString groupID = groupOfCode(s, str(r.json, "code"));
        // A removal blocks only those who are not members now. The ticket route does not look at
        // this table, so a ticket from a member is the way back that the error text speaks of.
        if (im::roleIn(s, groupID, r.userID) == 0 &&
            s.db().row("SELECT 1 FROM im_group_removed WHERE group_id = ? AND user_id = ?", {groupID, r.userID}))
            throw ApiError(Err::NoPermission, QStringLiteral("你被移出过这个群，需要群成员重新邀请"));
        // A public code names no issuer, so the inviter is left empty.
        joinGroup(s, groupID, r.userID, QString());
        Json data = Json::object();
        data["groupID"] = s8(groupID);
        return Reply::ok(data);
    });
}

} // namespace

QZ_DEV_MODULE(installInvites)

} // namespace qz::dev::svc
