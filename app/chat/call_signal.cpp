/*
 * Turns call signals into JSON text and back, and decides which call messages of a chat stand as
 * its call records. Received text passes through decode, which rejects a signal without its
 * action, call ID or either party and repairs the optional fields, so the scoring, wording and
 * filtering after it work on bounded values. ShownCalls then walks a message list once, scores
 * each final signal with keepScore and remembers the indexes to hide. The single-message
 * questions, isHiddenCall and isRedundantCall, use the same tests, so they agree with a whole-list
 * pass.
 */
#include "call_signal.h"
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "server/json_util.h"

namespace qz {

namespace {
// The whole text must be a number that fits 64 bits: "12x", an empty text or an overflowing value
// gives none, and the caller picks the fallback.
std::optional<qint64> decimal(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
} // namespace

// The duration is added to the base, so the bands can overlap: a drop after 31 s scores 41 and
// beats a cancel at 40, while a drop after 5 s scores 15 and loses to it. Unknown and non-final
// actions score 0.
qint64 CallSignal::keepScore() const {
    if (action == QLatin1String("hangup")) return 50 + seconds;
    if (action == QLatin1String("cancel") || action == QLatin1String("reject")) return 40;
    if (action == QLatin1String("timeout") || action == QLatin1String("busy")) return 30;
    if (action == QLatin1String("drop")) return 10 + seconds;
    return 0;
}

QString CallSignal::encode() const {
    Json j = Json::object();
    j["v"] = v;
    j["action"] = toStd(action);
    j["callID"] = toStd(callID);
    j["room"] = toStd(room);
    j["kind"] = toStd(kind);
    j["from"] = toStd(from);
    j["to"] = toStd(to);
    if (!caller.isEmpty()) j["caller"] = toStd(caller);
    // Leaving out a zero loses nothing, since decode reads a missing "seconds" as 0.
    if (seconds >= 1 || action == QLatin1String("drop")) j["seconds"] = seconds;
    return toJsonText(j);
}

std::optional<CallSignal> CallSignal::decode(const QString& text) {
    // A cheap test that spares ordinary text the JSON parse; an object cannot exist without a
    // brace.
    if (!text.contains(u'{')) return std::nullopt;
    const Json j = parseReceivedJson(text.toStdString());
    if (!j.is_object()) return std::nullopt;
    CallSignal s;
    s.action = jsonText(j, "action");
    s.callID = jsonText(j, "callID");
    s.from = jsonText(j, "from");
    s.to = jsonText(j, "to");
    if (s.action.isEmpty() || s.callID.isEmpty() || s.from.isEmpty() || s.to.isEmpty()) return std::nullopt;
    const qint64 v = j.contains("v") ? decimal(jsonText(j, "v")).value_or(1) : 1;
    // Checked before narrowing, because a value outside int would otherwise turn into an unrelated
    // number.
    s.v = v >= INT_MIN && v <= INT_MAX ? int(v) : 1;
    // Only a missing "room" falls back to the call ID; one that is present is taken as read.
    s.room = j.contains("room") ? jsonText(j, "room") : s.callID;
    // Any kind other than "video" becomes "voice", so later code has just two cases.
    s.kind = jsonText(j, "kind") == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice");
    s.caller = jsonText(j, "caller");
    const qint64 seconds = j.contains("seconds") ? decimal(jsonText(j, "seconds")).value_or(0) : 0;
    // A "seconds" of -5 becomes 0, and the upper bound keeps the sums in keepScore far from
    // overflow.
    s.seconds = std::clamp<qint64>(seconds, 0, kMaxSeconds);
    return s;
}

std::optional<CallSignal> CallSignal::tryParse(const TextMessage& message) {
    if (!isCallSignal(message)) return std::nullopt;
    return decode(message.text());
}

bool CallSignal::isTerminalAction(const QString& a) {
    return a == QLatin1String("reject") || a == QLatin1String("cancel") || a == QLatin1String("hangup") ||
           a == QLatin1String("busy") || a == QLatin1String("timeout") || a == QLatin1String("drop");
}

bool CallSignal::isTerminal() const { return isTerminalAction(action); }

CallSignal CallSignal::copyWith(const QString& newAction, const QString& newCaller) const {
    CallSignal s = *this;
    s.action = newAction;
    s.caller = newCaller;
    // The copied signal may carry a duration that does not belong to the new action.
    s.seconds = 0;
    return s;
}

QString CallSignal::initiator() const {
    if (!caller.isEmpty()) return caller;
    // A reject is written by the callee, so its receiver placed the call.
    return action == QLatin1String("reject") ? to : from;
}

QString CallSignal::clientMsgID(const QString& senderID) const {
    // Without the sender, both sides produce the same ID, such as "call-drop-c1"; other actions
    // keep one ID per sender, such as "call-hangup-c1-u7".
    if (action == QLatin1String("drop")) return QStringLiteral("call-drop-") + callID;
    return QStringLiteral("call-") + action + u'-' + callID + u'-' + senderID;
}

QString CallSignal::kindLabel() const { return isVideo() ? L(QStringLiteral("视频通话")) : L(QStringLiteral("语音通话")); }

QString CallSignal::line() const {
    const QString& a = action;
    // A hangup with 0 seconds reads as unanswered, whereas a drop below shows its clock even at
    // 0:00.
    if (a == QLatin1String("hangup"))
        return seconds > 0 ? L(QStringLiteral("通话结束  通话时间 %s"), CallSessionClock::format(seconds)) : L(QStringLiteral("未接听"));
    if (a == QLatin1String("reject")) return L(QStringLiteral("已拒绝"));
    if (a == QLatin1String("cancel")) return L(QStringLiteral("已取消"));
    if (a == QLatin1String("timeout") || a == QLatin1String("busy")) return L(QStringLiteral("未接听"));
    if (a == QLatin1String("drop")) return L(QStringLiteral("通话中断  通话时间 %s"), CallSessionClock::format(seconds));
    return kindLabel();
}

namespace {
// The pieces of a call record's one line: single spaces keep Chinese words apart, but English
// pieces run together without a mark between them ("Outgoing call · Voice call").
QString callPieces(const QString& a, const QString& b) { return L(QStringLiteral("%s %s"), a, b); }
} // namespace

QString CallSignal::preview() const { return callPieces(kindLabel(), line()); }

QString CallSignal::listPreview(const QString& viewerID) const {
    const QString way = initiator() == viewerID ? L(QStringLiteral("去电")) : L(QStringLiteral("来电"));
    return callPieces(way, callPieces(kindLabel(), line()));
}

bool CallSignal::partiesOf(const TextMessage& message) const {
    const QString& sender = message.sendID();
    const QString& receiver = message.recvID();
    return (from == sender && to == receiver) || (from == receiver && to == sender);
}

bool CallSignal::sentBy(const TextMessage& message) const {
    if (from == message.sendID() && to == message.recvID()) return true;
    // When A invites B, B's busy reply still has from A and to B, though B sends the message, so
    // the roles are compared crosswise. Other actions get no such allowance.
    const bool replyForm = action == QLatin1String("ringing") || action == QLatin1String("busy");
    return replyForm && from == message.recvID() && to == message.sendID();
}

QString CallSessionClock::format(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    // Minutes are not split into hours, and seconds are padded to two digits: 65 gives 1:05.
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString callRoomName(const QString& a, const QString& b, qint64 atMs) {
    // QString's operator< compares UTF-16 code units, as both sides of a call must.
    const bool aFirst = a < b;
    // The order is by text, not by number: "u2" and "u10" at 1000 give "call-u10-u2-1000"
    // whichever comes first. Both sides must also pass the same time.
    return QStringLiteral("call-") + (aFirst ? a : b) + u'-' + (aFirst ? b : a) + u'-' + QString::number(atMs);
}

bool isCallSignal(const TextMessage& message) { return message.serviceKind() == QLatin1String("call"); }

QString callPreview(const TextMessage& message, const QString& viewerID) {
    const auto s = CallSignal::tryParse(message);
    // Also reached by a message of kind "call" whose text does not decode.
    if (!s) return message.text();
    return viewerID.isEmpty() ? s->preview() : s->listPreview(viewerID);
}

bool isHiddenCall(const TextMessage& message) {
    if (!isCallSignal(message)) return false;
    const auto s = CallSignal::decode(message.text());
    return !s || !s->isTerminal() || !s->partiesOf(message);
}

bool isRedundantCall(const TextMessage& message, const QList<TextMessage>& messages) {
    // Hidden messages leave here, so a false from shows() below can only mean that another record
    // of the call won.
    if (!isCallSignal(message) || isHiddenCall(message)) return false;
    qsizetype at = -1;
    // Matches by client message ID, and the first match's index is judged, so the list's own copy
    // decides rather than the message passed in.
    for (qsizetype i = 0; i < messages.size() && at < 0; ++i)
        if (messages[i].clientMsgID() == message.clientMsgID() && isCallSignal(messages[i])) at = i;
    if (at < 0) {
        // Not among them: outranked when any record there scores higher.
        QList<TextMessage> with = messages;
        with << message;
        // Placed last, the message also loses a tie, because an earlier record keeps its place on
        // an equal score.
        return !ShownCalls(with).shows(with.size() - 1);
    }
    return !ShownCalls(messages).shows(at);
}

ShownCalls::ShownCalls(const QList<TextMessage>& messages) {
    // call ID -> the score and index of the record that stands for it so far
    QHash<QString, std::pair<qint64, qsizetype>> best;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const TextMessage& m = messages[i];
        if (!isCallSignal(m)) continue;
        const auto s = CallSignal::decode(m.text());
        // Tested before scoring, so a record naming other parties can never displace a real one
        // with the same call ID.
        if (!s || !s->isTerminal() || !s->partiesOf(m)) {
            hidden_.insert(i);
            continue;
        }
        const qint64 score = s->keepScore();
        auto it = best.find(s->callID);
        if (it == best.end()) {
            best.insert(s->callID, {score, i});
        } else if (score > it->first) {
            // The former best is hidden only once beaten. For one call with scores 40, 30 and 110
            // at indexes 0 to 2, index 1 is hidden first, then 0, and 2 shows. The indexes hold
            // only for the list as it was passed in.
            hidden_.insert(it->second);
            *it = {score, i};
        } else {
            hidden_.insert(i);
        }
    }
}

} // namespace qz
