// Users, friends, friend requests and the blacklist of the IM server's HTTP API. The acting user is
// always the token's; a body naming someone else is refused.

#include "im_api.h"

#include "clock.h"
#include "dev_users.h"
#include "im_gateway.h"

namespace qz::dev::im {

namespace {
// JSON strings hold UTF-8, which is what fromStdString expects, so no other conversion is needed.
QString q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

// Can run any number of times, because IF NOT EXISTS leaves a table that is already there alone.
// That is why areFriends and hasBlocked call it before each lookup and work even if installPeople
// has not run yet. It also means that a column added here does not reach a database that already
// has the table.
void ensureTables(DevServer& s) {
    auto& db = s.db();
    // Friendship is stored per direction: a row says that owner_id lists friend_id, and a mutual
    // friendship is two rows. One can remain without the other after delete_friend. The primary
    // key allows one row per direction, which befriend relies on.
    db.exec("CREATE TABLE IF NOT EXISTS im_friends (owner_id TEXT NOT NULL, friend_id TEXT NOT NULL, "
            "remark TEXT NOT NULL DEFAULT '', create_time INTEGER NOT NULL, PRIMARY KEY (owner_id, friend_id))");
    // One row per ordered pair, so A asking B and B asking A are two separate requests.
    // handle_result is 0 while the request waits, then 1 for accepted or -1 for refused;
    // handle_time stays 0 until then.
    db.exec("CREATE TABLE IF NOT EXISTS im_friend_requests (from_id TEXT NOT NULL, to_id TEXT NOT NULL, "
            "req_msg TEXT NOT NULL DEFAULT '', handle_result INTEGER NOT NULL DEFAULT 0, handle_msg TEXT NOT NULL "
            "DEFAULT '', create_time INTEGER NOT NULL, handle_time INTEGER NOT NULL DEFAULT 0, ex TEXT NOT NULL "
            "DEFAULT '', PRIMARY KEY (from_id, to_id))");
    db.exec("CREATE TABLE IF NOT EXISTS im_blacks (owner_id TEXT NOT NULL, black_id TEXT NOT NULL, "
            "create_time INTEGER NOT NULL, ex TEXT NOT NULL DEFAULT '', PRIMARY KEY (owner_id, black_id))");
    db.exec("CREATE TABLE IF NOT EXISTS im_groups (group_id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
            "notification TEXT NOT NULL DEFAULT '', introduction TEXT NOT NULL DEFAULT '', face_url TEXT NOT NULL "
            "DEFAULT '', ex TEXT NOT NULL DEFAULT '', owner_id TEXT NOT NULL, creator_id TEXT NOT NULL, "
            "create_time INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 0, group_type INTEGER NOT NULL DEFAULT 2, "
            "need_verification INTEGER NOT NULL DEFAULT 0, look_member_info INTEGER NOT NULL DEFAULT 0, "
            "apply_member_friend INTEGER NOT NULL DEFAULT 0)");
    db.exec("CREATE TABLE IF NOT EXISTS im_group_members (group_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "role_level INTEGER NOT NULL, join_time INTEGER NOT NULL, nickname TEXT NOT NULL DEFAULT '', "
            "mute_end INTEGER NOT NULL DEFAULT 0, inviter_id TEXT NOT NULL DEFAULT '', PRIMARY KEY (group_id, user_id))");
    // Members an admin removed: a public code no longer lets them back in on their own.
    db.exec("CREATE TABLE IF NOT EXISTS im_group_removed (group_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "PRIMARY KEY (group_id, user_id))");
    db.exec("CREATE TABLE IF NOT EXISTS im_group_offers (group_id TEXT NOT NULL, inviter_id TEXT NOT NULL, "
            "invitee_id TEXT NOT NULL, create_time INTEGER NOT NULL, PRIMARY KEY (group_id, inviter_id, invitee_id))");
    // custom_id keeps the spelling the user chose and custom_key its lower-case form. The UNIQUE
    // constraint on the key stops two users from owning names that differ only in letter case.
    db.exec("CREATE TABLE IF NOT EXISTS im_aliases (user_id TEXT PRIMARY KEY, custom_id TEXT NOT NULL, "
            "custom_key TEXT NOT NULL UNIQUE)");
    // The row may be created by either the desk or the prefs route, each of which inserts only its
    // own columns, so every other column needs a default. muted holds a JSON array as text, hence
    // '[]'.
    db.exec("CREATE TABLE IF NOT EXISTS im_push (user_id TEXT PRIMARY KEY, muted TEXT NOT NULL DEFAULT '[]', "
            "alerts INTEGER NOT NULL DEFAULT 1, sound TEXT NOT NULL DEFAULT '', active INTEGER NOT NULL DEFAULT 0, "
            "active_at INTEGER NOT NULL DEFAULT 0)");
    // The key is the pair, so one device can serve several accounts, each with its own hide flag.
    db.exec("CREATE TABLE IF NOT EXISTS im_push_devices (rid TEXT NOT NULL, user_id TEXT NOT NULL, hide INTEGER "
            "NOT NULL DEFAULT 0, PRIMARY KEY (rid, user_id))");
    // There is no key: every report of a read thread is a new row.
    db.exec("CREATE TABLE IF NOT EXISTS im_push_reads (user_id TEXT NOT NULL, thread TEXT NOT NULL, rid TEXT NOT "
            "NULL DEFAULT '', at INTEGER NOT NULL)");
}

// Tests one direction only, whether owner lists friendID. For a mutual friendship call it twice
// with the users swapped, as get_users_status does.
bool areFriends(DevServer& s, const QString& owner, const QString& friendID) {
    ensureTables(s);
    return s.db().row("SELECT 1 FROM im_friends WHERE owner_id = ? AND friend_id = ?", {owner, friendID}).has_value();
}

// Tells whether owner has blacklisted other, so the order matters: to learn if B refuses A, pass B
// first.
bool hasBlocked(DevServer& s, const QString& owner, const QString& other) {
    ensureTables(s);
    return s.db().row("SELECT 1 FROM im_blacks WHERE owner_id = ? AND black_id = ?", {owner, other}).has_value();
}

// A missing key, a null and a non-object all read as an empty string, so callers cannot tell
// "absent" from "empty". An integer is accepted as its decimal text, 42 as "42"; a boolean, a
// fraction, a list or an object throws Args.
QString str(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return q(it->get<std::string>());
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    throw ApiError(Err::Args, {}, QStringLiteral("%1 is not a string").arg(QString::fromLatin1(key)));
}

// Absent or null gives the fallback, but a present value of the wrong kind throws instead of
// falling back. A string counts if all of it parses: "15" gives 15, while "15x", 1.5 and true
// throw Args.
qint64 num(const Json& obj, const char* key, qint64 fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        const qint64 n = q(it->get<std::string>()).toLongLong(&ok);
        if (ok) return n;
    }
    throw ApiError(Err::Args, {}, QStringLiteral("%1 is not a number").arg(QString::fromLatin1(key)));
}

// An absent or null list reads as empty, so callers that need at least one entry must check for
// it. A single non-string entry rejects the whole list; unlike in str, numbers are not converted.
// Order and duplicates are kept.
QStringList strList(const Json& obj, const char* key) {
    QStringList out;
    if (!obj.is_object()) return out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return out;
    if (!it->is_array()) throw ApiError(Err::Args, {}, QStringLiteral("%1 is not a list").arg(QString::fromLatin1(key)));
    for (const auto& e : *it) {
        if (!e.is_string()) throw ApiError(Err::Args, {}, QStringLiteral("%1 holds a non-string").arg(QString::fromLatin1(key)));
        out.append(q(e.get<std::string>()));
    }
    return out;
}

// Ties a request to the token: the body must name the token's own user under the key this route
// uses. An empty ID throws Args and another user's ID NoPermission, so handlers can use the result
// as the acting user from there on.
QString requireSelf(const Request& r, const char* key) {
    const QString id = str(r.json, key);
    if (id.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("%1 is empty").arg(QString::fromLatin1(key)));
    if (id != r.userID) throw ApiError(Err::NoPermission, {}, QStringLiteral("%1 is not the token's user").arg(QString::fromLatin1(key)));
    return id;
}

// Turns a page number that counts from 1 into OFFSET and LIMIT for SQL. Page 3 with 20 per page
// gives offset 40 and limit 20.
Page pageOf(const Json& body) {
    const Json p = body.value("pagination", Json::object());
    // The fallback 0 fails the check below, so a body without pagination is refused rather than
    // given a default page.
    const qint64 number = num(p, "pageNumber", 0), show = num(p, "showNumber", 0);
    if (number < 1 || show < 1) throw ApiError(Err::Args, {}, QStringLiteral("pagination is invalid"));
    // The cap of 100000 must apply to the offset as well as the limit. With showNumber 250000,
    // page 2 then starts at 100000, right where page 1 ended; an uncapped offset would skip 150000
    // rows.
    return {int((number - 1) * std::min<qint64>(show, 100000)), int(std::min<qint64>(show, 100000))};
}

// An unknown user gives a null Json, not an error, so callers test is_object() before reading
// fields from it.
Json userInfo(DevServer& s, const QString& userID) {
    const auto u = s.users().byID(userID);
    return u ? u->publicInfo() : Json();
}

namespace {

// Builds the wire form of one im_friend_requests row. Names and faces are looked up now and not
// stored with the request, so they follow later profile changes; a user who is not found gets
// empty strings.
Json requestJson(DevServer& s, const QVariantMap& row) {
    const QString from = row.value("from_id").toString(), to = row.value("to_id").toString();
    const Json fromInfo = userInfo(s, from), toInfo = userInfo(s, to);
    Json e = Json::object();
    e["fromUserID"] = s8(from);
    e["fromNickname"] = fromInfo.is_object() ? fromInfo.value("nickname", "") : "";
    e["fromFaceURL"] = fromInfo.is_object() ? fromInfo.value("faceURL", "") : "";
    e["toUserID"] = s8(to);
    e["toNickname"] = toInfo.is_object() ? toInfo.value("nickname", "") : "";
    e["toFaceURL"] = toInfo.is_object() ? toInfo.value("faceURL", "") : "";
    e["handleResult"] = row.value("handle_result").toInt();
    e["reqMsg"] = s8(row.value("req_msg").toString());
    e["createTime"] = row.value("create_time").toLongLong();
    // Only the recipient can answer a request, since add_friend_response matches to_id against the
    // token's user. The handler is therefore to, or empty while the request waits.
    e["handlerUserID"] = row.value("handle_result").toInt() != 0 ? s8(to) : "";
    e["handleMsg"] = s8(row.value("handle_msg").toString());
    e["handleTime"] = row.value("handle_time").toLongLong();
    e["ex"] = s8(row.value("ex").toString());
    return e;
}

// Adds one direction only. OR IGNORE keeps an existing row with its remark and create_time, so
// repeating the call does not wipe what the owner wrote.
void befriend(DevServer& s, const QString& owner, const QString& other) {
    s.db().exec("INSERT OR IGNORE INTO im_friends (owner_id, friend_id, remark, create_time) VALUES (?, ?, '', ?)",
                {owner, other, Clock::now()});
}

// Creates the tables, loads the seeded friendships and registers the routes. Seeding depends on
// freshDatabase(), so friendships deleted in a database already in use are not brought back by the
// seed.
void installPeople(DevServer& s) {
    ensureTables(s);
    // contains has to come before []: on a missing key, [] inserts a null into a mutable JSON
    // object and is undefined on a const one.
    if (s.freshDatabase() && s.seed().contains("friends") && s.seed()["friends"].is_array()) {
        for (const auto& pair : s.seed()["friends"]) {
            // An entry must be a list of exactly two strings. A malformed one is skipped and the
            // rest still load.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
            // Both directions are written, as areFriends reads each one separately.
            befriend(s, q(pair[0].get<std::string>()), q(pair[1].get<std::string>()));
            befriend(s, q(pair[1].get<std::string>()), q(pair[0].get<std::string>()));
        }
    }

    // ---- users ----
    s.route("POST", "/api/user/get_users_info", Auth::Im, [&s](Request& r) {
        Json list = Json::array();
        // Unknown IDs are left out, so the reply can be shorter than the request and must be
        // matched by userID, not by position.
        for (const auto& id : strList(r.json, "userIDs"))
            if (const Json info = userInfo(s, id); info.is_object()) list.push_back(info);
        Json data = Json::object();
        data["usersInfo"] = std::move(list);
        return Reply::ok(data);
    });

    // The status of every user for the app manager only, as the real server has it: an
    // ordinary user's token is refused. Users ask get_users_status below.
    s.route("POST", "/api/user/get_users_online_status", Auth::Im, [](Request&) -> Reply {
        throw ApiError(Err::NoPermission, {}, QStringLiteral("only app manager"));
    });

    // Who is connected to the gateway now (and not in the background), by platform. Told of
    // oneself and of mutual friends who have not blacklisted the asker; anyone else reads
    // offline, so a removed or blocking friend's presence does not leak.
    s.route("POST", "/api/user/get_users_status", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        Json list = Json::array();
        for (const auto& id : strList(r.json, "userIDs")) {
            // hasBlocked asks whether the other user blocked the asker; the asker's own blacklist
            // plays no part here.
            const bool told =
                id == me || (areFriends(s, me, id) && areFriends(s, id, me) && !hasBlocked(s, id, me));
            // Stays empty for someone the asker may not see, which makes the answer identical to
            // that for a user who is offline.
            QList<int> platforms;
            if (told)
                for (const ImGatewayHub::Connection& c : ImGatewayHub::of(s).connections(id))
                    if (!c.background && !platforms.contains(c.platformID)) platforms << c.platformID;
            Json o = Json::object();
            o["userID"] = s8(id);
            o["status"] = platforms.isEmpty() ? 0 : 1;
            Json ids = Json::array();
            for (int p : platforms) ids.push_back(p);
            o["platformIDs"] = std::move(ids);
            list.push_back(std::move(o));
        }
        Json data = Json::object();
        data["statusList"] = std::move(list);
        return Reply::ok(data);
    });

