#pragma once
// A call signal carried as a chat message of kind "call", and the rules that decide which call
// records a chat shows and counts. Pure: no state, no I/O.

#include <QList>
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
// A decodable signal that is not final (invite, ringing, accept), or a record whose parties are
// not its own: never shown, never counted.
bool isHiddenCall(const TextMessage& message);
// A final record outranked by another record of the same call among messages (records whose
// parties are not their own take no part).
bool isRedundantCall(const TextMessage& message, const QList<TextMessage>& messages);

} // namespace qz
