// The moments service. A post is seen by its author; never by anyone on the author's moments block
// list or chat blacklist; by nobody else outside the author's range (strangers included); inside it
// by the author's friends (all of them for "public", the named people or tag members for "include",
// everyone else for "exclude"); by nobody else when "private". People who are not friends see at
// most the author's latest ten public posts, and none when the author turned strangers off. Only
// the author and friends who see a post may like or comment on it.

#include "moments_api.h"

#include <QSet>
#include <QUrl>

#include "clock.h"
#include "dev_request.h"
#include "im_api.h"

namespace qz::dev::moments {

namespace {

using im::str;
// JSON strings here hold UTF-8 and Qt strings UTF-16; this pair converts at the border between
// them, so text that goes into or comes out of a Json value passes through s8 or q8.
std::string s8(const QString& v) { return v.toStdString(); }
QString q8(const std::string& v) { return QString::fromStdString(v); }

const char* const kInvalid = "QzMomentInvalid";
const char* const kGone = "QzMomentGone";
const char* const kNotFriend = "QzMomentNotFriend";
const char* const kBusy = "QzMomentBusy";

// Throws, so control never comes back. Callers lean on that: after `if (!row) gone();` they
// dereference the optional without another test. The invalid() and gone() shorthands keep the same
// promise.
[[noreturn]] void refuse(int code, const char* name) { throw ApiError(code, QString::fromLatin1(name)); }
[[noreturn]] void invalid() { refuse(Err::Args, kInvalid); }
[[noreturn]] void gone() { refuse(Err::NotFound, kGone); }

// The third argument of parse turns exceptions off, so malformed text comes back as a discarded
// value and is replaced by the fallback. Text that parses to another type than the caller expects
// is returned as it is, so callers still check the type.
Json parsed(const QString& text, Json fallback) {
    Json j = Json::parse(text.toStdString(), nullptr, false);
    return j.is_discarded() ? fallback : j;
}

// Reads a list column written by listText. Malformed text or a value that is not an array gives an
// empty list, and elements that are not strings are dropped, so a damaged column cannot make a
// request fail.
QStringList idList(const QString& jsonText) {
    QStringList out;
    const Json j = parsed(jsonText, Json::array());
    if (j.is_array())
        for (const Json& e : j)
            if (e.is_string()) out << q8(e.get<std::string>());
    return out;
}

// The inverse of idList: the IDs become a JSON array in one text column, for example ["a","b"]. An
// empty list is stored as [], which satisfies the NOT NULL list columns.
QString listText(const QStringList& ids) {
    Json a = Json::array();
    for (const QString& id : ids) a.push_back(s8(id));
    return QString::fromStdString(a.dump());
}

// ---- settings ----

struct Prefs {
    QString cover;
    // The initial values here are the settings of a user who has never saved any, since prefsOf
    // hands out an untouched Prefs when there is no row.
    QString range = QStringLiteral("all");
    bool strangers = true;
    QStringList block;
    QStringList mute;
    // Milliseconds from Clock::now(), set by /moments/seen. Zero means the user has never opened
    // the feed, so badgeJson counts every post it would otherwise accept.
    qint64 seenAt = 0;
};

// Reading creates no row; a user without one gets the defaults of Prefs. The first savePrefs
// writes the row.
Prefs prefsOf(DevServer& s, const QString& userID) {
    Prefs p;
    if (const auto row = s.db().row("SELECT * FROM mo_prefs WHERE user_id = ?", {userID})) {
        p.cover = row->value("cover").toString();
        p.range = row->value("range").toString();
        p.strangers = row->value("strangers").toInt() != 0;
        p.block = idList(row->value("block").toString());
        p.mute = idList(row->value("mute").toString());
        p.seenAt = row->value("seen_at").toLongLong();
    }
    return p;
}

// Replaces the whole row, not single columns. Callers therefore start from prefsOf, change what
// they need and save the result; saving a freshly built Prefs would reset the remaining settings,
// including seenAt.
void savePrefs(DevServer& s, const QString& userID, const Prefs& p) {
    s.db().exec("INSERT OR REPLACE INTO mo_prefs (user_id, cover, range, strangers, block, mute, seen_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {userID, p.cover, p.range, p.strangers ? 1 : 0, listText(p.block), listText(p.mute), p.seenAt});
}

// Zero means no limit, which covers "all" and any unknown text; sees skips the age test then. A
// month counts as 30 days and half a year as 182, so "3d" gives 3 * 86,400,000 = 259,200,000 ms.
qint64 rangeMs(const QString& range) {
    constexpr qint64 day = 24LL * 3600 * 1000;
    if (range == QLatin1String("3d")) return 3 * day;
    if (range == QLatin1String("1m")) return 30 * day;
    if (range == QLatin1String("6m")) return 182 * day;
    return 0;
}

// An account that no longer exists still gives a full object, with empty name and face and "gone"
// set, so old likes, comments and lists that name it can still be shown.
Json person(DevServer& s, const QString& userID) {
    Json o = Json::object();
    const auto u = s.users().byID(userID);
    o["userID"] = s8(userID);
    o["nickname"] = s8(u ? u->nickname : QString());
    o["faceURL"] = s8(u ? u->faceURL : QString());
    o["gone"] = !u.has_value();
    return o;
}

Json persons(DevServer& s, const QStringList& ids) {
    Json a = Json::array();
    for (const QString& id : ids) a.push_back(person(s, id));
    return a;
}

// ---- posts ----

struct Post {
    // The row number, which is also the order of posting: paging and the limit for strangers
    // compare n, not the time. Clients see it as id, "m" followed by n.
    qint64 n = 0;
    QString id;
    QString author;
    QString text;
    Json images = Json::array();
    // Stays JSON null when the post has no video; link works the same way. In the database that is
    // the text "null", because the columns are NOT NULL.
    Json video;
    Json link;
    qint64 at = 0;
    QString visibility;
    QStringList users;
    QStringList tags;
    // Kept apart from users so the author can be shown the people named by hand, while sees tests
    // both lists.
    QStringList tagMembers;   // the tags' members as they were at posting
    QStringList mentions;
};

// Expects a full mo_posts row, as SELECT * gives. A column left out of the query would silently
// become an empty or zero field here.
Post postFrom(const QVariantMap& row) {
    Post p;
    p.n = row.value("n").toLongLong();
    p.id = QStringLiteral("m%1").arg(p.n);
    p.author = row.value("author").toString();
    p.text = row.value("text").toString();
    p.images = parsed(row.value("images").toString(), Json::array());
    p.video = parsed(row.value("video").toString(), nullptr);
    p.link = parsed(row.value("link").toString(), nullptr);
    p.at = row.value("at").toLongLong();
    p.visibility = row.value("visibility").toString();
    p.users = idList(row.value("users").toString());
    p.tags = idList(row.value("tags").toString());
    p.tagMembers = idList(row.value("tag_members").toString());
    p.mentions = idList(row.value("mentions").toString());
    return p;
}

// Zero stands for "not a post ID": "m12" gives 12, while "12" and "mx" give 0. Stored numbers
// start at 1, so zero never names a post.
qint64 numberOf(const QString& postID) {
    if (!postID.startsWith(u'm')) return 0;
    bool ok = false;
    const qint64 n = postID.mid(1).toLongLong(&ok);
    return ok ? n : 0;
}

// A deleted post is treated like one that never existed. Callers that must tell the two apart, as
// createPost does for a repeated clientID, query the table themselves.
std::optional<Post> postByID(DevServer& s, const QString& postID) {
    const qint64 n = numberOf(postID);
    if (n <= 0) return std::nullopt;
    const auto row = s.db().row("SELECT * FROM mo_posts WHERE n = ? AND deleted = 0", {n});
    if (!row) return std::nullopt;
    return postFrom(*row);
}

// Whether the post is among the author's latest ten public posts.
bool amongLatestPublic(DevServer& s, const Post& p) {
    // Counts the newer public posts rather than loading the latest ones. The newest post has 0
    // ahead of it and the tenth has 9, which is still below ten; the eleventh has 10 and fails.
    // Deleted and non-public posts take up no place.
    const qint64 newer = s.db().scalar("SELECT COUNT(*) FROM mo_posts WHERE author = ? AND deleted = 0 AND "
                                       "visibility = 'public' AND n > ?",
                                       {p.author, p.n}).toLongLong();
    return newer < kStrangerPosts;
}

// The one rule that the feed, user pages, thumbnails, notices, mentions and interactions share.
// The order of the tests matters: the author passes before anything else, and blocks and the range
// come before friendship, so being a friend overrides neither.
bool sees(DevServer& s, const QString& viewer, const Post& p) {
    if (viewer == p.author) return true;
    // Loaded afresh for each decision, so a change of the author's settings also applies to posts
    // written earlier. It costs a query for every post tested.
    const Prefs author = prefsOf(s, p.author);
    // Blocked in moments or on the chat blacklist: nothing at all.
    if (author.block.contains(viewer) || im::hasBlocked(s, p.author, viewer)) return false;
    if (p.visibility == QLatin1String("private")) return false;
    // The range holds for everyone, strangers included.
    const qint64 range = rangeMs(author.range);
    // A range of 0 skips this test. With "3d", a post made exactly three days ago is still visible
    // and one a millisecond older is not. The post itself stays stored and comes back when the
    // author widens the range.
    if (range > 0 && p.at < Clock::now() - range) return false;
    // Someone who is not a friend is decided completely here. Being named in "include" does not
    // help once the friendship has ended, because the lists below are never reached.
    if (!im::areFriends(s, p.author, viewer)) {
        return p.visibility == QLatin1String("public") && author.strangers && amongLatestPublic(s, p);
    }
    // The same test serves both lists: "include" lets the named people in, "exclude" keeps them
    // out. A public post falls through to true whatever its lists hold.
    const bool named = p.users.contains(viewer) || p.tagMembers.contains(viewer);
    if (p.visibility == QLatin1String("include")) return named;
    if (p.visibility == QLatin1String("exclude")) return !named;
    return true;
}

// The author and friends who see the post may like and comment.
bool mayInteract(DevServer& s, const QString& viewer, const Post& p) {
    // The friendship test is needed beside sees, because a stranger may see a recent public post
    // without being allowed to answer it.
    return viewer == p.author || (im::areFriends(s, p.author, viewer) && sees(s, viewer, p));
}

// Likes and comments are shown from the viewer, the author and the viewer's friends only.
bool shownTo(DevServer& s, const QString& viewer, const Post& p, const QString& who) {
    return who == viewer || who == p.author || im::areFriends(s, viewer, who);
}

// Builds the post as one viewer gets it, reading likes and comments from the database at call
// time, so handlers can pass a Post loaded before their own change. It does not test whether the
// viewer may see the post; callers settle that first.
Json postJson(DevServer& s, const QString& viewer, const Post& p) {
    Json o = Json::object();
    o["id"] = s8(p.id);
    o["author"] = person(s, p.author);
    o["text"] = s8(p.text);
    o["images"] = p.images;
    o["video"] = p.video;
    o["link"] = p.link;
    o["at"] = p.at;
    o["mine"] = viewer == p.author;
    bool liked = false;
    Json likes = Json::array();
    // Ordered by time, then by user, so likes given in the same millisecond keep a stable order
    // between requests.
    for (const auto& row : s.db().rows("SELECT user_id FROM mo_likes WHERE post_id = ? ORDER BY at, user_id", {p.n})) {
        const QString who = row.value("user_id").toString();
        // Taken from the full list before the filter below, so it does not depend on who is shown.
        // The `||` keeps it true once the viewer has been found.
        liked = liked || who == viewer;
        if (shownTo(s, viewer, p, who)) likes.push_back(person(s, who));
    }
    o["liked"] = liked;
    o["likes"] = likes;
    Json comments = Json::array();
    for (const auto& row : s.db().rows("SELECT * FROM mo_comments WHERE post_id = ? ORDER BY n", {p.n})) {
        const QString who = row.value("user_id").toString();
        if (!shownTo(s, viewer, p, who)) continue;
        Json c = Json::object();
        // The prefix keeps comment IDs apart from post IDs: comment 7 goes out as "c7", and the
        // reply and delete handlers strip the letter again.
        c["id"] = s8(QStringLiteral("c%1").arg(row.value("n").toLongLong()));
        c["user"] = person(s, who);
        const QString reply = row.value("reply_user").toString();
        c["reply"] = reply.isEmpty() ? Json(nullptr) : person(s, reply);
        c["text"] = s8(row.value("text").toString());
        c["at"] = row.value("at").toLongLong();
        c["mine"] = who == viewer;
        // Mirrors the check in the /moments/comment handler: the writer of the comment or the
        // author of the post may delete it. A change to one has to be made in the other.
        c["canDelete"] = who == viewer || p.author == viewer;
        comments.push_back(c);
    }
    o["comments"] = comments;
    o["canInteract"] = mayInteract(s, viewer, p);
    o["visibility"] = s8(p.visibility);
    // The audience is the author's business.
    const bool mine = viewer == p.author;
    // Other viewers get empty arrays rather than absent keys, so the object has the same shape for
    // everyone.
    o["users"] = mine ? persons(s, p.users) : Json::array();
    Json tags = Json::array();
    if (mine)
        for (const QString& t : p.tags) tags.push_back(s8(t));
    o["tags"] = tags;
    o["mentions"] = persons(s, p.mentions);
    return o;
}

// The first image wins, then the cover of the video. A post with text or a link alone, or a video
// without a cover, gives an empty string, which the thumbs handler skips.
QString thumbOf(const Post& p) {
    if (p.images.is_array() && !p.images.empty()) return str(p.images[0], "url");
    return p.video.is_object() ? str(p.video, "cover") : QString();
}

// Opaque cursors: the number of the last post handed out, not meant to be read by the client.
QString cursorFor(qint64 n) { return QString::fromLatin1(QByteArray("p:" + QByteArray::number(n)).toBase64(QByteArray::Base64UrlEncoding)); }
// An empty cursor asks for the first page, so it becomes the largest number and `n < ?` lets every
// row through. Otherwise it undoes cursorFor: "cDo0Mg==" decodes to "p:42" and gives 42. A missing
// prefix or a bad number is refused as an invalid argument.
qint64 cursorNumber(const QString& cursor) {
    if (cursor.isEmpty()) return std::numeric_limits<qint64>::max();
    const QByteArray raw = QByteArray::fromBase64(cursor.toLatin1(), QByteArray::Base64UrlEncoding);
    if (!raw.startsWith("p:")) invalid();
    bool ok = false;
    const qint64 n = raw.mid(2).toLongLong(&ok);
    if (!ok) invalid();
    return n;
}

// One page of the posts that pass `keep`, newest first, from the candidates the SQL gives.
Json pageOf(DevServer& s, const QString& viewer, const QString& where, const QVariantList& params,
            const QString& cursor, const std::function<bool(const Post&)>& keep) {
    // `where` is pasted into the SQL, so it must be fixed text with placeholders, and `params`
    // must fill them in order. The cursor is appended last because `n < ?` is the last
    // placeholder. The parentheses around `where` matter for the feed, whose OR would otherwise
    // escape the other conditions.
    QVariantList args = params;
    args << cursorNumber(cursor);
    Json items = Json::array();
    qint64 last = 0;
    bool more = false;
    // No LIMIT here: `keep` runs in C++ and may reject any number of rows, so a limit in SQL could
    // give short or empty pages while older visible posts remain.
    for (const auto& row : s.db().rows("SELECT * FROM mo_posts WHERE deleted = 0 AND (" + where + ") AND n < ? ORDER BY n DESC", args)) {
        const Post p = postFrom(row);
        if (!keep(p)) continue;
        // Reached when one more post passes after the page is full. That post is not handed out;
        // it proves that another page exists. The cursor names the last post that was handed out,
        // so the next page starts with this one.
        if (items.size() == size_t(kPageSize)) {
            more = true;
            break;
        }
        items.push_back(postJson(s, viewer, p));
        last = p.n;
    }
    Json data = Json::object();
    data["items"] = items;
    // An empty cursor tells the client that this was the last page.
    data["cursor"] = more ? s8(cursorFor(last)) : std::string();
    return data;
}

// Counts writes in fixed minutes of the clock: 125,000 ms falls in minute 2, which ends at
// 180,000. The count goes up before it is tested, so refused calls count too, and a new minute
// starts again at 1.
void checkRate(DevServer& s, const QString& userID) {
    const qint64 minute = Clock::now() / 60000;
    // Clears the finished minutes of all users, which keeps the table down to the current minute.
    s.db().exec("DELETE FROM mo_rate WHERE minute < ?", {minute});
    s.db().exec("INSERT INTO mo_rate (user_id, minute, count) VALUES (?, ?, 1) "
                "ON CONFLICT(user_id, minute) DO UPDATE SET count = count + 1",
                {userID, minute});
    if (s.db().scalar("SELECT count FROM mo_rate WHERE user_id = ? AND minute = ?", {userID, minute}).toLongLong() > kWritesPerMinute)
        refuse(Err::NoPermission, kBusy);
}

// Media must be objects of this server's store. The app names them "<origin>/openim/openim/<key>"
// (its own object address form) and the upload completion hands out "<origin>/openim/<key>"; both
// reach the same object, as they do when fetched. Any other host, port or path is refused.
bool storedObject(DevServer& s, const QString& url) {
    // Strict mode rejects malformed addresses instead of repairing them. The tests that follow
    // narrow the address down to a plain path on this server, with no login, query or fragment.
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !u.userInfo().isEmpty() ||
        u.hasQuery() || u.hasFragment())
        return false;
    const QString host = u.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
    // An address without a port gives -1 here and is refused, so the port has to be written out.
    if (!loopback || u.port() != int(s.port())) return false;
    // Decoded, because the key is compared with the stored text and not with its percent-encoded
    // form.
    const QString path = u.path(QUrl::FullyDecoded);
    const QString single = QStringLiteral("/openim/");
    if (!path.startsWith(single)) return false;
    const QString key = path.mid(single.size());
    const auto exists = [&s](const QString& k) {
        return !k.isEmpty() && s.db().row("SELECT 1 FROM im_objects WHERE key = ?", {k}).has_value();
    };
    // Tries the key as it stands first, then without one leading "openim/", whose length is 7. For
    // the path "/openim/openim/ab.png" the keys tried are "openim/ab.png" and then "ab.png".
    return exists(key) || (key.startsWith(QLatin1String("openim/")) && exists(key.mid(7)));
}

// Missing and null both read as empty, so each caller decides whether the field is mandatory. A
// value of another type is refused rather than converted.
QString requireText(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) invalid();
    return q8(it->get<std::string>());
}

// Keeps the order sent and drops empty and repeated IDs. The limit of 1000 applies to the array as
// sent, before repeats are removed. Whether the IDs belong to real users is not checked here.
QStringList requireIDs(const Json& body, const char* key) {
    QStringList out;
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array() || it->size() > 1000) invalid();
    for (const Json& e : *it) {
        if (!e.is_string()) invalid();
        const QString id = q8(e.get<std::string>());
        if (!id.isEmpty() && !out.contains(id)) out << id;
    }
    return out;
}

