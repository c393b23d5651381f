/*
 * Turns server replies and the "ex" documents of users and groups into records, and encodes those
 * documents again. The small readers at the top (text, intAt, flagOn, mapList and their like)
 * settle what a missing or mistyped value becomes, and the record builders below are made of them.
 * A user's "ex" goes through profileFromEx into a ProfileDoc and from there into a Person;
 * encodeProfile is the way back. Groups do the same with groupExtra and encodeGroupExtra. The
 * encoders start from an empty object, so a key has to be known to both the reader and the encoder
 * of its document, or the next write drops it.
 */
#include "server/social_api_read.h"
#include "server/proto_min.h"

#include <QUrl>
#include <nlohmann/json.hpp>

#include "server/device_label.h"
#include "base/l10n.h"

namespace qz {

// The stored code wins; a blank one is derived from the device ID, as deviceList and encodeProfile
// also do, so all three show the same code for a device.
QString LoginDevice::shortCode() const {
    const QString c = code.trimmed();
    return c.isEmpty() ? deviceCodeOf(id) : c;
}

} // namespace qz

namespace qz::socialread {

// QString holds UTF-16 and the JSON library holds UTF-8 in std::string; this pair converts between
// them.
std::string js(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Gives a value as text whatever its JSON type, so an ID sent as a number, 123, reads the same as
// "123". Arrays and objects come out as their JSON text.
QString text(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: return qs(v.get_ref<const std::string&>());
    case Json::value_t::null:
    case Json::value_t::discarded: return {};
    case Json::value_t::number_integer: return QString::number(v.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(v.get<quint64>());
    case Json::value_t::boolean: return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_float: {
        // The shortest form that reads back, as a JSON writer would print it.
        const double d = v.get<double>();
        // 17 digits are enough to restore any double but can show noise, so 15 are used when they
        // read back to the same value: 0.1 gives 0.10000000000000001 with 17 and 0.1 with 15.
        QString s = QString::number(d, 'g', 17);
        if (QString::number(d, 'g', 15).toDouble() == d) s = QString::number(d, 'g', 15);
        // A whole number gets ".0" so it still reads as a float: 5.0 prints as "5" and becomes
        // "5.0". Exponent forms and the texts for infinity and not-a-number are left alone.
        if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')) &&
            !s.contains(QLatin1Char('i')))
            s += QStringLiteral(".0");
        return s;
    }
    default: return qs(v.dump());
    }
}

QString textAt(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it == obj.end() ? QString() : text(*it);
}

// Accepts a number sent as text, so " 42 " gives 42. A float does not pass: 42.0 has the text form
// "42.0", which is no decimal integer, and gives 0.
qint64 asInt(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    bool ok = false;
    const qint64 n = text(v).trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

// Parses as asInt does but returns the fallback where asInt returns 0, so a caller can tell a
// missing or unreadable value from a real 0.
qint64 intAt(const Json& obj, const char* key, qint64 fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_number_integer()) return it->get<qint64>();
    bool ok = false;
    const qint64 n = text(*it).trimmed().toLongLong(&ok, 10);
    return ok ? n : fallback;
}

// Only the JSON value false switches the flag off. A missing key, null, 0 or the text "false"
// leaves it on.
bool flagOn(const Json& obj, const char* key) {
    if (!obj.is_object()) return true;
    auto it = obj.find(key);
    return !(it != obj.end() && it->is_boolean() && !it->get<bool>());
}

// Entries go through text, so numeric IDs are accepted. The order of first occurrences is kept: ["
// a", "b", "a"] gives a, b.
QStringList idList(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const auto& e : v) {
        const QString id = text(e).trimmed();
        if (!id.isEmpty() && !out.contains(id)) out.append(id);
    }
    return out;
}

// Values of 0 or less are dropped, which loses nothing, because seqIn answers 0 for a key that is
// not there.
SeqMap readMap(const Json& v) {
    SeqMap out;
    if (!v.is_object()) return out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const qint64 n = asInt(it.value());
        if (n > 0) setSeqIn(out, qs(it.key()), n);
    }
    return out;
}

