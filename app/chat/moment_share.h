#pragma once
// Sharing a moments post into a chat: the message that carries it (an ordinary text in the
// source language, so each reader's app translates it, with the share card beside it) and its
// hand-off to the home screen's forwarding, which asks for the chat.

#include <QCoro/QCoroTask>

#include "chat/moments_hub.h"
#include "chat/row_rules.h"

namespace qz {

// The card of a post as the signed-in account shares it (my own posts under the name and face I
// show).
MomentShare momentShareOf(const MomentsHub& hub, const Moment& post);
TextMessage momentShareMessage(const MomentsHub& hub, const Moment& post);
// Forwards the post's share message through the hub; ends when the forwarding ends.
QCoro::Task<void> forwardMoment(MomentsHub* hub, Moment post);

} // namespace qz