qint64 requireWhole(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return 0;
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 100000) invalid();
    return it->get<qint64>();
}

// Builds a new object instead of storing the one sent, so unknown keys from the client never reach
// the database. The video and link versions do the same.
Json imageJson(DevServer& s, const Json& v) {
    if (!v.is_object()) invalid();
    const QString url = requireText(v, "url");
    if (!storedObject(s, url)) invalid();
    Json o = Json::object();
    o["url"] = s8(url);
    o["w"] = requireWhole(v, "w");
    o["h"] = requireWhole(v, "h");
    return o;
}

// Null means the post has no video and is passed on as null. The cover may be left out, but one
// that is given has to be in the store like the video itself.
Json videoJson(DevServer& s, const Json& v) {
    if (v.is_null()) return nullptr;
    if (!v.is_object()) invalid();
    const QString url = requireText(v, "url");
    const QString cover = requireText(v, "cover");
    if (!storedObject(s, url) || (!cover.isEmpty() && !storedObject(s, cover))) invalid();
    const auto sec = v.find("seconds");
    // A missing length, or one that is not a number, becomes -1 and so fails the range test below,
    // which makes the field mandatory. Zero is accepted, and fractions are kept.
    const double seconds = sec != v.end() && sec->is_number() ? sec->get<double>() : -1;
    if (!(seconds >= 0 && seconds <= kMaxVideoSeconds)) invalid();
    Json o = Json::object();
    o["url"] = s8(url);
    o["cover"] = s8(cover);
    o["seconds"] = seconds;
    o["w"] = requireWhole(v, "w");
    o["h"] = requireWhole(v, "h");
    return o;
}

