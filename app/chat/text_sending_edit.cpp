// Correcting a sent message: the composer's edit mode, and the correction sent as an "edit"
// service message that every client applies to its target.

#include "chat/text_sending.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/group_mentions.h"
#include "chat/groups.h"
#include "chat/home_core.h"
#include "chat/mention_draft.h"
#include "chat/service_messages.h"
#include "clock.h"
#include "kit/kx_style_text.h"

namespace qz {

namespace {
constexpr qint64 kEditWindowMs = 300000;

qint64 editTimeMs(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }
} // namespace

bool TextSending::canCorrect(const TextMessage& message) const {
    const ChatModel& model = session_.model();
    const Thread* open = model.activeKey() ? model.thread(*model.activeKey()) : nullptr;
    // Channel posts are corrected through the channel's own service, by its owner only.
    if (open && session_.isChannelThread(*open)) return session_.channels().canEditChannelPost(*open, message);
    if (message.sendID() != session_.session().userID || message.isService()) return false;
    if (message.mediaKind() == QLatin1String("voice") || !message.card().isEmpty()) return false;
    if (!message.isMedia() && message.text().trimmed().isEmpty()) return false;
    const qint64 at = editTimeMs(message.sendTime());
    if (at <= 0 || Clock::now() - at > kEditWindowMs) return false;
    if (!open || !open->isGroup) return true;
    for (const GroupRoom& g : session_.groups().groups())
        if (g.groupID == open->id) return g.allowEdits;
    return true;
}

void TextSending::beginEdit(const TextMessage& message) {
    if (!canCorrect(message)) {
        session_.toast(L(QStringLiteral("这条消息已经不能修改")));
        return;
    }
    Thread* chat = session_.active();
    const QString text = chat ? session_.mentions().mentionView(*chat, message).text : message.text();
    session_.setState([&] {
        // What was typed before the edit comes back when it ends.
        if (!session_.nav().editing()) editHeld_ = session_.nav().draft().text();
        session_.nav().startEditing(message);
        replyTo_.reset();
        if (chat) chat->voiceDraft.reset();
        session_.nav().draft().setText(text);
    });
}

bool TextSending::editLast() {
    const Thread* chat = session_.active();
    if (!chat || session_.nav().editing() || (!chat->isGroup && isAnnounceID(chat->id))) return false;
    const QList<TextMessage> shown = chat->shown();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->isService() || it->sendID() != session_.session().userID) continue;
        if (!canCorrect(*it)) return false;
        beginEdit(*it);
        return true;
    }
    return false;
}

bool TextSending::editSaysNothing(const TextMessage& message, const QString& text) {
    if (text.isEmpty() && !message.isMedia()) {
        session_.toast(L(QStringLiteral("消息不能是空的")));
        return true;
    }
    // The same text again: the edit ends without a correction.
    if (text == message.text()) {
        cancelEdit();
        return true;
    }
    return false;
}

QCoro::Task<void> TextSending::commitEdit(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    Thread* chat = session_.active();
    if (chat && session_.isChannelThread(*chat)) {
        const QString key = chat->key();
        const QString text = session_.nav().draft().text().trimmed();
        if (!co_await session_.channels().commitChannelEdit(key, message, text) || !self || !session_.mounted()) co_return;
        session_.setState([&] {
            session_.nav().stopEditing();
            if (session_.model().activeKey() == key) session_.nav().draft().setText(QString());
        });
        co_return;
    }
    QString text = session_.nav().draft().text().trimmed();
    if (chat && chat->isGroup) text = session_.mentions().mentionBook(chat)->resolve(text).text;
    if (!chat || !canCorrect(message)) {
        session_.toast(L(QStringLiteral("已超过 5 分钟，不能修改")));
        // The correction stays in the composer, after what was typed before the edit: it can
        // still go out as a new message.
        const QString typed = session_.nav().draft().text();
        const QString held = editHeld_.value_or(QString());
        const QString kept = held.trimmed().isEmpty() ? typed : held + u'\n' + typed;
        session_.setState([&] {
            session_.nav().stopEditing();
            editHeld_.reset();
            if (chat) chat->draft = kept;
            session_.nav().draft().setText(kept);
        });
        session_.remember();
        co_return;
    }
    if (editSaysNothing(message, text)) co_return;
    const QString key = chat->key();
    session_.setState([&] { sendingMedia_ = true; });
    const QString kind = QStringLiteral("edit");
    const QString body = ServiceMessages::editBody(message.clientMsgID(), text);
    const QString editedID = message.clientMsgID();
    try {
        co_await session_.serviceMessages().writeService(key, kind, body);
        // Only the edit that went out ends: another chat opened meanwhile keeps its draft and the
        // composer (the edited chat already got back what was typed before the edit on leaving).
        if (self && session_.mounted() && session_.model().activeKey() == key && session_.nav().editing() &&
            session_.nav().editing()->clientMsgID() == editedID)
            cancelEdit();
    } catch (const GatewayException& e) {
        HomeCore::toastFailure(self, e);
    }
    if (self && session_.mounted()) session_.setState([&] { sendingMedia_ = false; });
}

void TextSending::cancelEdit() {
    // What was typed before the edit began comes back, in the chat and in the composer.
    const QString held = session_.nav().editing() ? editHeld().value_or(QString()) : QString();
    session_.setState([&] {
        session_.nav().stopEditing();
        dropEditHeld();
        if (Thread* open = session_.active()) open->draft = held;
    });
    session_.nav().draft().setText(held);
    session_.remember();
}

} // namespace qz
