#include "call_signal.h"
#include <nlohmann/json.hpp>

#include "server/json_util.h"

namespace qz {

namespace {
std::optional<qint64> decimal(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Which final record of a call a chat keeps: the highest score, the first of equals.
qint64 callKeepScore(const CallSignal& s) {
    const QString& a = s.action;
    if (a == QLatin1String("hangup")) return 50 + s.seconds;
    if (a == QLatin1String("cancel") || a == QLatin1String("reject")) return 40;
    if (a == QLatin1String("timeout") || a == QLatin1String("busy")) return 30;
    if (a == QLatin1String("drop")) return 10 + s.seconds;
    return 0;
}
} // namespace

std::optional<CallSignal> CallSignal::decode(const QString& text) {
    if (!text.contains(u'{')) return std::nullopt;
    const Json j = parseReceivedJson(text.toStdString());
    if (!j.is_object()) return std::nullopt;
    CallSignal s;
    s.action = jsonText(j, "action");
    s.callID = jsonText(j, "callID");
    s.from = jsonText(j, "from");
    s.to = jsonText(j, "to");
    if (s.action.isEmpty() || s.callID.isEmpty() || s.from.isEmpty() || s.to.isEmpty()) return std::nullopt;
    s.v = j.contains("v") ? int(decimal(jsonText(j, "v")).value_or(1)) : 1;
    s.room = j.contains("room") ? jsonText(j, "room") : s.callID;
    s.kind = jsonText(j, "kind") == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice");
    s.caller = jsonText(j, "caller");
    s.seconds = j.contains("seconds") ? decimal(jsonText(j, "seconds")).value_or(0) : 0;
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

bool CallSignal::partiesOf(const TextMessage& message) const {
    const QString& sender = message.sendID();
    const QString& receiver = message.recvID();
    return (from == sender && to == receiver) || (from == receiver && to == sender);
}

bool isCallSignal(const TextMessage& message) { return message.serviceKind() == QLatin1String("call"); }

bool isHiddenCall(const TextMessage& message) {
    if (!isCallSignal(message)) return false;
    const auto s = CallSignal::decode(message.text());
    return !s || !s->isTerminal() || !s->partiesOf(message);
}

bool isRedundantCall(const TextMessage& message, const QList<TextMessage>& messages) {
    if (!isCallSignal(message) || isHiddenCall(message)) return false;
    qsizetype at = -1;
    for (qsizetype i = 0; i < messages.size() && at < 0; ++i)
        if (messages[i].clientMsgID() == message.clientMsgID() && isCallSignal(messages[i])) at = i;
    if (at < 0) {
        // Not among them: outranked when any record there scores higher.
        QList<TextMessage> with = messages;
        with << message;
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
        if (!s || !s->isTerminal() || !s->partiesOf(m)) {
            hidden_.insert(i);
            continue;
        }
        const qint64 score = callKeepScore(*s);
        auto it = best.find(s->callID);
        if (it == best.end()) {
            best.insert(s->callID, {score, i});
        } else if (score > it->first) {
            hidden_.insert(it->second);
            *it = {score, i};
        } else {
            hidden_.insert(i);
        }
    }
}

} // namespace qz
