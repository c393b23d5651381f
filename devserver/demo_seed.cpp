// The demo seed for local runs: a group of the seeded users, a few messages among them and a few
// moments posts (their pictures from data/demo beside the seed), so a newcomer signing in sees
// filled lists. Applied only to a new database and only when asked for (the program's --demo),
// once the server listens (the pictures' addresses carry its port); the tests' backend never has it.

#include <QFile>
#include <QFileInfo>

#include "clock.h"
#include "dev_db.h"
#include "dev_server.h"
#include "dev_users.h"
#include "im_api.h"
#include "im_store.h"

namespace qz::dev {

namespace {

// A missing key or a value that is not a string gives an empty string, so a badly typed field in
// the seed counts as absent instead of throwing.
QString textOf(const Json& o, const char* key) {
    return o.contains(key) && o[key].is_string() ? QString::fromStdString(o[key].get<std::string>()) : QString();
}

void addGroup(DevServer& s, const Json& g) {
    const QString groupID = textOf(g, "groupID");
    const QString owner = textOf(g, "owner");
    // The owner has to be an existing account because it is written below as owner, creator and
    // inviter; without one the whole group is skipped, members included.
    if (groupID.isEmpty() || !s.users().byID(owner)) return;
    const qint64 now = Clock::now();
    s.db().exec("INSERT OR IGNORE INTO im_groups (group_id, name, notification, introduction, face_url, ex, owner_id, "
                "creator_id, create_time, status, group_type, need_verification, look_member_info, apply_member_friend) "
                "VALUES (?, ?, ?, '', '', '', ?, ?, ?, 0, 2, 0, 0, 0)",
                {groupID, textOf(g, "name"), textOf(g, "notification"), owner, owner, now});
    // Unknown user IDs are passed over one at a time, so a wrong entry costs that member and not
    // the group.
    const auto member = [&](const QString& userID, int role) {
        if (!s.users().byID(userID)) return;
        s.db().exec("INSERT OR IGNORE INTO im_group_members (group_id, user_id, role_level, join_time, nickname, mute_end, "
                    "inviter_id) VALUES (?, ?, ?, ?, '', 0, ?)",
                    {groupID, userID, role, now, owner});
    };
    // The owner goes in before the listed members, so where the table allows one row per group and
    // user, a repeat of the owner in the list is ignored and the owner role stays.
    member(owner, im::kOwner);
    if (g.contains("members") && g["members"].is_array())
        for (const Json& m : g["members"])
            if (m.is_string()) member(QString::fromStdString(m.get<std::string>()), im::kMember);
}

void addMessage(DevServer& s, const Json& m, int index) {
    const QString from = textOf(m, "from");
    const QString to = textOf(m, "to");
    const QString group = textOf(m, "group");
    const QString text = textOf(m, "text");
    const auto sender = s.users().byID(from);
    // Exactly one target is required: with "to" and "group" both empty or both filled, the two
    // isEmpty() results are equal and the message is skipped.
    if (!sender || text.isEmpty() || (to.isEmpty() == group.isEmpty())) return;
    MsgData d;
    d.sendID = from;
    if (group.isEmpty()) d.recvID = to;
    else d.groupID = group;
    d.clientMsgID = QStringLiteral("demo-%1").arg(index);
    d.senderPlatformID = 5;
    d.senderNickname = sender->nickname;
    // This has to agree with the target set above: 1 goes with recvID, 3 with groupID.
    d.sessionType = group.isEmpty() ? 1 : 3;
    d.msgFrom = 100;
    d.contentType = 101;
    // The text travels inside a JSON object, so hi becomes {"content":"hi"}; dump() takes care of
    // escaping quotes and line breaks.
    Json content = Json::object();
    content["content"] = text.toStdString();
    d.content = QByteArray::fromStdString(content.dump());
    const qint64 minutesAgo = m.contains("minutesAgo") && m["minutesAgo"].is_number_integer() ? m["minutesAgo"].get<qint64>() : 0;
    // Minutes become milliseconds: minutesAgo 5 dates the message 300000 ms back, and a missing or
    // non-integer value means now.
    d.sendTime = Clock::now() - minutesAgo * 60000;
    try {
        ImStore::of(s).send(d);
    } catch (const std::exception& e) {
        // A failed send costs this one message; the loop in applyDemoSeed goes on with the next.
        qWarning("demo seed: message %d not stored: %s", index, e.what());
    }
}

// The result is a copy, so a range-for can run over it directly; anything but an array gives an
// empty one and the loop body is not entered.
Json arrayOf(const Json& o, const char* key) { return o.contains(key) && o[key].is_array() ? o[key] : Json::array(); }

qint64 minutesAgoOf(const Json& o) {
    return o.contains("minutesAgo") && o["minutesAgo"].is_number_integer() ? o["minutesAgo"].get<qint64>() : 0;
}

// A demo picture into the object store; its address, or "" when the file is missing.
QString storePicture(DevServer& s, const QString& folder, const QString& owner, const QString& file) {
    // Only a plain file name passes: a slash could lead out of the picture folder, and the test
    // for a leading dot also covers "..".
    if (file.isEmpty() || file.contains(u'/') || file.startsWith(u'.')) return {};
    QFile f(folder + QStringLiteral("/") + file);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("demo seed: no picture %s", qPrintable(f.fileName()));
        return {};
    }
    // The key is also the tail of the picture's address: a.jpg is stored as demo/a.jpg and served
    // under /openim/demo/a.jpg. Two posts naming the same file share it.
    const QString key = QStringLiteral("demo/") + file;
    s.db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) VALUES (?, ?, ?, ?, ?)",
                {key, QStringLiteral("image/jpeg"), owner, f.readAll(), Clock::now()});
    return s.origin() + QStringLiteral("/openim/") + key;
}

