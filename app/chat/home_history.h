#pragma once
// Messages that come by pulling rather than by push: the recent history of every conversation,
// paging of the open chat, back-fill of a group's past, the chats a pull makes, and the model's
// revision that staging, pulls and the reload bump. The session owns one (history()).

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <QCoro/QCoroTask>

namespace qz {

class ChatCore;
class TextMessage;
class Thread;
struct ChatHistory;

class HomeHistory : public QObject {
    Q_OBJECT
public:
    explicit HomeHistory(ChatCore& session);

    // The last 50 seqs of every conversation, staged as pushed ones; a failure shows the network
    // hint unless quiet.
    QCoro::Task<void> pullHistory(bool quiet = false);
    // The same; false when the pull failed.
    QCoro::Task<bool> fetchHistory(bool quiet = false);
    // The poll's quiet pull: only the seqs above those an earlier pull of this session read. While
    // nothing new was stored it pulls no message; what changes in place (a recall) comes pushed,
    // and a reconnect's catch-up reads the last 50 again.
    QCoro::Task<void> pullNewHistory();
    // Applies a pulled history (chats of the conversations, removals, messages staged); true
    // when anything changed, and only then a repaint and a save follow. A new message that
    // arrived while this session ran is told (alerted) as a pushed one.
    bool applyHistory(const ChatHistory& history);
    // Whether a pulled message arrived while this session ran: above the highest seq an earlier
    // pull of this session brought into its chat, or, before any pull brought one, sent since
    // the session started. Its pushed copy may come after the pull (a copy, which alerts nothing)
    // or never (the link was not up yet, or down), so a pull that takes it in first tells it.
    bool arrivedLive(const TextMessage& message) const;
    // Bumped by every change of the chats that staging, pulls and the reload make; a step that
    // leaves it unchanged repaints and writes nothing.
    quint64 revision() const { return revision_; }
    void bumpRevision() { ++revision_; }
    // A page of the open chat next to seq: 1 merged, 0 nothing there (for older: the oldest end),
    // 2 failed or busy (ask again later).
    QCoro::Task<int> loadNeighbor(qint64 seq, bool older);
    // Up to 25 pages of 80 seqs of a group's past.
    QCoro::Task<void> fillGroupPast(QString groupID);
    // Merges a page by client message ID without the staging rules; the caller replays the chat.
    void mergeMessages(Thread& chat, const QList<TextMessage>& page);
    // Makes (or shows) the chat of a server conversation; the caller repaints.
    void ensureThreadFromConversation(const QString& conversationID);
    void ensureSaved();
    // "网络异常", at most once every 12 s.
    void hintNetwork();

    // History paging: one page at a time (a channel's pages take the same turn); the start of
    // the last older range and the end of the last newer range asked for, by conversation ID.
    bool paging() const { return paging_; }
    void setPaging(bool on) { paging_ = on; }
    const QHash<QString, qint64>& pageFloor() const { return pageFloor_; }
    const QHash<QString, qint64>& pageCeiling() const { return pageCeiling_; }

Q_SIGNALS:
    // A message was deleted for me by a pull: a reply quoting it goes.
    void messageDropped(const QString& clientMsgID);

private:
    // Paging across what is loaded or was asked for before (a seq the server no longer has).
    bool pageCovered(const QString& conversationID, const QSet<qint64>& loaded, qint64 seq) const;
    qint64 runFloor(const QString& conversationID, const QSet<qint64>& loaded, qint64 from) const;
    qint64 runCeiling(const QString& conversationID, const QSet<qint64>& loaded, qint64 from) const;
    // The start of a range [begin, end] that ends below a gap's top, raised above what it reaches.
    qint64 clipBelow(const QString& conversationID, const QSet<qint64>& loaded, qint64 end, qint64 begin) const;
    void notePaged(const QString& conversationID, qint64 begin, qint64 end);

    QCoro::Task<bool> pull(bool quiet, bool onlyNew);
    // The group conversations of a pulled history with no chat here that the group list does
    // not name; without heldBackToo, only those not left out before.
    QSet<QString> outsideGroups(const ChatHistory& history, bool heldBackToo) const;

    ChatCore& session_;
    // When the session started (the sender's clock dates a message: nothing better is known
    // before the first pull), and the highest seq any pull of this session brought into each
    // chat, by chat key.
    qint64 startedAt_ = 0;
    QHash<QString, qint64> pulledTop_;
    quint64 revision_ = 0;
    // By conversation ID, the highest seq a pull read.
    QHash<QString, qint64> pulledTo_;
    // The group conversations a pull left out (no chat, not in the group list), until a chat of
    // the group is made: then their recent messages are pulled.
    QSet<QString> heldBack_;
    bool paging_ = false;
    QHash<QString, qint64> pageFloor_;
    QHash<QString, qint64> pageCeiling_;
    // Seq ranges paging and back-fill asked for, by conversation ID.
    QHash<QString, QList<std::pair<qint64, qint64>>> pageAsked_;
    std::optional<qint64> netHintAt_;
};

} // namespace qz
