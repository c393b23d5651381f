// The open chat's composer: its text and the state beside it, and the flows that start from it
// (send, correct, reply, pick). What goes out is handed to the sending domains as arguments.

#include "front/composer.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/chats.h"
#include "chat/group_mentions.h"
#include "front/home_core.h"
#include "chat/mention_draft.h"
#include "chat/text_sending.h"
#include "kit/kx_style_text.h"

namespace qz {

Composer::Composer(HomeCore& session) : session_(session) {}

MentionDraft* Composer::document() {
    if (!draft_) draft_ = new MentionDraft(this);
    return draft_;
}

QString Composer::text() const { return draft_ ? draft_->text() : QString(); }

void Composer::setText(const QString& text) { document()->setText(text); }

// ---- the state beside the text

void Composer::holdDraft() {
    session_.setState([&] {
        if (!heldDraft_) heldDraft_ = text();
    });
}

QString Composer::takeHeldDraft() {
    QString held;
    session_.setState([&] { held = std::exchange(heldDraft_, std::nullopt).value_or(QString()); });
    return held;
}

void Composer::startEditing(const TextMessage& message) {
    session_.setState([&] { editing_ = message; });
}

void Composer::stopEditing() {
    session_.setState([&] { editing_.reset(); });
}

void Composer::togglePicked(const QString& id) {
    session_.setState([&] {
        if (!picked_.remove(id)) picked_.insert(id);
    });
}

void Composer::pickOnly(const QString& id) {
    session_.setState([&] { picked_ = {id}; });
}

void Composer::clearPicked() {
    session_.setState([&] { picked_.clear(); });
}

void Composer::pickThese(const QSet<QString>& ids) {
    session_.setState([&] { picked_ = ids; });
}

void Composer::openEmoji(bool open) {
    session_.setState([&] { emojiOpen_ = open; });
}

void Composer::dropReplyTo(const QString& clientMsgID) {
    if (replyTo_ && replyTo_->clientMsgID() == clientMsgID) replyTo_.reset();
}

// ---- the open chat changes

void Composer::keepTyped(const Thread& open) {
    // During an edit the composer holds the corrected text: the chat keeps what was typed before
    // the edit began (or its stored draft when that is unknown).
    if (editing_) {
        if (editHeld_) session_.chats().setDraft(open.key(), *editHeld_);
        return;
    }
    session_.chats().setDraft(open.key(), heldDraft_ ? *heldDraft_ : text());
}

void Composer::leaveOpen() {
    if (const Thread* open = session_.active()) keepTyped(*open);
    heldDraft_.reset();
}

void Composer::dropOpenState() {
    picked_.clear();
    editing_.reset();
    replyTo_.reset();
}

// ---- sending

QCoro::Task<void> Composer::send() {
    if (editing_) {
        const TextMessage target = *editing_;
        co_await commitEdit(target);
        co_return;
    }
    const Thread* chat = session_.active();
    const QString text = this->text().trimmed();
    if (!chat || text.isEmpty() || !session_.mounted()) co_return;
    const QString key = chat->key();
    const std::optional<TextMessage> reply = replyTo_;
    co_await session_.sending().sendText(key, text, reply);
}

void Composer::textSent(const QString& key) {
    if (session_.model().activeKey() != key) return;
    setText(QString());
    replyTo_.reset();
    emojiOpen_ = false;
}

void Composer::sentFrom(const QString& key) {
    if (session_.model().activeKey() != key) return;
    replyTo_.reset();
    emojiOpen_ = false;
}

void Composer::invitePasted(const QString& key, const QString& pasted) {
    // Only now is the pasted text done with (unless something else was typed meanwhile).
    if (session_.model().activeKey() == key && text().trimmed() == pasted) {
        setText(QString());
        emojiOpen_ = false;
    }
}

void Composer::pulseTyping() {
    if (text().trimmed().isEmpty()) return;
    session_.sending().pulseTyping();
}

void Composer::holdForVoice() {
    holdDraft();
    openEmoji(false);
    if (!text().isEmpty()) setText(QString());
}

void Composer::restoreHeld() {
    const QString text = takeHeldDraft();
    if (text.isEmpty()) return;
    setText(text);
    if (const Thread* chat = session_.active()) session_.chats().setDraft(chat->key(), text);
}

// ---- correcting

void Composer::beginEdit(const TextMessage& message) {
    if (!session_.sending().canCorrect(message)) {
        session_.toast(L(QStringLiteral("这条消息已经不能修改")));
        return;
    }
    const Thread* chat = session_.active();
    const QString text = chat ? session_.mentions().mentionView(*chat, message).text : message.text();
    session_.setState([&] {
        // What was typed before the edit comes back when it ends.
        if (!editing_) editHeld_ = this->text();
        editing_ = message;
        replyTo_.reset();
        if (chat) session_.chats().clearVoiceDraft(chat->key());
        setText(text);
    });
}

bool Composer::editLast() {
    const Thread* chat = session_.active();
    if (!chat || editing_ || (!chat->isGroup() && isAnnounceID(chat->id()))) return false;
    const QList<TextMessage> shown = chat->shown();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->isService() || it->sendID() != session_.session().userID) continue;
        if (!session_.sending().canCorrect(*it)) return false;
        beginEdit(*it);
        return true;
    }
    return false;
}

