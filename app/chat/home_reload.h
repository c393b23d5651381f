#pragma once
// The contact side of the model brought in line with the IM server: friends, friend requests,
// joined groups, the account's own profile and its blacklist, from one consistent set of answers;
// then the queued tail (friend breaks, group member names, auto-delete), one run at a time. The
// clean-up passes of that tail live here too. The session owns one (reloader()).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"
#include "server/social_api.h"
#include "server/social_api_records.h"

namespace qz {

class ChatCore;
class TextMessage;
class Thread;

class HomeReload : public QObject {
    Q_OBJECT
public:
    explicit HomeReload(ChatCore& session);

    // ---- reload (home_reload.cpp)
    // Friends, requests, groups, my profile and blacklist from the server, applied all at once;
    // then the tail (friend breaks, group member names, auto-delete), one run at a time. A failure
    // shows the network hint or its text unless quiet; it never raises a server error.
    // One run is out at a time: asked while one is out, it waits for the one run that starts when
    // that ends, which every ask in between shares (it is quiet only when all of them were).
    // Returns when the run it shared has been applied (and its tail has ended, with waitTail).
    QCoro::Task<void> reload(bool quiet = false, bool waitTail = true);
    QCoro::Task<void> reloadTail();
    // Whether a failure text reads like a network failure (in any language of the app).
    static bool looksNetwork(const QString& text);
    static bool sameIDs(const QStringList& list, const QSet<QString>& set);
    // Answers a friend request, then reloads.
    QCoro::Task<void> respond(FriendRequest request, bool accept);

    // ---- clean-up after the sync (home_reload_cleanup.cpp)
    // Removes what is older than each chat's period, on the server for me first; all or nothing
    // per chat. The pins of removed messages are taken down.
    QCoro::Task<void> applyAutoDelete();
    static bool cleanedWithHistory(const TextMessage& message);
    // Days of a chat's period: a direct chat's own, a group's setting, never the saved messages.
    int autoDeleteDaysOf(const Thread& chat) const;
    // Learns the member names of groups whose kept messages show a sender without one; once per
    // group and session unless the member page failed.
    QCoro::Task<void> fillGroupNames();
    // The server said I was removed from the group: the next list without it ends its chat at
    // once (an ordinary absence waits for a second list).
    void expectGone(const QString& groupID) { goneExpected_.insert(groupID); }
    // The groups the last list of an earlier run missed (kept with the account): the first list
    // of this run that misses them too is their second in a row.
    void restoreMissing(const QStringList& groupIDs) { missingGroups_ = QSet<QString>(groupIDs.cbegin(), groupIDs.cend()); }
    // Groups whose member names were looked at this session.
    const QSet<QString>& namingGroups() const { return namingGroups_; }

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);

private:
    QSet<QString> namingGroups_;
    // The answers applied to the domains and the model; true when a list, my profile or the
    // loading state the views show changed (the model's changes count in its revision).
    bool rebuild(const QList<Person>& fetchedFriends, const QList<FriendRequest>& fetchedRequests,
                 const SocialApi::JoinedGroups& joined, const Person& profile,
                 const std::optional<QList<Person>>& blacklistAnswer, const QSet<QString>& blockedNow,
                 const QSet<QString>& blockersNow, quint64 sealsBefore);
    class TailRun;
    class ReloadRun;
    struct ReloadQueue;
    // Runs the queue's runs one after another until none is asked; held by its own coroutine, so
    // the asks waiting on a run are answered even when the session goes meanwhile.
    static QCoro::Task<void> runReloads(QPointer<ChatCore> self, std::shared_ptr<ReloadQueue> queue);
    QCoro::Task<void> reloadOnce(std::shared_ptr<ReloadRun> run);
    static QCoro::Task<void> runTail(QPointer<ChatCore> self, std::shared_ptr<TailRun> previous,
                                     std::shared_ptr<TailRun> done);

    ChatCore& session_;
    std::shared_ptr<TailRun> reloadTailRun_;
    std::shared_ptr<ReloadQueue> reloads_;
    // Groups the last server list missed; a second list in a row without them removes their chats.
    QSet<QString> missingGroups_;
    // The answer that list came in (the same one read again is not a second list).
    quint64 missingAnswer_ = 0;
    // Groups the server said I was removed from: the next list without them ends them.
    QSet<QString> goneExpected_;
};

} // namespace qz
