#pragma once
// The signed-in account's chats: every Thread in insertion order with the model fields beside
// them, the rules that merge, order and count messages, the replay of control messages (edits,
// hides, pins, auto-delete, wipes) and the chats box, read and written whole.
//
// Pure apart from the store: what the model must know of the screen and the contacts it asks
// through ChatModelHost, whose defaults describe an account with nothing on screen and no
// contacts (what background readers of a box need).

#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/thread.h"
#include "server/json_util.h"

namespace qz {

namespace box {
struct StoredChat;
}

// Threads by thread key, in the order they were added.
class ThreadMap {
public:
    ThreadMap() = default;
    ThreadMap(const ThreadMap& other);
    ThreadMap& operator=(const ThreadMap& other);
    ThreadMap(ThreadMap&&) noexcept = default;
    ThreadMap& operator=(ThreadMap&&) noexcept = default;

    Thread* find(const QString& key);
    const Thread* find(const QString& key) const;
    bool contains(const QString& key) const { return index_.contains(key); }
    // The thread under its own key; an existing one is replaced in place (keeping its position).
    Thread& put(Thread thread);
    bool remove(const QString& key);
    void clear();
    int size() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    QStringList keys() const;
    // The thread at a place in insertion order.
    const Thread& at(int index) const { return *items_[size_t(index)]; }
    Thread& at(int index) { return *items_[size_t(index)]; }
    // Changes whenever a thread is added or removed (or the map replaced): readers that keep
    // something per place know their places still hold the same chats while it stays.
    quint64 shape() const { return shape_; }

    // In insertion order.
    template <typename F> void forEach(F&& f) {
        for (auto& t : items_) f(*t);
    }
    template <typename F> void forEach(F&& f) const {
        for (const auto& t : items_) f(static_cast<const Thread&>(*t));
    }

private:
    void reindex();
    void reshape();
    std::vector<std::unique_ptr<Thread>> items_;
    QHash<QString, int> index_;
    quint64 shape_ = 0;
};

// What the model needs from its owner. The defaults: nothing shown, no contacts.
class ChatModelHost {
public:
    virtual ~ChatModelHost() = default;
    // The account's nickname (for @name mentions).
    virtual QString myNickname() const { return {}; }
    // The chat is on screen (whether or not the app is in front).
    virtual bool viewing(const Thread&) const { return false; }
    // The title of the first joined group with that ID and a non-blank name, else "".
    virtual QString groupTitle(const QString&) const { return {}; }
    virtual QString friendTitle(const QString& peer) const { return peer; }
    // Whether a channel chat is written to the box (the channel is joined).
    virtual bool keepsChannel(const QString&) const { return false; }
    // Whether another person's hide note may remove messages of the chat (my own always may): in
    // a direct chat the peer's; in a group (by default) anyone's, a host that knows the members
    // says whose.
    virtual bool mayHide(const Thread& chat, const QString& senderID) const { return chat.isGroup() || senderID == chat.id(); }
};

struct EditPayload {
    QString target;
    QString text;
};
struct PinPayload {
    QString id;
    QString name;
    bool remove = false;
    qint64 seq = 0;
    QString text;
};

// The payload readers of control messages: none (or empty) for a text they cannot read.
std::optional<EditPayload> editPayload(const QString& text);
std::optional<PinPayload> pinPayload(const QString& text);
QStringList hideIds(const QString& text);
QList<qint64> hideSeqs(const QString& text);
// The (client ID, seq) pairs of a hide note, position by position; a pair with an empty ID or a
// seq below 1 is left out, and so is the rest of the longer list.
QList<std::pair<QString, qint64>> hidePairs(const QString& text);

class ChatModel {
public:
    static constexpr int kBoxKeep = 80;      // messages per chat in the box
    static constexpr int kMaxDirectPins = 20;

    explicit ChatModel(QString myUserID, const ChatModelHost* host = nullptr);

    const QString& myUserID() const { return me_; }
    const ChatModelHost& host() const { return *host_; }

