#pragma once
// Removing a chat's history: its auto-delete period (who may set it, committing a new one) and clearing its whole history on every side. The session owns one (clearing()).

#include <QObject>
#include <optional>

#include <QString>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"

namespace qz {

class ChatCore;
class Thread;

class HistoryClearing : public QObject {
    Q_OBJECT
public:
    explicit HistoryClearing(ChatCore& session);

    int autoDeleteOf(const Thread& chat) const;
    bool canSetGroupAutoDelete(const Thread& chat) const;
    // Both answer whether the change took (a refusal has been shown).
    QCoro::Task<bool> commitAutoDelete(QString key, int days);
    QCoro::Task<bool> eraseHistory(QString key);
    // Clears a direct chat on both sides: the wipe note to the peer (a peer who blacklisted me hears
    // nothing and I am not told), the server's copy, then the chat hidden here. Passes a refused
    // server clear on (ChatApiException).
    QCoro::Task<void> wipeDirectChat(Thread chat);

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);

private:
    ChatCore& session_;
};

} // namespace qz
