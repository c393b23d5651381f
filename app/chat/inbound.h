#pragma once
// The single door of every message into the chat model: the gateway's pushes (typing and
// presence to the presence tracker, call signals to the call session, the rest staged and
// alerted), pulled pages and locally made echoes all go through stage(); recalls and local
// removals take messages out again. The session owns one (inbound()).

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <utility>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"
#include "server/proto_min.h"

namespace qz {

class ChatCore;

class Inbound : public QObject {
    Q_OBJECT
public:
    explicit Inbound(ChatCore& session);

    void onGatewayMessage(const TextMessage& message);
    // The single door of every message into the model; true when it joined its chat as a new,
    // listed message.
    bool stage(const TextMessage& message, bool live);
    // Raises the alert of a message that stage() took in as new, live, when its rule lets it: a
    // pushed one, or a pulled one that arrived while this session ran.
    void tell(const TextMessage& message);
    QCoro::Task<void> flushWipes();
    // Deletes for me on the server the seqs of another's hide note (heldHidePairs, read before
    // the note was staged) once its sender's right is proven.
    QCoro::Task<void> ackHide(TextMessage message, QList<std::pair<QString, qint64>> pairs);
    // The note's (ID, seq) pairs whose ID this chat holds: under that seq (the ID left empty), or
    // without a seq of its own, to be checked on the server.
    QList<std::pair<QString, qint64>> heldHidePairs(const TextMessage& note) const;
    // A recall pushed by the server: applied only in the chat it was posted to, and only when its
    // sender wrote the message or owns or administers the group.
    void revoked(const RevokeNotice& notice);
    // Removes the recalled message when the notice is rightful (inside a state change); whether it did.
    bool applyRecall(const RevokeNotice& notice);
    void drop(const QString& clientMsgID);

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);
    // A message was removed from the chats (deleted or recalled): a reply quoting it goes.
    void messageDropped(const QString& clientMsgID);

private:
    ChatCore& session_;
    // Notices of members removed from a group, acted on once a session (the pull brings them again).
    QSet<QString> kicksSeen_;
};

} // namespace qz
