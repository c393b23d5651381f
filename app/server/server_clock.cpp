/*
 * Estimates the server's time from HTTP Date headers, keeping one process-wide offset (server
 * minus local, in ms) that is unknown until a header parses.
 */
#include "server_clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "clock.h"

namespace qz {

namespace {
std::optional<qint64>& heldOffset() {
    static std::optional<qint64> v;
    return v;
}
const QString kHttpDateFormat = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'");
} // namespace

void ServerClock::note(const QList<QPair<QByteArray, QByteArray>>& headers) {
    for (const auto& [name, value] : headers) {
        if (name.compare("date", Qt::CaseInsensitive) != 0) continue;
        // An unreadable date keeps the previous offset.
        if (const std::optional<qint64> at = parseHttpDate(value)) heldOffset() = *at - Clock::now();
        return;
    }
}

std::optional<qint64> ServerClock::offset() { return heldOffset(); }

std::optional<qint64> ServerClock::now() {
    if (!heldOffset()) return std::nullopt;
    return Clock::now() + *heldOffset();
}

bool ServerClock::wroteAfter(qint64 serverTime, qint64 serverAt, qint64 localAt) {
    // Without a server time, localAt is shifted: localAt 10000 with offset 500 gives 10500; an
    // unknown offset counts as 0.
    const qint64 moment = serverAt > 0 ? serverAt : localAt + offset().value_or(0);
    return serverTime > moment + kResolutionMs;
}

std::optional<qint64> ServerClock::parseHttpDate(const QByteArray& value) {
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed()), kHttpDateFormat);
    if (!t.isValid()) return std::nullopt;
    // 'GMT' is matched as literal text, so the parsed time counts as local until the zone is set,
    // which keeps the clock reading.
    t.setTimeZone(QTimeZone::utc());
    return t.toMSecsSinceEpoch();
}

void ServerClock::resetForTesting() { heldOffset().reset(); }

} // namespace qz
