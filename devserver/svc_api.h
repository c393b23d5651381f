#pragma once
// The service API's channels, invites, standing probes and reports on the loopback backend. Tests
// switch an account's or a group's standing with the setters here (the operators' side, which the
// app never calls).

#include <QString>
#include <QStringList>

#include "dev_server.h"

namespace qz::dev::svc {

void ensureTables(DevServer& s);

// status "normal", "muted", "banned" or "deleted"; until and reset in ms since the epoch (0: none).
void setStanding(DevServer& s, const QString& userID, const QString& status, qint64 until = 0, qint64 reset = 0);
// The time of the account's last password change or reset (its status and mute kept).
void noteReset(DevServer& s, const QString& userID, qint64 at);
// hold "" (none), "locked" or "frozen".
void setGroupHold(DevServer& s, const QString& groupID, const QString& hold);

// The account's role in a live channel: "owner", "sub" or "" (not a member, or no such channel).
QString channelRole(DevServer& s, const QString& channelID, const QString& userID);
// The channel's state as the given account sees it (the ChannelInfo fields); null when no such channel.
Json channelJson(DevServer& s, const QString& channelID, const QString& userID);
// Makes userID a subscriber; throws ApiError when the owner removed them.
void subscribe(DevServer& s, const QString& channelID, const QString& userID);

// A fresh random code of letters and digits.
QString randomCode(int length);

} // namespace qz::dev::svc
