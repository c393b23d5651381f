// The contact side of the model brought in line with the IM server: friends, friend requests,
// joined groups, the account's own profile and its blacklist, from one consistent set of answers;
// then the queued tail (friend breaks, group member names, auto-delete), one run at a time.

#include "chat/home_reload.h"

#include <coroutine>
#include <exception>
#include <vector>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/read_marks.h"
#include "chat/people.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"

namespace qz {

// The end of one tail run, awaited by the run queued behind it.
class HomeReload::TailRun {
public:
    void finish() {
        done_ = true;
        for (std::coroutine_handle<> h : std::exchange(waiters_, {})) h.resume();
    }
    struct Awaiter {
        TailRun* run;
        bool await_ready() const noexcept { return run->done_; }
        void await_suspend(std::coroutine_handle<> h) { run->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    bool done_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

// One run of the reload and the asks that share it.
class HomeReload::ReloadRun {
public:
    bool quiet = true;
    bool started = false;
    TailRun done;
    std::exception_ptr error;
    // The tail the run queued, when it got that far.
    std::shared_ptr<TailRun> tail;
};

// The run out now and the one asked after it started: a burst of pushes from a group not yet
// listed asks for a reload with every message, and each would read every list again.
struct HomeReload::ReloadQueue {
    std::shared_ptr<ReloadRun> running;
    std::shared_ptr<ReloadRun> next;
};

namespace {
QSet<QString> idsOf(const QList<Person>& people) {
    QSet<QString> out;
    for (const Person& p : people) out.insert(p.userID);
    return out;
}
} // namespace

HomeReload::HomeReload(ChatCore& session) : session_(session), reloads_(std::make_shared<ReloadQueue>()) {}

bool HomeReload::looksNetwork(const QString& text) {
    const QString lower = text.toLower();
    static const char* const kWords[] = {"timeout", "timed out", "time out", "network", "socket",
                                         "host lookup", "connection", "unreachable", "failed host"};
    for (const char* w : kWords)
        if (lower.contains(QLatin1String(w))) return true;
    for (const char* zh : {"网络", "超时", "连不上"}) {
        const QString word = QString::fromUtf8(zh);
        if (text.contains(word)) return true;
        const QString shown = L(word);
        if (!shown.isEmpty() && lower.contains(shown.toLower())) return true;
    }
    return false;
}

bool HomeReload::sameIDs(const QStringList& list, const QSet<QString>& set) {
    if (list.size() != set.size()) return false;
    for (const QString& id : list)
        if (!set.contains(id)) return false;
    return true;
}

QCoro::Task<void> HomeReload::respond(FriendRequest request, bool accept) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        co_await api->respondToRequest(request, accept);
        if (!self) co_return;
        if (accept) {
            co_await session_.people().openFriendship(request);
            if (!self) co_return;
        }
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    session_.toast(accept ? L(QStringLiteral("已同意")) : L(QStringLiteral("已拒绝")));
    co_await reload();
}

QCoro::Task<void> HomeReload::reload(bool quiet, bool waitTail) {
    // A run that has not started yet reads after this ask, so the ask shares it; one already out
    // may have read before what the caller just changed, so the ask waits for the next.
    std::shared_ptr<ReloadRun> run;
    const std::shared_ptr<ReloadQueue> queue = reloads_;
    if (!queue->running) {
        run = std::make_shared<ReloadRun>();
        run->quiet = quiet;
        queue->running = run;
        detachTask(runReloads(QPointer<ChatCore>(&session_), queue));
    } else {
        if (!queue->running->started) run = queue->running;
        else if (!(run = queue->next)) run = queue->next = std::make_shared<ReloadRun>();
        run->quiet = run->quiet && quiet;
    }
    co_await run->done.wait();
    // This object may be gone by now: only the run is read.
    if (run->error) std::rethrow_exception(run->error);
    if (waitTail && run->tail) co_await run->tail->wait();
}

QCoro::Task<void> HomeReload::runReloads(QPointer<ChatCore> self, std::shared_ptr<ReloadQueue> queue) {
    std::shared_ptr<ReloadRun> run = queue->running;
    while (run) {
        run->started = true;
        if (self) {
            try {
                co_await self->reloader().reloadOnce(run);
            } catch (...) {
                run->error = std::current_exception();
            }
        }
        std::shared_ptr<ReloadRun> next = std::exchange(queue->next, nullptr);
        queue->running = next;
        // The waiters resume here: one asking again shares the next run, or starts one (and its
        // own loop) when none was asked.
        run->done.finish();
        run = std::move(next);
    }
}

QCoro::Task<void> HomeReload::reloadOnce(std::shared_ptr<ReloadRun> run) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    const QString me = session_.session().userID;
    const quint64 sealsBefore = session_.people().seals();

