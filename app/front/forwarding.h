#pragma once
// Forwarding as the person does it: one target picked for one message or several, the chat opened
// after a forward or a share, and what may be forwarded or copied; the copies are sent and kept by
// the data side (ForwardSending). Every forward works on
// the chat open when it starts and keeps to it. The session owns one (forwarding()).

#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/thread.h"
#include "server/channel_api_records.h"

namespace qz {

class HomeCore;

class Forwarding : public QObject {
public:
    explicit Forwarding(HomeCore& session);

    // Forwards one message or several (in list order, to one picked chat).
    QCoro::Task<void> forward(TextMessage message);
    QCoro::Task<void> forwardMany(QList<TextMessage> messages);
    QCoro::Task<std::optional<Thread>> pickForwardTarget(QString preview, std::optional<QList<Thread>> targets = std::nullopt,
                                                         QString title = {}, QString note = {}, QString action = {});
    // Every friend, then every group, as fresh threads, most recent activity first.
    QList<Thread> forwardTargets();
    // Opens the target's chat after a forward or a share.
    void revealForwarded(const Thread& target);
    // A private invitation card (group or channel), only good in the chat it was sent to.
    static bool lockedCard(const TextMessage& message);
    static QString copyTextOf(const TextMessage& message);
    // The open channel's record when the open chat is a channel holding the message.
    std::optional<ChannelInfo> channelSourceOf(const TextMessage& message) const;

private:
    HomeCore& session_;
};

} // namespace qz