// Tries the keys in order and stops at the first one that holds an array, even an empty one. A
// null or missing member moves on to the next key. Array entries that are not objects are skipped,
// so callers can read fields straight away.
QList<Json> mapList(const Json& data, std::initializer_list<const char*> keys) {
    QList<Json> out;
    if (!data.is_object()) return out;
    for (const char* key : keys) {
        auto it = data.find(key);
        if (it == data.end() || !it->is_array()) continue;
        for (const auto& e : *it)
            if (e.is_object()) out.append(e);
        return out;
    }
    return out;
}

// The empty object lets a caller go on reading fields without testing for a missing member.
Json objectAt(const Json& obj, const char* key) {
    if (obj.is_object()) {
        auto it = obj.find(key);
        if (it != obj.end() && it->is_object()) return *it;
    }
    return Json::object();
}

// ---- profile extras ----

QString normalAddPolicy(const QString& v) {
    // An unknown or empty value becomes "verify", so a setting that cannot be read never turns
    // into "open".
    return (v == QLatin1String("open") || v == QLatin1String("closed")) ? v : QStringLiteral("verify");
}

// Here the value for unknown or empty input is "open"; only "ask" and "closed" are kept besides
// it.
QString normalGroupInvite(const QString& v) {
    return (v == QLatin1String("ask") || v == QLatin1String("closed")) ? v : QStringLiteral("open");
}

// Returns an empty text for anything but a JSON string, which the callers then turn into their
// default setting.
static QString enumAt(const Json& obj, const char* key) {
    // Only a JSON text can be one of the known values; a number never is.
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return (it != obj.end() && it->is_string()) ? qs(it->get<std::string>()) : QString();
}

// Reads the devices of a profile. An entry without an ID is skipped, and of two with the same ID
// the first stays, so later code can treat the ID as unique.
QList<LoginDevice> deviceList(const Json& v) {
    QList<LoginDevice> out;
    if (!v.is_array()) return out;
    QStringList taken;
    for (const auto& e : v) {
        if (!e.is_object()) continue;
        LoginDevice d;
        d.id = textAt(e, "id").trimmed();
        if (d.id.isEmpty() || taken.contains(d.id)) continue;
        taken.append(d.id);
        d.name = textAt(e, "name").trimmed();
        if (d.name.isEmpty()) d.name = L(QStringLiteral("设备"));
        d.platform = int(intAt(e, "platform"));
        d.at = intAt(e, "at");
        d.first = intAt(e, "first");
        d.ip = textAt(e, "ip").trimmed();
        d.country = textAt(e, "country").trimmed();
        d.os = textAt(e, "os").trimmed();
        d.ver = textAt(e, "ver").trimmed();
        d.alias = textAt(e, "alias").trimmed();
        d.code = textAt(e, "code").trimmed();
        // A missing code is filled in at once, so the records and the next write have one even if
        // the stored entry did not.
        if (d.code.isEmpty()) d.code = deviceCodeOf(d.id);
        out.append(d);
    }
    return out;
}

// Reads a user's "ex" text. An object gives the settings; anything else, including text that
// starts with a brace but yields no object, is taken whole as the bio, with default settings.
ProfileDoc profileFromEx(const QString& ex) {
    ProfileDoc doc;
    const QString t = ex.trimmed();
    if (t.startsWith(QLatin1Char('{'))) {
        const Json j = parseReceivedJson(js(t));
        if (j.is_object()) {
            doc.bio = textAt(j, "bio").trimmed();
            doc.findable = flagOn(j, "findable");
            doc.addPolicy = normalAddPolicy(enumAt(j, "addPolicy"));
            doc.groupInvite = normalGroupInvite(enumAt(j, "groupInvite"));
            // A missing key arrives as null, which the list and map readers turn into an empty
            // result.
            doc.dropped = idList(j.value("dropped", Json()));
            doc.wiped = idList(j.value("wiped", Json()));
            doc.reads = readMap(j.value("reads", Json()));
            doc.devices = deviceList(j.value("devices", Json()));
            doc.blocked = idList(j.value("blocked", Json()));
            doc.lastSeen = intAt(j, "lastSeen");
            // lastSeen is at least the latest device time: a stored 100 with a device at 150 reads
            // as 150.
            for (const auto& d : doc.devices) doc.lastSeen = std::max(doc.lastSeen, d.at);
            return doc;
        }
    }
    doc.bio = t;
    return doc;
}

