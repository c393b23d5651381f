#include "thread.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

#include "chat/call_signal.h"
#include "server/json_util.h"
#include "base/l10n.h"

namespace qz {

namespace {
const QString kGroupPrefix = QStringLiteral("g:");
const QString kUserPrefix = QStringLiteral("u:");

bool isOneOf(const QString& kind, std::initializer_list<const char*> kinds) {
    for (const char* k : kinds)
        if (kind == QLatin1String(k)) return true;
    return false;
}
} // namespace

QString threadKeyOf(const QString& id, bool isGroup) { return (isGroup ? kGroupPrefix : kUserPrefix) + id; }

QString Thread::key() const { return threadKeyOf(id_, isGroup_); }

void Thread::touchMessages() {
    // Chats are also read from the box on a worker thread.
    static std::atomic<quint64> last{0};
    messagesRevision_ = ++last;
}

QList<TextMessage> Thread::shown() const {
    bool hasCreate = false;
    for (const TextMessage& m : messages_)
        if (m.serviceKind() == QLatin1String("create")) {
            hasCreate = true;
            break;
        }
    const ShownCalls calls(messages_);
    QList<TextMessage> out;
    out.reserve(messages_.size());
    for (qsizetype i = 0; i < messages_.size(); ++i) {
        const TextMessage& m = messages_[i];
        const QString& kind = m.serviceKind();
        if (isOneOf(kind, {"react", "typing", "edit", "pin", "wipe", "group_join"})) continue;
        if (isHideNote(m)) continue;
        if (!calls.shows(i)) continue;
        if (hasCreate && kind == QLatin1String("created")) continue;
        out << m;
    }
    return out;
}

qint64 Thread::lastShownTime() const {
    // The same rules as shown(), from the newest message back: nearly always the first one asked
    // is shown, so ordering a long list does not copy every chat's messages.
    std::optional<bool> hasCreate;
    for (qsizetype i = messages_.size() - 1; i >= 0; --i) {
        const TextMessage& m = messages_[i];
        const QString& kind = m.serviceKind();
        if (isOneOf(kind, {"react", "typing", "edit", "pin", "wipe", "group_join"})) continue;
        if (isHideNote(m)) continue;
        if (kind == QLatin1String("call") && (isHiddenCall(m) || isRedundantCall(m, messages_))) continue;
        if (kind == QLatin1String("created")) {
            if (!hasCreate)
                hasCreate = std::any_of(messages_.cbegin(), messages_.cend(),
                                        [](const TextMessage& x) { return x.serviceKind() == QLatin1String("create"); });
            if (*hasCreate) continue;
        }
        return m.sendTime();
    }
    return 0;
}

bool isHideNote(const TextMessage& message) {
    if (message.serviceKind() == QLatin1String("hide")) return true;
    const QString& text = message.text();
    // Cheap tests first: nearly every text fails them, and this runs on every kept message (each
    // staged message replays its whole chat). The first visible character settles most texts.
    const auto first = std::find_if_not(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    if (first == text.cend() || *first != u'{') return false;
    if (!text.contains(QLatin1String("\"ids\"")) || !text.contains(QLatin1String("\"seqs\""))) return false;
    const QString t = text.trimmed();
    const Json j = parseReceivedJson(t.toStdString());
    if (!j.is_object()) return false;
    const auto it = j.find("ids");
    return it != j.end() && it->is_array();
}

std::optional<std::pair<QString, QString>> reactPayload(const QString& text) {
    const Json j = parseReceivedJson(text.toStdString());
    if (!j.is_object()) return std::nullopt;
    const QString target = jsonText(j, "target");
    const QString emoji = jsonText(j, "emoji");
    if (target.isEmpty() || emoji.isEmpty()) return std::nullopt;
    return std::make_pair(emoji, target);
}

bool friendHelloText(const QString& text) {
    // Asked of every message a pull stages: the notices' forms are gathered once.
    static const LForms notices({QStringLiteral("你们现在已经是好友了"), QStringLiteral("你们现在成为了好友")});
    return notices.matches(text);
}

} // namespace qz
