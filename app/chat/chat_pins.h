#pragma once
// Pins of direct and group chats. A direct chat's pins are rebuilt from its "pin" messages on both
// sides, a group's live in the group's settings on the server and are announced by a notice.
// Every action works on the chat open when it starts and keeps to it. The session owns one
// (pins()).

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/thread.h"

namespace qz {

class ChatCore;

class ChatPins : public QObject {
    Q_OBJECT
public:
    explicit ChatPins(ChatCore& session);

    // The label a pin shows: the media label or the text, at most 80 units.
    static QString pinLabel(const TextMessage& message);
    QCoro::Task<void> pinMessage(TextMessage message);
    QCoro::Task<void> sendDirectPin(QString key, QString id, QString name, bool remove, QString text, bool quiet = false,
                                    qint64 seq = 0);
    QCoro::Task<void> unpin(GroupPin pin);
    // Jumps to a pinned message, fetching its neighbourhood when the chat does not hold it.
    QCoro::Task<void> openPinned(GroupPin pin);
    // What the pin bar of a chat shows, in chat order.
    QList<GroupPin> pinsOf(const Thread& chat) const;
    // Whether I may pin and unpin in the chat (direct chats always, groups as owner or admin).
    bool mayPin(const Thread& chat) const;
    // The pins of messages the clean-up removed: a direct chat's taken back quietly, a group's
    // dropped from its settings as the server has them now.
    QCoro::Task<void> dropExpiredPins(QString key, QSet<QString> removed);
    QCoro::Task<void> unpinQuietly(QString peer, GroupPin pin);

Q_SIGNALS:
    // The open conversation is to scroll to that message (it holds it now).
    void jumpAsked(const QString& messageID);

private:
    // A group's pins changed by `edit` on a fresh read of its settings and saved; `edit` gets the
    // fresh settings (none when the group is gone) and answers why nothing is to be saved (a
    // toast, "" for none), or none to save. Answers that, "" when the session went meanwhile.
    QCoro::Task<std::optional<QString>> writeFreshPins(
        QString groupID, std::function<std::optional<QString>(const GroupRoom* room, QList<GroupPin>& pins)> edit);

    ChatCore& session_;
};

} // namespace qz
