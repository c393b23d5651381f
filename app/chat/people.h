#pragma once
// The account's people: friends and friend requests, the blacklist both ways, the peers removed
// or revived here, the friends sync between reloads (automatic accepts, accepted requests
// announced once, broken friend links repaired), the greeting and notice that open every
// friendship, the lookups of a user's name and face, and what the home screen does to a person
// and the direct chat with them. The session owns one (people()); its lists are changed only
// inside the session's setState.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"
#include "chat/thread.h"
#include "server/social_api_records.h"

namespace qz {

class ChatCore;

class People : public QObject {
    Q_OBJECT
public:
    explicit People(ChatCore& session);

    // ---- friends sync, greetings and friend notices (people.cpp)
    // Starts syncFriendsNow() without waiting.
    void syncFriends();
    // syncFriends() starts this single flight without waiting: one pass at a time, and however
    // many calls meet a running pass, exactly one more pass after it.
    QCoro::Task<void> syncFriendsNow();
    QCoro::Task<void> syncFriendsOnce();
    // "friend-" / "greet-" + from + "-" + to + "-" + the request's creation time.
    static QString noticeId(const FriendRequest& request);
    static QString greetId(const FriendRequest& request);
    static QString greetText(const FriendRequest& request);
    // Buries every peer whose profile says they removed me (after each reload).
    QCoro::Task<void> applyFriendBreaks();
    QCoro::Task<void> buryPeer(QString peer);
    // Greeting and notice of an accepted request, on whichever side this account is.
    QCoro::Task<void> openFriendship(FriendRequest request);
    QCoro::Task<void> sendGreeting(FriendRequest request, QString face, QString name);
    void plantGreeting(const FriendRequest& request, const QString& face, const QString& name);
    QCoro::Task<void> publishFriendNotice(FriendRequest request, QString peer, QString noticeID, QString noticeText);
    // The greeting after the wipe line and before every friend notice of the peer's chat.
    void keepGreetingFirst(const FriendRequest& request);
    void alertAccepted(const QString& key, const QString& noticeID, const QString& face, const QString& name);
    void announceGreeting(const QString& key, const QString& text, const QString& face, const QString& name);
    void showFriendThread(Thread& chat, const QString& name, const QString& face);
    // Passes of the friends sync run so far (for tests and diagnostics).
    int friendSyncPasses() const { return friendSyncPasses_; }
    bool friendSyncing() const { return friendSyncBusy_; }

    // ---- names: a friend's title (else a requester's name, my public ID, the ID), a user's name
    // and face as the chats show them
    QString friendTitle(const QString& peer) const;
    QString nameOf(const QString& userID) const;
    QString faceOf(const QString& userID) const;

    // ---- friend and peer actions (people_actions.cpp). Each works on the chat it was given
    // (a copy), whatever is opened meanwhile; failures are toasted, nothing is raised. What
    // needs the person's yes is asked first by ActionFlows.
    // Removal noted in my profile, the chat wiped, the friend deleted.
    QCoro::Task<void> removeFriend(Thread chat);
    // The peer blacklisted; already blacklisted (another device) counts as done.
    QCoro::Task<void> block(Thread chat);
    QCoro::Task<void> unblockFromChat(Thread chat);
    // Deletes a direct chat on both sides, and with dropFriend the friend too (ActionFlows asks).
    QCoro::Task<void> deleteDirectChat(Thread chat, bool dropFriend);
    // The peer is off my blacklist (the server agreed, here or on a page): the list, its count and
    // the chat show it now rather than at the next reload.
    void unblocked(const QString& peer);
    // The server took a new remark for a friend (on a person page): the friend's name, and the
    // direct chat's title in the list and the header, show it now rather than at the next reload.
    void remarked(const QString& peer, const QString& remark);
    // A chat deleted from the list: a channel left or deleted, a direct chat (the choice between
    // the chat and the friend), a group dismissed by its owner or left.
    // friendOnly (a swiped friend's chat): straight to deleting the friend, no choice offered.
    // A call from the open chat: "voice" or "video".
    // A direct chat with a friend I have not blacklisted and whose account is not gone.
    bool canCall(const Thread& chat) const;
    // A final call record: the message's call signal ended a call between its own parties.
    static bool callRecord(const TextMessage& message);
    // A direct chat with another person (no sender filter): shared media offers the groups in common.
    bool withPerson(const Thread& chat, const QString& senderID = {}) const;
    // The name a moment shows for its author, given the name the moment carries: mine, a friend's
    // title, else the carried name, the name learnt from messages or the ID.
    QString momentName(const QString& userID, const QString& name) const;

