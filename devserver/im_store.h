#pragma once
// The IM message store of the loopback backend: conversations with their own sequence numbers,
// every message kept as the server's MsgData, per-user views (cleared ranges, deleted messages,
// read positions). The gateway module sends through it; the IM HTTP API ("/api/msg/*") reads it.
//
//   ImStore& store = ImStore::of(server);
//   MsgData sent = store.send(msg);                   // assigns serverMsgID, sendTime, seq
//   store.maxSeqs(userID);  store.pull(userID, {{convID, 1, 50, 50}});
//
// All of it lives in the server's SQLite database (tables im_conversations, im_messages,
// im_user_conversations, im_user_deleted); every change is one transaction.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

#include "im_store_msg.h"

namespace qz::dev {

class Db;
class DevServer;

// Conversation types of the server.
namespace SessionType {
inline constexpr int Single = 1;
inline constexpr int Group = 3;
inline constexpr int Notification = 4;
} // namespace SessionType

namespace MsgStatus {
inline constexpr int Sending = 1;
inline constexpr int Sent = 2;
inline constexpr int Failed = 3;
inline constexpr int Deleted = 4;
} // namespace MsgStatus

class ImStore : public QObject {
    Q_OBJECT
public:
    // The store of a server, made on first use (a child of the server).
    static ImStore& of(DevServer& server);
    explicit ImStore(Db& db, QObject* parent = nullptr);

    // ---- conversation IDs ----
    // "si_" + the two user IDs sorted and joined by "_".
    static QString singleConversationID(const QString& a, const QString& b);
    static QString groupConversationID(const QString& groupID);   // "sg_" + group ID
    // "n_" + the pair or the group ID.
    static QString notificationConversationID(const QString& a, const QString& b);
    static QString notificationConversationID(const QString& groupID);
    // The conversation a message belongs to, by its session type; "" when it has none.
    static QString conversationIDOf(const MsgData& msg);

    // ---- who takes part ----
    // The members of a group (the group module installs it); without one, a group has no members.
    void setGroupMembersResolver(std::function<QStringList(const QString& groupID)> resolver);
    QStringList groupMembers(const QString& groupID) const;
    // Everyone who receives a message (the sender included), sender first.
    QStringList participantsOf(const MsgData& msg) const;
    // Adds the user to a conversation's member list (done by send() for every participant).
    void join(const QString& userID, const QString& conversationID);

    // ---- sending ----
    // Stores a message: validates it (ApiError 1001 for a missing sender, client ID, content or
    // target, a bad session type), gives it serverMsgID, sendTime (now when 0), createTime (the
    // send time when 0), status 2 and the conversation's next seq, and makes every participant a
    // member. A message with the option "history" false is not stored: it gets no seq and the
    // returned copy is what would have been stored.
    MsgData send(MsgData msg);

    // ---- sequence numbers ----
    qint64 maxSeq(const QString& conversationID) const;   // 0 when empty
    qint64 minSeq(const QString& conversationID) const;   // 0 when empty, else the first seq kept
    // The user's conversations and their newest seqs (only conversations with at least one message).
    std::map<QString, qint64> maxSeqs(const QString& userID) const;
    // The first seq the user can still read in each conversation (after clearing).
    std::map<QString, qint64> minSeqs(const QString& userID) const;
    QStringList conversationIDs(const QString& userID) const;
    bool isMember(const QString& userID, const QString& conversationID) const;

    // ---- reading ----
    std::optional<MsgData> message(const QString& conversationID, qint64 seq) const;
    std::optional<MsgData> messageByClientID(const QString& conversationID, const QString& clientMsgID) const;
    // The messages of each range the user may read (member, not cleared, not deleted for them),
    // ascending by seq, at most `num` of them (num < 1: no limit) counted from the range's end.
    // Conversations the user is not a member of give an empty PullMsgs. isEnd is true when the
    // range reaches the conversation's first kept seq.
    std::map<QString, PullMsgs> pull(const QString& userID, const QList<SeqRange>& ranges) const;

    // ---- changes ----
    // Marks a message as revoked: its content type becomes 2101 and its content the revoke
    // record (JSON); returns the changed message, none when there is no such message.
    std::optional<MsgData> revoke(const QString& conversationID, qint64 seq, const QString& revokerID);
    // Hides messages from one user only.
    void deleteForUser(const QString& userID, const QString& conversationID, const QList<qint64>& seqs);
    // Hides every message up to now from one user (their min seq becomes max + 1).
    void clearForUser(const QString& userID, const QString& conversationID);
    qint64 hasReadSeq(const QString& userID, const QString& conversationID) const;
    // Raises (never lowers) the user's read position, capped at the conversation's max seq.
    void setHasReadSeq(const QString& userID, const QString& conversationID, qint64 seq);
    // In a one-to-one conversation, the listed messages the other side sent carry the read flag
    // from now on (the sender's later pulls show them read).
    void markReadBy(const QString& userID, const QString& conversationID, const QList<qint64>& seqs);

private:
    void storeRow(const MsgData& m, const QString& conversationID);

    Db& db_;
    std::function<QStringList(const QString&)> groupMembers_;
    qint64 serverCounter_ = 0;
};

} // namespace qz::dev
