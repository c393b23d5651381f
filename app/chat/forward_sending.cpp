// Forwarding as the data side does it: the copy sent with its quote, and the copy kept in the
// target's chat.

#include "chat/forward_sending.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/chat_core.h"
#include "chat/model_edit.h"
#include "chat/service_messages.h"

namespace qz {

ForwardSending::ForwardSending(ChatCore& session) : session_(session) {}

// The arguments are taken by value, so the coroutine's frame holds them across the awaits. The
// kind of message is settled in order: group invite, channel post without a card, card,
// announcement, then any other sender. Invites and cards return early and carry no quote.
QCoro::Task<TextMessage> ForwardSending::sendForwarded(Thread target, TextMessage message, std::optional<ChannelInfo> channel) {
    SendTextOptions o = ServiceMessages::addressed(target);
    if (isGroupInvite(message)) {
        o.serviceKind = QStringLiteral("group_invite");
        const QString text = message.text();
        const TextMessage sent = co_await session_.gateway().sendText(text, o);
        co_return sent;
    }
    QString quoteName;
    QString quoteText;
    QString quoteID;
    // A channel post numbered 12 without a card gets a quote pointing back to it. With a card it
    // takes the next branch instead, and with number 0 the channel is ignored.
    if (channel && message.seq() > 0 && message.card().isEmpty()) {
        // What a forward says of its origin is stored and sent in the source language: each
        // reader reads it in its own.
        quoteName = storeL(QStringLiteral("转发自 %s"), channel->title());
        quoteText = storeL(QStringLiteral("查看频道"));
        quoteID = channelQuoteID(channel->id, message.seq());
    } else if (!message.card().isEmpty()) {
        o.card = message.card();
        const QString text = message.text();
        const TextMessage sent = co_await session_.gateway().sendText(text, o);
        co_return sent;
    } else if (isAnnounceID(message.sendID()) || isAnnounceQuote(message.clientMsgID())) {
        quoteName = storeL(QStringLiteral("转发自 %s"), storeL(QStringLiteral("官方公告")));
        quoteText = storeL(QStringLiteral("查看详情"));
        quoteID = message.clientMsgID();
    } else {
        // Quote text and ID stay empty here, so the copy names its sender but refers to no
        // message.
        quoteName = storeL(QStringLiteral("转发自 %s"), session_.publicName(message.sendID(), message.senderName()));
    }
    if (message.isMedia()) {
        SendMediaArgs a;
        a.caption = message.text();
        a.groupID = o.groupID;
        a.recvUserID = o.recvUserID;
        a.mediaKind = message.mediaKind();
        // The copy refers to the media by its existing URL and repeats its recorded size, length
        // and dimensions; no file is opened here.
        a.url = message.mediaURL();
        a.fileName = message.mediaName();
        a.size = message.mediaSize();
        a.seconds = message.mediaSeconds();
        a.width = message.mediaWidth();
        a.height = message.mediaHeight();
        a.quoteMsgID = quoteID;
        a.quoteName = quoteName;
        a.quoteText = quoteText;
        const TextMessage sent = co_await session_.gateway().sendMedia(a);
        co_return sent;
    }
    o.quoteName = quoteName;
    o.quoteText = quoteText;
    o.quoteMsgID = quoteID;
    const QString text = message.text();
    const TextMessage sent = co_await session_.gateway().sendText(text, o);
    co_return sent;
}

const Thread& ForwardSending::acceptForward(const Thread& target, const TextMessage& sent) {
    ChatModel& model = ModelEdit::model(session_);
    Thread* chat = model.thread(target.key());
    // A new chat starts from the target's ID, kind and title alone; its picture and colour are set
    // below, on the same path as for a chat already held.
    if (!chat) chat = &model.putThread(Thread(target.id(), target.isGroup(), target.title()));
    chat->setTitle(target.title());
    chat->setFace(target.face());
    chat->setColor(target.color());
    chat->setHidden(false);
    chat->setLastAt(sent.sendTime());
    // A negative index means the chat does not hold this client ID yet, so accepting the same sent
    // copy twice leaves one message.
    if (ChatModel::indexOfId(*chat, sent.clientMsgID()) < 0) ChatModel::insertByTime(*chat, sent);
    return *chat;
}

// Finds or makes the chat as acceptForward does, but leaves the hidden flag, the last time and the
// messages of an existing chat untouched, since nothing was sent to it here.
void ForwardSending::keepTarget(const Thread& target) {
    ChatModel& model = ModelEdit::model(session_);
    Thread* chat = model.thread(target.key());
    if (!chat) chat = &model.putThread(Thread(target.id(), target.isGroup(), target.title()));
    chat->setTitle(target.title());
    chat->setFace(target.face());
    chat->setColor(target.color());
}

} // namespace qz