    // ---- the chats and the marks beside them: read here, changed only through the methods below
    const ThreadMap& threads() const { return threads_; }
    // The chat under that key, or null. A chat's own fields (messages, draft, unread ...) are
    // changed in place by the domain that owns that change, inside the session's setState.
    Thread* thread(const QString& key) { return threads_.find(key); }
    const Thread* thread(const QString& key) const { return threads_.find(key); }
    Thread& threadAt(int index) { return threads_.at(index); }
    const Thread& threadAt(int index) const { return threads_.at(index); }
    template <typename F> void forEachThread(F&& f) { threads_.forEach(std::forward<F>(f)); }
    template <typename F> void forEachThread(F&& f) const { threads_.forEach(std::forward<F>(f)); }
    // Adds a chat, or replaces the one under its key in place.
    Thread& putThread(Thread chat) { return threads_.put(std::move(chat)); }
    // Removes a chat; false when there was none under that key.
    bool dropThread(const QString& key) { return threads_.remove(key); }
    // Every chat at once (a box read whole, a bench's fixture).
    void replaceThreads(ThreadMap chats) { threads_ = std::move(chats); }
    void clearThreads() { threads_.clear(); }

    // The open chat's key (none when no chat is open).
    const std::optional<QString>& activeKey() const { return activeKey_; }
    void setActiveKey(std::optional<QString> key) { activeKey_ = std::move(key); }
    // Senders' names by user ID, as their messages and channels told them.
    const QHash<QString, QString>& nicknames() const { return nicknames_; }
    // A name learnt of a person; a direct chat with them that has no title of its own takes it.
    void setNickname(const QString& userID, const QString& name);
    // The title a new direct chat with the peer gets: a friend's title, else the name learnt of
    // them, else the ID.
    QString directTitle(const QString& peer) const;
    // Groups I left: their chats are neither shown nor kept.
    const QSet<QString>& leftGroups() const { return leftGroups_; }
    // I left the group just now: the server may list it a little longer, and that does not bring it back.
    void leaveGroup(const QString& groupID) {
        leftGroups_.insert(groupID);
        leaving_.insert(groupID);
    }
    // A mark kept from before, or a group the server no longer lists (removed, dismissed): being
    // listed again means I was taken back.
    void markGroupLeft(const QString& groupID) { leftGroups_.insert(groupID); }
    // False when I had not left it.
    bool rejoinGroup(const QString& groupID) {
        leaving_.remove(groupID);
        return leftGroups_.remove(groupID);
    }
    // Settles the marks against the server's list: a group I left that is no longer listed stays
    // left (the server keeps its conversation, which must not make the chat again); one that the
    // list leaves out and then shows again was joined again. Returns how many marks went.
    int settleLeftGroups(const QSet<QString>& listed) {
        const int before = int(leftGroups_.size());
        leftGroups_.removeIf([&](const QString& id) { return listed.contains(id) && !leaving_.contains(id); });
        leaving_.removeIf([&](const QString& id) { return !listed.contains(id) || !leftGroups_.contains(id); });
        return before - int(leftGroups_.size());
    }
    // Peers whose chats I erased: their old messages don't bring the chat back.
    const QSet<QString>& erased() const { return erased_; }
    void markErased(const QString& peer) { erased_.insert(peer); }
    // False when the peer was not marked.
    bool unmarkErased(const QString& peer) { return erased_.remove(peer); }
    // Conversations whose wipe arrived live: the server's copy is wiped once the turn ends.
    const QSet<QString>& pendingWipes() const { return pendingWipes_; }
    void queueWipe(const QString& conversationID) { pendingWipes_.insert(conversationID); }
    QStringList takePendingWipes() {
        const QStringList ids = pendingWipes_.values();
        pendingWipes_.clear();
        return ids;
    }
    // A message of a group not known yet arrived: the lists are read again.
    bool needReload() const { return needReload_; }
    void askReload() { needReload_ = true; }
    // Whether a reload was asked; the ask is taken.
    bool takeReload() { return std::exchange(needReload_, false); }
    // My last reaction ("message ID|emoji") and when it was made, for the bubble's pop.
    const QString& lastReaction() const { return lastReaction_; }
    qint64 lastReactionAt() const { return lastReactionAt_; }
    void noteReaction(const QString& reaction, qint64 at) {
        lastReaction_ = reaction;
        lastReactionAt_ = at;
    }

