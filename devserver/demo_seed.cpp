// The demo seed for local runs: a group of the seeded users and a few messages among them, so a
// newcomer signing in sees a filled list. Applied only to a new database and only when asked for
// (the program's --demo); the tests' backend never has it.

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

QString textOf(const Json& o, const char* key) {
    return o.contains(key) && o[key].is_string() ? QString::fromStdString(o[key].get<std::string>()) : QString();
}

void addGroup(DevServer& s, const Json& g) {
    const QString groupID = textOf(g, "groupID");
    const QString owner = textOf(g, "owner");
    if (groupID.isEmpty() || !s.users().byID(owner)) return;
    const qint64 now = Clock::now();
    s.db().exec("INSERT OR IGNORE INTO im_groups (group_id, name, notification, introduction, face_url, ex, owner_id, "
                "creator_id, create_time, status, group_type, need_verification, look_member_info, apply_member_friend) "
                "VALUES (?, ?, ?, '', '', '', ?, ?, ?, 0, 2, 0, 0, 0)",
                {groupID, textOf(g, "name"), textOf(g, "notification"), owner, owner, now});
    const auto member = [&](const QString& userID, int role) {
        if (!s.users().byID(userID)) return;
        s.db().exec("INSERT OR IGNORE INTO im_group_members (group_id, user_id, role_level, join_time, nickname, mute_end, "
                    "inviter_id) VALUES (?, ?, ?, ?, '', 0, ?)",
                    {groupID, userID, role, now, owner});
    };
    member(owner, im::kOwner);
    if (g.contains("members") && g["members"].is_array())
        for (const Json& m : g["members"])
            if (m.is_string()) member(QString::fromStdString(m.get<std::string>()), im::kMember);
}

qint64 numberIn(const Json& o, const char* key) { return o.contains(key) && o[key].is_number_integer() ? o[key].get<qint64>() : 0; }

// A picture or file message of the seed: its bytes read from a local file into the object store,
// its content as the app sends one. Pictures give "picture" (path, width, height), files give
// "file" (path, name); "album" (id, index, count) and "caption" are optional.
bool mediaContent(DevServer& s, const Json& m, const QString& origin, int index, MsgData& d) {
    const bool picture = m.contains("picture") && m["picture"].is_object();
    const bool file = m.contains("file") && m["file"].is_object();
    if (!picture && !file) return false;
    const Json& media = picture ? m["picture"] : m["file"];
    QFile f(textOf(media, "path"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    const QString name = textOf(media, "name").isEmpty() ? QFileInfo(f.fileName()).fileName() : textOf(media, "name");
    const QString key = QStringLiteral("demo/%1-%2").arg(index).arg(name);
    s.db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) VALUES (?, ?, ?, ?, ?)",
                {key, picture ? QStringLiteral("image/png") : QStringLiteral("application/octet-stream"), d.sendID, bytes, Clock::now()});
    const std::string url = (origin + QStringLiteral("/openim/") + key).toStdString();
    Json c = Json::object();
    if (picture) {
        Json p = Json::object();
        p["uuid"] = d.clientMsgID.toStdString();
        p["type"] = "png";
        p["size"] = bytes.size();
        p["width"] = numberIn(media, "width");
        p["height"] = numberIn(media, "height");
        p["url"] = url;
        c["sourcePath"] = "";
        c["sourcePicture"] = p;
        c["bigPicture"] = p;
        c["snapshotPicture"] = p;
        d.contentType = 102;
    } else {
        c["filePath"] = "";
        c["uuid"] = d.clientMsgID.toStdString();
        c["sourceUrl"] = url;
        c["fileName"] = name.toStdString();
        c["fileSize"] = bytes.size();
        d.contentType = 105;
    }
    if (const QString caption = textOf(m, "caption"); !caption.isEmpty()) c["caption"] = caption.toStdString();
    if (m.contains("album") && m["album"].is_object()) {
        c["albumId"] = textOf(m["album"], "id").toStdString();
        c["albumIndex"] = numberIn(m["album"], "index");
        c["albumCount"] = numberIn(m["album"], "count");
    }
    d.content = QByteArray::fromStdString(c.dump());
    return true;
}

void addMessage(DevServer& s, const Json& m, int index, const QString& origin) {
    const QString from = textOf(m, "from");
    const QString to = textOf(m, "to");
    const QString group = textOf(m, "group");
    const QString text = textOf(m, "text");
    const auto sender = s.users().byID(from);
    const bool media = m.contains("picture") || m.contains("file");
    if (!sender || (text.isEmpty() && !media) || (to.isEmpty() == group.isEmpty())) return;
    MsgData d;
    d.sendID = from;
    if (group.isEmpty()) d.recvID = to;
    else d.groupID = group;
    d.clientMsgID = QStringLiteral("demo-%1").arg(index);
    d.senderPlatformID = 5;
    d.senderNickname = sender->nickname;
    d.sessionType = group.isEmpty() ? 1 : 3;
    d.msgFrom = 100;
    d.contentType = 101;
    Json content = Json::object();
    content["content"] = text.toStdString();
    d.content = QByteArray::fromStdString(content.dump());
    if (media && !mediaContent(s, m, origin, index, d)) return;
    const qint64 minutesAgo = m.contains("minutesAgo") && m["minutesAgo"].is_number_integer() ? m["minutesAgo"].get<qint64>() : 0;
    d.sendTime = Clock::now() - minutesAgo * 60000;
    try {
        ImStore::of(s).send(d);
    } catch (const std::exception& e) {
        qWarning("demo seed: message %d not stored: %s", index, e.what());
    }
}

} // namespace

void applyDemoSeed(DevServer& s, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("demo seed: cannot read %s", qPrintable(path));
        return;
    }
    const Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!doc.is_object()) {
        qWarning("demo seed: %s is not a JSON object", qPrintable(path));
        return;
    }
    s.db().transaction([&] {
        if (doc.contains("groups") && doc["groups"].is_array())
            for (const Json& g : doc["groups"])
                if (g.is_object()) addGroup(s, g);
    });
    // Media addresses name the origin the seed gives (the server's own is known only once it listens).
    const QString origin = textOf(doc, "origin");
    if (doc.contains("messages") && doc["messages"].is_array()) {
        int i = 0;
        for (const Json& m : doc["messages"])
            if (m.is_object()) addMessage(s, m, ++i, origin);
    }
}

} // namespace qz::dev
