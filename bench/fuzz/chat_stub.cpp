// What the chat core's readers use from layers that the fuzz target does not build (translation
// tables, the message text rules, the server clients, the clock): the same rules in their plainest form.
#include <QDateTime>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/json_util.h"
#include "server/social_api.h"
#include "server/message_text.h"
#include "base/l10n.h"

namespace qz {

qint64 Clock::now() { return QDateTime::currentMSecsSinceEpoch(); }

bool matchesL(const QString& value, const QString& source) { return value == source; }

bool isDeletedName(const QString& name) { return name.trimmed() == QStringLiteral("该账号已注销"); }

bool isAnnounceID(const QString& userID) { return userID == QLatin1String("mivora-official"); }

bool isChannelID(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\Ach-[0-9a-f]{12}\\z"));
    return re.match(text).hasMatch();
}

std::optional<int> ttlDays(const QString& text) {
    const Json j = parseReceivedJson(text.toStdString());
    if (!j.is_object() || !j.contains("days")) return std::nullopt;
    const qint64 d = jsonInt(j["days"]).value_or(0);
    return d == 1 || d == 7 || d == 15 || d == 30 ? int(d) : 0;
}

QList<GroupPin> pinsInChatOrder(const QList<GroupPin>& pins, const QList<TextMessage>&) { return pins; }

} // namespace qz
