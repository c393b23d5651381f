#pragma once
// A call signal carried as a chat message of kind "call", and the rules that decide which call
// records a chat shows and counts, with the texts of a record. Pure: no state, no I/O.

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
    QString kind = QStringLiteral("voice");  // "video" or "voice"
    QString from;
    QString to;
    QString caller;    // "" when unknown
    qint64 seconds = 0;

    // The longest call duration believed from a peer: a larger or negative "seconds" is clamped
    // when read, so scores and clocks never overflow or run backwards.
    static constexpr qint64 kMaxSeconds = 100LL * 365 * 24 * 3600;

    // The wire form: "v", "action", "callID", "room", "kind", "from", "to", then "caller" when
    // known and "seconds" when above 0 (a drop always carries it).
    QString encode() const;
    // The signal a text carries, or none; never throws.
    static std::optional<CallSignal> decode(const QString& text);
    // The signal of a message of kind "call", or none (any other kind, or a text that is no signal).
    static std::optional<CallSignal> tryParse(const TextMessage& message);

    // "reject", "cancel", "hangup", "busy", "timeout" or "drop".
    bool isTerminal() const;
    bool isVideo() const { return kind == QLatin1String("video"); }
    static bool isTerminalAction(const QString& action);
    // The reply a callee's device sends to an invite: the invite with only the action replaced
    // (from and to stay the caller's and the callee's), naming the caller and no seconds.
    CallSignal copyWith(const QString& action, const QString& caller) const;
    // Who placed the call: the caller when named, else the callee's reject's receiver, else from.
    QString initiator() const;
    bool outgoingFor(const QString& userID) const { return !userID.isEmpty() && initiator() == userID; }
    // The client message ID of the signal sent by userID; both parties' drops of a call share one.
    QString clientMsgID(const QString& senderID) const;

    // How strongly a final record stands for its call when both sides wrote one: a chat keeps
    // the first record with the highest score.
    qint64 keepScore() const;
    QString kindLabel() const;
    // The result line of a record ("已拒绝", "通话结束  通话时间 1:05" ...).
    QString line() const;
    QString preview() const;
    // "去电" or "来电" for the viewer, the kind and the line.
    QString listPreview(const QString& viewerID) const;

    // Whether the signal's two parties are the message's own sender and receiver, either way
    // round (a busy reply keeps the invite's). A record naming anyone else was made up by its
    // sender: it is no call record, is never shown and outranks nothing.
    bool partiesOf(const TextMessage& message) const;
    // Whether the message's sender produced the signal: from is the sender and to the receiver,
    // or, for a "ringing" or "busy" reply (which keeps the invite's parties), the other way round.
    // A live signal speaks for a call only then: anyone else could pose as the receiver's device.
    bool sentBy(const TextMessage& message) const;
};

// A duration in seconds as whole minutes, ":" and two-digit seconds (3725 reads 62:05).
struct CallSessionClock {
    static QString format(qint64 seconds);
};

// "call-" + the smaller user ID + "-" + the larger + "-" + the time in ms: the same whoever calls.
QString callRoomName(const QString& a, const QString& b, qint64 atMs);

bool isCallSignal(const TextMessage& message);
// The one line of a call record: with a viewer, its list preview; without, the kind and the line.
// The message's own text when it carries no signal.
QString callPreview(const TextMessage& message, const QString& viewerID);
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