Json linkJson(const Json& v) {
    if (v.is_null()) return nullptr;
    if (!v.is_object()) invalid();
    const QString url = requireText(v, "url");
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) invalid();
    Json o = Json::object();
    o["url"] = s8(url);
    // Overlong titles and site names are cut rather than refused, unlike the text of a post.
    o["title"] = s8(requireText(v, "title").left(200));
    o["image"] = s8(requireText(v, "image"));
    o["site"] = s8(requireText(v, "site").left(100));
    return o;
}

void addNotice(DevServer& s, const QString& to, const QString& from, const QString& kind, qint64 post, qint64 comment,
               const QString& text) {
    // Nobody is told about their own actions. An empty receiver is allowed and ignored, which lets
    // the comment handler pass the reply target without checking that there is one. A comment
    // number of 0 means the notice belongs to the post itself.
    if (to.isEmpty() || to == from) return;
    s.db().exec("INSERT INTO mo_notices (to_user, from_user, kind, post_id, comment_id, text, at, read) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                {to, from, kind, post, comment, text, Clock::now()});
}

Json createPost(DevServer& s, const QString& me, const Json& body) {
    const QString clientID = requireText(body, "clientID");
    // A create whose answer was lost is sent again with the same clientID: answer the stored post.
    if (!clientID.isEmpty()) {
        if (const auto row = s.db().row("SELECT * FROM mo_posts WHERE author = ? AND client_id = ?", {me, clientID})) {
            // A deleted post still holds its clientID, so a late resend is answered as gone and
            // does not bring the post back. The rest of the resent body is not compared with what
            // was stored.
            if (row->value("deleted").toInt() != 0) gone();
            return postJson(s, me, postFrom(*row));
        }
    }
    const QString text = requireText(body, "text").trimmed();
    // Measured after trimming, in UTF-16 units, so a character outside the basic plane, such as
    // most emoji, counts as two.
    if (text.size() > kMaxText) invalid();
    Json images = Json::array();
    if (const auto it = body.find("images"); it != body.end() && !it->is_null()) {
        if (!it->is_array() || it->size() > size_t(kMaxImages)) invalid();
        for (const Json& i : *it) images.push_back(imageJson(s, i));
    }
    const Json video = videoJson(s, body.value("video", Json(nullptr)));
    const Json link = linkJson(body.value("link", Json(nullptr)));
    // A post carries images or a video, not both; a link may go with either. The next test demands
    // at least one of text, images, video or link.
    if (!video.is_null() && !images.empty()) invalid();
    if (text.isEmpty() && images.empty() && video.is_null() && link.is_null()) invalid();
    const QString visibility = requireText(body, "visibility");
    static const QStringList kinds{"public", "private", "include", "exclude"};
    if (!kinds.contains(visibility)) invalid();
    QStringList users = requireIDs(body, "users");
    const QStringList tags = requireIDs(body, "tags");
    // The members of the chosen tags are copied into the post, without repeats. Editing or
    // deleting a tag later therefore does not change who sees posts already made with it.
    QStringList tagMembers;
    for (const QString& t : tags) {
        const auto row = s.db().row("SELECT members FROM mo_tags WHERE id = ? AND owner = ?", {t, me});
        if (!row) invalid();   // another's tag or none at all
        for (const QString& m : idList(row->value("members").toString()))
            if (!tagMembers.contains(m)) tagMembers << m;
    }
    // "include" with nobody named would be a post for nobody, and a tag without members does not
    // count as naming someone. "exclude" with nobody named is allowed and reaches all friends.
    if (visibility == QLatin1String("include") && users.isEmpty() && tagMembers.isEmpty()) invalid();
    if (visibility == QLatin1String("public") || visibility == QLatin1String("private")) users.clear();
    const QStringList mentioned = requireIDs(body, "mentions");

    Post p;
    // The post, its mentions and their notices belong together, so they are written in one
    // transaction. The row goes in with an empty mention list first, because the filter below
    // needs the stored post to decide who sees it.
    s.db().transaction([&] {
        s.db().exec("INSERT INTO mo_posts (author, client_id, text, images, video, link, at, visibility, users, tags, "
                    "tag_members, mentions, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '[]', 0)",
                    {me, clientID, text, QString::fromStdString(images.dump()), QString::fromStdString(video.dump()),
                     QString::fromStdString(link.dump()), Clock::now(), visibility,
                     listText(visibility == QLatin1String("include") || visibility == QLatin1String("exclude") ? users : QStringList()),
                     listText(tags), listText(tagMembers)});
        // Has to be read before the next insert on this connection, since addNotice below adds
        // rows of its own.
        const qint64 n = s.db().scalar("SELECT last_insert_rowid()").toLongLong();
        p = *postByID(s, QStringLiteral("m%1").arg(n));
        // A mention reaches only people who may see the post.
        QStringList kept;
        // Loops over IDs already freed of repeats, so a person gets one notice at most. The
        // friendship test is not redundant: sees alone would also accept strangers for a public
        // post. People who fail are left out without an error.
        for (const QString& m : mentioned)
            if (m != me && sees(s, m, p) && im::areFriends(s, me, m)) kept << m;
        s.db().exec("UPDATE mo_posts SET mentions = ? WHERE n = ?", {listText(kept), n});
        p.mentions = kept;
        for (const QString& m : kept) addNotice(s, m, me, QStringLiteral("mention"), n, 0, QString());
    });
    return postJson(s, me, p);
}

// A hidden post and a missing one get the same answer, so the caller does not learn that a hidden
// post exists.
Post requireSeen(DevServer& s, const QString& me, const QString& postID) {
    const auto p = postByID(s, postID);
    if (!p || !sees(s, me, *p)) gone();
    return *p;
}

// Splits the refusals: a post the caller cannot see is "gone", while one that is visible to a
// stranger gives "not a friend".
Post requireInteract(DevServer& s, const QString& me, const QString& postID) {
    const Post p = requireSeen(s, me, postID);
    if (!mayInteract(s, me, p)) refuse(Err::NoPermission, kNotFriend);
    return p;
}

// "/post/<id>/<action>": the post ID and the action, or none.
std::optional<std::pair<QString, QString>> splitAction(const QString& rest) {
    // "m5/like" gives "m5" and "like"; "m5" alone or "m5/like/x" gives none. An empty action, as
    // in "m5/", passes here and is turned away by the handlers, which do not recognise it.
    const QStringList parts = rest.split(u'/');
    if (parts.size() != 2 || parts[0].isEmpty()) return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

// The post is looked up and tested again each time the inbox is read, not when the notice was
// made. If it has since been deleted or hidden from this user, its text and thumbnail go out empty
// and postGone is set.
Json noticeJson(DevServer& s, const QString& me, const QVariantMap& row) {
    Json o = Json::object();
    o["id"] = s8(row.value("id").toString());
    o["from"] = person(s, row.value("from_user").toString());
    o["kind"] = s8(row.value("kind").toString());
    const QString postID = QStringLiteral("m%1").arg(row.value("post_id").toLongLong());
    o["postID"] = s8(postID);
    o["commentID"] = row.value("comment_id").toLongLong() > 0 ? s8(QStringLiteral("c%1").arg(row.value("comment_id").toLongLong())) : "";
    o["text"] = s8(row.value("text").toString());
    const auto p = postByID(s, postID);
    const bool seen = p && sees(s, me, *p);
    o["postText"] = seen ? s8(p->text) : "";
    o["thumb"] = seen ? s8(thumbOf(*p)) : "";
    o["postGone"] = !seen;
    o["at"] = row.value("at").toLongLong();
    o["read"] = row.value("read").toInt() != 0;
    return o;
}

// Also the answer to creating, changing and deleting a tag, so the client gets the full list after
// each change. Sorting by n keeps the tags in order of creation.
Json tagsJson(DevServer& s, const QString& me) {
    Json a = Json::array();
    for (const auto& row : s.db().rows("SELECT * FROM mo_tags WHERE owner = ? ORDER BY n", {me})) {
        Json t = Json::object();
        t["id"] = s8(row.value("id").toString());
        t["name"] = s8(row.value("name").toString());
        t["members"] = persons(s, idList(row.value("members").toString()));
        a.push_back(t);
    }
    Json data = Json::object();
    data["tags"] = a;
    return data;
}

Json prefsJson(DevServer& s, const Prefs& p) {
    Json o = Json::object();
    o["cover"] = s8(p.cover);
    o["range"] = s8(p.range);
    o["strangers"] = p.strangers;
    o["block"] = persons(s, p.block);
    o["mute"] = persons(s, p.mute);
    return o;
}

// A partial update: settings whose keys are absent keep their values. Saving happens after the
// loop, so one bad value or unknown key refuses the whole request and nothing of it is stored.
Json changePrefs(DevServer& s, const QString& me, const Json& body) {
    Prefs p = prefsOf(s, me);
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = *it;
        if (key == "strangers") {
            if (!v.is_boolean()) invalid();
            p.strangers = v.get<bool>();
        } else if (key == "range") {
            // A value that is not a string becomes empty, which is not among the four ranges and
            // is refused. The cover below uses the same conversion, but there an empty value is
            // accepted and removes the cover.
            const QString r = v.is_string() ? q8(v.get<std::string>()) : QString();
            if (!QStringList{"all", "6m", "1m", "3d"}.contains(r)) invalid();
            p.range = r;
        } else if (key == "cover") {
            const QString url = v.is_string() ? q8(v.get<std::string>()) : QString();
            if (!url.isEmpty() && !storedObject(s, url)) invalid();
            p.cover = url;
        } else if (key == "block" || key == "mute") {
            // Replaces the whole list; null or an empty array clears it. The user's own ID is
            // dropped silently here, whereas the Add and Del keys refuse it.
            QStringList ids = requireIDs(body, key.c_str());
            ids.removeAll(me);
            (key == "block" ? p.block : p.mute) = ids;
        } else if (key == "blockAdd" || key == "blockDel" || key == "muteAdd" || key == "muteDel") {
            QStringList& list = key.starts_with("block") ? p.block : p.mute;
            const QString id = v.is_string() ? q8(v.get<std::string>()) : QString();
            if (id.isEmpty() || id == me) invalid();
            // Removing first keeps the list free of repeats: adding someone already listed moves
            // them to the end. Deleting someone who is not listed changes nothing.
            list.removeAll(id);
            if (key.ends_with("Add")) list << id;
        } else {
            invalid();
        }
    }
    savePrefs(s, me, p);
    return prefsJson(s, p);
}

// Counts friends' posts made after the last visit, leaving out muted authors and posts the user
// may not see. The comparison is strict: with seenAt at 1000, a post at 1000 is not counted and
// one at 1001 is.
Json badgeJson(DevServer& s, const QString& me) {
    const Prefs mine = prefsOf(s, me);
    qint64 posts = 0;
    QString latest;
    for (const auto& row : s.db().rows("SELECT p.* FROM mo_posts p JOIN im_friends f ON f.owner_id = ? AND f.friend_id = p.author "
                                       "WHERE p.deleted = 0 AND p.at > ? ORDER BY p.n DESC",
                                       {me, mine.seenAt})) {
        const Post p = postFrom(row);
        if (mine.mute.contains(p.author) || !sees(s, me, p)) continue;
        // Rows come newest first, so the first one that passes gives the author whose face and
        // name go on the badge.
        if (latest.isEmpty()) latest = p.author;
        ++posts;
    }
    Json o = Json::object();
    o["posts"] = posts;
    const Json who = latest.isEmpty() ? Json::object() : person(s, latest);
    o["userID"] = s8(latest);
    // Without a new post there is no person to show; the fields are still sent, as empty strings.
    o["faceURL"] = who.is_object() && who.contains("faceURL") ? who["faceURL"] : Json("");
    o["nickname"] = who.is_object() && who.contains("nickname") ? who["nickname"] : Json("");
    o["unread"] = s.db().scalar("SELECT COUNT(*) FROM mo_notices WHERE to_user = ? AND read = 0", {me}).toLongLong();
    return o;
}

// The header of owner's posts as viewer gets it.
Json profileJson(DevServer& s, const QString& owner, const QString& viewer) {
    const auto user = s.users().byID(owner);
    const Prefs p = prefsOf(s, owner);
    // The owner counts as a friend here so that "limited" is false on one's own page, and "friend"
    // takes that back. The owner gets limited false and friend false, a friend false and true, a
    // stranger true and false.
    const bool friends = owner == viewer || im::areFriends(s, owner, viewer);
    Json profile = Json::object();
    profile["userID"] = s8(owner);
    profile["nickname"] = s8(user ? user->nickname : QString());
    profile["faceURL"] = s8(user ? user->faceURL : QString());
    profile["cover"] = s8(p.cover);
    profile["range"] = s8(p.range);
    profile["limited"] = !friends;
    profile["friend"] = friends && owner != viewer;
    return profile;
}

// Fully decoded, so the "=" at the end of a cursor, or a whole address passed as a parameter,
// arrives in its plain form. A missing parameter gives an empty string.
QString queryValue(const Request& r, const char* key) {
    return r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

} // namespace

// Can be run repeatedly, since existing tables are left alone. For the same reason, a column added
// to one of these statements does not appear in a database that already has the table.
void ensureTables(DevServer& s) {
    auto& db = s.db();
    // AUTOINCREMENT keeps SQLite from reusing a number, so likes, comments and notices that refer
    // to an old post can never end up on a new one. Posts are marked as deleted instead of being
    // removed.
    db.exec("CREATE TABLE IF NOT EXISTS mo_posts (n INTEGER PRIMARY KEY AUTOINCREMENT, author TEXT NOT NULL, "
            "client_id TEXT NOT NULL, text TEXT NOT NULL, images TEXT NOT NULL, video TEXT NOT NULL, link TEXT NOT NULL, "
            "at INTEGER NOT NULL, visibility TEXT NOT NULL, users TEXT NOT NULL, tags TEXT NOT NULL, "
            "tag_members TEXT NOT NULL, mentions TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0)");
    // Serves the search for a repeated clientID and, through its first column, the queries by
    // author alone. It is not unique, as posts without a clientID share the empty one.
    db.exec("CREATE INDEX IF NOT EXISTS mo_posts_author ON mo_posts (author, client_id)");
    // The key over both columns allows one like per person and post.
    db.exec("CREATE TABLE IF NOT EXISTS mo_likes (post_id INTEGER NOT NULL, user_id TEXT NOT NULL, at INTEGER NOT NULL, "
            "PRIMARY KEY (post_id, user_id))");
    // Comments are really removed, so it matters that their numbers are not reused: an old "c5"
    // held by a client cannot name a later comment.
    db.exec("CREATE TABLE IF NOT EXISTS mo_comments (n INTEGER PRIMARY KEY AUTOINCREMENT, post_id INTEGER NOT NULL, "
            "user_id TEXT NOT NULL, reply_user TEXT NOT NULL, text TEXT NOT NULL, at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS mo_prefs (user_id TEXT PRIMARY KEY, cover TEXT NOT NULL, range TEXT NOT NULL, "
            "strangers INTEGER NOT NULL, block TEXT NOT NULL, mute TEXT NOT NULL, seen_at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS mo_tags (n INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, "
            "owner TEXT NOT NULL, name TEXT NOT NULL, members TEXT NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS mo_notices (id INTEGER PRIMARY KEY AUTOINCREMENT, to_user TEXT NOT NULL, "
            "from_user TEXT NOT NULL, kind TEXT NOT NULL, post_id INTEGER NOT NULL, comment_id INTEGER NOT NULL, "
            "text TEXT NOT NULL, at INTEGER NOT NULL, read INTEGER NOT NULL)");
    // The IDs are kept as text in the client's form, such as "m12", unlike the other tables, which
    // store the bare post number.
    db.exec("CREATE TABLE IF NOT EXISTS mo_reports (user_id TEXT NOT NULL, post_id TEXT NOT NULL, comment_id TEXT NOT NULL, "
            "reason TEXT NOT NULL, at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS mo_links (url TEXT PRIMARY KEY, title TEXT NOT NULL, image TEXT NOT NULL, "
            "site TEXT NOT NULL)");
    // checkRate needs this key: its ON CONFLICT clause names the same two columns.
    db.exec("CREATE TABLE IF NOT EXISTS mo_rate (user_id TEXT NOT NULL, minute INTEGER NOT NULL, count INTEGER NOT NULL, "
            "PRIMARY KEY (user_id, minute))");
}

// Gives false both for a post that does not exist and for one hidden from the viewer.
bool canSee(DevServer& s, const QString& viewer, const QString& postID) {
    const auto p = postByID(s, postID);
    return p && sees(s, viewer, *p);
}

void addLink(DevServer& s, const QString& url, const QString& title, const QString& image, const QString& site) {
    // Makes sure the table exists, so a link can be added before the module's own setup has run.
    // An entry with the same address is replaced.
    ensureTables(s);
    s.db().exec("INSERT OR REPLACE INTO mo_links (url, title, image, site) VALUES (?, ?, ?, ?)", {url, title, image, site});
}

namespace {

void installMoments(DevServer& s) {
    // The queries here also read im_friends and im_objects, so the chat tables are set up before
    // the moments ones.
    im::ensureTables(s);
    ensureTables(s);
    // Seeded on a new database alone, so a restart does not overwrite the entry if it was changed
    // afterwards.
    if (s.freshDatabase())
        addLink(s, QStringLiteral("https://mivora.test/about"), QStringLiteral("Mivora"), QString(), QStringLiteral("mivora.test"));

    // The handlers keep a reference to the server, which therefore has to outlive its routes. The
    // same holds for the routes below.
    s.route("GET", "/moments/badge", Auth::Im, [&s](Request& r) { return Reply::ok(badgeJson(s, r.userID)); });

    s.route("GET", "/moments/feed", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        // Read once for the whole page, as the mute list is needed for each candidate post. Muting
        // affects the feed and the badge; the muted author's own page still shows the posts.
        const Prefs mine = prefsOf(s, me);
        Json data = pageOf(s, me, "author = ? OR author IN (SELECT friend_id FROM im_friends WHERE owner_id = ?)", {me, me},
                           queryValue(r, "cursor"), [&](const Post& p) { return !mine.mute.contains(p.author) && sees(s, me, p); });
        // The feed is headed by my own cover.
        Json out = Json::object();
        out["profile"] = profileJson(s, me, me);
        out["items"] = data["items"];
        out["cursor"] = data["cursor"];
        return Reply::ok(out);
    });

    s.route("GET", "/moments/user/*", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        const QString owner = r.remainder;
        const auto user = s.users().byID(owner);
        if (!user) throw ApiError(Err::UserNotFound);
        // A viewer who may see nothing still gets the profile, with an empty list. Only an unknown
        // user is an error.
        Json data = pageOf(s, me, "author = ?", {owner}, queryValue(r, "cursor"),
                           [&](const Post& p) { return sees(s, me, p); });
        Json out = Json::object();
        out["profile"] = profileJson(s, owner, me);
        out["items"] = data["items"];
        out["cursor"] = data["cursor"];
        return Reply::ok(out);
    });

    s.route("GET", "/moments/thumbs/*", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        Json thumbs = Json::array();
        // There is no LIMIT for the same reason as in pageOf: hidden posts and posts without a
        // picture are skipped, and the loop stops by itself at four thumbnails.
        for (const auto& row : s.db().rows("SELECT * FROM mo_posts WHERE author = ? AND deleted = 0 ORDER BY n DESC", {r.remainder})) {
            const Post p = postFrom(row);
            if (!sees(s, me, p)) continue;
            const QString t = thumbOf(p);
            if (!t.isEmpty()) thumbs.push_back(s8(t));
            if (thumbs.size() == 4) break;
        }
        Json data = Json::object();
        data["thumbs"] = thumbs;
        return Reply::ok(data);
    });

    s.route("GET", "/moments/post/*", Auth::Im, [&s](Request& r) {
        return Reply::ok(postJson(s, r.userID, requireSeen(s, r.userID, r.remainder)));
    });

    s.route("POST", "/moments/post", Auth::Im, [&s](Request& r) {
        // Counted before the body is looked at, so invalid posts and resends use up the allowance
        // as well.
        checkRate(s, r.userID);
        return Reply::ok(createPost(s, r.userID, r.json));
    });

    s.route("POST", "/moments/post/*", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        const auto split = splitAction(r.remainder);
        if (!split) throw ApiError(Err::NotFound);
        const auto& [postID, action] = *split;
        // Comes after the path has been split, so a malformed path costs nothing, but an unknown
        // action does count.
        checkRate(s, me);
        if (action == QLatin1String("like") || action == QLatin1String("unlike")) {
            const Post p = requireInteract(s, me, postID);
            s.db().transaction([&] {
                if (action == QLatin1String("like")) {
                    // A repeated like changes nothing and sends no second notice; the request
                    // still succeeds.
                    const bool fresh = !s.db().row("SELECT 1 FROM mo_likes WHERE post_id = ? AND user_id = ?", {p.n, me});
                    if (fresh) {
                        s.db().exec("INSERT INTO mo_likes (post_id, user_id, at) VALUES (?, ?, ?)", {p.n, me, Clock::now()});
                        addNotice(s, p.author, me, QStringLiteral("like"), p.n, 0, QString());
                    }
                } else {
                    s.db().exec("DELETE FROM mo_likes WHERE post_id = ? AND user_id = ?", {p.n, me});
                    // Taking a like back also withdraws its notice, so liking, unliking and liking
                    // again leaves the author with one notice instead of two.
                    s.db().exec("DELETE FROM mo_notices WHERE post_id = ? AND from_user = ? AND kind = 'like'", {p.n, me});
                }
            });
            return Reply::ok(postJson(s, me, p));
        }
        if (action == QLatin1String("comment")) {
            const Post p = requireInteract(s, me, postID);
            const QString text = requireText(r.json, "text").trimmed();
            if (text.isEmpty() || text.size() > kMaxText) invalid();
            const QString replyTo = requireText(r.json, "replyTo");
            QString replyUser;
            if (!replyTo.isEmpty()) {
                // The comment answered must belong to this very post. An ID without the "c"
                // becomes -1 and one without a valid number becomes 0; neither matches a row, so
                // both end as gone.
                const auto c = s.db().row("SELECT user_id FROM mo_comments WHERE n = ? AND post_id = ?",
                                          {replyTo.startsWith(u'c') ? replyTo.mid(1).toLongLong() : -1, p.n});
                if (!c) gone();
                replyUser = c->value("user_id").toString();
            }
            s.db().transaction([&] {
                s.db().exec("INSERT INTO mo_comments (post_id, user_id, reply_user, text, at) VALUES (?, ?, ?, ?, ?)",
                            {p.n, me, replyUser, text, Clock::now()});
                // Must be read before addNotice, whose insert would replace the value with a
                // notice number.
                const qint64 cn = s.db().scalar("SELECT last_insert_rowid()").toLongLong();
                // A reply tells the person answered; a comment on the post only tells its author
                // (a kind the client shows by the notice's own text).
                addNotice(s, p.author, me, replyUser == p.author ? QStringLiteral("reply") : QStringLiteral("comment"), p.n, cn, text);
                // If B answers C under A's post, A gets "comment" and C gets "reply". If B answers
                // A, the line above has already sent A a "reply", and this test prevents a second
                // one. With no reply target the receiver is empty and addNotice ignores it.
                if (replyUser != p.author) addNotice(s, replyUser, me, QStringLiteral("reply"), p.n, cn, text);
            });
            return Reply::ok(postJson(s, me, p));
        }
        if (action == QLatin1String("delete")) {
            const auto p = postByID(s, postID);
            if (!p) gone();
            if (p->author != me) throw ApiError(Err::NoPermission);
            // Likes, comments and notices stay in their tables. They are no longer reachable
            // because postByID skips the post, and its notices show it as gone.
            s.db().exec("UPDATE mo_posts SET deleted = 1 WHERE n = ?", {p->n});
            return Reply::ok();
        }
        throw ApiError(Err::NotFound);
    });

    s.route("POST", "/moments/comment/*", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        const auto split = splitAction(r.remainder);
        if (!split || split->second != QLatin1String("delete") || !split->first.startsWith(u'c')) throw ApiError(Err::NotFound);
        const auto c = s.db().row("SELECT * FROM mo_comments WHERE n = ?", {split->first.mid(1).toLongLong()});
        if (!c) gone();
        const auto p = postByID(s, QStringLiteral("m%1").arg(c->value("post_id").toLongLong()));
        if (!p) gone();
        // The writer may remove a comment even after losing sight of the post, for instance once
        // the friendship has ended, so visibility is not required here.
        if (c->value("user_id").toString() != me && p->author != me) throw ApiError(Err::NoPermission);
        s.db().transaction([&] {
            s.db().exec("DELETE FROM mo_comments WHERE n = ?", {c->value("n")});
            // Removes every notice about the comment, both the one to the author and the one to
            // the person answered.
            s.db().exec("DELETE FROM mo_notices WHERE comment_id = ?", {c->value("n")});
        });
        // A writer who can no longer see the post gets a bare success; sending the post would show
        // what sees withholds.
        if (!sees(s, me, *p)) return Reply::ok();
        return Reply::ok(postJson(s, me, *p));
    });

    s.route("GET", "/moments/inbox", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        const QString cursor = queryValue(r, "cursor");
        qint64 before = std::numeric_limits<qint64>::max();
        if (!cursor.isEmpty()) before = cursorNumber(cursor);
        Json items = Json::array();
        QString next;
        // Asks for one row more than a page holds, to learn whether another page follows. A limit
        // in SQL works here because no further filter runs. With notices 1 to 25, the first page
        // shows 25 down to 6 and its cursor holds 6; the next shows 5 down to 1 and has none.
        const auto rows = s.db().rows("SELECT * FROM mo_notices WHERE to_user = ? AND id < ? ORDER BY id DESC LIMIT ?",
                                      {me, before, 21});
        for (int i = 0; i < rows.size() && i < 20; ++i) items.push_back(noticeJson(s, me, rows[i]));
        if (rows.size() > 20) next = cursorFor(rows[19].value("id").toLongLong());
        Json data = Json::object();
        data["items"] = items;
        data["cursor"] = s8(next);
        return Reply::ok(data);
    });

    s.route("POST", "/moments/inbox/read", Auth::Im, [&s](Request& r) {
        // Marks the whole inbox, including pages the client has not fetched yet.
        s.db().exec("UPDATE mo_notices SET read = 1 WHERE to_user = ?", {r.userID});
        return Reply::ok();
    });

    s.route("POST", "/moments/seen", Auth::Im, [&s](Request& r) {
        // Loaded and saved as a whole because savePrefs replaces the row. This resets the badge's
        // post count; unread notices are cleared separately by /moments/inbox/read.
        Prefs p = prefsOf(s, r.userID);
        p.seenAt = Clock::now();
        savePrefs(s, r.userID, p);
        return Reply::ok();
    });

    s.route("GET", "/moments/link", Auth::Im, [&s](Request& r) {
        // Looks in the stored table alone and fetches nothing from the network. The address must
        // match exactly; an unknown one gives a success without data.
        const auto row = s.db().row("SELECT * FROM mo_links WHERE url = ?", {queryValue(r, "url")});
        if (!row) return Reply::ok();
        Json o = Json::object();
        o["url"] = s8(row->value("url").toString());
        o["title"] = s8(row->value("title").toString());
        o["image"] = s8(row->value("image").toString());
        o["site"] = s8(row->value("site").toString());
        return Reply::ok(o);
    });

    s.route("GET", "/moments/tags", Auth::Im, [&s](Request& r) { return Reply::ok(tagsJson(s, r.userID)); });

    s.route("POST", "/moments/tags", Auth::Im, [&s](Request& r) {
        const QString me = r.userID;
        checkRate(s, me);
        const QString id = requireText(r.json, "id");
        const QString name = requireText(r.json, "name").trimmed();
        if (name.isEmpty() || name.size() > 50) invalid();
        QStringList members;
        // People who are not friends are left out without an error, so the list in the answer can
        // be shorter than the one sent.
        for (const QString& m : requireIDs(r.json, "members"))
            if (im::areFriends(s, me, m)) members << m;
        // No ID means a new tag. Its ID joins the user, the time and the number of tags in the
        // table: user u1 at 1700000000000 with 4 tags stored gets "tu1-17000000000004".
        if (id.isEmpty()) {
            s.db().exec("INSERT INTO mo_tags (id, owner, name, members) VALUES (?, ?, ?, ?)",
                        {QStringLiteral("t%1-%2").arg(me).arg(Clock::now()) + QString::number(s.db().scalar("SELECT COUNT(*) FROM mo_tags").toLongLong()),
                         me, name, listText(members)});
        } else {
            // Another user's tag is answered like a missing one. Once ownership is settled, the
            // update can go by ID alone, as the column is unique. The member list is replaced, not
            // merged.
            if (!s.db().row("SELECT 1 FROM mo_tags WHERE id = ? AND owner = ?", {id, me})) gone();
            s.db().exec("UPDATE mo_tags SET name = ?, members = ? WHERE id = ?", {name, listText(members), id});
        }
        return Reply::ok(tagsJson(s, me));
    });

    s.route("POST", "/moments/tags/*", Auth::Im, [&s](Request& r) {
        const auto split = splitAction(r.remainder);
        if (!split || split->second != QLatin1String("delete")) throw ApiError(Err::NotFound);
        // The owner condition means another user's tag is left alone. When nothing matches, the
        // answer is still a success with the current list.
        s.db().exec("DELETE FROM mo_tags WHERE id = ? AND owner = ?", {split->first, r.userID});
        return Reply::ok(tagsJson(s, r.userID));
    });

    s.route("GET", "/moments/prefs", Auth::Im, [&s](Request& r) { return Reply::ok(prefsJson(s, prefsOf(s, r.userID))); });

    s.route("POST", "/moments/prefs", Auth::Im, [&s](Request& r) {
        checkRate(s, r.userID);
        return Reply::ok(changePrefs(s, r.userID, r.json));
    });

    s.route("POST", "/moments/report", Auth::Im, [&s](Request& r) {
        checkRate(s, r.userID);
        const QString postID = requireText(r.json, "postID");
        const QString reason = requireText(r.json, "reason").trimmed();
        if (reason.isEmpty() || reason.size() > 400) invalid();
        // A post can be reported only by someone who can see it; for anyone else it is gone, as
        // when opening it.
        requireSeen(s, r.userID, postID);
        s.db().exec("INSERT INTO mo_reports (user_id, post_id, comment_id, reason, at) VALUES (?, ?, ?, ?, ?)",
                    {r.userID, postID, requireText(r.json, "commentID"), reason, Clock::now()});
        return Reply::ok();
    });
}

} // namespace

} // namespace qz::dev::moments

using qz::dev::moments::installMoments;
QZ_DEV_MODULE(installMoments)
