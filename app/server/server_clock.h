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
    // Whether a time the server wrote (a password reset) lies after a moment of this program (a
    // sign-in, a session's start), both on the server's clock: the moment's server time when it
    // was known then (serverAt > 0), else its time here (localAt) shifted by the offset the
    // replies tell now. A time within the Date's second of the moment does not count: the moment
    // may read up to that much early, and a reset taken for a later one ends a session wrongly.
    static bool wroteAfter(qint64 serverTime, qint64 serverAt, qint64 localAt);

    // An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") in ms since the epoch.
    static std::optional<qint64> parseHttpDate(const QByteArray& value);

    static void resetForTesting();
};

} // namespace qz