    s.route("POST", "/api/user/update_user_info", Auth::Im, [&s](Request& r) {
        const Json info = r.json.value("userInfo", Json());
        if (!info.is_object()) throw ApiError(Err::Args, {}, QStringLiteral("userInfo is missing"));
        // The ID sits inside userInfo, where requireSelf does not look, so the check is made here.
        // An empty ID also ends in NoPermission.
        const QString uid = str(info, "userID");
        if (uid != r.userID) throw ApiError(Err::NoPermission);
        // A value left unset marks a field that is not to be changed. An empty nickname counts as
        // not sent, whereas an empty or null faceURL or ex is passed on as an empty string.
        std::optional<QString> nickname, face, ex;
        if (info.contains("nickname") && !str(info, "nickname").isEmpty()) nickname = str(info, "nickname");
        if (info.contains("faceURL")) face = str(info, "faceURL");
        if (info.contains("ex")) ex = str(info, "ex");
        s.users().update(uid, nickname, face, ex);
        return Reply::ok();
    });

    // ---- friends ----
    s.route("POST", "/api/friend/get_friend_list", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const Page page = pageOf(r.json);
        // Counts the whole list and not the page, so a client knows when it has fetched
        // everything.
        const qint64 total = s.db().scalar("SELECT COUNT(*) FROM im_friends WHERE owner_id = ?", {me}).toLongLong();
        Json list = Json::array();
        // friend_id breaks ties between rows with the same create_time. Without it their order
        // could change between two queries, and paging could repeat or miss a friend.
        for (const auto& row : s.db().rows("SELECT friend_id, remark, create_time FROM im_friends WHERE owner_id = ? "
                                           "ORDER BY create_time, friend_id LIMIT ? OFFSET ?",
                                           {me, page.limit, page.offset})) {
            Json e = Json::object();
            e["ownerUserID"] = s8(me);
            e["remark"] = s8(row.value("remark").toString());
            e["createTime"] = row.value("create_time").toLongLong();
            Json info = userInfo(s, row.value("friend_id").toString());
            // A friend without a user record still gets an entry holding just the ID, so the
            // entries over all pages add up to total.
            e["friendUser"] = info.is_object() ? info : Json::object({{"userID", s8(row.value("friend_id").toString())}});
            // addSource, operatorUserID and ex are not stored for a friendship and are filled with
            // fixed values or the owner.
            e["addSource"] = 1;
            e["operatorUserID"] = s8(me);
            e["ex"] = "";
            list.push_back(std::move(e));
        }
        Json data = Json::object();
        data["friendsInfo"] = std::move(list);
        data["total"] = total;
        return Reply::ok(data);
    });

