#pragma once
// Who types where and which friends have our direct chat open right now: typing and presence
// signals from the gateway, the "here"/"left" signals this account sends to the friend whose chat
// is on screen, and the friends' last-seen times. Owned by the ChatCore; nothing is stored.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <QCoro/QCoroTask>

#include "server/proto_min.h"

namespace qz {

class ChatCore;
class Timer;

class PresenceTracker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTypingMs = 4000;
    static constexpr qint64 kQuietMs = 2000;
    static constexpr qint64 kSweepMs = 1000;
    static constexpr qint64 kHereEveryMs = 20000;
    static constexpr qint64 kPresentMs = 50000;
    static constexpr qint64 kSeenEveryMs = 60000;
    static constexpr qint64 kLongAgoMs = 86399999;
    static constexpr qint64 kTouchMs = 600000;
    static constexpr qint64 kOnlineEveryMs = 20000;
    // The least time between two asks about one friend, whatever prompts them.
    static constexpr qint64 kOnlineAgainMs = 5000;

    explicit PresenceTracker(ChatCore& home);

    // A received "typing" signal.
    void noteTyping(const TextMessage& message);
    // A received real message: its sender stops typing there and stays hidden for a moment.
    void quietTyping(const TextMessage& message);
    // A received "presence" signal ("here" or "left").
    void notePresence(const TextMessage& message);
    // Sends "left" and "here" as the viewed friend changes, renews "here", asks for last-seen
    // times and lets old presence marks go.
    void tickPresence(bool force = false);
    // The friend whose direct chat is on screen in the foreground, if any.
    std::optional<QString> viewingPeer() const;
    QCoro::Task<void> refreshSeen(QString peer);
    // Asks the server whether the peer is connected now; an online peer reads "在线" even while
    // their app shows another chat (they send "here" only from ours).
    QCoro::Task<void> refreshOnline(QString peer);
    // The end of the screen: no more sweeps, and "left" to the friend who last heard "here".
    void stop();

    // Up to three names of the people typing in the chat now.
    QStringList typingNames(const QString& key) const;
    // "在线", "最近曾上线" or "已很久不上线" for a peer.
    QString presenceLine(const QString& peer) const;
    bool present(const QString& peer) const;
    bool sweeping() const;

    // One typing mark in a chat, in the order the typers started.
    struct Typer {
        QString user;
        QString name;
        qint64 until = 0;
    };
    // thread key -> typers, expired marks included until the next sweep
    const QHash<QString, QList<Typer>>& typers() const { return typers_; }
    // The friend who last heard "here" from this device, and when.
    const std::optional<QString>& herePeer() const { return herePeer_; }
    qint64 hereAt() const { return hereAt_; }
    const QHash<QString, qint64>& lastSeen() const { return lastSeen_; }
    // Peers whose last-seen time the server has answered, even with none.
    const QSet<QString>& seenKnown() const { return seenKnown_; }
    // Peers the server last reported connected, and when each was last asked.
    const QSet<QString>& onlineNow() const { return onlineNow_; }
    const QHash<QString, qint64>& onlineAskedAt() const { return onlineAskedAt_; }

    // Tests arrange what the signals and the server would have told through these.
    void setLastSpokeForTest(const QString& key, const QString& user, qint64 at) { lastSpoke_[key][user] = at; }
    void setHereForTest(const QString& peer, qint64 at) {
        herePeer_ = peer;
        hereAt_ = at;
    }
    void setPresentSinceForTest(const QString& peer, qint64 at) { presentSince_.insert(peer, at); }
    void setLastSeenForTest(const QString& peer, qint64 at) { lastSeen_.insert(peer, at); }
    void setSeenKnownForTest(const QString& peer) { seenKnown_.insert(peer); }
    void forgetOnlineAskForTest(const QString& peer) { onlineAskedAt_.remove(peer); }

private:
    void sweep();
    // Whether a typing signal may speak for its sender at all.
    bool acceptsTyping(const TextMessage& message) const;

    ChatCore& home_;
    Timer* sweep_ = nullptr;
    QHash<QString, QList<Typer>> typers_;
    // thread key -> user -> end of the quiet time after a real message
    QHash<QString, QHash<QString, qint64>> quietUntil_;
    // thread key -> user -> send time of the latest real message
    QHash<QString, QHash<QString, qint64>> lastSpoke_;
    std::optional<QString> herePeer_;
    qint64 hereAt_ = 0;
    QHash<QString, qint64> presentSince_;
    QHash<QString, qint64> lastSeen_;
    QHash<QString, qint64> seenAskedAt_;
    QSet<QString> seenKnown_;
    QSet<QString> onlineNow_;
    QHash<QString, qint64> onlineAskedAt_;
};

} // namespace qz
