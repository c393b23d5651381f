#pragma once
// The standing of accounts and groups as the service's operators set it (muted, banned, deleted,
// a password change, a held group), asked through probes that need no sign-in. The probes never
// throw: a probe without a clean answer gives nothing, and callers keep what they knew.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/json_util.h"

namespace qz {

class AccountStanding {
public:
    QString status = QStringLiteral("normal");
    qint64 reset = 0;
    qint64 until = 0;

    static AccountStanding from(const Json& value);
    bool muted() const { return status == QLatin1String("muted"); }
    bool banned() const { return status == QLatin1String("banned"); }
    bool deleted() const { return status == QLatin1String("deleted"); }
    bool gone() const { return banned() || deleted(); }
    bool operator==(const AccountStanding&) const = default;
};

struct GroupHold {
    QSet<QString> adminMuted;
    QString hold;   // "", "locked" or "frozen"
};

struct GoneNotice {
    QString body;
    QString title;
};

class AccountGuard {
public:
    AccountGuard() = delete;

    static constexpr qint64 kTimeoutMs = 6000;
    // The address named in the support line and the restricted-address text (a setting;
    // environment MIVORA_SUPPORT_EMAIL overrides the built-in one).
    static QString supportEmail();

    static QCoro::Task<std::optional<AccountStanding>> ofUser(QString userID);
    static QCoro::Task<std::optional<AccountStanding>> ofEmail(QString email);
    static QCoro::Task<std::optional<QHash<QString, AccountStanding>>> restricted(QStringList userIDs);
    static QCoro::Task<std::optional<QHash<QString, GroupHold>>> groupHolds(QStringList groupIDs);

    static GoneNotice goneNotice(const AccountStanding& standing);
    static QString mutedNote(const AccountStanding& standing);
    static QString support();

private:
    static QCoro::Task<std::optional<AccountStanding>> get(QString key, QString value);
    // The "states" object of a list probe, or none.
    static QCoro::Task<std::optional<Json>> states(QString path, QString key, QStringList ids);
};

} // namespace qz
