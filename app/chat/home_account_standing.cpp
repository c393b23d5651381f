// The account's standing and the ends of a session: the regular check of my standing, my peers'
// and my groups', the three ends from outside (account gone, password reset elsewhere, this
// device signed out elsewhere), the user's own sign-out, and the teardown all of them end in.

#include "chat/home_account.h"

#include <algorithm>

#include "account/password_change.h"
#include "alert_center.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "call_session.h"
#include "chat/groups.h"
#include "chat/home_core.h"
#include "chat/home_view.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"
#include "server/push_sync.h"

namespace qz {

namespace {
constexpr int kMaxPeersAsked = 500;
constexpr int kDeviceLimit = 5;

// The holds in one comparable text form (the order of a hash is no order).
QString holdsText(const QHash<QString, GroupHold>& holds) {
    QStringList parts;
    for (auto it = holds.cbegin(); it != holds.cend(); ++it) parts << it.key() + QLatin1Char('=') + it.value().hold;
    parts.sort();
    return parts.join(QLatin1Char(';'));
}

qint64 joinedAt(const LoginDevice& d) { return d.first >= 1 ? d.first : d.at; }
} // namespace

QCoro::Task<void> HomeAccount::checkStanding(bool peers) {
    if (session_.ended()) co_return;
    QPointer<HomeCore> self(&session_);
    const QString me = session_.session().userID;
    const std::optional<AccountStanding> mine = co_await AccountGuard::ofUser(me);
    if (!self || !mine || !session_.mounted()) co_return;
    if (mine->gone()) {
        co_await accountGone(*mine);
        co_return;
    }
    if (mine->reset > sessionAt_) {
        co_await passwordChanged();
        co_return;
    }

    std::optional<QHash<QString, AccountStanding>> peerMap;
    if (peers) {
        QStringList members;
        for (auto it = session_.groups().rosters().cbegin(); it != session_.groups().rosters().cend(); ++it)
            for (const GroupMember& m : it.value()) members << m.userID;
        const QStringList asked = session_.peerIDs(members, me).mid(0, kMaxPeersAsked);
        peerMap = co_await AccountGuard::restricted(asked);
        if (!self) co_return;

        QStringList groupIDs;
        for (const GroupRoom& g : session_.groups().groups()) groupIDs << g.groupID;
        const std::optional<QHash<QString, GroupHold>> holds = co_await AccountGuard::groupHolds(groupIDs);
        if (!self) co_return;
        if (holds && session_.mounted()) {
            QHash<QString, GroupHold> held;
            QHash<QString, QSet<QString>> muted;
            for (auto it = holds->cbegin(); it != holds->cend(); ++it) {
                if (!it.value().hold.isEmpty()) held.insert(it.key(), it.value());
                muted.insert(it.key(), it.value().adminMuted);
            }
            const bool holdsMoved = applyGroupHolds(std::move(held));
            // Muted members alone change what the composer allows when asked, not the screen.
            session_.groups().setGroupMutes(muted);
            const Thread* open = session_.active();
            if (open && open->isGroup && groupHolds_.value(open->id).hold == QLatin1String("locked")) {
                session_.setState([&] { Q_EMIT chatGone(open->key(), ChatGone::locked); });
                if (session_.view())
                    detachTask(session_.view()->notice(L(QStringLiteral("系统错误")),
                                         L(QStringLiteral("系统错误，请联系客服：%s"), AccountGuard::supportEmail())));
            } else if (holdsMoved) {
                session_.setState();
            }
        }
    }

    if (!session_.mounted()) co_return;
    bool changed = applyStanding(*mine);
    if (peerMap) changed = applyPeerStandings(*std::move(peerMap)) || changed;
    if (changed) session_.setState();
}

bool HomeAccount::applyStanding(const AccountStanding& mine) {
    const bool shownMoved = mine.status != standing_.status || mine.until != standing_.until;
    standing_ = mine;
    return shownMoved;
}

bool HomeAccount::applyPeerStandings(QHash<QString, AccountStanding> peers) {
    const bool countMoved = peers.size() != peerStandings_.size();
    peerStandings_ = std::move(peers);
    return countMoved;
}

bool HomeAccount::applyGroupHolds(QHash<QString, GroupHold> holds) {
    const QString before = holdsText(groupHolds_);
    groupHolds_ = std::move(holds);
    return holdsText(groupHolds_) != before;
}

QCoro::Task<void> HomeAccount::accountGone(AccountStanding gone) {
    if (session_.ended()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEnded();
    session_.endLink();
    const GoneNotice n = AccountGuard::goneNotice(gone);
    if (session_.view()) co_await session_.view()->notice(n.title, n.body);
    if (!self || !session_.mounted()) co_return;
    co_await finishLogout();
}

QCoro::Task<void> HomeAccount::passwordChanged() {
    if (session_.ended()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEnded();
    session_.endLink();
    // A change made on this computer during this session voids the session on the server as a
    // reset elsewhere does; then the account signs in again with the password it now keeps.
    const QString email = session_.session().email;
    const qint64 changedHere = co_await PasswordChangeLog::instance().changedAt(email);
    if (!self) co_return;
    if (changedHere >= sessionAt_) {
        try {
            QString password;
            const QList<SavedAccount> saved = co_await LocalStore::readAccounts();
            for (const SavedAccount& a : saved)
                if (a.email == email) password = a.password;
            if (!self) co_return;
            if (!password.isEmpty()) {
                ChatApi api;
                const Session fresh = co_await api.resume(email, password);
                if (!self) co_return;
                if (session_.mounted()) session_.view()->openHome(fresh, QString(), false);
                co_return;
            }
        } catch (const std::exception&) {
            // The kept password no longer signs in: the change was not the last one.
        }
        if (!self) co_return;
    }
    const QString title = L(QStringLiteral("密码已修改"));
    const QString body = L(QStringLiteral("这个账号的密码已被修改，请用新密码重新登录。"));
    if (session_.view()) co_await session_.view()->notice(title, body);
    if (!self || !session_.mounted()) co_return;
    co_await finishLogout();
}

QCoro::Task<void> HomeAccount::kicked(QList<LoginDevice> list) {
    if (session_.evicted()) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEvicted();
    detachTask(session_.gateway().close());
    if (!session_.mounted()) co_return;
    const qint64 mine = deviceJoinedAt_;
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

QCoro::Task<void> HomeAccount::tokenRefused(TokenEnd end) {
    if (session_.evicted() || end == TokenEnd::none) co_return;
    QPointer<HomeCore> self(&session_);
    session_.markEvicted();
    session_.endLink();
    // A password reset elsewhere or a gone account voids the token too: their own notices say
    // why, and the standing is read without the token.
    co_await checkStanding(false);
    if (!self || session_.ended()) co_return;
    session_.markEnded();
    const QString email = session_.session().email;
    TokenRefusals::markSignInNeeded(email, end);
    co_await leaveCall();
    if (!self || !session_.mounted()) co_return;
    // The account stays saved with its chats; only its sign-in is asked for again.
    bridgeStopAlive();
    session_.view()->openSignInFor(email, TokenRefusals::text(end));
}

QCoro::Task<void> HomeAccount::logout() {
    QPointer<HomeCore> self(&session_);
    if (accounts_.isEmpty()) co_await readAccounts();
    if (!self) co_return;
    const QString mine = session_.session().email;
    QString name = myName_.trimmed();
    if (name.isEmpty()) name = mine;
    const bool others = std::any_of(accounts_.cbegin(), accounts_.cend(), [&](const SavedAccount& a) { return a.email != mine; });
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

QCoro::Task<void> HomeAccount::finishLogout() {
    QPointer<HomeCore> self(&session_);
    const Session session = session_.session();
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    co_await leaveCall();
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

} // namespace qz
