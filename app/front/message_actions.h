#pragma once
// The actions on messages of the open chat: deleting (my own revoked or deleted for me, others'
// deleted for me and hidden for everyone by one "hide" note), reactions, and saving pictures and
// videos to disk. Every one works on the chat open when it starts and keeps to it, whatever is
// opened meanwhile. The session owns one (actions()).

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/thread.h"
#include "server/channel_api_records.h"

namespace qz {

class HomeCore;

class MessageActions : public QObject {
public:
    explicit MessageActions(HomeCore& session);

    // Deletes messages of the open chat after the delete dialog: my own revoked or deleted for me,
    // others' deleted for me and hidden for everyone by one "hide" note. A channel's go to the
    // channel part.
    QCoro::Task<void> deleteMessages(QList<TextMessage> messages);
    // Deletes one service notice of a group where I may clear (the caller has confirmed).
    QCoro::Task<void> deleteNotice(Thread thread, TextMessage notice);
    // Owner, or an admin while the group's clear policy is "admin"; the member list is loaded
    // when it is not known yet.
    QCoro::Task<bool> canClearGroup(QString groupID);
    // A message without service kind, or a call record that ended a call.
    static bool countsForSender(const TextMessage& message);
    // Whether reactions may be sent in that group ("" for a direct chat).
    bool reactionsOpen(const QString& groupID) const;
    // Sends my reaction; the same emoji as my current one takes it back.
    QCoro::Task<void> toggleReaction(TextMessage message, QString emoji);
    QList<TextMessage> albumSiblings(const TextMessage& message);
    static QString saveAlbumLabel(const QList<TextMessage>& messages);
    QCoro::Task<void> saveAlbum(QList<TextMessage> messages);
    // Asks, then sends a failed message of the open chat again (TextSending::resend).
    QCoro::Task<void> retrySend(TextMessage message);
    // The open chat's messages picked in the selection, in chat order.
    QList<TextMessage> pickedMessages();

private:
    HomeCore& session_;
};

} // namespace qz
