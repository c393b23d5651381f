// The contact side of the model brought in line with the IM server: friends, friend requests,
// joined groups, the account's own profile and its blacklist, from one consistent set of answers;
// then the queued tail (friend breaks, group member names, auto-delete), one run at a time.

#include "home_session.h"

#include <coroutine>
#include <exception>
#include <tuple>
#include <vector>

#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/home_history.h"
#include "chat/navigation.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"

namespace qz {

// The end of one tail run, awaited by the run queued behind it.
class HomeSession::TailRun {
public:
    // Marks the run done before resuming anyone, so a wait() made from a resumed coroutine goes
    // straight through. The waiters are moved out first, so the loop does not walk a vector that
    // could change under it.
    void finish() {
        done_ = true;
        for (std::coroutine_handle<> h : std::exchange(waiters_, {})) h.resume();
    }
    struct Awaiter {
        TailRun* run;
        // A run that has already finished must not suspend its waiter: finish() has passed and
        // nothing would resume it.
        bool await_ready() const noexcept { return run->done_; }
        void await_suspend(std::coroutine_handle<> h) { run->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    bool done_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

namespace {
// The pair has a direction: a request from a to b and one from b to a have different keys.
QString requestKey(const FriendRequest& r) { return r.fromUserID + QLatin1Char(':') + r.toUserID; }

QSet<QString> idsOf(const QList<Person>& people) {
    QSet<QString> out;
    for (const Person& p : people) out.insert(p.userID);
    return out;
}
} // namespace

// Judges by wording: English phrases, then Chinese ones both as written and in the current
// translation, since the error text may arrive in either form.
bool HomeSession::looksNetwork(const QString& text) {
    const QString lower = text.toLower();
    static const char* const kWords[] = {"timeout", "timed out", "time out", "network", "socket",
                                         "host lookup", "connection", "unreachable", "failed host"};
    for (const char* w : kWords)
        if (lower.contains(QLatin1String(w))) return true;
    for (const char* zh : {"网络", "超时", "连不上"}) {
        const QString word = QString::fromUtf8(zh);
        if (text.contains(word)) return true;
        const QString shown = L(word);
        // An empty translation must be skipped, because every string contains the empty string and
        // any error would pass as a network one.
        if (!shown.isEmpty() && lower.contains(shown.toLower())) return true;
    }
    return false;
}

// Compares without regard to order. The size test comes first, so a set with extra ids does not
// match.
bool HomeSession::sameIDs(const QStringList& list, const QSet<QString>& set) {
    if (list.size() != set.size()) return false;
    for (const QString& id : list)
        if (!set.contains(id)) return false;
    return true;
}

// The friendship is opened after the server has taken the acceptance, and a refusal skips that
// step. Both outcomes end in a reload, which brings the friend and request lists up to date.
QCoro::Task<void> HomeSession::respond(FriendRequest request, bool accept) {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    try {
        co_await api->respondToRequest(request, accept);
        if (!self) co_return;
        if (accept) {
            co_await openFriendship(request);
            if (!self) co_return;
        }
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    toast(accept ? L(QStringLiteral("已同意")) : L(QStringLiteral("已拒绝")));
    co_await reload();
}

QCoro::Task<void> HomeSession::reload(bool quiet, bool waitTail) {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    const QString me = session_.userID;
    // Read before the requests start, so that rebuild can tell a seal made during the fetch from
    // one the answers may already reflect.
    const quint64 sealsBefore = seals;

    // All five at once; every one settles before anything is applied.
    QCoro::Task<QList<Person>> friendsCall = api->friends();
    QCoro::Task<QList<FriendRequest>> requestsCall = api->incomingRequests();
    QCoro::Task<QList<GroupRoom>> groupsCall = api->groups();
    QCoro::Task<Person> myselfCall = api->myself();
    QCoro::Task<QList<Person>> blacklistCall = api->blacklist();
    std::optional<QList<Person>> fetchedFriends;
    std::optional<QList<FriendRequest>> fetchedRequests;
    std::optional<QList<GroupRoom>> fetchedGroups;
    std::optional<Person> profile;
    std::optional<QList<Person>> blacklistAnswer;
    // Keeps the first failure in the order awaited below, not in time. Storing it instead of
    // leaving at once lets the remaining calls settle.
    std::exception_ptr firstError;
    const auto note = [&firstError] {
        if (!firstError) firstError = std::current_exception();
    };
    try { fetchedFriends = co_await std::move(friendsCall); } catch (...) { note(); }
    try { fetchedRequests = co_await std::move(requestsCall); } catch (...) { note(); }
    try { fetchedGroups = co_await std::move(groupsCall); } catch (...) { note(); }
    try { profile = co_await std::move(myselfCall); } catch (...) { note(); }
    try {
        blacklistAnswer = co_await std::move(blacklistCall);
    } catch (...) {
        // No blacklist this time: the last known one stays in force.
    }
    if (!self) co_return;

    try {
        // Past this line the four required answers are known to be present, so the optionals can
        // be dereferenced. The blacklist is not among them and is tested wherever it is used.
        if (firstError) std::rethrow_exception(firstError);

        // Blockers: friends, then direct peers, whose own "blocked" list names me.
        QSet<QString> blockersNow;
        for (const Person& p : *fetchedFriends)
            if (p.blocked.contains(me)) blockersNow.insert(p.userID);
        // Friends are looked up together with direct peers who may not be friends, since either
        // can have blocked me. Channel ids share the direct form but are not users.
        QSet<QString> lookup = idsOf(*fetchedFriends);
        model_.threads.forEach([&](const Thread& t) {
            if (!t.isGroup && !t.id.isEmpty() && !isChannelID(t.id)) lookup.insert(t.id);
        });
        if (!lookup.isEmpty()) {
            try {
                const QStringList ids = lookup.values();
                const QList<Person> people = co_await api->findUsers(ids);
                for (const Person& p : people)
                    if (p.blocked.contains(me)) blockersNow.insert(p.userID);
            } catch (const ChatApiException&) {
                // The blockers stay as far as found.
            }
            if (!self) co_return;
        }
        // Without a blacklist answer this stays the last known set, so the filters in rebuild keep
        // working.
        QSet<QString> blockedNow = blocked;
        if (blacklistAnswer) blockedNow = idsOf(*blacklistAnswer);
        // Other accounts read my blacklist from my profile.
        if (blacklistAnswer && !sameIDs(profile->blocked, blockedNow)) {
            try {
                const SocialApi::ProfileParts parts{.addPolicy = profile->addPolicy,
                                                    .blockedUserIDs = blockedNow.values(),
                                                    .faceURL = profile->faceURL,
                                                    .findable = profile->findable};
                co_await api->updateProfile(profile->bio, profile->nickname, parts);
            } catch (const ChatApiException&) {
            }
            if (!self) co_return;
        }
        if (!mounted()) co_return;

        // Two detectors are needed: the revision catches changes to threads, while the tuple below
        // catches session fields that do not raise it.
        const quint64 revisionBefore = history().revision();
        // make_tuple copies the values. A tuple of references would compare the fields with
        // themselves after rebuild and find no change.
        const auto shown = std::make_tuple(friends, requests, groups, blocked, blockers, dropped, revived, myName, myBio,
                                           myFace, myPublicId, devices, findable, addPolicy, invitePolicy, loading);
        rebuild(*fetchedFriends, *fetchedRequests, *fetchedGroups, *profile, blacklistAnswer, blockedNow, blockersNow, sealsBefore);
        // An unchanged answer repaints nothing.
        if (history().revision() != revisionBefore ||
            shown != std::make_tuple(friends, requests, groups, blocked, blockers, dropped, revived, myName, myBio, myFace,
                                     myPublicId, devices, findable, addPolicy, invitePolicy, loading))
            setState();
        const bool chatsChanged = history().revision() != revisionBefore;

        try {
            LocalStore::saveErasedPeers(me, model_.erased.values());
        } catch (const std::exception&) {
        }
        // Written when the chats changed (hidden by a block, titled, read elsewhere, removed).
        if (chatsChanged) remember();
        noticeNewDevices(profile->devices);
        // A registered device that is missing from the profile's list has been removed, and kicked
        // ends this reload before the account list and the tail. A device that has just joined may
        // not be listed yet, so it is touched again instead.
        if (deviceSynced && !deviceId.isEmpty()) {
            bool listed = false;
            for (const LoginDevice& d : profile->devices)
                if (d.id == deviceId) listed = true;
            if (!listed) {
                if (!justJoined()) {
                    co_await kicked(profile->devices);
                    co_return;
                }
                touchDevice();
            }
        }
        co_await LocalStore::rememberProfile(session_.email, profile->faceURL, profile->nickname, me);
        if (!self) co_return;
        const QList<SavedAccount> saved = co_await LocalStore::readAccounts();
        if (!self) co_return;
        if (mounted()) setState([&] { accounts = saved; });
        // The run takes its place in the queue here whether or not the caller waits for its end.
        QCoro::Task<void> tail = reloadTail();
        if (waitTail) co_await std::move(tail);
        else detach(std::move(tail));
    } catch (const ChatApiException& e) {
        // The session may have gone during any of the waits. Otherwise loading is cleared even for
        // a quiet reload, so the page does not stay in its loading state.
        if (!self || !mounted()) co_return;
        setState([this] { loading = false; });
        if (quiet) co_return;
        if (looksNetwork(e.message())) history().hintNetwork();
        else toast(e.message());
    }
}

// Applies the answers without a co_await, so no other session code runs between its steps. The
// order matters: blocks, then dropped friends, then groups, as later steps read the sets made by
// earlier ones.
void HomeSession::rebuild(const QList<Person>& fetchedFriends, const QList<FriendRequest>& fetchedRequests,
                          const QList<GroupRoom>& fetchedGroups, const Person& profile,
                          const std::optional<QList<Person>>& blacklistAnswer, const QSet<QString>& blockedNow,
                          const QSet<QString>& blockersNow, quint64 sealsBefore) {
    const QString& me = session_.userID;
    // Thread fields change only when they differ, so that a reload that brings nothing new
    // leaves the model's revision (and the box) alone.
    const auto set = [this](auto& field, const auto& value) {
        if (field == value) return;
        field = value;
        history().bumpRevision();
    };
    if (blacklistAnswer) blockedCount = int(blacklistAnswer->size());
    friends.clear();
    for (const Person& p : fetchedFriends)
        if (!blockedNow.contains(p.userID)) friends << p;
    requests.clear();
    // Both ends are tested because the blocked person may be the sender or the receiver.
    for (const FriendRequest& r : fetchedRequests)
        if (!blockedNow.contains(r.fromUserID) && !blockedNow.contains(r.toUserID)) requests << r;

    // Requests waiting at the first reload of a session never alert; later ones once per pair.
    if (requestsPrimed) {
        for (const FriendRequest& r : requests) {
            const QString k = requestKey(r);
            const bool fresh = !requestKeys.contains(k);
            // The key is recorded even when alerts and banners are off, so turning them on later
            // does not announce old requests.
            requestKeys.insert(k);
            if (fresh && (alerts || banners)) {
                const QString nick = r.fromNickname.trimmed();
                alertCenter_->fireAlert(L(QStringLiteral("有人申请加您好友")), QStringLiteral("applies"),
                                        L(QStringLiteral("新的朋友")), r.fromFaceURL,
                                        nick.isEmpty() ? r.fromPublicID() : nick);
            }
        }
    } else {
        requestKeys.clear();
        for (const FriendRequest& r : requests) requestKeys.insert(requestKey(r));
        requestsPrimed = true;
    }

    // Must be taken before blocked is replaced. From {a, b} to {b, c} the result is {a}: a's chat
    // may show again, b's and c's are hidden.
    const QSet<QString> unblocked = QSet<QString>(blocked).subtract(blockedNow);
    if (blacklistAnswer) blocked = blockedNow;
    blockers = blockersNow;
    for (const QString& id : blockedNow)
        if (Thread* t = model_.threads.find(threadKeyOf(id, false))) set(t->hidden, true);
    // Lifting a block does not bring back a chat that is hidden for another reason: a dropped
    // friend or a dismissal.
    for (const QString& id : unblocked)
        if (Thread* t = model_.threads.find(threadKeyOf(id, false)); t && !dropped.contains(id) && t->dismissedAt <= 0)
            set(t->hidden, false);

    const QSet<QString> fetchedIDs = idsOf(fetchedFriends);
    // Seals made while the answers were under way are newer than the answers.
    const auto sealedSince = [&](const QString& id) { return sealedAt.value(id, 0) > sealsBefore; };
    // The dropped set is built afresh from two sources: earlier drops sealed during the fetch, and
    // the profile's drops that are not in the friend list. Other old entries fall away.
    QSet<QString> keptDrops;
    for (const QString& id : std::as_const(dropped))
        if (sealedSince(id)) keptDrops.insert(id);
    dropped = keptDrops;
    for (const QString& id : profile.dropped)
        if (!fetchedIDs.contains(id)) dropped.insert(id);
    // An erased peer who is a friend again is revived, unless blocked or sealed since the fetch
    // began. The chat is shown again if it still has messages and was not dismissed.
    for (const QString& id : fetchedIDs) {
        if (!model_.erased.contains(id) || blockedNow.contains(id) || sealedSince(id)) continue;
        model_.erased.remove(id);
        history().bumpRevision();
        revived.insert(id);
        if (Thread* t = model_.threads.find(threadKeyOf(id, false)); t && !t->messages.isEmpty() && t->dismissedAt <= 0)
            set(t->hidden, false);
    }
    for (const QString& id : dropped) {
        if (id.isEmpty() || id == me) continue;
        // Tested before the insert, after which the id would always be found. A peer already
        // erased does not raise the revision again.
        if (!model_.erased.contains(id)) history().bumpRevision();
        model_.erased.insert(id);
        const QString key = threadKeyOf(id, false);
        if (Thread* t = model_.threads.find(key)) {
            if (!t->messages.isEmpty()) history().bumpRevision();
            t->messages.clear();
            set(t->hidden, true);
            nav().closeIfOpen(key);
        }
    }
    // A second pass over friends, needed because dropped was not final when the list was filled:
    // someone sealed during the fetch can still be in the answer.
    friends.erase(std::remove_if(friends.begin(), friends.end(), [&](const Person& p) { return dropped.contains(p.userID); }),
                  friends.end());

    // The public mark is carried over by id, so a fetched entry that lacks it does not clear what
    // is known here.
    QSet<QString> wasPublic;
    for (const GroupRoom& g : groups)
        if (g.isPublic) wasPublic.insert(g.groupID);
    groups = fetchedGroups;
    for (GroupRoom& g : groups)
        if (wasPublic.contains(g.groupID)) g.isPublic = true;
    QSet<QString> listed;
    for (const GroupRoom& g : groups) listed.insert(g.groupID);

    bool leftChanged = false;
    // A left mark is needed while the server still lists the group. Once the list omits it the
    // mark is forgotten, so rejoining later works.
    for (auto it = model_.leftGroups.begin(); it != model_.leftGroups.end();) {
        if (!listed.contains(*it)) {
            it = model_.leftGroups.erase(it);
            history().bumpRevision();
            leftChanged = true;
        } else {
            ++it;
        }
    }

    myName = profile.nickname;
    myBio = profile.bio;
    myFace = profile.faceURL;
    myPublicId = profile.customID;
    devices = profile.devices;
    findable = profile.findable;
    addPolicy = profile.addPolicy;
    invitePolicy = profile.groupInvite;
    gateway_->setNickname(profile.title());
    gateway_->setFaceURL(profile.faceURL);

    // Goes over the fetched list, not friends, so the chat of a blocked friend keeps its title and
    // face current too.
    for (const Person& p : fetchedFriends)
        if (Thread* t = model_.threads.find(threadKeyOf(p.userID, false))) {
            set(t->title, p.title());
            set(t->face, p.faceURL);
        }
    loading = false;

    // Every listed group gets a thread, even with no messages yet. A name that is blank after
    // trimming is replaced by the group id.
    for (const GroupRoom& g : groups) {
        const QString key = threadKeyOf(g.groupID, true);
        Thread* t = model_.threads.find(key);
        if (!t) {
            t = &model_.threads.put(Thread(g.groupID, true, g.title()));
            history().bumpRevision();
        }
        const QString name = g.name.trimmed();
        set(t->title, name.isEmpty() ? g.groupID : name);
        set(t->face, g.faceURL);
        set(t->color, g.colorIndex);
    }
    // Only my own leaving keeps a listed group out (the server may list it a little longer).
    for (const QString& id : model_.leftGroups) {
        const QString key = threadKeyOf(id, true);
        if (model_.threads.remove(key)) {
            history().bumpRevision();
            nav().closeIfOpen(key);
        }
    }
    // A group missing from the list is not marked left: one odd or partial answer would drop its
    // messages until the mark was forgotten, and a group that came back would stay out for good.
    // Its chat goes only when a second list in a row misses it too.
    QSet<QString> missingNow;
    // Keys are collected first and removed afterwards, so the threads are not changed while
    // forEach walks them.
    QStringList gone;
    model_.threads.forEach([&](const Thread& t) {
        if (!t.isGroup || listed.contains(t.id)) return;
        if (missingGroups_.contains(t.id)) gone << t.key();
        else missingNow.insert(t.id);
    });
    for (const QString& key : gone) {
        model_.threads.remove(key);
        history().bumpRevision();
        nav().closeIfOpen(key);
    }
    // Replaced, not added to: a group missing once and then listed starts again from zero, and
    // needs two more misses in a row to go.
    missingGroups_ = missingNow;
    // leftChanged covers the case where the last mark was just forgotten: the set is empty then,
    // but the stored copy still has to be overwritten.
    if (leftChanged || !model_.leftGroups.isEmpty()) {
        try {
            LocalStore::saveLeftGroups(me, model_.leftGroups.values());
        } catch (const std::exception&) {
        }
    }

    for (const auto& [groupID, seq] : profile.reads) {
        Thread* t = model_.threads.find(threadKeyOf(groupID, true));
        // Positions from the profile can raise the local one but not lower it. The unread count is
        // taken after the raise, since it is counted on the updated thread.
        if (!t || seq <= t->readSeq) continue;
        t->readSeq = seq;
        history().bumpRevision();
        t->unread = model_.countUnread(*t);
    }
}

QCoro::Task<void> HomeSession::reloadTail() {
    // The previous run is taken and replaced without a co_await in between, so two reloads cannot
    // queue behind the same run and the tails go in the order they were started.
    auto previous = reloadTailRun_;
    auto done = std::make_shared<TailRun>();
    reloadTailRun_ = done;
    const QPointer<HomeSession> self(this);
    co_await runTail(self, previous, done);
}

// Holds the runs by shared pointer and the session by QPointer, so it can reach finish() after the
// session is gone. The steps test self again because any of them may outlast it.
QCoro::Task<void> HomeSession::runTail(QPointer<HomeSession> self, std::shared_ptr<TailRun> previous,
                                       std::shared_ptr<TailRun> done) {
    if (previous) co_await previous->wait();
    std::exception_ptr error;
    try {
        if (self) co_await self->applyFriendBreaks();
        if (self) co_await self->fillGroupNames();
        if (self) co_await self->applyAutoDelete();
    } catch (const ChatApiException&) {
        // Ends this run quietly; the next reload runs the tail again.
    } catch (...) {
        // Kept until finish() has been called. Throwing from here would leave the run queued
        // behind this one waiting for good.
        error = std::current_exception();
    }
    done->finish();
    if (error) std::rethrow_exception(error);
}

} // namespace qz
