// The account's standing: the regular check of my standing, my peers' and my groups'. The ends it
// finds (account gone, password reset) are told by signals; their notices and the teardown are
// AccountFlows' (front/account_flows.cpp).

#include "chat/home_account.h"

#include <algorithm>

#include "account/password_change.h"
#include "alert_center.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "call_session.h"
#include "chat/groups.h"
#include "chat/chat_core.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"
#include "server/push_sync.h"
#include "server/server_clock.h"

namespace qz {

namespace {
// Peers past this many are left out of a check, in the order peerIDs gives them.
constexpr int kMaxPeersAsked = 500;

// The holds in one comparable text form (the order of a hash is no order).
QString holdsText(const QHash<QString, GroupHold>& holds) {
    // Only the group ID and its hold go in, so a changed adminMuted leaves the text equal. Holds
    // of "locked" on g2 and "x" on g1 read "g1=x;g2=locked" whatever the hash order.
    QStringList parts;
    for (auto it = holds.cbegin(); it != holds.cend(); ++it) parts << it.key() + QLatin1Char('=') + it.value().hold;
    parts.sort();
    return parts.join(QLatin1Char(';'));
}

} // namespace

// Overlapping callers share one request. A kick check joins the read kept in kickRead_ by an
// earlier kick, otherwise the one in flight; a plain check looks only at standingRead_.
QCoro::Task<std::optional<AccountStanding>> HomeAccount::readMyStanding(bool forKick) {
    std::shared_ptr<StandingRead> read = forKick && kickRead_ ? kickRead_ : standingRead_;
    if (!read) {
        read = std::make_shared<StandingRead>();
        // Kept before the fetch starts: a caller arriving during the wait must find it, and the
        // fetch clears the slot only while it still holds its own read.
        standingRead_ = read;
        detachTask(fetchMyStanding(read));
    }
    if (forKick) kickRead_ = read;
    std::optional<AccountStanding> standing = co_await *read;
    co_return standing;
}

QCoro::Task<void> HomeAccount::fetchMyStanding(std::shared_ptr<StandingRead> read) {
    QPointer<ChatCore> self(&session_);
    const QString me = session_.session().userID;
    std::optional<AccountStanding> standing = co_await AccountGuard::ofUser(me);
    // Cleared before finish() hands out the result, so a later check asks anew. finish() is called
    // even when the session is gone, since callers may still be waiting.
    if (self && standingRead_ == read) standingRead_.reset();
    read->finish(std::move(standing));
}

QCoro::Task<void> HomeAccount::checkStanding(bool peers, bool forKick) {
    if (session_.ended()) co_return;
    QPointer<ChatCore> self(&session_);
    const QString me = session_.session().userID;
    const std::optional<AccountStanding> mine = co_await readMyStanding(forKick);
    // No answer is not a verdict: the check ends and the last known standing stays.
    if (!self || !mine || !session_.mounted()) co_return;
    if (mine->gone()) {
        Q_EMIT standingEnded(*mine);
        co_return;
    }
    // The reset time is the server's: this computer's clock may be minutes off either way.
    if (ServerClock::wroteAfter(mine->reset, sessionServerAt_, sessionAt_)) {
        Q_EMIT passwordReset();
        co_return;
    }

    // Stays unset when peers weren't asked, which keeps peerStandings_ as it is; an empty map
    // would replace it.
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
                // groupHolds_ lists held groups only, but the muted members of a group without a
                // hold are still passed on.
                if (!it.value().hold.isEmpty()) held.insert(it.key(), it.value());
                muted.insert(it.key(), it.value().adminMuted);
            }
            const bool holdsMoved = applyGroupHolds(std::move(held));
            // Muted members alone change what the composer allows when asked, not the screen.
            session_.groups().setGroupMutes(muted);
            // Looked up after the waits, as another chat may have been opened meanwhile, and after
            // applyGroupHolds, whose result the test reads. chatGone goes out on each check that
            // finds the open group locked, even if no hold moved.
            const Thread* open = session_.active();
            if (open && open->isGroup() && groupHolds_.value(open->id()).hold == QLatin1String("locked")) {
                session_.setState([&] { Q_EMIT chatGone(open->key(), ChatGone::locked); });
                Q_EMIT noticeAsked(L(QStringLiteral("系统错误")),
                                   L(QStringLiteral("系统错误，请联系客服：%s"), AccountGuard::supportEmail()));
            } else if (holdsMoved) {
                session_.setState();
            }
        }
    }

    if (!session_.mounted()) co_return;
    bool changed = applyStanding(*mine);
    // The call stands left of || so that the peers are stored even when my own standing already
    // changed.
    if (peerMap) changed = applyPeerStandings(*std::move(peerMap)) || changed;
    if (changed) session_.setState();
}

bool HomeAccount::applyStanding(const AccountStanding& mine) {
    // Compared before the overwrite. A change in another field, such as reset, is stored without
    // asking for a repaint.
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







} // namespace qz
