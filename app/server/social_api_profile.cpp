// Profile extras and login devices: the user's "ex" document is the only store of the settings
// every device of the account shares; each change reads it whole and writes it back whole.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "server/device_label.h"
#include "server/social_api.h"
#include "server/social_api_read.h"
#include "base/l10n.h"

namespace qz {

using namespace socialread;

// Finds one user by user ID or by a custom ID, which lookupID resolves first. Blank text gives no
// result and sends no request; a reply without a matching record gives no result either. The
// custom ID comes from a separate lookup at the end, because personFromUser does not read one.
QCoro::Task<std::optional<Person>> SocialApi::findUser(QString id) {
    const QString typed = id.trimmed();
    if (typed.isEmpty()) co_return std::nullopt;
    // My own user ID is asked for as it is (as myself() does): every change of my profile reads it.
    QString resolved = typed;
    if (typed != session.userID) resolved = co_await lookupID(typed);
    Json body = Json::object();
    body["userIDs"] = Json::array({js(resolved)});
    const QString route = QStringLiteral("/user/get_users_info");
    // My own profile is read here inside a change of it: that read goes out, whatever is shared.
    const bool mine = resolved == session.userID;
    // The count is raised before the request goes out and lowered when it ends. It is a count and
    // not a flag, so of two overlapping reads of my profile the first to finish does not end the
    // effect for the other.
    if (mine) ++freshReads_;
    Json reply;
    try {
        reply = co_await im(route, body);
    } catch (...) {
        // A failed request has to lower the count too, or it would stay raised for later reads.
        if (mine) --freshReads_;
        throw;
    }
    if (mine) --freshReads_;
    std::optional<Person> found;
    for (const Json& entry : mapList(reply, {"usersInfo"})) {
        const QString uid = textAt(entry, "userID");
        // A record is taken only if its ID is the one asked for, resolved or as typed, so a
        // different user's record in the reply is passed over.
        if (uid != resolved && uid != typed) continue;
        found = personFromUser(entry, session.userID);
        break;
    }
    if (!found) co_return std::nullopt;
    const QStringList ids{found->userID};
    const auto customs = co_await customIDsOf(ids, true);
    co_return found->withCustom(customs.value(found->userID));
}

// Reads my own profile through findUsers and picks the entry that carries my user ID.
QCoro::Task<Person> SocialApi::myself() {
    // My own user ID is asked for as it is: the custom-ID lookup a typed ID goes through could
    // only name someone whose custom ID reads like it, and every poll asks for me twice.
    const QStringList ids{session.userID};
    const QList<Person> found = co_await findUsers(ids);
    for (const Person& p : found)
        if (p.userID == session.userID) co_return p;
    // With no entry of mine in the result the caller still gets a Person, holding my user ID and
    // otherwise default fields. An exception from the request is not caught here and reaches the
    // caller.
    Person p;
    p.userID = session.userID;
    co_return p;
}

// Gives the gate that puts the profile changes of one account in a row. Two devices' worth of
// changes in one process would otherwise both read the same document, and the later write would
// undo the earlier one. The gate is keyed by user ID, so separate SocialApi objects of one account
// share it.
AsyncGate& SocialApi::profileGate(const QString& userID) {
    static QHash<QString, AsyncGate*> gates;  // one per account, kept for the process
    // The hash holds pointers because it may move its entries when it grows; the gate itself stays
    // where it is, so a reference handed out earlier remains valid.
    AsyncGate*& g = gates[userID];
    if (!g) g = new AsyncGate;
    return *g;
}

// Replaces bio and nickname and whichever parts are set. The gate is held in a local until the
// coroutine ends, so it covers the read and the write that updateProfileLocked makes.
QCoro::Task<void> SocialApi::updateProfile(QString bio, QString nickname, ProfileParts parts) {
    auto held = co_await profileGate(session.userID).enter();
    co_await updateProfileLocked(std::move(bio), std::move(nickname), std::move(parts));
}

// Changes the three privacy settings and nothing else: they are copied into a new ProfileParts, so
// a device list or face the caller also set is not written.
QCoro::Task<void> SocialApi::updatePrivacy(ProfileParts parts) {
    ProfileParts only;
    only.findable = parts.findable;
    only.addPolicy = parts.addPolicy;
    only.groupInvite = parts.groupInvite;
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    co_await writeProfilePart(current, std::move(only));
}

// The caller holds the profile gate.
QCoro::Task<void> SocialApi::updateProfileLocked(QString bio, QString nickname, ProfileParts parts) {
    // The read has to come after the gate is entered: an older copy could lack a change that was
    // written while this one waited.
    const auto current = co_await findUser(session.userID);
    co_await writeProfile(current, std::move(bio), std::move(nickname), std::move(parts));
}

// The caller holds the profile gate and read the current profile inside it.
QCoro::Task<void> SocialApi::writeProfile(std::optional<Person> current, QString bio, QString nickname, ProfileParts parts) {
    // Each field below is chosen in the same order: the part the caller set, then the current
    // profile, then a default. A part set to an empty list counts as set, so it clears the stored
    // list, while an unset part keeps it.
    const Person cur = current.value_or(Person{});
    ProfileDoc doc;
    doc.bio = bio;
    doc.addPolicy = parts.addPolicy.value_or(current ? cur.addPolicy : QStringLiteral("verify"));
    doc.blocked = parts.blockedUserIDs.value_or(cur.blocked);
    doc.devices = parts.devices.value_or(cur.devices);
    doc.dropped = parts.droppedUserIDs.value_or(cur.dropped);
    doc.findable = parts.findable.value_or(current ? cur.findable : true);
    doc.groupInvite = parts.groupInvite.value_or(current ? cur.groupInvite : QStringLiteral("open"));
    doc.reads = parts.readSeqs.value_or(cur.reads);
    doc.wiped = parts.wipedUserIDs.value_or(cur.wiped);
    // There is no part for lastSeen, so the stored value is carried over; encodeProfile raises it
    // if a device in the list has a later time.
    doc.lastSeen = current ? cur.lastSeen : 0;
    // The face is a field of the user record and not of the "ex" document, but it is sent with
    // each write and so needs its current value too.
    const QString face = parts.faceURL.value_or(cur.faceURL);
    Json info = Json::object();
    info["userID"] = js(session.userID);
    info["nickname"] = js(nickname.trimmed());
    info["faceURL"] = js(face);
    info["ex"] = js(encodeProfile(doc));
    Json body = Json::object();
    body["userInfo"] = std::move(info);
    const QString route = QStringLiteral("/user/update_user_info");
    co_await im(route, body);
}

// Writes one changed part with the current bio, nickname, findable, addPolicy and face.
QCoro::Task<void> SocialApi::writeProfilePart(std::optional<Person> current, ProfileParts parts) {
    const Person cur = current.value_or(Person{});
    if (!parts.findable) parts.findable = cur.findable;
    if (!parts.addPolicy) parts.addPolicy = cur.addPolicy;
    if (!parts.faceURL) parts.faceURL = cur.faceURL;
    // What the caller read inside the gate is current: read again, it only cost a second read.
    co_await writeProfile(current, cur.bio, cur.nickname, std::move(parts));
}

// Thins the other devices so that, with the one noteDevice puts in front, the list has at most
// five. With 6 others the loop runs for 6 - 4 = 2 entries, the two oldest go and 4 stay. The
// result keeps the order of the input, since the sorted copy serves only to choose who goes.
QList<LoginDevice> makeRoomForDevice(const QList<LoginDevice>& others) {
    if (others.size() < 5) return others;
    QList<LoginDevice> sorted = others;
    // Age is the first login; an entry without one (below 1) is judged by its latest time instead,
    // or it would sort as the oldest and go first.
    auto key = [](const LoginDevice& d) { return d.first < 1 ? d.at : d.first; };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const LoginDevice& a, const LoginDevice& b) { return key(a) < key(b); });
    QStringList gone;
    for (qsizetype i = 0; i < others.size() - 4; ++i) gone.append(sorted[i].id);
    QList<LoginDevice> out;
    for (const auto& d : others)
        if (!gone.contains(d.id)) out.append(d);
    return out;
}

