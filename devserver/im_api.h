#pragma once
// The IM server's HTTP API on the loopback backend: users, friends, blacklist, groups, the object
// store, and the service-API requests that go with them (custom IDs, group kicks and invitation
// offers, push preferences). The relations live in this module's tables; other modules (the
// gateway's send checks, for one) ask them through these functions.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "dev_request.h"
#include "dev_server.h"

namespace qz::dev::im {

// Creates the module's tables when missing (safe to call from any module, any number of times).
void ensureTables(DevServer& s);

// Whether owner has friend in their friend list (relations are one row per direction).
bool areFriends(DevServer& s, const QString& owner, const QString& friendID);
// Whether owner has put other on their blacklist.
bool hasBlocked(DevServer& s, const QString& owner, const QString& other);

// Group roles as the server writes them.
inline constexpr int kOwner = 100;
inline constexpr int kAdmin = 60;
inline constexpr int kMember = 20;
// Group status: 0 normal, 2 dismissed, 3 everyone muted.
inline constexpr int kGroupDismissed = 2;
inline constexpr int kGroupMuted = 3;
// Content type of the server's MemberKickedNotification.
inline constexpr int kMemberKickedNotification = 1508;

// The member's role level, 0 when the user is not a member (or the group is gone).
int roleIn(DevServer& s, const QString& groupID, const QString& userID);
QStringList groupMemberIDs(DevServer& s, const QString& groupID);
// The group's status, -1 when there is no such group.
int groupStatus(DevServer& s, const QString& groupID);
// The member's mute end (ms since the epoch), 0 when not muted.
qint64 muteEndOf(DevServer& s, const QString& groupID, const QString& userID);
// The group's "ex" document as stored.
QString groupEx(DevServer& s, const QString& groupID);

// ---- request helpers shared by the module's files ----
QString str(const Json& obj, const char* key);
qint64 num(const Json& obj, const char* key, qint64 fallback = 0);
QStringList strList(const Json& obj, const char* key);
// The UTF-8 text of a value, for the JSON replies.
inline std::string s8(const QString& s) { return s.toStdString(); }
// The body's user ID under key must be the token's user (ApiError 1002 otherwise; 1001 when missing).
QString requireSelf(const Request& r, const char* key);
// {pageNumber >= 1, showNumber >= 1} of the body's "pagination" (1001 when malformed).
struct Page {
    int offset = 0;
    int limit = 0;
};
Page pageOf(const Json& body);
Json userInfo(DevServer& s, const QString& userID);   // null when there is no such user

} // namespace qz::dev::im
