#pragma once
// What the service API needs for push and for alerts across devices (whether the user is active on
// the desktop, notification preferences, a chat read here, which push device serves which
// accounts), and signing every account out of this device. Every call is best-effort: it waits at
// most 10 s, never throws, and a failure is dropped.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include "server/chat_api.h"

namespace qz {

class PushSync {
public:
    PushSync() = delete;

    static constexpr qint64 kPostTimeoutMs = 10000;
    static constexpr qint64 kSignOutWaitMs = 8000;

    static QCoro::Task<void> desk(Session session, bool active);
    static QCoro::Task<void> prefs(Session session, bool alerts, QStringList muted, QString sound);
    static QCoro::Task<void> read(Session session, QString thread);
    // "register" of the push device ("register" is reserved in C++).
    static QCoro::Task<void> registerDevice(Session session);
    static QCoro::Task<void> keepOnly(QStringList userIDs);
    static QCoro::Task<void> drop(Session session);

    // Ends every saved account's sessions on the server (at most 8 s), stops the background
    // services and forgets every local account. Never throws.
    static QCoro::Task<void> signOutEverywhere();

    // The services of other parts of the app that push and sign-out rely on. Each part installs
    // its own at start-up; until then the desktop defaults hold (no push device, no passcode,
    // nothing to stop or clear).
    struct Hooks {
        std::function<QString()> pushDeviceID;                 // the host's push device ID ("" here)
        std::function<bool()> passcodeSet;                     // an app-lock passcode is set
        std::function<void()> stopAlive;                       // the host stops keeping the computer awake
        std::function<QCoro::Task<void>()> stopInboxes;        // the background inboxes stop
        std::function<QCoro::Task<void>()> clearMediaCache;    // the media cache is emptied (may throw)
    };
    static Hooks& hooks();

    // The signature of the last preferences the server accepted for a user ("" when none).
    static QString sentPrefsSignature(const QString& userID);
    static void resetForTesting();

private:
    static QCoro::Task<bool> post(QString path, nlohmann::ordered_json body, std::optional<QString> token);
    static QCoro::Task<void> leave(Session session, QString deviceID);
};

} // namespace qz