static Json idArray(const QStringList& ids) {
    Json a = Json::array();
    for (const auto& id : ids) a.push_back(js(id));
    return a;
}

// Writes the document that profileFromEx reads. Empty lists and unset device fields are left out,
// since the reader gives the same result for a missing key. The two policies are normalised again,
// so a caller's unknown value is not stored.
QString encodeProfile(const ProfileDoc& doc) {
    // Raised by the same rule as in profileFromEx, so a device noted just now also moves lastSeen
    // forward in the stored document.
    qint64 m = doc.lastSeen;
    for (const auto& d : doc.devices) m = std::max(m, d.at);
    Json o = Json::object();
    o["bio"] = js(doc.bio.trimmed());
    o["findable"] = doc.findable;
    o["addPolicy"] = js(normalAddPolicy(doc.addPolicy));
    o["groupInvite"] = js(normalGroupInvite(doc.groupInvite));
    if (!doc.dropped.isEmpty()) o["dropped"] = idArray(doc.dropped);
    if (!doc.wiped.isEmpty()) o["wiped"] = idArray(doc.wiped);
    if (!doc.reads.isEmpty()) {
        Json r = Json::object();
        for (const auto& [k, v] : doc.reads) r[js(k)] = v;
        o["reads"] = r;
    }
    if (!doc.devices.isEmpty()) {
        Json a = Json::array();
        for (const auto& d : doc.devices) {
            Json e = Json::object();
            e["id"] = js(d.id);
            e["name"] = js(d.name);
            e["platform"] = d.platform;
            e["at"] = d.at;
            if (!d.ip.isEmpty()) e["ip"] = js(d.ip);
            if (!d.country.isEmpty()) e["country"] = js(d.country);
            if (!d.os.isEmpty()) e["os"] = js(d.os);
            const QString code = d.code.trimmed();
            e["code"] = js(code.isEmpty() ? deviceCodeOf(d.id) : code);
            if (!d.ver.isEmpty()) e["ver"] = js(d.ver);
            if (d.first > 0) e["first"] = d.first;
            if (!d.alias.isEmpty()) e["alias"] = js(d.alias);
            a.push_back(std::move(e));
        }
        o["devices"] = std::move(a);
    }
    if (!doc.blocked.isEmpty()) o["blocked"] = idArray(doc.blocked);
    if (m > 0) o["lastSeen"] = m;
    return qs(o.dump());
}

// Builds a Person from a user record and its "ex" document. Every setting has to be copied here as
// well, because writeProfile fills unset parts from the Person and would otherwise write a default
// over the stored value.
Person personFromUser(const Json& entry, const QString& me) {
    Person p;
    p.userID = textAt(entry, "userID");
    p.nickname = textAt(entry, "nickname");
    p.faceURL = textAt(entry, "faceURL");
    const ProfileDoc doc = profileFromEx(textAt(entry, "ex"));
    p.bio = doc.bio;
    p.findable = doc.findable;
    p.addPolicy = doc.addPolicy;
    p.groupInvite = doc.groupInvite;
    p.dropped = doc.dropped;
    p.wiped = doc.wiped;
    p.reads = doc.reads;
    p.devices = doc.devices;
    p.blocked = doc.blocked;
    p.lastSeen = doc.lastSeen;
    // For my own record address and country must stay: the device changes write this list back,
    // and clearing them here would erase them from the stored document.
    if (p.userID != me)
        for (auto& d : p.devices) {
            d.ip.clear();
            d.country.clear();
        }
    return p;
}

// ---- friends ----

std::optional<Person> personFromFriend(const Json& entry) {
    // A friend entry wraps the user in "friendUser", while the remark sits on the entry itself. An
    // entry without that object or without a user ID is refused. Devices, reads, lastSeen and the
    // dropped and wiped lists are not copied, so this Person must not serve as the base of a
    // profile write.
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find("friendUser");
    if (it == entry.end() || !it->is_object()) return std::nullopt;
    const Json& u = *it;
    Person p;
    p.userID = textAt(u, "userID");
    if (p.userID.isEmpty()) return std::nullopt;
    p.nickname = textAt(u, "nickname");
    p.faceURL = textAt(u, "faceURL");
    p.remark = textAt(entry, "remark");
    const ProfileDoc doc = profileFromEx(textAt(u, "ex"));
    p.bio = doc.bio;
    p.findable = doc.findable;
    p.addPolicy = doc.addPolicy;
    p.groupInvite = doc.groupInvite;
    p.blocked = doc.blocked;
    return p;
}

