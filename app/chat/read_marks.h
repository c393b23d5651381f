#pragma once
// The one rule for how many of a chat's messages are unread. The live count, the box's restore and
// the other saved accounts' background counts all ask it, so a chat shows the same number wherever
// it is counted: in its row, after a restart, and in the account switcher.

#include <QString>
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

// Writes of a chat's read state that start from what was stored (the box's restore, another
// account's background count): the marks taken, the count made by the rule above.
class ReadMarks {
public:
    struct Stored {
        qint64 readSeq = 0;
        bool greetAlert = false;
        qint64 unpulledFrom = 0;
        qint64 unpulledTo = 0;
    };
    static void restore(Thread& chat, const Stored& stored);
    // The seqs the last pull left unpulled (not counted again here); false when they were known.
    static bool takeUnpulled(Thread& chat, qint64 from, qint64 to);
};

} // namespace qz
