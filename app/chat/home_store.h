#pragma once
// The chats box of the signed-in account: read once at start-up, then written whole (only the
// chats that changed encoded again) at the end of the turn that changed it, and during a burst of
// changes at most twice a second; a typed draft at most once a second. The session owns one and
// asks it for a write through ChatCore::remember().

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"
#include "chat/chat_model.h"

template <typename T>
class QFutureWatcher;
class QTimer;

namespace qz {

class ChatCore;
class Timer;

class HomeStore : public QObject {
    Q_OBJECT
public:
    explicit HomeStore(ChatCore& session);

    // True once the box was read (only then is it ever written).
    bool restored() const { return restored_; }
    // Asks for a write of the box at this turn's end (after the box was read; an unchanged box is
    // not written).
    void remember();
    // The same for what comes in bursts (messages the server pushes): soon after the last write it
    // waits for the burst timer. The server's next pull brings such a change back after a crash;
    // the user's own changes use remember().
    void rememberSoon();
    // Asks for the next write without starting a turn for it (the session's last writes).
    void wantWrite() { saveWanted_ = true; }
    QCoro::Task<void> restoreLocal();
    void dropLeftThreads();
    // The box text last handed to the store, or read from it when the chats encode to exactly
    // what was read ("" before).
    QString lastBoxText() const;
    // Hands the box to the store now if a write is pending and the box changed; true when it did.
    // The store writes it off this thread; it never fails here.
    bool writePendingBox();
    // Waits for the chats' first encoding after the box was read (see restoreLocal) and takes it.
    void settleBoxSeed();
    // A draft being typed: the box takes it at most once a second, and at once when another chat
    // opens or the session ends (a crash loses at most the last second of typing).
    void rememberDraft();
    // A draft waiting for its timer is written with the next write of the box, now.
    void settleDraft();
    // Hands the box over now (a typed draft included) and waits, bounded, until the store wrote
    // what it was given: before an account switch or quitting closes the store.
    void flushStore();
    // The session's turn ends: a chat left writes its typed draft at once, and the box is written
    // unless its first encoding still runs (its end starts another turn).
    void endTurn();

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);

private:
    ChatCore& session_;
    // The box pieces last handed to the store (none before the first write).
    QByteArrayList boxParts_;
    // The chats' first encoding after the box was read, running off this thread; the writes of
    // the box wait for it.
    QFutureWatcher<ChatModel::BoxSeed>* boxSeed_ = nullptr;
    // The chats' first encoding until its worker starts.
    std::function<ChatModel::BoxSeed()> boxSeedJob_;
    Timer* draftTimer_ = nullptr;
    // When a turn's end last wrote the box; a write wanted soon after waits for the burst timer.
    QElapsedTimer lastWrite_;
    QTimer* burstTimer_ = nullptr;
    std::optional<QString> draftChat_;  // the chat whose draft waits for the timer
    bool draftDue_ = false;             // the draft's timer ran out: written at this turn's end
    bool writeNow_ = false;             // a change of the user's own: written at this turn's end
    bool restored_ = false;
    bool saveWanted_ = false;
};

} // namespace qz
