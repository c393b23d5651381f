/*
 * Counts the running password changes per address and keeps the time of the last successful one,
 * so that changedAt can wait out a change before it answers. Each begin needs exactly one end.
 */
#include "password_change.h"

#include <QCoro/QCoroSignal>

#include "clock.h"

namespace qz {

PasswordChangeLog& PasswordChangeLog::instance() {
    static PasswordChangeLog log;
    return log;
}

void PasswordChangeLog::begin(const QString& email) { ++running_[norm(email)]; }

void PasswordChangeLog::end(const QString& email, bool changed) {
    const QString key = norm(email);
    // Stored before settled wakes the waiters, which read it next.
    if (changed) changed_.insert(key, Clock::now());
    if (--running_[key] <= 0) running_.remove(key);
    emit settled();
}

QCoro::Task<qint64> PasswordChangeLog::changedAt(QString email) {
    const QString key = norm(email);
    while (running_.value(key) > 0) co_await qCoro(this, &PasswordChangeLog::settled);
    co_return changed_.value(key, 0);
}

void PasswordChangeLog::resetForTesting() {
    running_.clear();
    changed_.clear();
}

} // namespace qz