    // ---- the lists a reload brought, the peers removed here (people.cpp)
    // Friends and requests without the blocked, new requests alerted (never at the session's
    // first reload), the blacklist both ways, and the peers dropped or revived by the answers of a
    // reload asked for when the seal count was sealsBefore. True when a list the views show (friends,
    // requests, blocked both ways, dropped or revived peers) changed.
    bool applyReload(const QList<Person>& fetchedFriends, const QList<FriendRequest>& fetchedRequests,
                     const Person& profile, const std::optional<QList<Person>>& blacklistAnswer,
                     const QSet<QString>& blockedNow, const QSet<QString>& blockersNow, quint64 sealsBefore);
    // The peer removed on this device: chat wiped and hidden, not a friend, not revived by a
    // reload asked for before.
    void sealPeer(const QString& userID);
    // A friend spoke again: no longer dropped; a stranger spoke: not revived.
    void keepPeer(const QString& peer);
    void forgetRevival(const QString& peer);
    // Peers removed on this device or by their own removal, and peers a reload revived.
    const QSet<QString>& dropped() const { return dropped_; }
    const QSet<QString>& revived() const { return revived_; }
    // Seals made so far (a reload notes the count before it asks).
    quint64 seals() const { return seals_; }

    // ---- the lists the views read (changed by the methods above, inside the session's setState)
    const QList<Person>& friends() const { return friends_; }
    const QList<FriendRequest>& requests() const { return requests_; }
    int blockedCount() const { return blockedCount_; }
    const QSet<QString>& blocked() const { return blocked_; }
    // Peers that blacklisted me.
    const QSet<QString>& blockers() const { return blockers_; }
    // Announced friendships' notice IDs and "#accept-v2".
    const QSet<QString>& friendNotices() const { return friendNotices_; }
    // A send was refused because the peer blacklisted me.
    void noteBlocker(const QString& peer) { blockers_.insert(peer); }
    // The notices announced before, as the store kept them.
    void restoreFriendNotices(const QStringList& ids);
    // Tests arrange the lists through these.
    void setFriendsForTest(QList<Person> list) { friends_ = std::move(list); }
    void setRequestsForTest(QList<FriendRequest> list) { requests_ = std::move(list); }
    void setBlockedForTest(QSet<QString> ids) { blocked_ = std::move(ids); }
    void setBlockedCountForTest(int count) { blockedCount_ = count; }
    void setBlockersForTest(QSet<QString> ids) { blockers_ = std::move(ids); }
    // A peer just blacklisted: the chat is hidden and, when open, left (inside a state change).
    void leaveBlockedChat(const QString& userID);

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);

private:
    void saveFriendNotices();

    QList<Person> friends_;
    QList<FriendRequest> requests_;
    int blockedCount_ = 0;
    QSet<QString> blocked_;
    QSet<QString> blockers_;
    QSet<QString> friendNotices_;

    bool requestsPrimed_ = false;
    QSet<QString> requestKeys_;          // sender ID + ":" + receiver ID of requests seen
    QSet<QString> dropped_;
    QSet<QString> revived_;
    // Peers sealed here, by the count of seals at the time: a reload whose answers were asked for
    // before a seal neither revives that peer nor forgets its drop.
    QHash<QString, quint64> sealedAt_;
    quint64 seals_ = 0;
    QSet<QString> acceptAlerted_;        // notice IDs whose accept alert was shown in this session

    ChatCore& session_;
    // friends sync
    bool friendSyncBusy_ = false;
    bool friendSyncAgain_ = false;
    int friendSyncPasses_ = 0;
};

} // namespace qz
