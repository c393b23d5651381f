#pragma once
// A call signal carried as a chat message of kind "call", and the rules that decide which call
// records a chat shows and counts. Pure: no state, no I/O.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "server/proto_min.h"

namespace qz {

struct CallSignal {
    int v = 1;
    QString action;
    QString callID;
    QString room;
    QString kind;      // "video" or "voice"
    QString from;
    QString to;
    QString caller;    // "" when unknown
    qint64 seconds = 0;

    // The signal a text carries, or none; never throws.
    static std::optional<CallSignal> decode(const QString& text);
    // The signal of a message of kind "call", or none (any other kind, or a text that is no signal).
    static std::optional<CallSignal> tryParse(const TextMessage& message);

    // "reject", "cancel", "hangup", "busy", "timeout" or "drop".
    bool isTerminal() const;
    bool isVideo() const { return kind == QLatin1String("video"); }
    static bool isTerminalAction(const QString& action);
    // Whether the signal's two parties are the message's own sender and receiver, either way
    // round (a busy reply keeps the invite's). A record naming anyone else was made up by its
    // sender: it is no call record, is never shown and outranks nothing.
    bool partiesOf(const TextMessage& message) const;
};

bool isCallSignal(const TextMessage& message);
// A call message is a call record only as a final signal whose parties are its own. Anything else
// of kind "call" (invite, ringing, accept, a record naming others, a text that is no signal) is
// never shown and never counted.
bool isHiddenCall(const TextMessage& message);
// A final record outranked by another record of the same call among messages (records whose
// parties are not their own take no part). Linear in messages: for one question only.
bool isRedundantCall(const TextMessage& message, const QList<TextMessage>& messages);

// Which call messages of a whole chat show, found in one pass: of the records of one call, the
// first with the highest score. Lists, unread counts and the timeline all ask this.
class ShownCalls {
public:
    explicit ShownCalls(const QList<TextMessage>& messages);
    // For messages[index]: whether a message of kind "call" shows (any other message: true).
    bool shows(qsizetype index) const { return !hidden_.contains(index); }

private:
    QSet<qsizetype> hidden_;
};

} // namespace qz
