// Channels of the service API ("/svc/channel/..."): an owner who posts, subscribers who read, react
// and are counted as viewers. Every change of a channel raises its version ("ver"); each post keeps
// the version of its last change, so sync sends exactly what changed since the version a client
// holds, or the newest page with a reset when that version can no longer be diffed.

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <limits>

#include "clock.h"
#include "dev_users.h"
#include "im_api.h"
#include "svc_api.h"

namespace qz::dev::svc {

namespace {

using im::num;
using im::str;

using im::s8;
// Posts in one page of the posts route. The around route splits it, with up to 10 posts before the
// asked seq and up to 10 from it on.
constexpr int kPageSize = 20;
// Bounds only a reset in sync, which carries the newest 50 live posts; a diff sends every changed
// post however many there are.
constexpr int kSyncPage = 50;
// Counts live channels only, so dismissing one makes room for another.
constexpr int kMaxOwned = 10;

// The kinds the post route accepts. postJson sends a media object for each of them but "text".
const QStringList& postKinds() {
    static const QStringList k = {QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("video"),
                                  QStringLiteral("voice"), QStringLiteral("file")};
    return k;
}

// A post is known by the client ID it was posted under, so the poster's pending entry becomes
// the stored post; without one (or with one too long to be an ID) by "p" and its seq.
QString postIdOf(const QString& cid, qint64 seq) {
    // The size is in UTF-16 units: a cid of 64 is still taken as the ID, one of 65 gives "p7" for
    // seq 7. The post row keeps the full cid either way, so a retried send is found even when the
    // ID came from the seq.
    if (!cid.isEmpty() && cid.size() <= 64) return cid;
    return QStringLiteral("p") + QString::number(seq);
}

// Draws 12 random hex digits (48 bits) until no row has that ID. The check does not filter on
// dismissed, and dismissing keeps the row, so the ID of a dismissed channel is not handed out
// again.
QString newChannelID(DevServer& s) {
    for (;;) {
        QString id = QStringLiteral("ch-");
        for (int i = 0; i < 12; ++i) id += QLatin1Char("0123456789abcdef"[QRandomGenerator::system()->bounded(16)]);
        if (!s.db().row("SELECT id FROM svc_channels WHERE id = ?", {id})) return id;
    }
}

// The one place where a dismissed channel and one that never existed become the same NotFound. It
// returns the whole row, so callers can read flags such as "public", "react" or "banned" without
// another query.
QVariantMap liveChannel(DevServer& s, const QString& channelID) {
    const auto row = s.db().row("SELECT * FROM svc_channels WHERE id = ? AND dismissed = 0", {channelID});
    if (!row) throw ApiError(Err::NotFound, QStringLiteral("频道不存在"));
    return *row;
}

// The channelID argument, refused with Args when empty, before a query runs with it.
QString channelArg(const Request& r) {
    const QString id = str(r.json, "channelID");
    if (id.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("channelID is empty"));
    return id;
}

// liveChannel goes first because channelRole gives "" both for a stranger and for a dead channel:
// without it a dismissed channel would answer NoPermission instead of NotFound. The role comes
// from svc_channel_subs, not from the owner_id column.
void requireOwner(DevServer& s, const QString& channelID, const QString& userID) {
    liveChannel(s, channelID);
    if (channelRole(s, channelID, userID) != QLatin1String("owner")) throw ApiError(Err::NoPermission);
}

// Any role will do, so the owner passes as well as a plain subscriber.
void requireSubscriber(DevServer& s, const QString& channelID, const QString& userID) {
    liveChannel(s, channelID);
    if (channelRole(s, channelID, userID).isEmpty()) throw ApiError(Err::NoPermission);
}

// Members read every channel they belong to; anyone may read a public one.
void requireReader(DevServer& s, const QString& channelID, const QString& userID) {
    // The row is needed for its public flag, and fetching it also turns a dismissed channel into
    // NotFound before access is looked at.
    const QVariantMap ch = liveChannel(s, channelID);
    if (ch.value("public").toBool()) return;
    if (channelRole(s, channelID, userID).isEmpty()) throw ApiError(Err::NoPermission);
}

// Raises the channel's version and returns the new value for stamping on the posts that changed.
// Where a post is stamped, both belong in one transaction: if the channel went from 7 to 8 while
// the post kept an older version, a client that synced at 8 would never be sent the change.
// Version 8 on both makes "ver > 7" find it.
qint64 bumpVersion(DevServer& s, const QString& channelID) {
    s.db().exec("UPDATE svc_channels SET ver = ver + 1 WHERE id = ?", {channelID});
    return s.db().scalar("SELECT ver FROM svc_channels WHERE id = ?", {channelID}).toLongLong();
}

// Builds a post as userID sees it: "my" is that account's own reaction, the rest is the same for
// everyone. A live post costs three further queries (reactions, own reaction, views).
Json postJson(DevServer& s, const QVariantMap& row, const QString& userID) {
    const QString channelID = row.value("channel_id").toString();
    const qint64 seq = row.value("seq").toLongLong();
    Json o = Json::object();
    o["seq"] = seq;
    o["id"] = s8(row.value("id").toString());
    // A deleted post shrinks to seq, id and "gone", enough for a client to drop what it holds.
    // These reach clients through the diff in syncReply and through postBySeq; newestPosts filters
    // them out.
    if (row.value("gone").toBool()) {
        o["gone"] = true;
        return o;
    }
    o["at"] = row.value("at").toLongLong();
    const QString kind = row.value("kind").toString();
    o["kind"] = s8(kind);
    o["text"] = s8(row.value("text").toString());
    o["edited"] = row.value("edited").toLongLong();
    Json reacts = Json::object();
    // One row per emoji with the number of people who chose it. A post without reactions sends an
    // empty object rather than leaving the field out.
    for (const auto& r : s.db().rows("SELECT emoji, COUNT(*) AS n FROM svc_channel_reacts WHERE channel_id = ? AND seq = ? "
                                     "GROUP BY emoji ORDER BY MIN(at), emoji",
                                     {channelID, seq}))
        reacts[s8(r.value("emoji").toString())] = r.value("n").toLongLong();
    o["reacts"] = reacts;
    // At most one row, since the table's primary key is channel, seq and user. No reaction is sent
    // as an empty "my".
    const auto mine = s.db().row("SELECT emoji FROM svc_channel_reacts WHERE channel_id = ? AND seq = ? AND user_id = ?",
                                 {channelID, seq, userID});
    o["my"] = s8(mine ? mine->value("emoji").toString() : QString());
    if (kind != QLatin1String("text")) {
        // With exceptions turned off, text that does not parse gives a discarded value, for which
        // is_object() is false, so the post goes out with an empty media object instead of failing
        // the whole reply.
        const auto media = Json::parse(row.value("media").toString().toStdString(), nullptr, false);
        o["media"] = media.is_object() ? media : Json::object();
    }
    // Parsed the same way, but an empty or unreadable album is left out of the reply altogether.
    const auto album = Json::parse(row.value("album").toString().toStdString(), nullptr, false);
    if (album.is_object() && !album.empty()) o["album"] = album;
    // One row per viewer, so this counts people, not visits. New views do not raise the channel's
    // version, so sync does not resend a post for them; the views route gives fresh counts.
    o["views"] = s.db().scalar("SELECT COUNT(*) FROM svc_channel_views WHERE channel_id = ? AND seq = ?", {channelID, seq})
                     .toLongLong();
    return o;
}

// Has no filter on gone, unlike livePost, so a deleted post comes back in its short form and only
// a seq that was never used is NotFound. The post, edit and react routes answer with it after
// their change, so the reply shows the stored state.
Json postBySeq(DevServer& s, const QString& channelID, qint64 seq, const QString& userID) {
    const auto row = s.db().row("SELECT * FROM svc_channel_posts WHERE channel_id = ? AND seq = ?", {channelID, seq});
    if (!row) throw ApiError(Err::NotFound, QStringLiteral("内容不存在"));
    return postJson(s, *row, userID);
}

// Guards the routes that act on an existing post: a deleted one counts as not found. A request
// without a seq arrives here as 0, which matches nothing because the first post has seq 1.
QVariantMap livePost(DevServer& s, const QString& channelID, qint64 seq) {
    const auto row = s.db().row("SELECT * FROM svc_channel_posts WHERE channel_id = ? AND seq = ? AND gone = 0", {channelID, seq});
    if (!row) throw ApiError(Err::NotFound, QStringLiteral("内容不存在"));
    return *row;
}

// Keeps the order of the rows it is given. At three queries per live post, a full reset of 50
// posts takes 150.
Json postList(DevServer& s, const QList<QVariantMap>& rows, const QString& userID) {
    Json a = Json::array();
    for (const auto& row : rows) a.push_back(postJson(s, row, userID));
    return a;
}

// The newest live posts, oldest first.
Json newestPosts(DevServer& s, const QString& channelID, qint64 before, int count, const QString& userID) {
    // before is exclusive, and 0 or less means no upper bound. With live posts 1 to 50 and a count
    // of 20, before 0 gives 31 to 50, and passing 31 next gives 11 to 30, with no overlap and no
    // hole.
    const qint64 limit = before > 0 ? before : std::numeric_limits<qint64>::max();
    // Descending order is what makes LIMIT keep the newest rows; ascending would return the start
    // of the channel.
    auto rows = s.db().rows("SELECT * FROM svc_channel_posts WHERE channel_id = ? AND gone = 0 AND seq < ? "
                            "ORDER BY seq DESC LIMIT ?",
                            {channelID, limit, count});
    // Turns the newest-first rows into the ascending order clients get everywhere else.
    std::reverse(rows.begin(), rows.end());
    return postList(s, rows, userID);
}

// Expects rows with the columns user_id and at, which is why the subscribers query renames
// joined_at. An account the user store does not know stays in the list with an empty nickname and
// face, so the list still agrees with the total.
Json peopleJson(DevServer& s, const QList<QVariantMap>& rows) {
    Json a = Json::array();
    for (const auto& row : rows) {
        const QString uid = row.value("user_id").toString();
        const auto user = s.users().byID(uid);
        Json p = Json::object();
        p["userID"] = s8(uid);
        p["nickname"] = s8(user ? user->nickname : QString());
        p["face"] = s8(user ? user->faceURL : QString());
        p["at"] = row.value("at").toLongLong();
        a.push_back(p);
    }
    return a;
}

// Reads an optional list of seqs: missing or null gives an empty list, anything else that is not
// an array is refused. Duplicates are kept, so callers must cope with the same seq twice.
QList<qint64> seqArgs(const Json& body, const char* key) {
    QList<qint64> out;
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array()) throw ApiError(Err::Args, {}, QStringLiteral("%1 is not a list").arg(QLatin1String(key)));
    for (const auto& e : *it) {
        // One bad entry refuses the whole request rather than being skipped. A number with a
        // fraction part, even 3.0, is not an integer here.
        if (!e.is_number_integer()) throw ApiError(Err::Args, {}, QStringLiteral("%1 holds a non-number").arg(QLatin1String(key)));
        out.append(e.get<qint64>());
    }
    return out;
}

// vers maps channel IDs to the versions the client holds. The first loop walks the account's own
// channels and chooses nothing, a diff or a full page for each; the second looks only at the IDs
// the client named and finds the dead ones. For a channel at version 9, a client holding 7 gets
// the posts stamped 8 or 9.
Json syncReply(DevServer& s, const QString& me, const Json& vers) {
    Json channels = Json::array();
    Json posts = Json::object();
    Json resets = Json::array();
    Json gone = Json::array();
    // Membership decides what is listed, the owner's own row included. The channel ID breaks ties
    // between channels joined in the same millisecond, so the order is stable.
    const auto mine = s.db().rows("SELECT c.* FROM svc_channels c JOIN svc_channel_subs m ON m.channel_id = c.id "
                                  "WHERE m.user_id = ? AND c.dismissed = 0 ORDER BY m.joined_at, c.id",
                                  {me});
    // Filled by the first loop so that the second can pass over channels already answered.
    QSet<QString> member;
    for (const auto& ch : mine) {
        const QString id = ch.value("id").toString();
        member.insert(id);
        // Sent even when the version is unchanged, because read marks, mutes and the subscriber
        // count change without raising it and would otherwise not reach the client.
        channels.push_back(channelJson(s, id, me));
        const qint64 ver = ch.value("ver").toLongLong();
        const auto held = vers.find(s8(id));
        // A held version that is not an integer is treated like a missing one, which leads to a
        // reset instead of an error.
        const std::optional<qint64> have =
            held != vers.end() && held->is_number_integer() ? std::optional<qint64>(held->get<qint64>()) : std::nullopt;
        // Up to date: the channel's state is listed, but it gets no entry in posts.
        if (have && *have == ver) continue;
        // No version (a client that holds nothing of it, or a fresh start) gets the channel in
        // full, as does one whose version can no longer be diffed: its held posts are replaced.
        if (!have || *have > ver || *have < ch.value("base_ver").toLongLong()) {
            // At version 9 with base_ver 3, a held 12 or 2 ends up here, while a held 3 is still
            // diffed. The page leaves out deleted posts, so the ID must also go into resets: that
            // tells the client to replace what it has rather than merge.
            posts[s8(id)] = newestPosts(s, id, 0, kSyncPage, me);
            resets.push_back(s8(id));
            continue;
        }
        // No filter on gone: deletions have to be in the diff, or clients would keep showing the
        // posts. An edit, a reaction or a deletion stamps the old row anew, so posts far back in
        // the channel can appear here too.
        const auto changed = s.db().rows("SELECT * FROM svc_channel_posts WHERE channel_id = ? AND ver > ? ORDER BY seq",
                                         {id, *have});
        posts[s8(id)] = postList(s, changed, me);
    }
    for (auto it = vers.begin(); it != vers.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        // Gone: deleted by its owner (or never there); a channel I left is simply not listed.
        if (member.contains(id)) continue;
        // A missing row and a dismissed one are both reported as gone. A live channel the account
        // is not in adds nothing to any list, so the client learns of it only by its absence from
        // channels.
        const auto row = s.db().row("SELECT dismissed FROM svc_channels WHERE id = ?", {id});
        if (!row || row->value("dismissed").toBool()) gone.push_back(it.key());
    }
    Json data = Json::object();
    data["channels"] = channels;
    data["posts"] = posts;
    data["resets"] = resets;
    data["gone"] = gone;
    return data;
}

// Creates the tables before any route can query them. The handlers hold the server by reference
// and so must not outlive it; they refuse a request by throwing ApiError.
void installChannels(DevServer& s) {
    ensureTables(s);

    s.route("POST", "/svc/channel/sync", Auth::Im, [&s](Request& r) {
        // Without vers the object is empty, so every channel of the account comes back as a reset,
        // which is how a fresh client starts.
        const Json vers = r.json.value("vers", Json::object());
        if (!vers.is_object()) throw ApiError(Err::Args, {}, QStringLiteral("vers is not an object"));
        return Reply::ok(syncReply(s, r.userID, vers));
    });

    s.route("POST", "/svc/channel/posts", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireReader(s, id, r.userID);
        Json data = Json::object();
        // To page back, the client sends the lowest seq it holds as before; a missing one gives
        // the newest page.
        data["posts"] = newestPosts(s, id, num(r.json, "before", 0), kPageSize, r.userID);
        return Reply::ok(data);
    });