void addMoment(DevServer& s, const Json& m, const QString& folder, int index) {
    const QString author = textOf(m, "author");
    if (!s.users().byID(author)) return;
    const qint64 at = Clock::now() - minutesAgoOf(m) * 60000;
    Json images = Json::array();
    for (const Json& p : arrayOf(m, "pictures")) {
        if (!p.is_object()) continue;
        const QString url = storePicture(s, folder, author, textOf(p, "file"));
        // A picture that could not be stored is left out, and the post is still written with the
        // others.
        if (url.isEmpty()) continue;
        images.push_back(Json{{"url", url.toStdString()}, {"w", p.value("w", 0)}, {"h", p.value("h", 0)}});
    }
    // A post without a link keeps this null, which dump() turns into the JSON text null, the same
    // form the statement below writes for the video.
    Json link = nullptr;
    if (m.contains("link") && m["link"].is_object()) {
        const Json& l = m["link"];
        link = Json{{"url", textOf(l, "url").toStdString()}, {"title", textOf(l, "title").toStdString()},
                    {"image", textOf(l, "image").toStdString()}, {"site", textOf(l, "site").toStdString()}};
    }
    s.db().exec("INSERT INTO mo_posts (author, client_id, text, images, video, link, at, visibility, users, tags, "
                "tag_members, mentions, deleted) VALUES (?, ?, ?, ?, 'null', ?, ?, 'public', '[]', '[]', '[]', '[]', 0)",
                {author, QStringLiteral("demo-%1").arg(index), textOf(m, "text"), QString::fromStdString(images.dump()),
                 QString::fromStdString(link.dump()), at});
    // Read straight after the post's insert: storePicture has inserted rows before it and the
    // likes and comments insert more after it, and the function reports the latest insert on the
    // connection.
    const qint64 n = s.db().scalar("SELECT last_insert_rowid()").toLongLong();
    for (const Json& who : arrayOf(m, "likes"))
        if (who.is_string())
            s.db().exec("INSERT OR IGNORE INTO mo_likes (post_id, user_id, at) VALUES (?, ?, ?)",
                        {n, QString::fromStdString(who.get<std::string>()), at + 60000});
    // A comment's time counts back from now, not from the post, so its minutesAgo has to be
    // smaller than the post's to place it afterwards.
    for (const Json& c : arrayOf(m, "comments"))
        if (c.is_object() && s.users().byID(textOf(c, "from")))
            s.db().exec("INSERT INTO mo_comments (post_id, user_id, reply_user, text, at) VALUES (?, ?, ?, ?, ?)",
                        {n, textOf(c, "from"), textOf(c, "reply"), textOf(c, "text"), Clock::now() - minutesAgoOf(c) * 60000});
}

} // namespace

void applyDemoSeed(DevServer& s, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("demo seed: cannot read %s", qPrintable(path));
        return;
    }
    // With exceptions switched off, a syntax error yields a discarded value; that is not an
    // object, so the check below catches broken JSON as well.
    const Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!doc.is_object()) {
        qWarning("demo seed: %s is not a JSON object", qPrintable(path));
        return;
    }
    // Groups are committed before the messages are sent, so a message addressed to a seeded group
    // finds it in the database.
    s.db().transaction([&] {
        if (doc.contains("groups") && doc["groups"].is_array())
            for (const Json& g : doc["groups"])
                if (g.is_object()) addGroup(s, g);
    });
    if (doc.contains("messages") && doc["messages"].is_array()) {
        int i = 0;
        for (const Json& m : doc["messages"])
            if (m.is_object()) addMessage(s, m, ++i);
    }
    const QString pictures = QFileInfo(path).absolutePath() + QStringLiteral("/demo");
    s.db().transaction([&] {
        int i = 0;
        for (const Json& m : arrayOf(doc, "moments"))
            if (m.is_object()) addMoment(s, m, pictures, ++i);
    });
}

} // namespace qz::dev