    // All five at once; every one settles before anything is applied.
    QCoro::Task<QList<Person>> friendsCall = api->friends();
    QCoro::Task<QList<FriendRequest>> requestsCall = api->incomingRequests();
    QCoro::Task<SocialApi::JoinedGroups> groupsCall = api->joinedGroups();
    QCoro::Task<Person> myselfCall = api->myself();
    QCoro::Task<QList<Person>> blacklistCall = api->blacklist();
    std::optional<QList<Person>> fetchedFriends;
    std::optional<QList<FriendRequest>> fetchedRequests;
    std::optional<SocialApi::JoinedGroups> fetchedGroups;
    std::optional<Person> profile;
    std::optional<QList<Person>> blacklistAnswer;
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
        if (firstError) std::rethrow_exception(firstError);

        // Blockers: friends, then direct peers, whose own "blocked" list names me.
        QSet<QString> blockersNow;
        for (const Person& p : *fetchedFriends)
            if (p.blocked.contains(me)) blockersNow.insert(p.userID);
        QSet<QString> lookup = idsOf(*fetchedFriends);
        session_.model().forEachThread([&](const Thread& t) {
            if (!t.isGroup() && !t.id().isEmpty() && !isChannelID(t.id())) lookup.insert(t.id());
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
        QSet<QString> blockedNow = session_.people().blocked();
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
        if (!session_.mounted()) co_return;

        const quint64 revisionBefore = session_.history().revision();
        const bool shownMoved = rebuild(*fetchedFriends, *fetchedRequests, *fetchedGroups, *profile, blacklistAnswer,
                                        blockedNow, blockersNow, sealsBefore);
        // An unchanged answer repaints nothing.
        if (session_.history().revision() != revisionBefore || shownMoved)
            session_.setState();
        const bool chatsChanged = session_.history().revision() != revisionBefore;

        try {
            LocalStore::saveErasedPeers(me, session_.model().erased().values());
        } catch (const std::exception&) {
        }
        // Written when the chats changed (hidden by a block, titled, read elsewhere, removed).
        if (chatsChanged) session_.remember();
        session_.account().noticeNewDevices(profile->devices);
        if (session_.account().deviceSynced() && !session_.deviceId().isEmpty()) {
            bool listed = false;
            for (const LoginDevice& d : profile->devices)
                if (d.id == session_.deviceId()) listed = true;
            if (!listed) {
                if (!session_.account().justJoined()) {
                    Q_EMIT session_.account().signedOutHere(profile->devices);
                    co_return;
                }
                session_.account().touchDevice();
            }
        }
        const QString email = session_.session().email;
        co_await LocalStore::rememberProfile(email, profile->faceURL, profile->nickname, me);
        if (!self) co_return;
        const QList<SavedAccount> saved = co_await LocalStore::readAccounts();
        if (!self) co_return;
        if (session_.mounted()) session_.setState([&] { session_.account().applySavedAccounts(saved); });
        // The next run need not wait for this tail (tails run one at a time anyway); those who
        // asked for it wait for it themselves.
        QCoro::Task<void> tail = reloadTail();
        run->tail = reloadTailRun_;
        detachTask(std::move(tail));
    } catch (const ChatApiException& e) {
        if (!self || !session_.mounted()) co_return;
        session_.setState([this] { session_.finishLoading(); });
        if (run->quiet) co_return;
        if (looksNetwork(e.message())) session_.history().hintNetwork();
        else session_.toast(e.message());
    }
}

bool HomeReload::rebuild(const QList<Person>& fetchedFriends, const QList<FriendRequest>& fetchedRequests,
                          const SocialApi::JoinedGroups& joined, const Person& profile,
                          const std::optional<QList<Person>>& blacklistAnswer, const QSet<QString>& blockedNow,
                          const QSet<QString>& blockersNow, quint64 sealsBefore) {
    const QString& me = session_.session().userID;
    // Thread fields change only when they differ, so that a reload that brings nothing new
    // leaves the model's revision (and the box) alone.
    const auto set = [this](Thread& chat, auto read, auto write, const auto& value) {
        if ((chat.*read)() == value) return;
        (chat.*write)(value);
        session_.history().bumpRevision();
    };
    bool shownMoved = session_.people().applyReload(fetchedFriends, fetchedRequests, profile, blacklistAnswer,
                                                    blockedNow, blockersNow, sealsBefore);

    shownMoved = session_.groups().applyReload(joined.groups) || shownMoved;
    QSet<QString> listed;
    for (const GroupRoom& g : session_.groups().groups()) listed.insert(g.groupID);

    bool leftChanged = false;
    for (int back = ModelEdit::model(session_).settleLeftGroups(listed); back > 0; --back) {
        session_.history().bumpRevision();
        leftChanged = true;
    }

    shownMoved = session_.account().applyProfile(profile) || shownMoved;
    session_.gateway().setNickname(profile.title());
    session_.gateway().setFaceURL(profile.faceURL);

    for (const Person& p : fetchedFriends)
        if (Thread* t = ModelEdit::model(session_).thread(threadKeyOf(p.userID, false))) {
            set(*t, &Thread::title, &Thread::setTitle, p.title());
            set(*t, &Thread::face, &Thread::setFace, p.faceURL);
        }
    shownMoved = session_.finishLoading() || shownMoved;

    for (const GroupRoom& g : session_.groups().groups()) {
        const QString key = threadKeyOf(g.groupID, true);
        Thread* t = ModelEdit::model(session_).thread(key);
        if (!t) {
            t = &ModelEdit::model(session_).putThread(Thread(g.groupID, true, g.title()));
            session_.history().bumpRevision();
        }
        const QString name = g.name.trimmed();
        set(*t, &Thread::title, &Thread::setTitle, name.isEmpty() ? g.groupID : name);
        set(*t, &Thread::face, &Thread::setFace, g.faceURL);
        set(*t, &Thread::color, &Thread::setColor, g.colorIndex);
    }
    // Only my own leaving keeps a listed group out (the server may list it a little longer).
    for (const QString& id : session_.model().leftGroups()) {
        const QString key = threadKeyOf(id, true);
        if (ModelEdit::model(session_).dropThread(key)) {
            session_.history().bumpRevision();
            Q_EMIT chatGone(key, ChatGone::left);
        }
    }
    // One odd or partial answer must not end a group: its chat goes, marked left, only when a
    // second list in a row misses it too. The mark keeps the conversation the server still lists
    // from making the chat again; the group listed again later takes it back (settleLeftGroups).
    // Two reloads that shared one answer read the list once: it misses the group once.
    QSet<QString> missingNow;
    QStringList gone;
    const bool sameAnswer = joined.answer != 0 && joined.answer == missingAnswer_;
    session_.model().forEachThread([&](const Thread& t) {
        if (!t.isGroup() || listed.contains(t.id())) return;
        if ((missingGroups_.contains(t.id()) && !sameAnswer) || goneExpected_.contains(t.id())) gone << t.id();
        else missingNow.insert(t.id());
    });
    goneExpected_.clear();
    missingAnswer_ = joined.answer;
    // Kept with the account: a run that ends after one miss (a switch, a quit) must not make the
    // next run's first miss a first one again, while the server's pulls still bring the group.
    if (missingNow != missingGroups_) {
        try {
            LocalStore::saveMissingGroups(me, missingNow.values());
        } catch (const std::exception&) {
        }
    }
    for (const QString& id : gone) {
        const QString key = threadKeyOf(id, true);
        ModelEdit::model(session_).dropThread(key);
        ModelEdit::model(session_).markGroupLeft(id);
        leftChanged = true;
        session_.history().bumpRevision();
        Q_EMIT chatGone(key, ChatGone::left);
    }
    missingGroups_ = missingNow;
    // Left, removed or dismissed: the server's entry of the group tells which.
    if (!gone.isEmpty()) detachTask(session_.groups().learnGone(gone));
    if (leftChanged || !session_.model().leftGroups().isEmpty()) {
        try {
            LocalStore::saveLeftGroups(me, session_.model().leftGroups().values());
        } catch (const std::exception&) {
        }
    }

    for (const auto& [groupID, seq] : profile.reads) {
        Thread* t = ModelEdit::model(session_).thread(threadKeyOf(groupID, true));
        if (!t || seq <= t->readSeq()) continue;
        ReadMarks::raiseReadSeq(*t, seq, me);
        session_.history().bumpRevision();
    }
    return shownMoved;
}

QCoro::Task<void> HomeReload::reloadTail() {
    auto previous = reloadTailRun_;
    auto done = std::make_shared<TailRun>();
    reloadTailRun_ = done;
    const QPointer<ChatCore> self(&session_);
    co_await runTail(self, previous, done);
}

QCoro::Task<void> HomeReload::runTail(QPointer<ChatCore> self, std::shared_ptr<TailRun> previous,
                                       std::shared_ptr<TailRun> done) {
    if (previous) co_await previous->wait();
    std::exception_ptr error;
    try {
        if (self) co_await self->people().applyFriendBreaks();
        if (self) co_await self->reloader().fillGroupNames();
        if (self) co_await self->reloader().applyAutoDelete();
    } catch (const ChatApiException&) {
        // Ends this run quietly; the next reload runs the tail again.
    } catch (...) {
        error = std::current_exception();
    }
    done->finish();
    if (error) std::rethrow_exception(error);
}

} // namespace qz
