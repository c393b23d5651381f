#pragma once
// The lenient readers and writers behind SocialApi. Server replies and the JSON documents other
// devices write are outside input: every reader here takes what it can and falls back to the
// field's default; none of them throws.
//
// Internal to SocialApi (and its tests); the rest of the app uses the records.

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include "server/social_api_records.h"

namespace qz::socialread {

using Json = nlohmann::ordered_json;

std::string js(const QString& s);
QString qs(const std::string& s);

// The text form of a value: strings as they are, numbers in decimal, null and absent "".
QString text(const Json& v);
QString textAt(const Json& obj, const char* key);
// An integer unchanged; anything else through its text form parsed as a decimal integer; else 0.
qint64 asInt(const Json& v);
qint64 intAt(const Json& obj, const char* key, qint64 fallback = 0);
// A flag that is on unless the value is exactly false.
bool flagOn(const Json& obj, const char* key);
// Trimmed, non-empty, first occurrence of each; an empty list when not an array.
QStringList idList(const Json& v);
// Entries whose value reads as an integer above 0.
SeqMap readMap(const Json& v);
// The objects of the first of the keys that holds an array.
QList<Json> mapList(const Json& data, std::initializer_list<const char*> keys);
// The member as an object, or an empty object.
Json objectAt(const Json& obj, const char* key);

// Profile extras ("ex" of a user).
struct ProfileDoc {
    QString bio;
    bool findable = true;
    QString addPolicy = QStringLiteral("verify");
    QString groupInvite = QStringLiteral("open");
    QStringList dropped;
    QStringList wiped;
    SeqMap reads;
    QList<LoginDevice> devices;
    QStringList blocked;
    qint64 lastSeen = 0;
};
QString normalAddPolicy(const QString& v);
QString normalGroupInvite(const QString& v);
ProfileDoc profileFromEx(const QString& ex);
QString encodeProfile(const ProfileDoc& doc);
QList<LoginDevice> deviceList(const Json& v);
// A person from a user record of "/user/get_users_info"; other users lose their devices' address
// and place.
Person personFromUser(const Json& entry, const QString& me);

// Friends and requests.
std::optional<Person> personFromFriend(const Json& entry);
std::optional<Person> personFromBlack(const Json& entry);

// Groups.
GroupRoom groupExtra(const QString& ex, GroupRoom base = {});
QString encodeGroupExtra(const GroupRoom& room);
QList<GroupPin> pinsFrom(const Json& extras);
int autoDeleteDays(const Json& v);
GroupRoom groupFrom(const Json& entry);
GroupMember memberFrom(const Json& entry);

} // namespace qz::socialread

namespace qz {
// The requests of a friend-request list reply: "FriendRequests", else "friendRequests".
QList<FriendRequest> friendRequestsFrom(const nlohmann::ordered_json& data);
}