// Merges one device into the stored list and returns the list as written. Details the caller
// leaves empty keep their stored value, and the device moves to the front.
QCoro::Task<QList<LoginDevice>> SocialApi::noteDevice(LoginDevice device, bool allowNew) {
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    const QList<LoginDevice> list = current ? current->devices : QList<LoginDevice>{};
    std::optional<LoginDevice> stored;
    for (const auto& d : list)
        if (d.id == device.id) {
            stored = d;
            break;
        }
    // A device that is not in the list is added only with allowNew. Otherwise nothing is written,
    // so an entry that another device removed does not come back through a mere update.
    if (!stored && !allowNew) co_return list;
    const LoginDevice old = stored.value_or(LoginDevice{});
    // The new value wins unless it is empty, so a caller that does not know the address or the
    // alias does not erase it.
    auto pick = [](const QString& mine, const QString& theirs) { return mine.isEmpty() ? theirs : mine; };
    LoginDevice m;
    m.id = device.id;
    m.platform = device.platform;
    m.at = device.at < 1 ? Clock::now() : device.at;
    m.name = pick(device.name.trimmed(), old.name);
    if (m.name.isEmpty()) m.name = L(QStringLiteral("设备"));
    m.ip = pick(device.ip, old.ip);
    m.country = pick(device.country, old.country);
    m.os = pick(device.os, old.os);
    m.code = pick(device.code, old.code);
    if (m.code.isEmpty()) m.code = deviceCodeOf(m.id);
    m.ver = pick(device.ver, old.ver);
    // The first login is kept once known. An entry without one takes the current time: with
    // old.first 0 and m.at 500 it becomes 500, and later calls leave it at 500.
    m.first = old.first > 0 ? old.first : m.at;
    m.alias = pick(device.alias.trimmed(), old.alias);
    // The device itself is left out before room is made, so it cannot be among those removed and
    // cannot appear twice.
    QList<LoginDevice> others;
    for (const auto& d : list)
        if (d.id != device.id) others.append(d);
    QList<LoginDevice> next{m};
    next.append(makeRoomForDevice(others));
    ProfileParts parts;
    parts.devices = next;
    co_await writeProfilePart(current, std::move(parts));
    co_return next;
}

