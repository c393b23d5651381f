// Signing every saved account out of this device (the forgotten-passcode path): the server is
// asked to forget this device for at most 8 s, then everything local is forgotten regardless.

#include <QObject>
#include <QCoro/QCoroSignal>
#include <memory>

#include "clock.h"
#include "server/local_store.h"
#include "server/push_sync.h"
#include "server/social_api.h"

namespace qz {

namespace {

// Counts the leave calls still running; settles when none is left or the deadline passes. Shared
// with the calls, which may outlive the wait and then report to nobody.
class LeaveJoin : public QObject {
    Q_OBJECT
public:
    explicit LeaveJoin(int pending) : remaining(pending) {
        timer_.setSingleShot(true);
        connect(&timer_, &Timer::timeout, this, &LeaveJoin::settle);
    }
    void startDeadline(qint64 ms) { timer_.start(ms); }
    void arrive() {
        if (--remaining <= 0) settle();
    }
    int remaining;
    bool done = false;

Q_SIGNALS:
    void settled();

private:
    void settle() {
        if (done) return;
        done = true;
        timer_.stop();
        Q_EMIT settled();
    }
    Timer timer_;
};

QCoro::Task<void> leaveAndReport(Session session, QString deviceID, std::shared_ptr<LeaveJoin> join,
                                 QCoro::Task<void> (*leave)(Session, QString)) {
    try {
        co_await leave(std::move(session), std::move(deviceID));
    } catch (...) {
    }
    join->arrive();
}

} // namespace

QCoro::Task<void> PushSync::leave(Session session, QString deviceID) {
    try {
        SocialApi api(session);
        const auto me = co_await api.findUser(session.userID);
        const QString route = QStringLiteral("_gone");
        if (me) co_await api.dropDevices(route, deviceID);
    } catch (...) {
        // The device list is best-effort; signing out goes on.
    }
    co_await drop(session);
}

QCoro::Task<void> PushSync::signOutEverywhere() {
    try {
        QList<SavedAccount> accounts;
        try {
            accounts = co_await LocalStore::readAccounts();
        } catch (...) {
        }
        const QString deviceID = LocalStore::deviceID();
        QList<Session> sessions;
        for (const auto& account : accounts) {
            std::optional<SavedSession> saved;
            try {
                saved = co_await LocalStore::readSession(account.email);
            } catch (...) {
            }
            if (!saved) continue;
            sessions.append(Session{saved->userID, saved->imToken, saved->chatToken, account.email});
        }
        if (!sessions.isEmpty()) {
            auto join = std::make_shared<LeaveJoin>(int(sessions.size()));
            join->startDeadline(kSignOutWaitMs);
            for (const auto& s : sessions) leaveAndReport(s, deviceID, join, &PushSync::leave);
            if (!join->done) co_await qCoro(join.get(), &LeaveJoin::settled);
        }
        auto& h = hooks();
        if (h.stopAlive) {
            try {
                h.stopAlive();
            } catch (...) {
            }
        }
        if (h.stopInboxes) {
            try {
                co_await h.stopInboxes();
            } catch (...) {
            }
        }
        try {
            co_await LocalStore::forgetEverything();
        } catch (...) {
        }
        if (h.clearMediaCache) {
            try {
                co_await h.clearMediaCache();
            } catch (...) {
            }
        }
    } catch (...) {
    }
}

} // namespace qz

#include "sign_out_all.moc"
