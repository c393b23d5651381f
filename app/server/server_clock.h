#pragma once
// The servers' clock as their replies tell it (the HTTP Date header). A time the server wrote (a
// password reset) is compared with another time on the server's clock, never with this
// computer's, which may be minutes off either way.
//
// The Date is in whole seconds and was written a moment before the reply is read: the server's
// time read from it lies within about a second before the true one.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

namespace qz {

class ServerClock {
public:
    // How far a time read from a Date may lie before the server's: the header's second.
    static constexpr qint64 kResolutionMs = 999;

    // Notes the Date header of a reply received now; a missing or unreadable one changes nothing.
    static void note(const QList<QPair<QByteArray, QByteArray>>& headers);
    // The server's time minus this computer's, as the last reply with a Date told it.
    static std::optional<qint64> offset();
    // The server's time now, when a reply has told the offset.
    static std::optional<qint64> now();

    // An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") in ms since the epoch.
    static std::optional<qint64> parseHttpDate(const QByteArray& value);

    static void resetForTesting();
};

} // namespace qz