    s.route("POST", "/svc/channel/around", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireReader(s, id, r.userID);
        const qint64 seq = num(r.json, "seq", 0);
        // The older half takes seqs below the asked one and the newer half starts at it, so the
        // post is not sent twice. For seq 25 in a channel without deletions that is 15 to 24, then
        // 25 to 34. If the asked post is deleted, its neighbours still come.
        Json older = newestPosts(s, id, seq, kPageSize / 2, r.userID);
        const auto newer = s.db().rows("SELECT * FROM svc_channel_posts WHERE channel_id = ? AND gone = 0 AND seq >= ? "
                                       "ORDER BY seq LIMIT ?",
                                       {id, seq, kPageSize / 2});
        // Both halves ascend, so appending the newer one keeps the whole list in order.
        for (const Json& p : postList(s, newer, r.userID)) older.push_back(p);
        Json data = Json::object();
        data["posts"] = older;
        return Reply::ok(data);
    });

    s.route("POST", "/svc/channel/info", Auth::Im, [&s](Request& r) {
        QString id = str(r.json, "channelID");
        const QString code = str(r.json, "invite");
        // After this check an empty id implies a non-empty code, so the invite lookup below cannot
        // match a channel whose invite column is still at its empty default.
        if (id.isEmpty() && code.isEmpty()) throw ApiError(Err::Args);
        // When both arguments are given, the ID wins and the code is ignored.
        if (id.isEmpty()) {
            // Knowing the code stands in for being a reader: this shows a private channel to
            // someone who has not joined. A reset code or a dismissed channel finds no row.
            const auto row = s.db().row("SELECT id FROM svc_channels WHERE invite = ? AND dismissed = 0", {code});
            if (!row) throw ApiError(Err::NotFound, QStringLiteral("邀请已失效"));
            id = row->value("id").toString();
        } else {
            requireReader(s, id, r.userID);
        }
        return Reply::ok(channelJson(s, id, r.userID));
    });

    s.route("POST", "/svc/channel/create", Auth::Im, [&s](Request& r) {
        const QString name = str(r.json, "name").trimmed();
        // Checked after trimming, so a name of blanks is refused; up to 64 UTF-16 units are
        // allowed.
        if (name.isEmpty() || name.size() > 64) throw ApiError(Err::Args, {}, QStringLiteral("name"));
        const qint64 owned = s.db().scalar("SELECT COUNT(*) FROM svc_channels WHERE owner_id = ? AND dismissed = 0",
                                           {r.userID}).toLongLong();
        // With 9 live channels the tenth may still be made; with 10 the request is refused.
        if (owned >= kMaxOwned) throw ApiError(Err::Args, QStringLiteral("你创建的频道已经太多了"));
        const QString id = newChannelID(s);
        const qint64 now = Clock::now();
        const bool pub = r.json.value("public", false) == true;
        // The channel and its owner's membership must appear together: rights are read from the
        // membership row, so a channel without one could be managed by nobody. The columns not
        // named here take the table's defaults, such as version 1 and seq 0.
        s.db().transaction([&] {
            s.db().exec("INSERT INTO svc_channels (id, owner_id, name, about, public, invite, at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {id, r.userID, name, str(r.json, "about").trimmed(), pub, randomCode(16), now});
            s.db().exec("INSERT INTO svc_channel_subs (channel_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)",
                        {id, r.userID, now});
        });
        return Reply::ok(channelJson(s, id, r.userID));
    });

    s.route("POST", "/svc/channel/post", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        // The ban stops new posts only at this point; the channel stays live, so reading and sync
        // go on.
        if (liveChannel(s, id).value("banned").toBool()) throw ApiError(Err::NoPermission, QStringLiteral("频道已被禁言"));
        const QString kind = str(r.json, "kind");
        const QString text = str(r.json, "text");
        const QString cid = str(r.json, "cid");
        if (!postKinds().contains(kind)) throw ApiError(Err::Args, {}, QStringLiteral("kind"));
        // Only a text post needs text; for the other kinds it is a caption and may be empty.
        if (kind == QLatin1String("text") && text.trimmed().isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("text"));
        if (!cid.isEmpty()) {   // a retried send returns the post it already made
            // Looked up per channel and before anything is written, so a retry uses no new seq and
            // raises no version. If the post was deleted meanwhile, the retry gets its short
            // "gone" form instead of a second copy.
            const auto dup = s.db().row("SELECT seq FROM svc_channel_posts WHERE channel_id = ? AND cid = ?", {id, cid});
            if (dup) return Reply::ok(postBySeq(s, id, dup->value("seq").toLongLong(), r.userID));
        }
        Json media = r.json.value("media", Json::object());
        Json album = r.json.value("album", Json::object());
        if (!media.is_object() || !album.is_object()) throw ApiError(Err::Args);
        // Whatever media came with a text post is dropped, in line with postJson, which sends none
        // for that kind.
        if (kind == QLatin1String("text")) media = Json::object();
        qint64 seq = 0;
        s.db().transaction([&] {
            // Deleted posts keep their rows, so their numbers are not used again: with 1, 2 and a
            // deleted 3, the next is 4. An empty channel starts at 1, which leaves 0 free to mean
            // "none" for a pin or a read mark. It runs inside the transaction so that number and
            // row are stored together.
            seq = s.db().scalar("SELECT COALESCE(MAX(seq), 0) + 1 FROM svc_channel_posts WHERE channel_id = ?", {id}).toLongLong();
            const qint64 ver = bumpVersion(s, id);
            s.db().exec("INSERT INTO svc_channel_posts (channel_id, seq, id, cid, at, kind, text, media, album, ver) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        {id, seq, postIdOf(cid, seq), cid, Clock::now(), kind, text,
                         QString::fromStdString(media.dump()), QString::fromStdString(album.dump()), ver});
            // The channel's copy of its highest seq, sent to clients by channelJson. Deleting the
            // last post does not lower it.
            s.db().exec("UPDATE svc_channels SET seq = ? WHERE id = ?", {seq, id});
        });
        return Reply::ok(postBySeq(s, id, seq, r.userID));
    });

    s.route("POST", "/svc/channel/edit", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        const qint64 seq = num(r.json, "seq", 0);
        const QVariantMap post = livePost(s, id, seq);
        const QString text = str(r.json, "text");
        // The kind of the stored post decides, not the request: a caption may be emptied, a text
        // post may not.
        if (post.value("kind").toString() == QLatin1String("text") && text.trimmed().isEmpty()) throw ApiError(Err::Args);
        s.db().transaction([&] {
            const qint64 ver = bumpVersion(s, id);
            s.db().exec("UPDATE svc_channel_posts SET text = ?, edited = ?, ver = ? WHERE channel_id = ? AND seq = ?",
                        {text, Clock::now(), ver, id, seq});
            // The pin holds its own copy of the text, which would go stale without this. When
            // another post or none is pinned, the condition matches no row.
            s.db().exec("UPDATE svc_channels SET pin_text = ? WHERE id = ? AND pin = ?", {text, id, seq});
        });
        return Reply::ok(postBySeq(s, id, seq, r.userID));
    });

    s.route("POST", "/svc/channel/delete", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        Json done = Json::array();
        s.db().transaction([&] {
            // One version for the whole batch: every post deleted by this request carries the same
            // stamp.
            const qint64 ver = bumpVersion(s, id);
            for (qint64 seq : seqArgs(r.json, "seqs")) {
                // Skips unknown and already deleted seqs without an error. This also handles
                // duplicates: for [3, 3, 9] with no post 9, the second 3 is already gone and the
                // reply lists only 3.
                if (!s.db().row("SELECT seq FROM svc_channel_posts WHERE channel_id = ? AND seq = ? AND gone = 0", {id, seq}))
                    continue;
                // The row stays as a marker with a new version; removing it would leave nothing
                // for the diff to report and would free the highest seq for reuse.
                s.db().exec("UPDATE svc_channel_posts SET gone = 1, text = '', media = '{}', ver = ? "
                            "WHERE channel_id = ? AND seq = ?",
                            {ver, id, seq});
                s.db().exec("DELETE FROM svc_channel_reacts WHERE channel_id = ? AND seq = ?", {id, seq});
                // A deleted post must not stay pinned, since the pin's copied text would outlive
                // it.
                s.db().exec("UPDATE svc_channels SET pin = 0, pin_text = '', pin_kind = '' WHERE id = ? AND pin = ?", {id, seq});
                done.push_back(seq);
            }
        });
        Json data = Json::object();
        data["seqs"] = done;
        return Reply::ok(data);
    });

    s.route("POST", "/svc/channel/pin", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        const qint64 seq = num(r.json, "seq", 0);
        // A seq of 0, or none at all, takes the pin away.
        if (seq == 0) {
            s.db().exec("UPDATE svc_channels SET pin = 0, pin_text = '', pin_kind = '' WHERE id = ?", {id});
        } else {
            const QVariantMap post = livePost(s, id, seq);
            // Text and kind are copied into the channel row, so a client can show the pin without
            // holding the post. The edit and delete routes keep this copy in step.
            s.db().exec("UPDATE svc_channels SET pin = ?, pin_text = ?, pin_kind = ? WHERE id = ?",
                        {seq, post.value("text"), post.value("kind"), id});
        }
        // No post is stamped here, so a client one version behind gets an empty diff and finds the
        // new pin in the channel's own state.
        bumpVersion(s, id);
        return Reply::ok(channelJson(s, id, r.userID));
    });

    s.route("POST", "/svc/channel/react", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireSubscriber(s, id, r.userID);
        const QVariantMap ch = liveChannel(s, id);
        // With reactions switched off, the owner can still react.
        if (!ch.value("react").toBool() && channelRole(s, id, r.userID) != QLatin1String("owner"))
            throw ApiError(Err::NoPermission);
        const qint64 seq = num(r.json, "seq", 0);
        // Called only for its NotFound; the row itself is not needed.
        livePost(s, id, seq);
        const QString emoji = str(r.json, "emoji").trimmed();
        // Measured in UTF-16 units, not characters: a single emoji joined from several parts takes
        // many of them.
        if (emoji.size() > 16) throw ApiError(Err::Args);
        s.db().transaction([&] {
            // The same emoji again takes my reaction back.
            const auto held = s.db().row("SELECT emoji FROM svc_channel_reacts WHERE channel_id = ? AND seq = ? AND user_id = ?",
                                         {id, seq, r.userID});
            // Must be read before the delete below, which removes the row it compares with.
            const bool again = held && held->value("emoji").toString() == emoji;
            // Deleting first keeps one reaction per person. Holding A and sending B swaps them;
            // sending A again, or an empty emoji, ends with none.
            s.db().exec("DELETE FROM svc_channel_reacts WHERE channel_id = ? AND seq = ? AND user_id = ?", {id, seq, r.userID});
            if (!emoji.isEmpty() && !again)
                s.db().exec("INSERT INTO svc_channel_reacts (channel_id, seq, user_id, emoji, at) VALUES (?, ?, ?, ?, ?)",
                            {id, seq, r.userID, emoji, Clock::now()});
            const qint64 ver = bumpVersion(s, id);
            // Stamps the post although its text is unchanged, so that other clients receive the
            // new counts through sync.
            s.db().exec("UPDATE svc_channel_posts SET ver = ? WHERE channel_id = ? AND seq = ?", {ver, id, seq});
        });
        return Reply::ok(postBySeq(s, id, seq, r.userID));
    });

    s.route("POST", "/svc/channel/views", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireReader(s, id, r.userID);
        // Recorded before the counting below, so the caller's own view is already in the numbers
        // returned. INSERT OR IGNORE with the table's key counts a person once however often the
        // post is reported seen.
        for (qint64 seq : seqArgs(r.json, "seen"))
            if (s.db().row("SELECT seq FROM svc_channel_posts WHERE channel_id = ? AND seq = ? AND gone = 0", {id, seq}))
                s.db().exec("INSERT OR IGNORE INTO svc_channel_views (channel_id, seq, user_id) VALUES (?, ?, ?)",
                            {id, seq, r.userID});
        Json views = Json::object();
        // Independent of "seen": a client may ask for counts without having viewed anything. The
        // keys are strings because JSON objects allow no others, and a seq without views gives 0.
        for (qint64 seq : seqArgs(r.json, "seqs"))
            views[std::to_string(seq)] =
                s.db().scalar("SELECT COUNT(*) FROM svc_channel_views WHERE channel_id = ? AND seq = ?", {id, seq}).toLongLong();
        Json data = Json::object();
        data["views"] = views;
        return Reply::ok(data);
    });

    s.route("POST", "/svc/channel/read", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireSubscriber(s, id, r.userID);
        // The two-argument MAX lets the mark move only forward: with 12 stored, a late request
        // carrying 9 leaves 12, so a device that lags behind cannot make read posts unread again.
        s.db().exec("UPDATE svc_channel_subs SET read = MAX(read, ?) WHERE channel_id = ? AND user_id = ?",
                    {num(r.json, "seq", 0), id, r.userID});
        return Reply::ok();
    });

    s.route("POST", "/svc/channel/join", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        const QVariantMap ch = liveChannel(s, id);
        // Joining again is harmless: a member skips both checks and just gets the channel's state.
        if (channelRole(s, id, r.userID).isEmpty()) {
            // A private channel is joined only through an invite ticket.
            if (!ch.value("public").toBool()) throw ApiError(Err::NoPermission);
            subscribe(s, id, r.userID);
        }
        return Reply::ok(channelJson(s, id, r.userID));
    });

    s.route("POST", "/svc/channel/leave", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        const QString role = channelRole(s, id, r.userID);
        // Rights hang on the owner's membership row, so deleting it would leave the channel
        // without anyone to manage it. Dismissing is the owner's way out.
        if (role == QLatin1String("owner")) throw ApiError(Err::Args, {}, QStringLiteral("the owner cannot leave"));
        // For someone who is not a member this deletes nothing and the reply is still ok.
        s.db().exec("DELETE FROM svc_channel_subs WHERE channel_id = ? AND user_id = ?", {id, r.userID});
        return Reply::ok();
    });

    s.route("POST", "/svc/channel/dismiss", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        // The channel row is only flagged, because syncReply needs to tell clients it is gone and
        // newChannelID must still see its ID. Removing the memberships drops it from everyone's
        // list.
        s.db().transaction([&] {
            s.db().exec("UPDATE svc_channels SET dismissed = 1 WHERE id = ?", {id});
            s.db().exec("DELETE FROM svc_channel_subs WHERE channel_id = ?", {id});
        });
        return Reply::ok();
    });

    s.route("POST", "/svc/channel/mute", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireSubscriber(s, id, r.userID);
        const auto muted = r.json.find("muted");
        // A missing flag is refused rather than read as false, so a malformed request cannot
        // unmute by accident.
        if (muted == r.json.end() || !muted->is_boolean()) throw ApiError(Err::Args);
        // Belongs to one member's row and so raises no channel version.
        s.db().exec("UPDATE svc_channel_subs SET muted = ? WHERE channel_id = ? AND user_id = ?",
                    {muted->get<bool>(), id, r.userID});
        return Reply::ok();
    });

    s.route("POST", "/svc/channel/update", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        // Each field is optional and only those present are written. The version goes up once at
        // the end, however many fields changed.
        s.db().transaction([&] {
            if (r.json.contains("name")) {
                const QString name = str(r.json, "name").trimmed();
                if (name.isEmpty() || name.size() > 64) throw ApiError(Err::Args, {}, QStringLiteral("name"));
                s.db().exec("UPDATE svc_channels SET name = ? WHERE id = ?", {name, id});
            }
            if (r.json.contains("about"))
                s.db().exec("UPDATE svc_channels SET about = ? WHERE id = ?", {str(r.json, "about").trimmed(), id});
            if (r.json.contains("face")) s.db().exec("UPDATE svc_channels SET face = ? WHERE id = ?", {str(r.json, "face"), id});
            for (const char* flag : {"public", "react", "forward"}) {
                if (!r.json.contains(flag)) continue;
                if (!r.json[flag].is_boolean()) throw ApiError(Err::Args, {}, QLatin1String(flag));
                // A column name cannot be bound as a parameter, so it is put into the SQL text. It
                // comes from the fixed list in the loop, not from the request, and every name
                // there must be a column of svc_channels.
                s.db().exec(QStringLiteral("UPDATE svc_channels SET %1 = ? WHERE id = ?").arg(QLatin1String(flag)),
                            {r.json[flag].get<bool>(), id});
            }
            bumpVersion(s, id);
        });
        return Reply::ok(channelJson(s, id, r.userID));
    });

    s.route("POST", "/svc/channel/invite/reset", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        // Replaces the only stored code, so the old one stops matching in the info route at once.
        // Existing subscribers are not affected.
        s.db().exec("UPDATE svc_channels SET invite = ? WHERE id = ?", {randomCode(16), id});
        return Reply::ok(channelJson(s, id, r.userID));
    });

    s.route("POST", "/svc/channel/subscribers", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        const qint64 page = std::max<qint64>(1, num(r.json, "page", 1));
        // Pages count from 1 and hold 1 to 50 people; out-of-range values are pulled in rather
        // than refused. Page 3 at size 50 starts at offset 100.
        const qint64 size = std::clamp<qint64>(num(r.json, "size", 50), 1, 50);
        // The owner is left out, as in the total below and in channelJson's "subs". Ordering by
        // user_id as well keeps pages from overlapping when several people joined at the same
        // time.
        const auto rows = s.db().rows("SELECT user_id, joined_at AS at FROM svc_channel_subs WHERE channel_id = ? "
                                      "AND role = 'sub' ORDER BY joined_at, user_id LIMIT ? OFFSET ?",
                                      {id, size, (page - 1) * size});
        Json data = Json::object();
        data["people"] = peopleJson(s, rows);
        data["total"] = s.db().scalar("SELECT COUNT(*) FROM svc_channel_subs WHERE channel_id = ? AND role = 'sub'", {id})
                            .toLongLong();
        return Reply::ok(data);
    });

    s.route("POST", "/svc/channel/removed", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        const qint64 page = std::max<qint64>(1, num(r.json, "page", 1));
        const qint64 size = std::clamp<qint64>(num(r.json, "size", 50), 1, 50);
        // Same paging as the subscribers route, oldest removal first, but without a total.
        const auto rows = s.db().rows("SELECT user_id, at FROM svc_channel_removed WHERE channel_id = ? "
                                      "ORDER BY at, user_id LIMIT ? OFFSET ?",
                                      {id, size, (page - 1) * size});
        Json data = Json::object();
        data["people"] = peopleJson(s, rows);
        return Reply::ok(data);
    });

    s.route("POST", "/svc/channel/remove", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        const QString target = str(r.json, "userID");
        // Refusing the caller's own ID protects the owner's membership row.
        if (target.isEmpty() || target == r.userID) throw ApiError(Err::Args);
        // Both steps belong together: with only the delete, the person could simply join a public
        // channel again. The target need not be a subscriber, so someone can be barred beforehand;
        // a repeat refreshes the time.
        s.db().transaction([&] {
            s.db().exec("DELETE FROM svc_channel_subs WHERE channel_id = ? AND user_id = ?", {id, target});
            s.db().exec("INSERT OR REPLACE INTO svc_channel_removed (channel_id, user_id, at) VALUES (?, ?, ?)",
                        {id, target, Clock::now()});
        });
        return Reply::ok();
    });

    s.route("POST", "/svc/channel/letback", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireOwner(s, id, r.userID);
        // Lifts the bar only. The person is not subscribed again and has to join anew.
        s.db().exec("DELETE FROM svc_channel_removed WHERE channel_id = ? AND user_id = ?", {id, str(r.json, "userID")});
        return Reply::ok();
    });

    s.route("POST", "/svc/channel/report", Auth::Im, [&s](Request& r) {
        const QString id = channelArg(r);
        requireReader(s, id, r.userID);
        const QString reason = str(r.json, "reason").trimmed();
        if (reason.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("reason"));
        // The reported post must exist and not be deleted; a report without a seq is therefore
        // refused.
        livePost(s, id, num(r.json, "seq", 0));
        const qint64 hourAgo = Clock::now() - 3600 * 1000;
        // A sliding hour over all the reporter's reports, whatever their kind or channel: the
        // twentieth is accepted, the twenty-first refused until an older one falls out of the
        // window.
        if (s.db().scalar("SELECT COUNT(*) FROM svc_reports WHERE reporter = ? AND at > ?", {r.userID, hourAgo}).toLongLong() >= 20)
            throw ApiError(Err::Args, QStringLiteral("举报太频繁，请稍后再试"));
        // The raw request body is stored, so fields this route does not read are kept as well.
        s.db().exec("INSERT INTO svc_reports (kind, reporter, body, at) VALUES ('channel', ?, ?, ?)",
                    {r.userID, QString::fromUtf8(r.body), Clock::now()});
        return Reply::ok();
    });
}

} // namespace

