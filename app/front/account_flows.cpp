// The ends of the account's session as the screen shows them: the notice of an end from outside
// (account gone, password reset elsewhere, this device signed out) and the teardown after it, the
// user's sign-out, switching to and adding another account, and an alert of another account.

#include "front/account_flows.h"

#include <QPointer>
#include <algorithm>

#include "account/password_change.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/call_session.h"
#include "chat/home_account.h"
#include "chat/shadow_inbox.h"
#include "front/home_core.h"
#include "front/home_view.h"
#include "front/side_pages.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/push_sync.h"

namespace qz {

namespace {
constexpr int kDeviceLimit = 5;

qint64 joinedAt(const LoginDevice& d) { return d.first >= 1 ? d.first : d.at; }
} // namespace

AccountFlows::AccountFlows(HomeCore& session) : session_(session) {}

QCoro::Task<bool> AccountFlows::confirmLeaveCall(QString title, QString message) {
    if (!session_.madeCall() || !session_.madeCall()->busyHere()) co_return true;
    QPointer<HomeCore> self(&session_);
    const QString action = L(QStringLiteral("确认"));
    const bool chosen = co_await session_.confirm(title, message, action, true);
    co_return chosen && self && session_.mounted();
}

std::function<QCoro::Task<bool>()>& AccountFlows::draftGuard() {
    static std::function<QCoro::Task<bool>()> guard;
    return guard;
}

QCoro::Task<bool> AccountFlows::confirmLeaveDraft() {
    if (!draftGuard()) co_return true;
    QPointer<HomeCore> self(&session_);
    const bool go = co_await draftGuard()();
    co_return go && self && session_.mounted();
}

QCoro::Task<void> AccountFlows::accountGone(AccountStanding gone) {
    if (session_.ended()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEnded();
    session_.endLink();
    const GoneNotice n = AccountGuard::goneNotice(gone);
    if (session_.view()) co_await session_.view()->notice(n.title, n.body);
    if (!self || !session_.mounted()) co_return;
    co_await finishLogout();
}

QCoro::Task<void> AccountFlows::passwordChanged() {
    if (session_.ended()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEnded();
    session_.endLink();
    // A change made on this computer during this session voids the session on the server as a
    // reset elsewhere does; then the account signs in again with the password it now keeps.
    const QString email = session_.session().email;
    const qint64 changedHere = co_await PasswordChangeLog::instance().changedAt(email);
    if (!self) co_return;
    if (changedHere >= session_.account().sessionAt()) {
        // When the kept password no longer signs in, the change was not the last one.
        if (co_await resumeWithKeptPassword(email) || !self) co_return;
    }
    const QString title = L(QStringLiteral("密码已修改"));
    const QString body = L(QStringLiteral("这个账号的密码已被修改，请用新密码重新登录。"));
    if (session_.view()) co_await session_.view()->notice(title, body);
    if (!self || !session_.mounted()) co_return;
    co_await finishLogout();
}

QCoro::Task<void> AccountFlows::kicked(QList<LoginDevice> list) {
    if (session_.evicted()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEvicted();
    detachTask(session_.gateway().close());
    if (!session_.mounted()) co_return;
    const qint64 mine = session_.account().deviceJoinedAt();
    const bool limit = mine >= 1 && list.size() >= kDeviceLimit &&
                       std::all_of(list.cbegin(), list.cend(), [mine](const LoginDevice& d) { return joinedAt(d) > mine; });
    const QString title = L(QStringLiteral("已退出登录"));
    const QString body =
        limit ? L(QStringLiteral("这个账号最多同时登录 %s 台设备。有新设备登录，这台最早登录的设备已退出。"), QString::number(kDeviceLimit))
              : L(QStringLiteral("这个设备已在其他设备上被结束会话。"));
    if (session_.view()) co_await session_.view()->notice(title, body);
    if (!self || !session_.mounted()) co_return;
    co_await finishLogout();
}

QCoro::Task<void> AccountFlows::tokenRefused(TokenEnd end) {
    if (session_.evicted() || end == TokenEnd::none) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEvicted();
    session_.endLink();
    // A password reset elsewhere or a gone account voids the token too: their own notices say
    // why, and the standing is read without the token.
    co_await session_.account().checkStanding(false);
    if (!self || session_.ended()) co_return;
    session_.markEnded();
    const QString email = session_.session().email;
    co_await session_.account().leaveCall();
    if (!self || !session_.mounted()) co_return;
    if (end == TokenEnd::expired) {
        // An expired token took nobody's place: it is renewed as a start renews it.
        co_await renewExpired();
        co_return;
    }
    // Kicked: the account stays saved with its chats and its mark, and waits for its user; the
    // app goes on with the next account still signed in, as after an end from another device.
    TokenRefusals::markSignInNeeded(email, end);
    co_await LocalStore::markSignInNeeded(email);
    if (!self || !session_.mounted()) co_return;
    session_.alertCenter().deskIdle();
    std::optional<SavedAccount> next;
    try {
        const QList<SavedAccount> saved = co_await LocalStore::readAccounts();
        for (const SavedAccount& a : saved)
            if (a.email != email && !a.signInNeeded && TokenRefusals::signInNeeded(a.email) == TokenEnd::none) {
                next = a;
                break;
            }
    } catch (const std::exception&) {
    }
    if (!self || !session_.mounted()) co_return;
    if (!next) {
        bridgeStopAlive();
        session_.view()->openSignInFor(email, TokenRefusals::text(end));
        co_return;
    }
    const QString title = L(QStringLiteral("已退出登录"));
    if (session_.view()) co_await session_.view()->notice(title, TokenRefusals::text(end));
    if (!self || !session_.mounted()) co_return;
    co_await openNext(*next, email);
}

QCoro::Task<void> AccountFlows::renewExpired() {
    QPointer<HomeCore> self(&session_);
    const QString email = session_.session().email;
    // A token from a renewal that expires within a minute meets the server's fault: the user's own
    // sign-in follows instead of a loop of renewals. Any other (a start's, a switch's saved
    // session, however soon it expires) is renewed as a restart would renew it.
    if (TokenRefusals::renewalWait(email) == 0) {
        TokenRefusals::noteRenewal(email);
        // When the saved password no longer signs in (or no answer came), the user signs in.
        if (co_await resumeWithKeptPassword(email) || !self || !session_.mounted()) co_return;
    }
    TokenRefusals::markSignInNeeded(email, TokenEnd::expired);
    bridgeStopAlive();
    session_.view()->openSignInFor(email, TokenRefusals::text(TokenEnd::expired));
}

// Signs the account in again with the password it keeps and opens its home. True when that is
// done (or the session went meanwhile); false when no password is kept or it no longer signs in.
QCoro::Task<bool> AccountFlows::resumeWithKeptPassword(QString email) {
    QPointer<HomeCore> self(&session_);
    try {
        QString password;
        const QList<SavedAccount> saved = co_await LocalStore::readAccounts();
        for (const SavedAccount& a : saved)
            if (a.email == email) password = a.password;
        if (!self || password.isEmpty()) co_return false;
        ChatApi api;
        const Session fresh = co_await api.resume(email, password);
        if (self && session_.mounted()) session_.view()->openHome(fresh, QString(), false);
        co_return true;
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<void> AccountFlows::openNext(SavedAccount next, QString ended) {
    QPointer<HomeCore> self(&session_);
    try {
        ChatApi api;
        const Session resumed = co_await api.resume(next.email, next.password);
        if (!self || !session_.mounted()) co_return;
        try {
            // The next start opens it too.
            const std::optional<QString> refused = co_await LocalStore::saveAccount(next);
            Q_UNUSED(refused);
        } catch (const std::exception&) {
        }
        if (!self || !session_.mounted()) co_return;
        session_.view()->openHome(resumed, QString(), false);
    } catch (const std::exception&) {
        // The ended account's own sign-in page, saying why.
        if (self && session_.mounted()) {
            bridgeStopAlive();
            session_.view()->openSignInFor(ended, TokenRefusals::text(TokenEnd::kicked));
        }
    }
}

QCoro::Task<void> AccountFlows::logout() {
    QPointer<HomeCore> self(&session_);
    if (session_.account().accounts().isEmpty()) co_await session_.account().readAccounts();
    if (!self) co_return;
    const QString mine = session_.session().email;
    QString name = session_.account().myName().trimmed();
    if (name.isEmpty()) name = mine;
    // Only an account still signed in is switched to; one that waits for its user's sign-in is not.
    const bool others = std::any_of(session_.account().accounts().cbegin(), session_.account().accounts().cend(), [&](const SavedAccount& a) {
        return a.email != mine && !a.signInNeeded && TokenRefusals::signInNeeded(a.email) == TokenEnd::none;
    });
    QString message = others ? L(QStringLiteral("退出「%s」后，会切到另一个已登录的账号。"), name)
                             : L(QStringLiteral("退出「%s」后，会回到登录页。"), name);
    // Signing out hangs up the call this device rings, connects or talks in.
    if (session_.madeCall() && session_.madeCall()->busyHere()) message += u'\n' + L(QStringLiteral("当前通话会被挂断。"));
    const QString title = L(QStringLiteral("退出登录"));
    const QString action = L(QStringLiteral("退出"), LSense::signOut);
    const bool chosen = co_await session_.confirm(title, message, action, true);
    if (!self || !chosen || !session_.mounted()) co_return;
    const bool dropDraft = co_await confirmLeaveDraft();
    if (!self || !dropDraft) co_return;
    co_await finishLogout();
}

QCoro::Task<void> AccountFlows::finishLogout() {
    QPointer<HomeCore> self(&session_);
    const Session session = session_.session();
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    co_await session_.account().leaveCall();
    if (!self) co_return;
    if (!session_.deviceId().isEmpty()) {
        const QString id = session_.deviceId();
        const std::optional<QString> only = id;
        try {
            const QList<LoginDevice> left = co_await api->dropDevices(id, only);
            Q_UNUSED(left);
        } catch (const std::exception&) {
            // The entry goes stale; the other devices' lists drop it in time.
        }
        if (!self) co_return;
    }
    detachTask(PushSync::drop(session));
    // The push service stops counting this computer as the account's active desk.
    session_.alertCenter().deskIdle();
    try {
        LocalStore::clearDeviceJoined(session.userID);
    } catch (const std::exception&) {
    }
    std::optional<SavedAccount> next;
    try {
        next = co_await LocalStore::removeAccount(session.email);
    } catch (const std::exception&) {
        // The account stays listed; the teardown goes on.
    }
    if (!self || !session_.mounted()) co_return;
    if (!next) {
        bridgeStopAlive();
        session_.view()->openSignIn();
        co_return;
    }
    if (next->signInNeeded || TokenRefusals::signInNeeded(next->email) == TokenEnd::kicked) {
        // Every account left waits for its user's own sign-in: the first one's sign-in page.
        bridgeStopAlive();
        session_.view()->openSignInFor(next->email, TokenRefusals::text(TokenEnd::kicked));
        co_return;
    }
    try {
        ChatApi api2;
        const Session resumed = co_await api2.resume(next->email, next->password);
        if (!self || !session_.mounted()) co_return;
        session_.view()->openHome(resumed, QString(), false);
    } catch (const ChatApiException&) {
        // The next account stays saved and active; its own sign-in is one step away.
        if (self && session_.mounted()) session_.view()->openSignIn();
    }
}

QCoro::Task<void> AccountFlows::switchAccount(SavedAccount account, QString openKey) {
    if (account.email == session_.session().email || session_.account().switching()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.account().setSwitching(true);
    // An account whose sign-in another computer took is signed in again only when the user says
    // so, knowing that the other computer is then signed out.
    const bool ended = account.signInNeeded || TokenRefusals::signInNeeded(account.email) == TokenEnd::kicked;
    if (ended) {
        const QString askTitle = L(QStringLiteral("在这里重新登录"));
        const QString ask = L(QStringLiteral("「%s」已在其他设备登录。在这里重新登录后，那台设备会退出登录。"), account.title());
        const QString action = L(QStringLiteral("重新登录"));
        const bool again = co_await session_.confirm(askTitle, ask, action, false);
        if (!self) co_return;
        if (!again || !session_.mounted()) {
            session_.account().setSwitching(false);
            co_return;
        }
    }
    const QString title = L(QStringLiteral("切换账号"));
    const QString message = L(QStringLiteral("切换账号会切断当前通话，是否确认"));
    bool go = co_await confirmLeaveCall(title, message);
    if (go && self) go = co_await confirmLeaveDraft();
    if (!self) co_return;
    if (!go) {
        session_.account().setSwitching(false);
        co_return;
    }
    try {
        co_await session_.account().leaveCall();
        if (const auto clear = HomeAccount::hooks().clearInbox) {
            QCoro::Task<void> cleared = clear(account.email);
            co_await std::move(cleared);
        } else {
            const QString email = account.email;
            co_await ShadowInbox::clear(email);
        }
        // The credential kept for it, never one handed in from a view.
        account.password.clear();
        const QList<SavedAccount> saved = co_await LocalStore::readAccounts();
        for (const SavedAccount& a : saved)
            if (a.email == account.email) account = a;
        ChatApi api;
        Session next;
        if (ended) {
            // The user chose to take the account back: a sign-in of their own, which clears its
            // mark (saveAccount below) and ends the other computer's sign-in.
            next = co_await api.login(account.email, account.password);
            account.signInNeeded = false;
        } else {
            next = co_await api.resume(account.email, account.password);
        }
        try {
            const std::optional<QString> refused = co_await LocalStore::saveAccount(account);
            Q_UNUSED(refused);
        } catch (const std::exception&) {
            // Only the choice of the active account at the next start is lost.
        }
        if (self && session_.mounted()) session_.view()->openHome(next, openKey, false);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
    } catch (const std::exception&) {
        // An unreadable store: the current account stays signed in.
    }
    if (self) session_.account().setSwitching(false);
}

QCoro::Task<void> AccountFlows::addAccount() {
    QPointer<HomeCore> self(&session_);
    co_await session_.account().readAccounts();
    if (!self) co_return;
    if (session_.account().accounts().size() >= LocalStore::kMaxAccounts) {
        session_.toast(L(QStringLiteral("最多同时登录 %s 个账号"), LocalStore::kMaxAccounts));
        co_return;
    }
    const QString title = L(QStringLiteral("添加账号"));
    const QString message = L(QStringLiteral("添加账号会切断当前通话，是否确认"));
    bool go = co_await confirmLeaveCall(title, message);
    if (go && self) go = co_await confirmLeaveDraft();
    if (!self || !go) co_return;
    co_await session_.account().leaveCall();
    if (!self || !session_.mounted()) co_return;
    const std::optional<Session> added = co_await session_.view()->addAccountPage();
    if (!self || !added || !session_.mounted()) co_return;
    session_.view()->openHome(*added, QString(), true);
}

QCoro::Task<void> AccountFlows::openForAccount(QString alertKey) {
    QPointer<HomeCore> self(&session_);
    const qsizetype bar = alertKey.indexOf(QLatin1Char('|'));
    const QString head = bar < 0 ? alertKey : alertKey.left(bar);
    const QString target = bar < 0 ? QString() : alertKey.mid(bar + 1);
    QList<SavedAccount> list = session_.account().accounts();
    if (list.isEmpty()) {
        try {
            list = co_await LocalStore::readAccounts();
        } catch (const std::exception&) {
        }
    }
    if (!self || !session_.mounted()) co_return;
    bool mine = false;
    std::optional<SavedAccount> other;
    if (head.startsWith(QLatin1String("to:"))) {
        const QStringList ids = head.mid(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (ids.contains(session_.session().userID)) {
            mine = true;
        } else {
            for (const SavedAccount& a : list)
                if (!a.userID.isEmpty() && ids.contains(a.userID)) {
                    other = a;
                    break;
                }
        }
    } else if (head.startsWith(QLatin1String("account:"))) {
        const QString email = head.mid(8);
        if (email == session_.session().email) {
            mine = true;
        } else {
            for (const SavedAccount& a : list)
                if (a.email == email) {
                    other = a;
                    break;
                }
        }
    }
    if (mine) {
        if (!target.isEmpty()) session_.sidePages().openFromAlert(target);
    } else if (other) {
        co_await switchAccount(*other, target);
    }
}

void AccountFlows::railSwitchAccount(const SavedAccount& account) {
    if (session_.view()) session_.view()->toRoot();
    detachTask(switchAccount(account));
}

} // namespace qz
