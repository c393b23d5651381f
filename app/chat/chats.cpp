/*
 * Applies single changes to chats held in the session's model. Methods that take a key look the
 * chat up again on every call, so no thread pointer is kept between calls; an unknown key changes
 * nothing, and dropMessage then returns false. None of them enters setState itself, so the caller
 * has to be inside it already.
 */
#include "chat/chats.h"

#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"

namespace qz {

namespace {

Thread* writable(ChatCore& session, const QString& key) { return ModelEdit::model(session).thread(key); }

} // namespace

Chats::Chats(ChatCore& session) : session_(session) {}

void Chats::setActive(std::optional<QString> key) { ModelEdit::model(session_).setActiveKey(std::move(key)); }

// A chat already held under the key wins: nothing from the given one is merged into it, so use the
// returned reference rather than the argument.
const Thread& Chats::keep(const Thread& chat) {
    ChatModel& model = ModelEdit::model(session_);
    if (Thread* kept = model.thread(chat.key())) return *kept;
    return model.putThread(chat);
}

void Chats::reveal(const QString& key) {
    Thread* t = writable(session_, key);
    if (!t) return;
    t->setHidden(false);
    t->setDismissedAt(0);
}

void Chats::retitle(const QString& key, const QString& title) {
    if (Thread* t = writable(session_, key)) t->setTitle(title);
}

void Chats::togglePinned(const QString& key) {
    if (Thread* t = writable(session_, key)) t->setPinned(!t->pinned());
}

void Chats::setMuted(const QString& key, bool muted) {
    if (Thread* t = writable(session_, key)) t->setMuted(muted);
}

void Chats::hide(const QString& key, qint64 at) {
    Thread* t = writable(session_, key);
    if (!t) return;
    t->setHidden(true);
    // Zero keeps an earlier mark: hide(key, 500) followed by hide(key) still leaves 500.
    if (at) t->setDismissedAt(at);
}

void Chats::setDraft(const QString& key, const QString& text) {
    if (Thread* t = writable(session_, key)) t->setDraft(text);
}

void Chats::clearVoiceDraft(const QString& key) {
    if (Thread* t = writable(session_, key)) t->setVoiceDraft(std::nullopt);
}

void Chats::recountUnread(const QString& key) {
    if (Thread* t = writable(session_, key)) session_.reads().recount(*t);
}

bool Chats::dropMessage(const QString& key, const QString& clientMsgID) {
    Thread* chat = writable(session_, key);
    // The null test must come first, since dropIn takes the chat by reference.
    if (!chat || !ChatModel::dropIn(*chat, clientMsgID)) return false;
    session_.history().bumpRevision();
    return true;
}

void Chats::noteReaction(const QString& reaction, qint64 at) { ModelEdit::model(session_).noteReaction(reaction, at); }

bool Chats::rejoinGroup(const QString& groupID) { return ModelEdit::model(session_).rejoinGroup(groupID); }

} // namespace qz
