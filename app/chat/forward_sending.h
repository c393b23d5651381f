#pragma once
// Forwarding as the data side does it: the copy of a message sent to a picked chat (the quote it
// carries: a channel's post, an announcement, another sender), the sent copy kept in that chat
// (made when missing) and the target's chat made ready to open. Picking the target and asking
// are the view-facing side's. The session owns one (forwards()).

#include <QObject>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/thread.h"
#include "server/channel_api_records.h"

namespace qz {

class ChatCore;

class ForwardSending : public QObject {
public:
    explicit ForwardSending(ChatCore& session);

    // Sends the copy of one message to the target; throws GatewayException.
    QCoro::Task<TextMessage> sendForwarded(Thread target, TextMessage message, std::optional<ChannelInfo> channel);
    // Puts a sent copy (a card, a forward) into the model's chat of that target, made when
    // missing, and lists the chat again under the target's title and picture.
    const Thread& acceptForward(const Thread& target, const TextMessage& sent);
    // The target's chat, made when missing, under the target's title and picture (before it opens
    // after a forward or a share).
    void keepTarget(const Thread& target);

private:
    ChatCore& session_;
};

} // namespace qz