// Reads an entry of the block list. Only the ID and nickname are filled; the other fields keep
// their defaults and say nothing about the user.
std::optional<Person> personFromBlack(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find("blackUserInfo");
    if (it == entry.end() || !it->is_object()) return std::nullopt;
    Person p;
    p.userID = textAt(*it, "userID");
    if (p.userID.isEmpty()) return std::nullopt;
    p.nickname = textAt(*it, "nickname");
    return p;
}

// ---- groups ----

int autoDeleteDays(const Json& v) {
    // Only 1, 7, 15 and 30 days are accepted; any other number, or a value that cannot be read,
    // gives 0. So 14 becomes 0 and is not rounded to 15.
    const qint64 n = asInt(v);
    return (n == 1 || n == 7 || n == 15 || n == 30) ? int(n) : 0;
}

// Reads a group's pins from either of two forms: a "pins" array, or the single pin in "pinID",
// "pinText" and "pinName".
QList<GroupPin> pinsFrom(const Json& extras) {
    QList<GroupPin> pins;
    if (!extras.is_object()) return pins;
    auto it = extras.find("pins");
    // An array decides the matter even when it is empty, so a group whose pins were all removed
    // does not fall back to the single pin.
    if (it != extras.end() && it->is_array()) {
        QStringList taken;
        for (const auto& e : *it) {
            if (!e.is_object()) continue;
            GroupPin p;
            p.id = textAt(e, "id");
            if (p.id.isEmpty() || taken.contains(p.id)) continue;
            taken.append(p.id);
            p.text = textAt(e, "text");
            p.name = textAt(e, "name");
            p.seq = intAt(e, "seq");
            pins.append(p);
        }
        return pinsInChatOrder(pins);
    }
    const QString id = textAt(extras, "pinID");
    // The single form has no sequence number, so the pin gets 0, which pinsInChatOrder treats as
    // unknown.
    if (!id.isEmpty()) pins.append({id, textAt(extras, "pinText"), textAt(extras, "pinName"), 0});
    return pins;
}

// Reads a group's "ex" text into a copy of the given room. Fields that do not come from "ex", such
// as the name, pass through unchanged.
GroupRoom groupExtra(const QString& ex, GroupRoom g) {
    // All settings are reset before the text is looked at, so an empty or unreadable "ex" gives
    // the defaults and not what the passed room held.
    g.colorIndex = -1;
    g.memberPrivacy = QStringLiteral("open");
    g.invitePolicy = QStringLiteral("admin");
    g.pins.clear();
    g.allowReactions = true;
    g.autoDeleteDays = 0;
    g.allowEdits = true;
    g.kickPolicy = QStringLiteral("owner");
    g.mutePolicy = QStringLiteral("admin");
    g.clearPolicy = QStringLiteral("owner");
    const QString t = ex.trimmed();
    if (!t.startsWith(QLatin1Char('{'))) return g;
    const Json j = parseReceivedJson(js(t));
    if (!j.is_object()) return g;
    if (auto it = j.find("color"); it != j.end()) {
        // A number sent as text is accepted too: "3" gives 3. Text that is no integer leaves -1.
        if (it->is_number_integer()) g.colorIndex = int(it->get<qint64>());
        else {
            bool ok = false;
            const int n = text(*it).trimmed().toInt(&ok);
            if (ok) g.colorIndex = n;
        }
    }
    const QString privacy = enumAt(j, "privacy");
    g.memberPrivacy = (privacy == QLatin1String("hideId") || privacy == QLatin1String("hidden")) ? privacy : QStringLiteral("open");
    const QString invite = enumAt(j, "invite");
    g.invitePolicy = (invite == QLatin1String("owner") || invite == QLatin1String("all")) ? invite : QStringLiteral("admin");
    g.pins = pinsFrom(j);
    g.allowReactions = flagOn(j, "reactions");
    g.autoDeleteDays = autoDeleteDays(j.value("autoDelete", Json()));
    g.allowEdits = flagOn(j, "edits");
    // For each of these policies one value is tested and all else takes the default, which is
    // "owner" for kick and clear but "admin" for mute.
    g.kickPolicy = enumAt(j, "kick") == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("owner");
    g.mutePolicy = enumAt(j, "mute") == QLatin1String("owner") ? QStringLiteral("owner") : QStringLiteral("admin");
    g.clearPolicy = enumAt(j, "clear") == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("owner");
    return g;
}

