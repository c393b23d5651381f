/*
 * Tracks short-lived signs of life: who is typing in which chat, which friends have our chat open,
 * who is connected and when a peer was last seen. Signals from messages come in through
 * noteTyping, quietTyping and notePresence, while tickPresence sends our own "here" and "left" and
 * starts the server lookups as detached tasks. Their answers land in onlineNow_ and lastSeen_,
 * which presenceLine combines with the "here" marks. Entries expire by the clock: sweep prunes
 * typing and tickPresence prunes presence, yet typingNames and present compare times themselves,
 * so a late pass shows nothing stale.
 */
#include "chat/model_edit.h"
#include "presence_tracker.h"

#include <QPointer>
#include <utility>
#include <nlohmann/json.hpp>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/people.h"
#include "clock.h"
#include "server/chat_api.h"
#include "server/endpoints.h"
#include "server/json_util.h"
#include "server/social_api.h"

namespace qz {

PresenceTracker::PresenceTracker(ChatCore& home) : home_(home) {}

bool PresenceTracker::acceptsTyping(const TextMessage& message) const {
    const QString sender = message.sendID();
    if (sender.isEmpty() || home_.people().blocked().contains(sender) || home_.model().erased().contains(sender)) return false;
    const QString groupID = message.groupID();
    if (groupID.isEmpty()) return true;
    // A group's typing line is for its members: not from a group I left or never was in, and not
    // from someone the known member list doesn't hold.
    if (home_.model().leftGroups().contains(groupID)) return false;
    // Either source proves membership: a thread in the chat list or an entry in the group list, so
    // one of them lagging behind does not hide the typing line.
    bool joined = home_.model().threads().contains(ChatCore::key(groupID, true));
    for (const GroupRoom& g : home_.groups().groups()) joined = joined || g.groupID == groupID;
    if (!joined) return false;
    // A roster not loaded yet lets the signal through, since there is nothing to check the sender
    // against; a loaded one must hold the sender.
    const auto roster = home_.groups().rosters().constFind(groupID);
    if (roster == home_.groups().rosters().constEnd()) return true;
    for (const GroupMember& m : *roster)
        if (m.userID == sender) return true;
    return false;
}

// The signal's text carries the typist's display name, which is also learnt as their nickname even
// if the signal then proves too old to show.
void PresenceTracker::noteTyping(const TextMessage& message) {
    const QString sender = message.sendID();
    if (sender == home_.session().userID || !acceptsTyping(message)) return;
    QString name = message.text().trimmed();
    if (!name.isEmpty() && name != sender) ModelEdit::model(home_).setNickname(sender, name);
    const QString key = home_.threadKey(message);
    // Typed before the message of theirs that already arrived.
    if (message.sendTime() > 0 && lastSpoke_.value(key).value(sender, 0) >= message.sendTime()) return;
    // An empty name, or one that merely repeats the ID, is replaced by the name known here.
    if (name.isEmpty() || name == sender) name = home_.people().nameOf(sender);
    const qint64 until = Clock::now() + kTypingMs;
    home_.setState([&] {
        QList<Typer>& list = typers_[key];
        // A repeated signal renews the existing entry in place, so a person is listed once per
        // chat and keeps their position in the line.
        for (Typer& t : list)
            if (t.user == sender) {
                t.name = name;
                t.until = until;
                // Leaves only the lambda; the sweep below is still started.
                return;
            }
        list.append({sender, name, until});
    });
    // Created on first use and then reused, so timeout is connected just once.
    if (!sweep_) {
        sweep_ = new Timer(this);
        sweep_->setInterval(kSweepMs);
        connect(sweep_, &Timer::timeout, this, &PresenceTracker::sweep);
    }
    if (!sweep_->isActive()) sweep_->start();
}

// Drops expired typers and quiet marks, and asks for a redraw only when the visible typing line
// can have changed.
void PresenceTracker::sweep() {
    const qint64 now = Clock::now();
    bool changed = false;
    for (auto it = typers_.begin(); it != typers_.end();) {
        const qsizetype before = it->size();
        it->removeIf([now](const Typer& t) { return t.until <= now; });
        changed = changed || it->size() != before;
        if (it->isEmpty()) it = typers_.erase(it);
        else ++it;
    }
    // Typers are pruned first, so a quiet mark that ends now matters only if its owner still has a
    // live typing entry.
    for (auto it = quietUntil_.begin(); it != quietUntil_.end();) {
        for (auto q = it->begin(); q != it->end();) {
            if (q.value() > now) {
                ++q;
                continue;
            }
            // Their typing shows again when the quiet time ends before the mark does.
            const QList<Typer> typing = typers_.value(it.key());
            for (const Typer& t : typing)
                if (t.user == q.key() && t.until > now) changed = true;
            q = it->erase(q);
        }
        if (it->isEmpty()) it = quietUntil_.erase(it);
        else ++it;
    }
    // Nothing left to expire: the next typing signal starts the sweep again.
    if (typers_.isEmpty() && sweep_) sweep_->stop();
    if (changed) home_.setState();
}

// Called for a message that arrived: its sender has finished typing, so their entry goes and
// typing signals stay hidden for kQuietMs.
void PresenceTracker::quietTyping(const TextMessage& message) {
    const QString sender = message.sendID();
    if (sender.isEmpty() || sender == home_.session().userID) return;
    const QString key = home_.threadKey(message);
    if (auto it = typers_.find(key); it != typers_.end()) {
        it->removeIf([&](const Typer& t) { return t.user == sender; });
        if (it->isEmpty()) typers_.erase(it);
    }
    quietUntil_[key][sender] = Clock::now() + kQuietMs;
    // Only moves forward, so an older message delivered late cannot reopen the door: with 2000
    // noted, one sent at 1500 leaves 2000, and noteTyping still drops a typing signal stamped
    // 1800.
    qint64& spoke = lastSpoke_[key][sender];
    spoke = std::max(spoke, message.sendTime());
}

// Text "here" marks the sender present; any other text counts as leaving and sets their last-seen
// time to now.
void PresenceTracker::notePresence(const TextMessage& message) {
    const QString sender = message.sendID();
    if (sender.isEmpty() || sender == home_.session().userID) return;
    const qint64 now = Clock::now();
    if (message.text() == QLatin1String("here")) {
        // Read before the insert below. Only the change from absent to present is answered,
        // otherwise two clients would keep replying to each other's "here".
        const bool absent = !presentSince_.contains(sender);
        home_.setState([&] { presentSince_.insert(sender, now); });
        // A friend who opens our chat hears our own "here" at once.
        if (absent && viewingPeer() == sender) tickPresence(true);
        return;
    }
    home_.setState([&] {
        presentSince_.remove(sender);
        lastSeen_.insert(sender, now);
    });
    // Leaving our chat is not leaving the app: ask the server whether they are still connected,
    // once per friend in kOnlineAgainMs however often they come and go.
    if (viewingPeer() == sender && now - onlineAskedAt_.value(sender, 0) >= kOnlineAgainMs) {
        onlineAskedAt_.insert(sender, now);
        detachTask(refreshOnline(sender));
    }
}

// The friend whose direct chat is really being looked at, or nothing when the app is in the
// background or the open chat is a group, the saved chat or with someone not a friend.
std::optional<QString> PresenceTracker::viewingPeer() const {
    if (!home_.foreground()) return std::nullopt;
    const Thread* open = home_.active();
    if (!open || open->isGroup() || home_.isSavedThread(*open) || !home_.isFriend(open->id()) || !home_.viewing(*open))
        return std::nullopt;
    return open->id();
}

// Safe to call often, as each step has its own interval; force skips the wait for "here" and
// shortens the one for the online lookup.
void PresenceTracker::tickPresence(bool force) {
    if (!home_.mounted()) return;
    const std::optional<QString> peer = viewingPeer();
    const std::optional<QString> previous = herePeer_;
    const qint64 now = Clock::now();
    // The old peer hears "left" before the new one hears "here". The copy in previous survives the
    // reset, so the tests below still see the switch.
    if (previous && previous != peer) {
        home_.gateway().sendPresence(*previous, QStringLiteral("left"));
        herePeer_.reset();
    }
    if (peer && (force || previous != peer || now - hereAt_ >= kHereEveryMs)) {
        home_.gateway().sendPresence(*peer, QStringLiteral("here"));
        herePeer_ = peer;
        hereAt_ = now;
    }
    // A peer never asked about has time 0, which makes askedAgo the whole clock value, so the
    // first lookup goes out at once. After that a switch or force needs kOnlineAgainMs, and merely
    // staying needs kOnlineEveryMs.
    const qint64 askedAgo = peer ? now - onlineAskedAt_.value(*peer, 0) : 0;
    if (peer && ((askedAgo >= kOnlineAgainMs && (force || previous != peer)) || askedAgo >= kOnlineEveryMs)) {
        onlineAskedAt_.insert(*peer, now);
        detachTask(refreshOnline(*peer));
    }
    if (peer && now - seenAskedAt_.value(*peer, 0) > kSeenEveryMs) {
        // Noted before the answer, so a failed lookup also waits out the interval.
        seenAskedAt_.insert(*peer, now);
        detachTask(refreshSeen(*peer));
    }
    // Keys are collected first because removing entries while iterating the hash would invalidate
    // the iterator.
    QStringList gone;
    for (auto it = presentSince_.cbegin(); it != presentSince_.cend(); ++it)
        if (now - it.value() > kPresentMs) gone << it.key();
    if (!gone.isEmpty())
        home_.setState([&] {
            for (const QString& p : gone) {
                presentSince_.remove(p);
                // Their "left" never came, so presence is taken to have ended when the limit ran
                // out, unless a later time is already known.
                lastSeen_.insert(p, std::max(lastSeen_.value(p, 0), now - kPresentMs));
            }
        });
    // This device's entry stays fresh in the account's device list while the app is in front.
    if (home_.foreground() && now - home_.touchedAt() > kTouchMs) home_.account().touchDevice();
}

// Takes the peer by value because the detached coroutine outlives the caller's string; self tells
// after the wait whether the tracker still exists.
QCoro::Task<void> PresenceTracker::refreshSeen(QString peer) {
    QPointer<PresenceTracker> self(this);
    // A client of its own: the lookup may outlive the session.
    const auto api = std::make_shared<SocialApi>(home_.session());
    std::optional<Person> person;
    try {
        person = co_await api->findUser(peer);
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self || !home_.mounted() || !person) co_return;
    qint64 seen = person->lastSeen;
    // Without a last-seen time in the profile the newest device time stands in: devices at 100 and
    // 300 give 300, no devices give 0.
    if (seen <= 0) {
        seen = 0;
        for (const LoginDevice& d : person->devices) seen = std::max(seen, d.at);
    }
    home_.setState([&] {
        // Marks that the server has answered, even with 0, which lets presenceLine tell "nothing
        // on record" from "not asked yet".
        seenKnown_.insert(peer);
        lastSeen_.insert(peer, std::max(lastSeen_.value(peer, 0), seen));
    });
}

QCoro::Task<void> PresenceTracker::refreshOnline(QString peer) {
    QPointer<PresenceTracker> self(this);
    const QString token = home_.session().token;
    Json body = Json::object();
    body["userID"] = home_.session().userID.toStdString();
    body["userIDs"] = Json::array({peer.toStdString()});
    // The user's own request: the server keeps get_users_online_status for its app manager.
    const QUrl url = Endpoints::im(QStringLiteral("/user/get_users_status"));
    // Three outcomes: online, not online, or unset when the request failed or the reply did not
    // list this peer.
    std::optional<bool> online;
    try {
        const Json reply = co_await ChatApi::post(url, std::move(body), token);
        ChatApi::requireOk(reply);
        const auto data = reply.find("data");
        if (data != reply.end() && data->is_object())
            if (const auto list = data->find("statusList"); list != data->end() && list->is_array())
                for (const Json& u : *list)
                    if (u.is_object() && jsonText(u, "userID") == peer) online = jsonInt(u, "status", 0) == 1;
    } catch (const ChatApiException&) {
    }
    if (!self || !home_.mounted()) co_return;
    // Without an answer the last one is not trusted: the line falls back to the "here" signals and
    // the last-seen time until an answer comes.
    if (!online) {
        if (onlineNow_.contains(peer)) home_.setState([&] { onlineNow_.remove(peer); });
        co_return;
    }
    const bool was = onlineNow_.contains(peer);
    // An offline answer about someone not shown as online stops here; otherwise every such answer
    // would set their last-seen time to now.
    if (was == *online) co_return;
    home_.setState([&] {
        if (*online) {
            onlineNow_.insert(peer);
        } else {
            onlineNow_.remove(peer);
            lastSeen_.insert(peer, std::max(lastSeen_.value(peer, 0), Clock::now()));
        }
    });
}

// The exchange empties herePeer_ first, so a second call sends no further "left".
void PresenceTracker::stop() {
    if (sweep_) sweep_->stop();
    // Else the friend would see us in their chat for up to 50 s after this screen ended.
    if (const std::optional<QString> peer = std::exchange(herePeer_, std::nullopt))
        home_.gateway().sendPresence(*peer, QStringLiteral("left"));
}

bool PresenceTracker::sweeping() const { return sweep_ && sweep_->isActive(); }

// Up to three names for the chat's typing line, in the order they began; blank names are skipped
// without using up a place.
QStringList PresenceTracker::typingNames(const QString& key) const {
    const auto it = typers_.constFind(key);
    if (it == typers_.constEnd()) return {};
    const qint64 now = Clock::now();
    const QHash<QString, qint64> quiet = quietUntil_.value(key);
    QStringList names;
    for (const Typer& t : *it) {
        if (t.until <= now || quiet.value(t.user, 0) > now) continue;
        const QString name = t.name.trimmed();
        if (name.isEmpty()) continue;
        names << name;
        if (names.size() == 3) break;
    }
    return names;
}

bool PresenceTracker::present(const QString& peer) const {
    const auto it = presentSince_.constFind(peer);
    return it != presentSince_.constEnd() && Clock::now() - it.value() < kPresentMs;
}

QString PresenceTracker::presenceLine(const QString& peer) const {
    if (present(peer) || onlineNow_.contains(peer)) return L(QStringLiteral("在线"));
    const qint64 seen = lastSeen_.value(peer, 0);
    // A last-seen time of 0 counts as long ago only once refreshSeen has had an answer; until then
    // the milder "recently" line below is shown.
    if ((seen > 0 && Clock::now() - seen > kLongAgoMs) || (seen == 0 && seenKnown_.contains(peer)))
        return L(QStringLiteral("已很久不上线"));
    return L(QStringLiteral("最近曾上线"));
}

} // namespace qz