bool Composer::editSaysNothing(const TextMessage& message, const QString& text) {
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

QCoro::Task<void> Composer::commitEdit(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.active();
    if (chat && session_.isChannelThread(*chat)) {
        const QString key = chat->key();
        const QString typed = text().trimmed();
        co_await commitChannelEdit(key, message, typed);
        co_return;
    }
    QString text = this->text().trimmed();
    if (chat && chat->isGroup()) text = session_.mentions().mentionBook(chat)->resolve(text).text;
    if (!chat || !session_.sending().canCorrect(message)) {
        session_.toast(L(QStringLiteral("已超过 5 分钟，不能修改")));
        // The correction stays in the composer, after what was typed before the edit: it can
        // still go out as a new message.
        const QString typed = this->text();
        const QString held = editHeld_.value_or(QString());
        const QString kept = held.trimmed().isEmpty() ? typed : held + u'\n' + typed;
        session_.setState([&] {
            editing_.reset();
            editHeld_.reset();
            if (chat) session_.chats().setDraft(chat->key(), kept);
            setText(kept);
        });
        session_.remember();
        co_return;
    }
    if (editSaysNothing(message, text)) co_return;
    const QString key = chat->key();
    const QString editedID = message.clientMsgID();
    session_.setState([&] { correcting_ = true; });
    const bool sent = co_await session_.sending().sendCorrection(key, editedID, text);
    if (!self || !session_.mounted()) co_return;
    // Only the edit that went out ends: another chat opened meanwhile keeps its draft and the
    // composer (the edited chat already got back what was typed before the edit on leaving).
    if (sent && session_.model().activeKey() == key && editing_ && editing_->clientMsgID() == editedID) cancelEdit();
    session_.setState([&] { correcting_ = false; });
}

QCoro::Task<void> Composer::commitChannelEdit(QString key, TextMessage message, QString text) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.channels().canEditChannelPost(*chat, message)) {
        session_.toast(L(QStringLiteral("发出超过 1 小时，不能再修改")));
        cancelEdit();
        co_return;
    }
    if (editSaysNothing(message, text)) co_return;
    session_.setState([&] { correcting_ = true; });
    const bool took = co_await session_.channels().postChannelEdit(key, message, text);
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] {
        if (took) editHeld_.reset();
        correcting_ = false;
    });
    if (!took) co_return;
    session_.setState([&] {
        editing_.reset();
        if (session_.model().activeKey() == key) setText(QString());
    });
}

void Composer::cancelEdit() {
    // What was typed before the edit began comes back, in the chat and in the composer.
    const QString held = editing_ ? editHeld_.value_or(QString()) : QString();
    session_.setState([&] {
        editing_.reset();
        editHeld_.reset();
        if (const Thread* open = session_.active()) session_.chats().setDraft(open->key(), held);
    });
    setText(held);
    session_.remember();
}

} // namespace qz