// Has two modes: with onlyID that one device is removed and keepID plays no part; without it
// everything except keepID is removed.
QCoro::Task<QList<LoginDevice>> SocialApi::dropDevices(QString keepID, std::optional<QString> onlyID) {
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    QList<LoginDevice> next;
    for (const auto& d : current ? current->devices : QList<LoginDevice>{})
        if (onlyID ? d.id != *onlyID : d.id == keepID) next.append(d);
    ProfileParts parts;
    parts.devices = next;
    co_await writeProfilePart(current, std::move(parts));
    co_return next;
}

// Removes devices last seen before the cutoff. The kept device stays however old it is, and so
// does an entry with no time (0 or less), whose age cannot be judged. A time equal to the cutoff
// also stays.
QCoro::Task<QList<LoginDevice>> SocialApi::dropStaleDevices(QString keepID, qint64 cutoffMs) {
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    QList<LoginDevice> next;
    for (const auto& d : current ? current->devices : QList<LoginDevice>{})
        if (d.id == keepID || d.at <= 0 || d.at >= cutoffMs) next.append(d);
    ProfileParts parts;
    parts.devices = next;
    co_await writeProfilePart(current, std::move(parts));
    co_return next;
}

// Sets the alias of one device. A blank alias is stored as empty, which encodeProfile leaves out,
// and LoginDevice::title then shows the name again.
QCoro::Task<QList<LoginDevice>> SocialApi::renameDevice(QString alias, QString deviceID) {
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    QList<LoginDevice> next = current ? current->devices : QList<LoginDevice>{};
    for (auto& d : next)
        if (d.id == deviceID) d.alias = alias.trimmed();
    ProfileParts parts;
    parts.devices = next;
    co_await writeProfilePart(current, std::move(parts));
    co_return next;
}

// Puts the user in both the dropped and the wiped list with a single write, so other devices
// cannot read one without the other. The contains checks keep a repeated call from adding a second
// entry.
QCoro::Task<void> SocialApi::noteFriendRemoved(QString userID) {
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    QStringList dropped = current ? current->dropped : QStringList{};
    QStringList wiped = current ? current->wiped : QStringList{};
    if (!dropped.contains(userID)) dropped.append(userID);
    if (!wiped.contains(userID)) wiped.append(userID);
    ProfileParts parts;
    parts.droppedUserIDs = dropped;
    parts.wipedUserIDs = wiped;
    co_await writeProfilePart(current, std::move(parts));
}

// Takes the user out of both lists that noteFriendRemoved fills.
QCoro::Task<void> SocialApi::clearFriendBreak(QString userID) {
    if (userID.isEmpty()) co_return;
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    // If neither list names the user there is nothing to undo, and the write is saved. The test is
    // made inside the gate, on the profile just read.
    if (!current || (!current->dropped.contains(userID) && !current->wiped.contains(userID))) co_return;
    QStringList dropped = current->dropped, wiped = current->wiped;
    dropped.removeAll(userID);
    wiped.removeAll(userID);
    ProfileParts parts;
    parts.droppedUserIDs = dropped;
    parts.wipedUserIDs = wiped;
    co_await writeProfilePart(current, std::move(parts));
}

// Adds the user to or removes the user from the blocked list in my profile. Repeating a call
// leaves the list the same, though it is written again.
QCoro::Task<void> SocialApi::rememberBlocked(QString userID, bool add) {
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    QStringList blocked = current ? current->blocked : QStringList{};
    if (add) {
        if (!blocked.contains(userID)) blocked.append(userID);
    } else {
        blocked.removeAll(userID);
    }
    ProfileParts parts;
    parts.blockedUserIDs = blocked;
    co_await writeProfilePart(current, std::move(parts));
}

} // namespace qz
