#pragma once
// Password changes this computer makes, for the signed-in home: a change made here voids the
// account's sessions on the server just like a reset made elsewhere, and the home tells the two
// apart by asking here. Kept in memory: a session that began after this run's start is newer
// than any change of an earlier run.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

namespace qz {

class PasswordChangeLog : public QObject {
    Q_OBJECT
public:
    static PasswordChangeLog& instance();

    // A change of that address starts (before the request goes out).
    void begin(const QString& email);
    // It ended; when changed, the new password is already the one kept for the account.
    void end(const QString& email, bool changed);
    // Waits while a change of that address runs here; then when the last one made here
    // succeeded, 0 for none.
    QCoro::Task<qint64> changedAt(QString email);

    void resetForTesting();

Q_SIGNALS:
    void settled();

private:
    static QString norm(const QString& email) { return email.trimmed().toLower(); }
    QHash<QString, int> running_;
    QHash<QString, qint64> changed_;
};

} // namespace qz