// Can be called repeatedly, since each statement does nothing when its table exists. For the same
// reason a column added here does not reach a database that already has the table. The tickets,
// group links, standings and group holds at the end are not used by the channel routes above.
void ensureTables(DevServer& s) {
    auto& db = s.db();
    // The create route names seven columns and relies on these defaults for the rest. Forwarding
    // and reactions start on, and ver 1 above base_ver 0 means a new channel can be diffed from
    // its first version.
    db.exec("CREATE TABLE IF NOT EXISTS svc_channels (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, name TEXT NOT NULL, "
            "about TEXT NOT NULL DEFAULT '', face TEXT NOT NULL DEFAULT '', public INTEGER NOT NULL DEFAULT 0, "
            "forward INTEGER NOT NULL DEFAULT 1, react INTEGER NOT NULL DEFAULT 1, seq INTEGER NOT NULL DEFAULT 0, "
            "ver INTEGER NOT NULL DEFAULT 1, base_ver INTEGER NOT NULL DEFAULT 0, pin INTEGER NOT NULL DEFAULT 0, "
            "pin_text TEXT NOT NULL DEFAULT '', pin_kind TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL DEFAULT 0, "
            "invite TEXT NOT NULL DEFAULT '', banned INTEGER NOT NULL DEFAULT 0, dismissed INTEGER NOT NULL DEFAULT 0)");
    // The key allows one membership per person and channel, which the INSERT OR IGNORE in
    // subscribe depends on.
    db.exec("CREATE TABLE IF NOT EXISTS svc_channel_subs (channel_id TEXT NOT NULL, user_id TEXT NOT NULL, role TEXT NOT NULL, "
            "muted INTEGER NOT NULL DEFAULT 0, read INTEGER NOT NULL DEFAULT 0, joined_at INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY (channel_id, user_id))");
    // Kept apart from the memberships, so the bar remains after the membership row is deleted.
    db.exec("CREATE TABLE IF NOT EXISTS svc_channel_removed (channel_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (channel_id, user_id))");
    // The seq counts per channel, hence the two-part key. media and album hold JSON as text, with
    // "{}" for none.
    db.exec("CREATE TABLE IF NOT EXISTS svc_channel_posts (channel_id TEXT NOT NULL, seq INTEGER NOT NULL, id TEXT NOT NULL, "
            "cid TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL DEFAULT 0, kind TEXT NOT NULL DEFAULT 'text', "
            "text TEXT NOT NULL DEFAULT '', edited INTEGER NOT NULL DEFAULT 0, media TEXT NOT NULL DEFAULT '{}', "
            "album TEXT NOT NULL DEFAULT '{}', gone INTEGER NOT NULL DEFAULT 0, ver INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY (channel_id, seq))");
    db.exec("CREATE TABLE IF NOT EXISTS svc_channel_reacts (channel_id TEXT NOT NULL, seq INTEGER NOT NULL, "
            "user_id TEXT NOT NULL, emoji TEXT NOT NULL, at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (channel_id, seq, user_id))");
    db.exec("CREATE TABLE IF NOT EXISTS svc_channel_views (channel_id TEXT NOT NULL, seq INTEGER NOT NULL, "
            "user_id TEXT NOT NULL, PRIMARY KEY (channel_id, seq, user_id))");
    db.exec("CREATE TABLE IF NOT EXISTS svc_reports (kind TEXT NOT NULL, reporter TEXT NOT NULL, body TEXT NOT NULL, "
            "at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS svc_tickets (ticket TEXT PRIMARY KEY, kind TEXT NOT NULL, target TEXT NOT NULL, "
            "to_key TEXT NOT NULL, issuer TEXT NOT NULL, at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS svc_group_links (group_id TEXT PRIMARY KEY, code TEXT NOT NULL, "
            "public INTEGER NOT NULL DEFAULT 0)");
    db.exec("CREATE TABLE IF NOT EXISTS svc_standing (user_id TEXT PRIMARY KEY, status TEXT NOT NULL, "
            "until INTEGER NOT NULL DEFAULT 0, reset INTEGER NOT NULL DEFAULT 0)");
    db.exec("CREATE TABLE IF NOT EXISTS svc_group_holds (group_id TEXT PRIMARY KEY, hold TEXT NOT NULL)");
}

