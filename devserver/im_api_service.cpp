// The service API's requests that belong to people and push: custom IDs ("/svc/alias..."), contact
// cards, and push preferences and devices ("/svc/push/...").

#include <QRegularExpression>

#include "clock.h"
#include "dev_users.h"
#include "im_api.h"

namespace qz::dev::im {

namespace {

// A custom ID: 5 to 32 letters, digits and "_", starting with a letter (so it never looks like a
// user ID). Compared without letter case.
bool validCustomID(const QString& id) {
    // One letter plus 4 to 31 further characters gives the 5 to 32 in total: "ab_12" passes,
    // "abcd" is too short and "1abcd" starts with a digit. Being static, the pattern is compiled
    // once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{4,31}$"));
    return re.match(id).hasMatch();
}

void installService(DevServer& s) {
    ensureTables(s);
    s.db().exec("CREATE TABLE IF NOT EXISTS im_cards (code TEXT PRIMARY KEY, user_id TEXT NOT NULL, create_time INTEGER NOT NULL)");

    // ---- custom IDs ----
    s.route("POST", "/svc/alias", Auth::Im, [&s](Request& r) {
        const QString wish = str(r.json, "customID").trimmed();
        // An empty or blank wish gives the custom ID up, which frees it for others.
        if (wish.isEmpty()) {
            s.db().exec("DELETE FROM im_aliases WHERE user_id = ?", {r.userID});
        } else {
            if (!validCustomID(wish)) throw ApiError(Err::Args, {}, QStringLiteral("customID format"));
            const auto taken = s.db().row("SELECT user_id FROM im_aliases WHERE custom_key = ?", {wish.toLower()});
            // A hit on the user's own row is allowed, so "anna_1" can be changed to "Anna_1".
            if (taken && taken->value("user_id").toString() != r.userID) throw ApiError(Err::Duplicate);
            // REPLACE removes the user's previous row through the user_id key, so nobody holds two
            // custom IDs. It would just as well remove another user's row with the same
            // custom_key, so the check for a taken name has to come first.
            s.db().exec("INSERT OR REPLACE INTO im_aliases (user_id, custom_id, custom_key) VALUES (?, ?, ?)",
                        {r.userID, wish, wish.toLower()});
        }
        Json data = Json::object();
        data["customID"] = s8(wish);
        return Reply::ok(data);
    });

    s.route("POST", "/svc/alias/of", Auth::Im, [&s](Request& r) {
        Json map = Json::object();
        // Users without a custom ID are left out of the map rather than given an empty entry.
        for (const auto& id : strList(r.json, "userIDs"))
            if (const auto row = s.db().row("SELECT custom_id FROM im_aliases WHERE user_id = ?", {id}))
                map[s8(id)] = s8(row->value("custom_id").toString());
        Json data = Json::object();
        data["map"] = std::move(map);
        return Reply::ok(data);
    });

    s.route("POST", "/svc/alias/lookup", Auth::Im, [&s](Request& r) {
        const QString text = str(r.json, "q").trimmed();
        Json data = Json::object();
        // Matching uses the lower-case key, while the reply carries the owner's spelling. No match
        // is not an error: data is simply an empty object.
        if (const auto row = s.db().row("SELECT user_id, custom_id FROM im_aliases WHERE custom_key = ?", {text.toLower()})) {
            data["userID"] = s8(row->value("user_id").toString());
            data["customID"] = s8(row->value("custom_id").toString());
        }
        return Reply::ok(data);
    });

    s.route("POST", "/svc/card/resolve", Auth::Im, [&s](Request& r) {
        const QString code = str(r.json, "code");
        Json data = Json::object();
        // An unknown code gives an empty object. A known one always gives customID too, empty if
        // its user has none.
        if (const auto row = s.db().row("SELECT user_id FROM im_cards WHERE code = ?", {code})) {
            const QString uid = row->value("user_id").toString();
            data["userID"] = s8(uid);
            const auto alias = s.db().row("SELECT custom_id FROM im_aliases WHERE user_id = ?", {uid});
            data["customID"] = s8(alias ? alias->value("custom_id").toString() : QString());
        }
        return Reply::ok(data);
    });

    // ---- push ----
    s.route("POST", "/svc/push/desk", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const bool active = r.json.value("active", false) == true;
        // An upsert and not a REPLACE: REPLACE would write a whole new row and reset muted, alerts
        // and sound to their defaults. excluded stands for the row that was to be inserted.
        s.db().exec("INSERT INTO im_push (user_id, active, active_at) VALUES (?, ?, ?) "
                    "ON CONFLICT(user_id) DO UPDATE SET active = excluded.active, active_at = excluded.active_at",
                    {me, active ? 1 : 0, Clock::now()});
        return Reply::ok();
    });

    s.route("POST", "/svc/push/prefs", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QStringList muted = strList(r.json, "muted");
        Json list = Json::array();
        for (const auto& key : muted) list.push_back(s8(key));
        const bool alerts = r.json.value("alerts", true) != false;
        // Preferences are replaced as a set: a body without muted, alerts or sound stores an empty
        // list, alerts on and no sound. A client must therefore send all three each time. active
        // and active_at are not touched.
        s.db().exec("INSERT INTO im_push (user_id, muted, alerts, sound) VALUES (?, ?, ?, ?) "
                    "ON CONFLICT(user_id) DO UPDATE SET muted = excluded.muted, alerts = excluded.alerts, "
                    "sound = excluded.sound",
                    {me, QString::fromStdString(list.dump()), alerts ? 1 : 0, str(r.json, "sound")});
        return Reply::ok();
    });

    s.route("POST", "/svc/push/read", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString thread = str(r.json, "thread");
        if (thread.isEmpty()) throw ApiError(Err::Args);
        s.db().exec("INSERT INTO im_push_reads (user_id, thread, rid, at) VALUES (?, ?, ?, ?)",
                    {me, thread, str(r.json, "rid"), Clock::now()});
        return Reply::ok();
    });

    s.route("POST", "/svc/push/device", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString rid = str(r.json, "rid");
        if (rid.isEmpty()) throw ApiError(Err::Args);
        // Takes only the token's user off the device; other accounts registered under the same rid
        // stay.
        if (r.json.value("remove", false) == true)
            s.db().exec("DELETE FROM im_push_devices WHERE rid = ? AND user_id = ?", {rid, me});
        else
            s.db().exec("INSERT OR REPLACE INTO im_push_devices (rid, user_id, hide) VALUES (?, ?, ?)",
                        {rid, me, r.json.value("hide", false) == true ? 1 : 0});
        return Reply::ok();
    });

    // Sent without a token: it can only narrow the accounts a device already serves.
    s.route("POST", "/svc/push/device/keep", Auth::None, [&s](Request& r) {
        const QString rid = str(r.json, "rid");
        if (rid.isEmpty()) throw ApiError(Err::Args);
        // With a, b and c registered, keeping [a, d] leaves a alone: d is not added. An empty or
        // missing list removes every account from the device.
        const QStringList keep = strList(r.json, "userIDs");
        for (const auto& row : s.db().rows("SELECT user_id FROM im_push_devices WHERE rid = ?", {rid}))
            if (!keep.contains(row.value("user_id").toString()))
                s.db().exec("DELETE FROM im_push_devices WHERE rid = ? AND user_id = ?", {rid, row.value("user_id")});
        return Reply::ok();
    });
}

} // namespace

} // namespace qz::dev::im

using qz::dev::im::installService;
QZ_DEV_MODULE(installService)
