#pragma once
// The ends of the account's session as the screen shows them, and the moves to another account
// (account_flows.cpp). The data side tells an end from outside by HomeAccount's signals, which the
// session connects here. The session owns one (accountFlows()).

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

#include "server/account_guard.h"
#include "server/local_store.h"
#include "server/social_api_records.h"
#include "server/token_refusals.h"

namespace qz {

class HomeCore;

class AccountFlows : public QObject {
public:
    explicit AccountFlows(HomeCore& session);

    // The account is gone (deleted, banned): its notice, then the teardown.
    QCoro::Task<void> accountGone(AccountStanding gone);
    // The password was reset: signs in again with the kept password when the change was made
    // here; else its notice, then the teardown.
    QCoro::Task<void> passwordChanged();
    // This device is missing from the account's device list.
    QCoro::Task<void> kicked(QList<LoginDevice> list);
    // The server refused the session's token for good. Expired: renewed with the saved password.
    // Kicked (signed in on another computer of the same kind): the account stays saved, marked as
    // waiting for its user's sign-in, and the app goes on with the next account still signed in,
    // after a notice, else shows this account's sign-in page saying why.
    QCoro::Task<void> tokenRefused(TokenEnd end);
    // The user's sign-out, after the confirmation.
    QCoro::Task<void> logout();
    // The teardown every end of the session runs: call, device entry, push, saved account, then
    // the next account's home page or the sign-in page.
    QCoro::Task<void> finishLogout();
    QCoro::Task<void> switchAccount(SavedAccount account, QString openKey = {});
    QCoro::Task<void> addAccount();
    // An alert key "to:<ids>|<key>" or "account:<email>|<key>".
    QCoro::Task<void> openForAccount(QString key);
    void railSwitchAccount(const SavedAccount& account);
    // True when no call runs on this device, or the user agreed to leave it; the question names
    // what ends the call (switching accounts, adding one).
    QCoro::Task<bool> confirmLeaveCall(QString title, QString message);
    // True when no unsent post is being written, or the user agreed to drop it ("不发了？"). The
    // moments views install the question; without it nothing is asked.
    QCoro::Task<bool> confirmLeaveDraft();
    static std::function<QCoro::Task<bool>()>& draftGuard();

private:
    QCoro::Task<void> renewExpired();
    QCoro::Task<bool> resumeWithKeptPassword(QString email);
    // Opens the next account after this one (ended) was kicked.
    QCoro::Task<void> openNext(SavedAccount next, QString ended);

    HomeCore& session_;
};

} // namespace qz