    s.route("POST", "/api/friend/add_friend", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "fromUserID");
        const QString to = str(r.json, "toUserID");
        if (to.isEmpty()) throw ApiError(Err::Args);
        if (to == me) throw ApiError(1203);
        if (!s.users().byID(to)) throw ApiError(Err::UserNotFound);
        if (hasBlocked(s, to, me)) throw ApiError(1204);
        // Refused only when both directions exist. Someone whose friend deleted them, or who
        // deleted a friend, can therefore ask again.
        if (areFriends(s, me, to) && areFriends(s, to, me)) throw ApiError(1201);
        // Asking again replaces the pair's row: it returns to waiting with a new time, and an
        // earlier answer is erased. A refused request can thus be repeated, and an earlier
        // acceptance in this row no longer counts for import_friend.
        s.db().exec("INSERT OR REPLACE INTO im_friend_requests (from_id, to_id, req_msg, handle_result, handle_msg, "
                    "create_time, handle_time, ex) VALUES (?, ?, ?, 0, '', ?, 0, ?)",
                    {me, to, str(r.json, "reqMsg"), Clock::now(), str(r.json, "ex")});
        return Reply::ok();
    });

    s.route("POST", "/api/friend/add_friend_response", Auth::Im, [&s](Request& r) {
        // The one who answers is the recipient, so the token is checked against toUserID;
        // fromUserID merely selects the request.
        const QString me = requireSelf(r, "toUserID");
        const QString from = str(r.json, "fromUserID");
        const qint64 result = num(r.json, "handleResult");
        if (result != 1 && result != -1) throw ApiError(Err::Args, {}, QStringLiteral("handleResult must be 1 or -1"));
        const auto row = s.db().row("SELECT handle_result FROM im_friend_requests WHERE from_id = ? AND to_id = ?", {from, me});
        if (!row) throw ApiError(Err::NotFound);
        // An answer is final until add_friend resets the row to 0.
        if (row->value("handle_result").toInt() != 0) throw ApiError(Err::Duplicate, {}, QStringLiteral("already handled"));
        // The answer and both friend rows belong together. If they were written separately, a
        // failure in between could leave an accepted request with no friendship or half of one.
        s.db().transaction([&] {
            s.db().exec("UPDATE im_friend_requests SET handle_result = ?, handle_msg = ?, handle_time = ? "
                        "WHERE from_id = ? AND to_id = ?",
                        {result, str(r.json, "handleMsg"), Clock::now(), from, me});
            if (result == 1) {
                befriend(s, me, from);
                befriend(s, from, me);
            }
        });
        return Reply::ok();
    });

    // Shared by the two routes below, which differ in the column matched and in the reply's key.
    // They capture it by value, because this local is gone once installPeople returns.
    auto applyList = [&s](Request& r, bool incoming, const char* key) {
        const QString me = requireSelf(r, "userID");
        const Page page = pageOf(r.json);
        // A column name cannot be bound to a ?, so it goes into the SQL text. It must stay one of
        // these two literals; values from the request are bound.
        const QString col = incoming ? QStringLiteral("to_id") : QStringLiteral("from_id");
        const qint64 total =
            s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM im_friend_requests WHERE %1 = ?").arg(col), {me}).toLongLong();
        Json list = Json::array();
        // Newest first, the reverse of the friend list. A repeated request moves to the top
        // because add_friend renews create_time.
        for (const auto& row : s.db().rows(QStringLiteral("SELECT * FROM im_friend_requests WHERE %1 = ? "
                                                          "ORDER BY create_time DESC LIMIT ? OFFSET ?")
                                               .arg(col),
                                           {me, page.limit, page.offset}))
            list.push_back(requestJson(s, row));
        Json data = Json::object();
        data[key] = std::move(list);
        data["total"] = total;
        return Reply::ok(data);
    };
    // JSON keys are case-sensitive, and this list's key starts with a capital while the one below
    // does not, so a client must read each by its own spelling.
    s.route("POST", "/api/friend/get_friend_apply_list", Auth::Im,
            [applyList](Request& r) { return applyList(r, true, "FriendRequests"); });
    s.route("POST", "/api/friend/get_self_friend_apply_list", Auth::Im,
            [applyList](Request& r) { return applyList(r, false, "friendRequests"); });

    // Completes a friendship from the owner's side; only when the other side agreed (accepted a
    // request between the two, or already lists the owner as a friend).
    s.route("POST", "/api/friend/import_friend", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "ownerUserID");
        const QStringList ids = strList(r.json, "friendUserIDs");
        if (ids.isEmpty()) throw ApiError(Err::Args);
        // Every ID is checked before the first row is written, so one bad ID leaves the whole list
        // unimported.
        for (const auto& id : ids) {
            if (id == me) throw ApiError(1203);
            if (!s.users().byID(id)) throw ApiError(Err::UserNotFound);
            // A request accepted in either direction is enough. delete_friend leaves requests
            // alone, so an owner who deleted a friend can restore the entry without asking again.
            const bool agreed =
                areFriends(s, id, me) ||
                s.db().row("SELECT 1 FROM im_friend_requests WHERE ((from_id = ? AND to_id = ?) OR (from_id = ? AND "
                           "to_id = ?)) AND handle_result = 1",
                           {me, id, id, me});
            if (!agreed) throw ApiError(Err::NoPermission, {}, QStringLiteral("the other side has not agreed"));
        }
        // Writes the owner's direction only; the other user's list is not touched.
        for (const auto& id : ids) befriend(s, me, id);
        return Reply::ok();
    });

    s.route("POST", "/api/friend/delete_friend", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "ownerUserID");
        const QString other = str(r.json, "friendUserID");
        if (!areFriends(s, me, other)) throw ApiError(1202);
        // Removes the owner's row and the remark in it. The other user still lists the owner, so
        // the friendship becomes one-sided: each reads as offline to the other, and add_friend is
        // open again.
        s.db().exec("DELETE FROM im_friends WHERE owner_id = ? AND friend_id = ?", {me, other});
        return Reply::ok();
    });

    s.route("POST", "/api/friend/set_friend_remark", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "ownerUserID");
        const QString other = str(r.json, "friendUserID");
        // Without this check the UPDATE would match no row and still report success.
        if (!areFriends(s, me, other)) throw ApiError(1202);
        s.db().exec("UPDATE im_friends SET remark = ? WHERE owner_id = ? AND friend_id = ?", {str(r.json, "remark"), me, other});
        return Reply::ok();
    });

    // ---- blacklist ----
    s.route("POST", "/api/friend/add_black", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "ownerUserID");
        const QString other = str(r.json, "blackUserID");
        if (other.isEmpty() || other == me) throw ApiError(Err::Args);
        if (!s.users().byID(other)) throw ApiError(Err::UserNotFound);
        // Blocking someone twice succeeds and keeps the first time and ex. Friend rows are left as
        // they are: the blacklist is consulted separately, by add_friend, get_users_status and the
        // gateway's send path.
        s.db().exec("INSERT OR IGNORE INTO im_blacks (owner_id, black_id, create_time, ex) VALUES (?, ?, ?, ?)",
                    {me, other, Clock::now(), str(r.json, "ex")});
        return Reply::ok();
    });

    s.route("POST", "/api/friend/remove_black", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "ownerUserID");
        const QString other = str(r.json, "blackUserID");
        // Unlike add_black, repeating this fails: an entry that is not there gives NotFound.
        if (!hasBlocked(s, me, other)) throw ApiError(Err::NotFound);
        s.db().exec("DELETE FROM im_blacks WHERE owner_id = ? AND black_id = ?", {me, other});
        return Reply::ok();
    });

    s.route("POST", "/api/friend/get_black_list", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const Page page = pageOf(r.json);
        const qint64 total = s.db().scalar("SELECT COUNT(*) FROM im_blacks WHERE owner_id = ?", {me}).toLongLong();
        Json list = Json::array();
        for (const auto& row : s.db().rows("SELECT * FROM im_blacks WHERE owner_id = ? ORDER BY create_time LIMIT ? OFFSET ?",
                                           {me, page.limit, page.offset})) {
            Json e = Json::object();
            e["ownerUserID"] = s8(me);
            e["createTime"] = row.value("create_time").toLongLong();
            Json info = userInfo(s, row.value("black_id").toString());
            // As in the friend list, a user without a record is still shown, by ID alone.
            e["blackUserInfo"] = info.is_object() ? info : Json::object({{"userID", s8(row.value("black_id").toString())}});
            e["addSource"] = 1;
            e["operatorUserID"] = s8(me);
            e["ex"] = s8(row.value("ex").toString());
            list.push_back(std::move(e));
        }
        Json data = Json::object();
        data["blacks"] = std::move(list);
        data["total"] = total;
        return Reply::ok(data);
    });
}

} // namespace

} // namespace qz::dev::im

using qz::dev::im::installPeople;
// The macro stands outside all namespaces, so the using declaration above makes the function's
// short name visible here.
QZ_DEV_MODULE(installPeople)
