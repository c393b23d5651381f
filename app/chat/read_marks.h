#pragma once
// The one rule for how many of a chat's messages are unread. The live count, the box's restore and
// the other saved accounts' background counts all ask it, so a chat shows the same number wherever
// it is counted: in its row, after a restart, and in the account switcher.

#include <QString>
#include <functional>
#include <optional>

#include "chat/thread.h"

namespace qz {

// The chat's unread count for the user `me`: its messages above the read position that are not
// mine and count (control messages and hidden call records do not), plus the seqs the last pull
// left unpulled (unpulledFrom..To) that it does not hold, at least 1 while its greeting alert
// stands. The chat with oneself counts nothing unpulled.
qint64 unreadOf(const Thread& chat, const QString& me);

// The count right after `added` was put at the chat's end, from the count before it, when that
// one message cannot change how the others count; none when the whole chat must be counted again
// (a call record, a hide note, a greeting alert, a message inside or below the unpulled range).
// A burst of pushed messages is then counted in constant time a message.
std::optional<qint64> unreadAfterAppend(const Thread& chat, qint64 before, const TextMessage& added, const QString& me);

// The one writer of a chat's read state: its unread count, read position, greeting alert,
// unpulled range and @me list change only here (Thread's setters for them are ReadMarks' alone),
// and every count it writes is made by the rule above. The session's chats are changed through
// ReadCursors, which knows the chat on screen; the box's restore and another account's
// background count start from what was stored.
class ReadMarks {
public:
    struct Stored {
        qint64 readSeq = 0;
        bool greetAlert = false;
        qint64 unpulledFrom = 0;
        qint64 unpulledTo = 0;
    };
    // A chat as stored: its marks taken (the count is made once its messages are in: recount).
    static void restore(Thread& chat, const Stored& stored);
    // The read position at the newest message held (a box written before it was stored).
    static void readToNewest(Thread& chat);
    // The count by the rule.
    static void recount(Thread& chat, const QString& me);
    // The count after `added` was put at the chat's end: in constant time where the rule allows.
    static void recountAppended(Thread& chat, const TextMessage& added, const QString& me);
    // Read here: the read position at the newest message held, no count, no greeting alert (the
    // @me list stays for its own navigation).
    static void readAll(Thread& chat);
    // A read position from elsewhere (the server's cursor, the profile), never lowered, then the
    // count by the rule; false when it changed nothing.
    static bool raiseReadSeq(Thread& chat, qint64 seq, const QString& me);
    // The seqs the last pull left unpulled (the count is not made again here); false when known.
    static bool takeUnpulled(Thread& chat, qint64 from, qint64 to);
    // A greeting waits on the chat: it counts at least 1 until read.
    static void raiseGreeting(Thread& chat, const QString& me);
    // The chat's messages were cleared: nothing counts, nothing mentions me.
    static void clearCounts(Thread& chat);
    // A count that a service keeps itself (a channel's), with its read position.
    static void takeCount(Thread& chat, qint64 unread, qint64 readSeq);
    // The @me list: a message that mentions me, one gone or seen (its first place), those a
    // test names, the whole list as stored.
    static void noteMention(Thread& chat, const QString& messageID);
    static bool dropMention(Thread& chat, const QString& messageID);
    static bool dropMentions(Thread& chat, const std::function<bool(const QString&)>& gone);
    static void setMentions(Thread& chat, QStringList messageIDs);
};

} // namespace qz