    // ---- keys
    // The thread key of a message: its group, else the other party.
    QString threadKey(const TextMessage& message) const;
    // "sg_" + group, or "si_" + the two user IDs, smaller first.
    QString conversationOf(const Thread& chat) const;
    // The other party of a direct message ("" for a group message).
    QString peerOf(const TextMessage& message) const;
    bool isMine(const TextMessage& message) const { return message.sendID() == me_; }
    bool isSavedThread(const Thread& chat) const { return !chat.isGroup() && chat.id() == me_; }
    // A friend notice: a direct message whose ID is the notice ID of its own two parties (sent by
    // the side that accepted), or whose text is the notice in any language.
    static bool isFriendHello(const TextMessage& message);
    static bool isFriendNoticeId(const TextMessage& message);
    // A greeting: a direct message whose ID is the greeting ID of its own two parties (sent by the
    // requester). Any other message with such an ID is an ordinary message.
    static bool isGreeting(const TextMessage& message);

    // ---- staging rules
    Thread threadForIncoming(const TextMessage& message) const;
    static TextMessage mergeKept(const TextMessage& kept, const TextMessage& incoming);
    static QString keptMediaUrl(const QString& kept, const QString& incoming);
    // Whether a copy of a kept message may merge into it: same sender and same chat. A peer can
    // reuse any client ID; its copy must not overwrite someone else's message.
    bool mayMerge(const TextMessage& kept, const TextMessage& incoming) const;
    static void pinGreetings(Thread& chat);
    // The chat's unread count by the one rule (chat/read_marks.h); ReadCursors writes it.
    qint64 countUnread(const Thread& chat) const;
    bool mentionsMe(const TextMessage& message) const;
    void keepName(const TextMessage& message);
    // Inserts by send time behind every message of the same time (the list stays sorted).
    static void insertByTime(Thread& chat, const TextMessage& message);
    static int indexOfId(const Thread& chat, const QString& clientMsgID);

    // ---- overlays
    void replayThread(Thread& chat) const;
    // The replay after staging one message: a plain message appended after the chat's last one,
    // that no kept control message names, is the only one the overlays could touch, and they leave
    // it as it is; the chat is then not walked again. Any other message replays the whole chat
    // (greetings first).
    void replayStaged(Thread& chat, const TextMessage& staged) const;
    // Removes what the chat's hide notes list, counting only the notes of senders the host allows.
    void applyHides(Thread& chat) const;
    static void applyDirectTtl(Thread& chat);
    // A direct chat's pins, as its "pin" notes give them.
    void applyDirectPins(Thread& chat) const;
    void applyDirectWipe(Thread& chat) const;
    // The time for a local message that must lie after the chat's wipe mark.
    qint64 afterWipe(const Thread* chat, qint64 offsetMs) const;
    // Removes a message from every chat (and from their @me lists); false when none had it.
    bool drop(const QString& clientMsgID);
    // Removes a message from one chat (and from its @me list); false when it was not there.
    static bool dropIn(Thread& chat, const QString& clientMsgID);

