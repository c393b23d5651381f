// Account and group standing probes ("/svc/account/state", "/svc/account/states",
// "/svc/group/states", open without a token) and group-message reports ("/svc/report").

#include "clock.h"
#include "dev_users.h"
#include "im_api.h"
#include "svc_api.h"

namespace qz::dev::svc {

namespace {

using im::str;
using im::s8;

// A user without a row counts as "normal" with both times 0, so accounts need no entry until
// something is recorded about them.
Json standingJson(DevServer& s, const QString& userID) {
    const auto row = s.db().row("SELECT * FROM svc_standing WHERE user_id = ?", {userID});
    Json o = Json::object();
    o["status"] = s8(row ? row->value("status").toString() : QStringLiteral("normal"));
    o["until"] = row ? row->value("until").toLongLong() : 0;
    o["reset"] = row ? row->value("reset").toLongLong() : 0;
    return o;
}

// Refuses an oversized list as a whole instead of cutting it: 1000 IDs pass, 1001 fail. The limit
// matters because the callers run at least one query for each ID.
QStringList idsOf(const Request& r, const char* key) {
    const QStringList ids = im::strList(r.json, key);
    if (ids.size() > 1000) throw ApiError(Err::Args, {}, QStringLiteral("too many IDs"));
    return ids;
}

void installStanding(DevServer& s) {
    ensureTables(s);
    im::ensureTables(s);
    const RouteOptions open{.needOperationID = false, .needJsonBody = true};

    s.route("GET", "/svc/account/state", Auth::None, [&s](Request& r) {
        // Full decoding turns "%40" in an address back into "@" before the lookup. When both
        // parameters are given, userID wins and the email is not looked at.
        QString userID = r.query.queryItemValue(QStringLiteral("userID"), QUrl::FullyDecoded).trimmed();
        const QString email = r.query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed();
        if (userID.isEmpty() && email.isEmpty()) throw ApiError(Err::Args);
        if (userID.isEmpty()) {
            const auto user = s.users().byEmail(email);
            // An address without an account: nothing is known against it.
            if (!user) return Reply::ok(standingJson(s, QString()));
            userID = user->userID;
        }
        return Reply::ok(standingJson(s, userID));
    });

    s.route("POST", "/svc/account/states", Auth::None, [&s](Request& r) {
        Json states = Json::object();
        // Keyed by ID, so a repeated ID gives one entry, and an ID without a standing row still
        // gets a "normal" one.
        for (const QString& id : idsOf(r, "userIDs")) states[s8(id)] = standingJson(s, id);
        Json data = Json::object();
        data["states"] = states;
        return Reply::ok(data);
    }, open);

    s.route("POST", "/svc/group/states", Auth::None, [&s](Request& r) {
        Json states = Json::object();
        // Read once, so every group in the answer is judged at the same moment. A mute that ends
        // exactly now counts as over.
        const qint64 now = Clock::now();
        for (const QString& id : idsOf(r, "groupIDs")) {
            // Unknown groups are left out of the answer rather than failing the whole request.
            if (im::groupStatus(s, id) < 0) continue;
            Json muted = Json::array();
            for (const auto& row : s.db().rows("SELECT user_id FROM im_group_members WHERE group_id = ? AND mute_end > ? "
                                               "ORDER BY user_id",
                                               {id, now}))
                muted.push_back(s8(row.value("user_id").toString()));
            const auto hold = s.db().row("SELECT hold FROM svc_group_holds WHERE group_id = ?", {id});
            Json o = Json::object();
            o["adminMuted"] = muted;
            o["hold"] = s8(hold ? hold->value("hold").toString() : QString());
            states[s8(id)] = o;
        }
        Json data = Json::object();
        data["states"] = states;
        return Reply::ok(data);
    }, open);

    s.route("POST", "/svc/report", Auth::Im, [&s](Request& r) {
        const QString groupID = str(r.json, "groupID");
        if (groupID.isEmpty() || str(r.json, "messageID").isEmpty()) throw ApiError(Err::Args);
        if (str(r.json, "reason").trimmed().isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("reason"));
        // Only a member sees the group's messages, so only a member reports them.
        if (im::roleIn(s, groupID, r.userID) == 0) throw ApiError(Err::NoPermission);
        // A sliding window of 3,600,000 ms, not a clock hour. With 20 reports inside it the next
        // one is refused, and room returns as the oldest ones age out. Refused attempts are not
        // stored, so retrying does not lengthen the wait.
        const qint64 hourAgo = Clock::now() - 3600 * 1000;
        if (s.db().scalar("SELECT COUNT(*) FROM svc_reports WHERE reporter = ? AND at > ?", {r.userID, hourAgo}).toLongLong() >= 20)
            throw ApiError(Err::Args, QStringLiteral("举报太频繁，请稍后再试"));
        // Keeps the request body as it came; the group, message and reason are stored only inside
        // it.
        s.db().exec("INSERT INTO svc_reports (kind, reporter, body, at) VALUES ('group', ?, ?, ?)",
                    {r.userID, QString::fromUtf8(r.body), Clock::now()});
        return Reply::ok();
    });
}

} // namespace

// Replaces the whole row, the reset time included, so a caller who wants to keep an earlier reset
// must pass it again.
void setStanding(DevServer& s, const QString& userID, const QString& status, qint64 until, qint64 reset) {
    ensureTables(s);
    s.db().exec("INSERT OR REPLACE INTO svc_standing (user_id, status, until, reset) VALUES (?, ?, ?, ?)",
                {userID, status, until, reset});
}

// Touches only the reset time of an existing row: status and until survive, so a reset does not
// lift a restriction. Without a row it starts one as "normal".
void noteReset(DevServer& s, const QString& userID, qint64 at) {
    ensureTables(s);
    s.db().exec("INSERT INTO svc_standing (user_id, status, until, reset) VALUES (?, 'normal', 0, ?) "
                "ON CONFLICT(user_id) DO UPDATE SET reset = excluded.reset",
                {userID, at});
}

// A group has one hold at a time; a new one takes the place of the old.
void setGroupHold(DevServer& s, const QString& groupID, const QString& hold) {
    ensureTables(s);
    s.db().exec("INSERT OR REPLACE INTO svc_group_holds (group_id, hold) VALUES (?, ?)", {groupID, hold});
}

QZ_DEV_MODULE(installStanding)

} // namespace qz::dev::svc
