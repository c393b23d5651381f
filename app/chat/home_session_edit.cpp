// Correcting a sent message: the composer's edit mode, and the correction sent as an "edit"
// service message that every client applies to its target.

#include "home_session.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/group_mentions.h"
#include "chat/mention_draft.h"
#include "chat/navigation.h"
#include "clock.h"
#include "kit/kx_style_text.h"

namespace qz {

namespace {
constexpr qint64 kEditWindowMs = 300000;

qint64 editTimeMs(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }
} // namespace

bool HomeSession::canCorrect(const TextMessage& message) const {
    const Thread* open = model_.activeKey ? model_.threads.find(*model_.activeKey) : nullptr;
    // Channel posts are corrected through the channel's own service, by its owner only.
    if (open && isChannelThread(*open)) return canEditChannelPost(*open, message);
    if (message.sendID() != session_.userID || message.isService()) return false;
    if (message.mediaKind() == QLatin1String("voice") || !message.card().isEmpty()) return false;
    if (!message.isMedia() && message.text().trimmed().isEmpty()) return false;
    const qint64 at = editTimeMs(message.sendTime());
    if (at <= 0 || Clock::now() - at > kEditWindowMs) return false;
    if (!open || !open->isGroup) return true;
    for (const GroupRoom& g : groups)
        if (g.groupID == open->id) return g.allowEdits;
    return true;
}

void HomeSession::beginEdit(const TextMessage& message) {
    if (!canCorrect(message)) {
        toast(L(QStringLiteral("这条消息已经不能修改")));
        return;
    }
    Thread* chat = active();
    const QString text = chat ? mentions_->mentionView(*chat, message).text : message.text();
    setState([&] {
        // What was typed before the edit comes back when it ends.
        if (!nav().editing) editHeld_ = nav().draft().text();
        nav().editing = message;
        replyTo.reset();
        if (chat) chat->voiceDraft.reset();
        nav().draft().setText(text);
    });
}

bool HomeSession::editLast() {
    const Thread* chat = active();
    if (!chat || nav().editing || (!chat->isGroup && isAnnounceID(chat->id))) return false;
    const QList<TextMessage> shown = chat->shown();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->isService() || it->sendID() != session_.userID) continue;
        if (!canCorrect(*it)) return false;
        beginEdit(*it);
        return true;
    }
    return false;
}

bool HomeSession::editSaysNothing(const TextMessage& message, const QString& text) {
    if (text.isEmpty() && !message.isMedia()) {
        toast(L(QStringLiteral("消息不能是空的")));
        return true;
    }
    // The same text again: the edit ends without a correction.
    if (text == message.text()) {
        cancelEdit();
        return true;
    }
    return false;
}

QCoro::Task<void> HomeSession::commitEdit(TextMessage message) {
    QPointer<HomeSession> self(this);
    Thread* chat = active();
    if (chat && isChannelThread(*chat)) {
        const QString key = chat->key();
        co_await commitChannelEdit(key, message);
        co_return;
    }
    QString text = nav().draft().text().trimmed();
    if (chat && chat->isGroup) text = mentions_->mentionBook(chat)->resolve(text).text;
    if (!chat || !canCorrect(message)) {
        toast(L(QStringLiteral("已超过 5 分钟，不能修改")));
        // The correction stays in the composer, after what was typed before the edit: it can
        // still go out as a new message.
        const QString typed = nav().draft().text();
        const QString held = editHeld_.value_or(QString());
        const QString kept = held.trimmed().isEmpty() ? typed : held + u'\n' + typed;
        setState([&] {
            nav().editing.reset();
            editHeld_.reset();
            if (chat) chat->draft = kept;
            nav().draft().setText(kept);
        });
        remember();
        co_return;
    }
    if (editSaysNothing(message, text)) co_return;
    const QString key = chat->key();
    setState([&] { sendingMedia = true; });
    const QString kind = QStringLiteral("edit");
    const QString body = editBody(message.clientMsgID(), text);
    const QString editedID = message.clientMsgID();
    try {
        co_await writeService(key, kind, body);
        // Only the edit that went out ends: another chat opened meanwhile keeps its draft and the
        // composer (the edited chat already got back what was typed before the edit on leaving).
        if (self && mounted() && model_.activeKey == key && nav().editing && nav().editing->clientMsgID() == editedID) cancelEdit();
    } catch (const GatewayException& e) {
        toastFailure(self, e);
    }
    if (self && mounted()) setState([&] { sendingMedia = false; });
}

} // namespace qz