    // ---- chats box
    // The box of the current model: left groups and unjoined channels left out.
    Json box() const;
    // The same box's compact text, written without building the document.
    QString boxText() const;
    // The same text as UTF-8 pieces whose concatenation is boxText(): punctuation and one piece
    // per chat. A chat's piece is encoded again only when something it stores changed since the
    // previous call; the others are the very same (shared) arrays as then.
    QByteArrayList boxParts() const;
    // The pieces boxParts() would make of the chats as they stand, encoded by a job that runs on
    // another thread: after start every chat has yet to be encoded once, a few megabytes of text
    // that would stall the first write. The chats are copied here, on the model's thread. The
    // pieces are packed (PrefsStore::packedPart).
    struct BoxPiece;
    struct BoxSeed {
        QList<std::pair<QString, std::shared_ptr<BoxPiece>>> pieces;
        QByteArrayList parts;      // as boxParts() would give them for the copied chats
        bool sameAsStored = false; // parts join to exactly the stored text
    };
    std::function<BoxSeed()> boxSeedJob(const QByteArray& stored) const;
    // Takes the seed's pieces; a chat encoded again meanwhile keeps its newer piece. A piece whose
    // chat changed since the copy is encoded again by the next boxParts(), as any other.
    void takeBoxSeed(BoxSeed&& seed);
    // Merges a box into threads (every repair on load); the keys of the chats it touched.
    QStringList restore(const Json& box);
    QStringList restore(const QList<box::StoredChat>& chats);
    // Removes the chats of left groups; their keys.
    QStringList dropLeftThreads();

    // ---- change marks (chat_model_marks.cpp)
    // The keys of the chats added, removed or changed in anything a list row shows since the last
    // call (the first call names every chat). Cheap whatever the list's length: each chat is held
    // against a shallow copy of what its row reads, so an unchanged chat costs a few pointer and
    // number comparisons and no text is read.
    QStringList takeChanged();

private:
    // Payloads read once per text: the replay runs after every staged message and would read
    // every control message of the chat again.
    const std::optional<EditPayload>& cachedEdit(const QString& text) const;
    const std::optional<PinPayload>& cachedPin(const QString& text) const;

    QString me_;
    ThreadMap threads_;
    std::optional<QString> activeKey_;
    QHash<QString, QString> nicknames_;
    QSet<QString> leftGroups_;
    // Left here in this session and still listed by the server since.
    QSet<QString> leaving_;
    QSet<QString> erased_;
    QSet<QString> pendingWipes_;
    bool needReload_ = false;
    QString lastReaction_;
    qint64 lastReactionAt_ = 0;
    ChatModelHost defaultHost_;
    const ChatModelHost* host_;
    mutable QHash<QString, std::optional<EditPayload>> edits_;
    mutable QHash<QString, std::optional<PinPayload>> pins_;
    // What each chat's control messages name, as of its last whole replay (by chat key). It holds
    // for the chat while the chat is that replay's messages plus those replayStaged() appended:
    // the same count and the same message where the replay ended.
    struct OverlayMarks {
        qsizetype size = 0;
        QString lastId;
        qint64 wipeAt = 0;
        QSet<QString> named;  // the targets of edits and pins, the IDs of hide notes
    };
    mutable QHash<QString, OverlayMarks> marks_;
    void markOverlays(const Thread& chat) const;
    // What a chat's list row read when it was last named changed: a shallow copy (its texts stay
    // shared with the chat until the model writes them; the message list is known by its revision).
    struct RowSeen {
        const Thread* chat = nullptr;
        QString id;
        bool isGroup = false;
        QString title;
        QString face;
        QString draft;
        quint64 messagesRevision = 0;
        QStringList mentions;
        qint64 lastAt = 0;
        qint64 baseAt = 0;
        qint64 unread = 0;
        qint64 wipeAt = 0;
        bool pinned = false;
        bool muted = false;
        bool hidden = false;
        int color = -1;
        int autoDeleteDays = 0;
        std::optional<qint64> voiceSeconds;

        explicit RowSeen(const Thread& t);
        // A message list that is no longer the shared one counts as changed even when equal:
        // comparing messages would read every text.
        bool sameAs(const Thread& t) const;
    };
    std::vector<RowSeen> rowsSeen_;
    quint64 rowsSeenShape_ = ~quint64(0);
    // A chat of the box under its document key, in the box's order.
    struct BoxChat {
        QString key;
        const Thread* chat = nullptr;
        QString slot() const;
    };
    QList<BoxChat> boxChats() const;
    // Each chat's last encoded piece and the chat as it was then (a shallow copy: its message list
    // stays shared until the model changes it).
    mutable QHash<QString, std::shared_ptr<BoxPiece>> boxPieces_;
};

} // namespace qz