QString randomCode(int length) {
    // Leaves out I, O, l, o, 0 and 1, which are easily mistaken for one another. That makes 56
    // characters; the "- 1" where it is indexed keeps out the closing zero byte, so indexes run
    // from 0 to 55. An invite of 16 characters has about 93 bits.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// The join drops dismissed channels, so callers get "" for those as well as for strangers. Nothing
// is thrown, which is why the require functions call liveChannel first.
QString channelRole(DevServer& s, const QString& channelID, const QString& userID) {
    const auto row = s.db().row("SELECT m.role FROM svc_channel_subs m JOIN svc_channels c ON c.id = m.channel_id "
                                "WHERE m.channel_id = ? AND m.user_id = ? AND c.dismissed = 0",
                                {channelID, userID});
    return row ? row->value("role").toString() : QString();
}

// Does not check that the channel is live or public; the caller must have done that, as the join
// route does.
void subscribe(DevServer& s, const QString& channelID, const QString& userID) {
    if (s.db().row("SELECT user_id FROM svc_channel_removed WHERE channel_id = ? AND user_id = ?", {channelID, userID}))
        throw ApiError(Err::NoPermission, QStringLiteral("你已被移出该频道"));
    // An existing row is left as it is, so an owner or a present subscriber keeps their role, read
    // mark and joining time.
    s.db().exec("INSERT OR IGNORE INTO svc_channel_subs (channel_id, user_id, role, joined_at) VALUES (?, ?, 'sub', ?)",
                {channelID, userID, Clock::now()});
}

// Does not filter out dismissed channels, so callers check that first where it matters. For
// someone without a membership row the personal fields take neutral values: an empty role, not
// muted, read and unread 0.
Json channelJson(DevServer& s, const QString& channelID, const QString& userID) {
    const auto ch = s.db().row("SELECT * FROM svc_channels WHERE id = ?", {channelID});
    if (!ch) return Json();
    const auto me = s.db().row("SELECT * FROM svc_channel_subs WHERE channel_id = ? AND user_id = ?", {channelID, userID});
    const QString role = me ? me->value("role").toString() : QString();
    const bool pub = ch->value("public").toBool();
    const qint64 read = me ? me->value("read").toLongLong() : 0;
    Json o = Json::object();
    o["id"] = s8(channelID);
    o["name"] = s8(ch->value("name").toString());
    o["about"] = s8(ch->value("about").toString());
    o["face"] = s8(ch->value("face").toString());
    o["public"] = pub;
    o["forward"] = ch->value("forward").toBool();
    o["react"] = ch->value("react").toBool();
    // Plain subscribers only, so a new channel with just its owner shows 0.
    o["subs"] = s.db().scalar("SELECT COUNT(*) FROM svc_channel_subs WHERE channel_id = ? AND role = 'sub'", {channelID})
                    .toLongLong();
    o["seq"] = ch->value("seq").toLongLong();
    o["ver"] = ch->value("ver").toLongLong();
    o["pin"] = ch->value("pin").toLongLong();
    o["pinText"] = s8(ch->value("pin_text").toString());
    o["pinKind"] = s8(ch->value("pin_kind").toString());
    o["at"] = ch->value("at").toLongLong();
    o["role"] = s8(role);
    o["muted"] = me ? me->value("muted").toBool() : false;
    o["read"] = read;
    // Counted from the posts rather than as seq minus read, so deleted ones do not show as unread:
    // with the mark at 5 and posts 6, 7 and 8, of which 7 is deleted, the result is 2.
    o["unread"] = me ? s.db().scalar("SELECT COUNT(*) FROM svc_channel_posts WHERE channel_id = ? AND gone = 0 AND seq > ?",
                                     {channelID, read}).toLongLong()
                     : 0;
    // A private channel's code is the owner's to hand out; others see it only on public channels.
    if (pub || role == QLatin1String("owner")) o["invite"] = s8(ch->value("invite").toString());
    // Present only for members, just as "banned" below is present only when true, so a client has
    // to treat a missing field as no.
    if (me) o["joinedAt"] = me->value("joined_at").toLongLong();
    if (ch->value("banned").toBool()) o["banned"] = true;
    return o;
}

QZ_DEV_MODULE(installChannels)

} // namespace qz::dev::svc