// Writes every setting, also those at their default. The "pins" array is written even when empty,
// since pinsFrom would otherwise look for the single-pin keys. Policies go out as they stand in
// the room; groupExtra narrows them to known values on reading.
QString encodeGroupExtra(const GroupRoom& g) {
    Json o = Json::object();
    o["color"] = g.colorIndex;
    o["privacy"] = js(g.memberPrivacy);
    o["invite"] = js(g.invitePolicy);
    Json pins = Json::array();
    for (const auto& p : g.pins) {
        Json e = Json::object();
        e["id"] = js(p.id);
        e["text"] = js(p.text);
        e["name"] = js(p.name);
        e["seq"] = p.seq;
        pins.push_back(std::move(e));
    }
    o["pins"] = std::move(pins);
    o["reactions"] = g.allowReactions;
    o["autoDelete"] = g.autoDeleteDays;
    o["edits"] = g.allowEdits;
    o["kick"] = js(g.kickPolicy);
    o["mute"] = js(g.mutePolicy);
    o["clear"] = js(g.clearPolicy);
    return qs(o.dump());
}

// Builds a room from a group record, with the settings taken from its "ex" text.
GroupRoom groupFrom(const Json& entry) {
    GroupRoom g;
    g.groupID = textAt(entry, "groupID");
    g.name = textAt(entry, "groupName");
    g.ownerUserID = textAt(entry, "ownerUserID");
    g.introduction = textAt(entry, "introduction");
    g.faceURL = textAt(entry, "faceURL");
    g.memberCount = int(intAt(entry, "memberCount"));
    g.status = int(intAt(entry, "status"));
    g = groupExtra(textAt(entry, "ex"), g);
    // This reader takes no public flag from the entry, so the result is false whatever the entry
    // says.
    g.isPublic = false;
    return g;
}

GroupMember memberFrom(const Json& entry) {
    GroupMember m;
    m.userID = textAt(entry, "userID");
    m.nickname = textAt(entry, "nickname");
    m.faceURL = textAt(entry, "faceURL");
    // A member without a readable role gets 20, which GroupMember::roleLabel shows as an ordinary
    // member, below the 60 where administrators begin.
    m.roleLevel = int(intAt(entry, "roleLevel", 20));
    m.muteEndTime = intAt(entry, "muteEndTime");
    return m;
}

} // namespace qz::socialread

namespace qz {

// Reads a friend-request reply under either spelling of its list key. If both are present, the
// first that holds an array is used alone; the two are not merged.
QList<FriendRequest> friendRequestsFrom(const nlohmann::ordered_json& data) {
    using namespace socialread;
    QList<FriendRequest> out;
    for (const Json& e : mapList(data, {"FriendRequests", "friendRequests"})) {
        FriendRequest r;
        r.fromUserID = textAt(e, "fromUserID");
        r.fromNickname = textAt(e, "fromNickname");
        r.toUserID = textAt(e, "toUserID");
        r.toNickname = textAt(e, "toNickname");
        r.reqMsg = textAt(e, "reqMsg");
        r.toFaceURL = textAt(e, "toFaceURL");
        auto face = e.find("fromFaceURL");
        // The plain "faceURL" stands in only when "fromFaceURL" is missing or null. An empty text
        // there is a value and is kept.
        r.fromFaceURL = (face == e.end() || face->is_null()) ? textAt(e, "faceURL") : text(*face);
        r.handleResult = int(intAt(e, "handleResult"));
        r.createTime = intAt(e, "createTime");
        out.append(r);
    }
    return out;
}

} // namespace qz
