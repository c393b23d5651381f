// Sending text: from the composer to the gateway. Every chunk shows at once as a pending entry,
// goes out strictly after the one before it settled, and settles by its client message ID.

#include "home_session.h"

#include <QScopeGuard>

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/home_history.h"
#include "chat/home_store.h"
#include "chat/group_mentions.h"
#include "chat/mention_draft.h"
#include "chat/navigation.h"
#include "clock.h"
#include "kit/kx_style_text.h"
#include "server/channel_api_records.h"
#include "server/friendly_error.h"
#include "server/invite_api.h"

namespace qz {

namespace {

// Takes text from the composer to the gateway and follows each entry until it is sent or failed.
// send() runs the checks, tries a pasted invite as a card, then splits the text and records it in
// unsent_ before sendChunks starts. sendChunks shows a chunk as pending and waits for
// dispatchText, which swaps in the sent copy or marks the entry failed; retrySend ends in the same
// dispatchText. keepUnsent turns chunks not yet started back into a draft. Waits can outlast the
// chat or the session, so threads are found again by key afterwards.
constexpr qint64 kTypingEveryMs = 3000;

// Compares with the wording blockedText returns, so the two strings must stay the same.
bool isBlockedReason(const QString& text) { return isL(text, QStringLiteral("你已经被对方拉黑")); }

} // namespace

// ---- the composer's send

QCoro::Task<void> HomeSession::send() {
    QPointer<HomeSession> self(this);
    // While a message is being edited the composer holds its new text, so this must come before
    // anything that would send it as a new message. The target is copied because the editing state
    // can change during the wait.
    if (nav().editing) {
        const TextMessage target = *nav().editing;
        co_await commitEdit(target);
        co_return;
    }
    Thread* chat = active();
    const QString text = nav().draft().text().trimmed();
    if (!chat || text.isEmpty() || !mounted()) co_return;
    // The key outlives the waits below; the chat pointer may not.
    const QString key = chat->key();
    // Checked ahead of the channel branch, so a muted account or a banned channel is stopped here
    // as well.
    if (const auto note = blockNote(*chat)) {
        toast(*note);
        co_return;
    }
    if (isChannelThread(*chat)) {
        co_await sendChannelText(key, text);
        co_return;
    }
    if (!chat->isGroup && !isSavedThread(*chat) && !isFriend(chat->id)) {
        toast(L(QStringLiteral("先成为好友才能发消息")));
        co_return;
    }
    // The draft of a pasted invite stays in the composer while its card is looked up and sent:
    // one send of it at a time.
    if (pastingInvite_.contains(key)) co_return;
    // With a reply set, an invite link goes out as ordinary text, so the quote is not lost. An
    // expired invite is sent as text too.
    if (!replyTo) {
        if (const auto invite = pastedInvite(text); invite && invite->kind != QLatin1String("expired")) {
            // The draft stays until the card went out: a refused card must not take the text with it.
            pastingInvite_.insert(key);
            bool dealt = true;
            {
                // Frees the chat for sending on every way out of this block, an exception
                // included. The pointer is tested because the session may have ended during the
                // wait. The block closes before the plain text path goes on.
                const auto release = qScopeGuard([self, key] {
                    if (self) self->pastingInvite_.remove(key);
                });
                dealt = co_await sendPastedInvite(key, *invite);
            }
            // False means no card could be made, and the pasted text then goes out as a normal
            // message below.
            if (!self || !mounted() || dealt) co_return;
            chat = model_.threads.find(key);
            if (!chat) co_return;
        }
    }

    Unsent record{key, text, {}, 0};
    QList<TextChunk> chunks;
    if (chat->isGroup) {
        const MentionBook::Resolved resolved = mentions_->mentionBook(chat)->resolve(text);
        // The record must hold the resolved text, because the chunks are cut from it and their
        // start positions point into it.
        record.text = resolved.text;
        for (const QString& piece : splitOstrelText(resolved.text))
            chunks << TextChunk{piece, mentionsInChunk(piece, resolved.mentions)};
    } else {
        for (const QString& piece : splitOstrelText(text)) chunks << TextChunk{piece, {}};
    }
    qsizetype from = 0;
    for (const TextChunk& c : chunks) {
        // Searching from the end of the previous chunk keeps equal chunks apart: "ab ab" cut into
        // two gives starts 0 and 3. A chunk that is not found takes the current search position,
        // so starts has one entry per chunk.
        const qsizetype at = record.text.indexOf(c.text, from);
        record.starts << (at < 0 ? from : at);
        if (at >= 0) from = at + c.text.size();
    }
    // Copied before clearSentDraft, which resets replyTo for the open chat.
    const std::optional<TextMessage> reply = replyTo;
    setState([&] { clearSentDraft(*chat); });
    remember();
    // Each send has its own record, so sends running side by side in different chats do not
    // disturb each other's progress.
    const qint64 serial = ++unsentSerial_;
    unsent_.insert(serial, record);
    co_await sendChunks(self, key, chunks, reply, serial);
}

void HomeSession::clearSentDraft(Thread& chat) {
    chat.draft.clear();
    // The composer shows the active chat only. For another chat just the stored draft is cleared,
    // and what is being typed stays.
    if (model_.activeKey == chat.key()) {
        nav().draft().setText(QString());
        replyTo.reset();
        nav().emojiOpen = false;
    }
}

// Works through the guarded pointer it is given and not through this, because the session can be
// destroyed while a chunk is on its way.
QCoro::Task<void> HomeSession::sendChunks(QPointer<HomeSession> self, QString key, QList<TextChunk> chunks,
                                          std::optional<TextMessage> reply, qint64 serial) {
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // Signed out or switched: keepUnsent already made the rest the chat's draft.
        if (!self || !self->mounted()) co_return;
        Thread* chat = self->model_.threads.find(key);
        // A chat that is gone ends the loop but still drops the record below, so keepUnsent has
        // nothing left of it.
        if (!chat) break;
        const QString me = self->session_.userID;
        TextMessageFields f;
        f.clientMsgID = pendingId(i);
        f.sendID = me;
        f.recvID = chat->isGroup ? QString() : chat->id;
        f.text = chunks[i].text;
        f.sendTime = self->model_.afterWipe(chat, i);
        f.groupID = chat->isGroup ? chat->id : QString();
        // Only the first chunk carries the quote; a long reply does not repeat it.
        if (i == 0 && reply) {
            f.quoteName = self->publicName(reply->sendID(), reply->senderName());
            f.quoteText = self->quoteLabel ? self->quoteLabel(*reply) : reply->mediaLabel();
            f.quoteMsgID = reply->clientMsgID();
        }
        f.senderName = self->myName;
        f.localStatus = QStringLiteral("pending");
        f.mentions = chat->isGroup ? chunks[i].mentions : MentionMap();
        const TextMessage pending(std::move(f));
        self->setState([&] { ChatModel::insertByTime(*chat, pending); });
        self->remember();
        // Moved on before the wait, as this chunk already stands in the chat as pending. With
        // three chunks and the second on its way, next is 2, so keepUnsent saves only the third.
        if (auto it = self->unsent_.find(serial); it != self->unsent_.end()) it->next = i + 1;
        // Waiting here is what keeps the chunks in order. A failed chunk does not stop the ones
        // after it.
        co_await self->dispatchText(key, pending);
    }
    if (self) self->unsent_.remove(serial);
}

void HomeSession::keepUnsent() {
    if (unsent_.isEmpty()) return;
    // Emptied first, so a second call finds nothing and the same rest is not added to the draft
    // twice.
    const QHash<qint64, Unsent> cut = std::exchange(unsent_, {});
    for (const Unsent& u : cut) {
        // Every chunk was already shown as an entry, so no text is left to save.
        if (u.next >= u.starts.size()) continue;
        Thread* chat = model_.threads.find(u.key);
        if (!chat) continue;
        const QString rest = u.text.mid(u.starts[u.next]).trimmed();
        if (rest.isEmpty()) continue;
        // The unsent rest goes before anything typed since: rest "two" and draft "three" become
        // "two", a line break, "three".
        chat->draft = chat->draft.trimmed().isEmpty() ? rest : rest + u'\n' + chat->draft;
        store_->wantWrite();
    }
}

// Expects the entry to be in the chat already as pending, and finds it again by client message ID
// once the gateway has answered.
QCoro::Task<void> HomeSession::dispatchText(QString key, TextMessage message) {
    QPointer<HomeSession> self(this);
    Thread* chat = model_.threads.find(key);
    if (!chat) co_return;
    if (isChannelThread(*chat)) {
        co_await dispatchChannelText(key, message);
        co_return;
    }
    SendTextOptions o = addressed(*chat);
    o.quoteMsgID = message.quoteMsgID();
    o.quoteName = message.quoteName();
    o.quoteText = message.quoteText();
    // The entry's own ID goes with the message, which lets the acknowledgement, the pulled copy
    // and a retry all be matched to one entry.
    o.clientMsgID = message.clientMsgID();
    o.mentions = message.mentions();
    o.card = message.card();
    const QString body = message.text();
    const QString id = message.clientMsgID();
    bool refused = false;
    QString refusal;
    try {
        const TextMessage sent = co_await gateway_->sendText(body, o);
        if (!self || !mounted()) co_return;
        setState([&] {
            Thread* c = model_.threads.find(key);
            if (!c) return;
            const int at = ChatModel::indexOfId(*c, id);
            // The server's copy may have come first: it holds the seq the acknowledgement lacks.
            if (at < 0 || c->messages[at].seq() >= 1) return;
            // Removed and inserted again, not overwritten, because the sent copy can carry another
            // time and belong in another place.
            c->messages.removeAt(at);
            ChatModel::insertByTime(*c, sent);
        });
        remember();
        // The server's copy with its sequence number follows with the pull.
        detach(history().pullHistory());
        co_return;
    } catch (const GatewayException& e) {
        // A gateway refusal brings a text worth reading. Other failures leave refused false and
        // get the general failure text.
        refused = true;
        refusal = e.message();
    } catch (const std::exception&) {
    }
    if (!self || !mounted()) co_return;
    if (refused && isL(refusal, QStringLiteral("发送超时"))) {
        // The acknowledgement may be what got lost: the history tells whether the server has it.
        const bool pulled = co_await history().fetchHistory(true);
        Q_UNUSED(pulled);
        if (!self || !mounted()) co_return;
        Thread* c = model_.threads.find(key);
        const int at = c ? ChatModel::indexOfId(*c, id) : -1;
        // A sequence number shows the server has the message, so the pending mark is cleared.
        // Without one the code falls through and marks the entry failed, which makes it open to
        // retrySend.
        if (at >= 0 && c->messages[at].seq() > 0) {
            setState([&] { c->messages[at] = c->messages[at].copyWith({.localStatus = QString()}); });
            remember();
            co_return;
        }
    }
    const QString reason = refused ? blockedText(refusal) : L(QStringLiteral("发送失败"));
    setState([&] {
        Thread* c = model_.threads.find(key);
        if (!c) return;
        // Remembering the block lets blockNote stop the next message to this user before it
        // reaches the gateway.
        if (isBlockedReason(reason)) blockers.insert(c->id);
        const int at = ChatModel::indexOfId(*c, id);
        if (at >= 0) c->messages[at] = c->messages[at].copyWith({.localStatus = QStringLiteral("failed")});
    });
    remember();
    if (isBlockedReason(reason)) {
        toast(L(QStringLiteral("您已被加入黑名单，不能发送消息")));
    } else if (isRestrictionText(reason)) {
        toast(reason);
        // A restriction may mean the account's own standing changed, so it is checked again.
        detach(checkStanding(true));
    }
}

// Returns false only when no card could be made, which tells send() to use the plain text. After a
// failed send it returns true: the failure was shown and the draft is still in place, so the text
// must not go out as well.
QCoro::Task<bool> HomeSession::sendPastedInvite(QString key, InviteLink link) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    if (!chat) co_return true;
    // Copied, since the thread pointer may not survive the lookups and the send.
    const Thread target = *chat;
    const QString pasted = nav().draft().text().trimmed();
    SendTextOptions o = addressed(target);
    QString body;
    try {
        if (link.kind == QLatin1String("channel")) {
            ChannelApi api(session_);
            const QString none;
            const QString code = link.code;
            const ChannelInfo info = co_await api.info(none, code);
            const ChannelCard card = ChannelCard::of(info);
            // A private channel's card needs a ticket, which only the owner's share makes.
            if (card.legacy()) co_return false;
            body = card.fallback();
            o.card = card.toCard();
        } else {
            InviteApi api(session_);
            const QString code = link.code;
            const GroupInvite invite = co_await api.groupPublicInfo(code);
            GroupCard card;
            card.groupID = invite.groupID;
            card.name = invite.title();
            card.face = invite.face;
            card.members = invite.members;
            card.isPublic = true;
            card.code = link.code;
            body = card.toText();
            // A group invite travels as body text marked by its service kind, while a channel card
            // goes in the card option with a fallback text as body.
            o.serviceKind = QStringLiteral("group_invite");
        }
    } catch (const ChatApiException&) {
        co_return false;
    }
    if (!self || !mounted()) co_return true;
    try {
        const TextMessage sent = co_await gateway_->sendText(body, o);
        if (!self || !mounted()) co_return true;
        setState([&] {
            acceptForward(target, sent);
            // Only now is the pasted text done with (unless something else was typed meanwhile).
            if (Thread* c = model_.threads.find(key); c && c->draft.trimmed() == pasted) c->draft.clear();
            if (model_.activeKey == key && nav().draft().text().trimmed() == pasted) {
                nav().draft().setText(QString());
                nav().emojiOpen = false;
            }
        });
        remember();
    } catch (const GatewayException& e) {
        toastFailure(self, e);
    }
    co_return true;
}

void HomeSession::clearDraft(const QString& key) {
    // Without a mounted session there is no composer to clear, so nothing is changed.
    if (!mounted()) return;
    setState([&] {
        if (Thread* c = model_.threads.find(key)) c->draft.clear();
        if (model_.activeKey == key) nav().draft().setText(QString());
        nav().emojiOpen = false;
    });
    remember();
}

void HomeSession::pulseTyping() {
    const Thread* chat = active();
    if (!chat || isChannelThread(*chat)) return;
    if (nav().draft().text().trimmed().isEmpty()) return;
    const qint64 now = Clock::now();
    // At most one signal per interval: after one at 10000, a key press at 12500 is skipped and one
    // at 13000 sends again. A typedAt of 0 never holds the signal back.
    if (typedAt > 0 && now - typedAt < kTypingEveryMs) return;
    typedAt = now;
    if (chat->isGroup) gateway_->sendTyping(QString(), chat->id);
    else gateway_->sendTyping(chat->id);
}

// Gives the reason this chat cannot be written to, or no value if it can. The first match wins, so
// the account's own mute is named before a state of the chat.
std::optional<QString> HomeSession::blockNote(const Thread& chat) const {
    // A muted account can still write to its saved messages and to the official announcement chat.
    if (standing.muted() && !isSavedThread(chat) && !(!chat.isGroup && isAnnounceID(chat.id)))
        return AccountGuard::mutedNote(standing);
    if (!chat.isGroup && isGone(chat.id)) return L(QStringLiteral("该账号已注销，不能再给他发消息"));
    if (const ChannelInfo* c = chat.isGroup ? nullptr : channels_.channels.find(chat.id); c && c->banned)
        return L(QStringLiteral("这个频道已被管理员禁言，暂时不能发布"));
    if (chat.isGroup) {
        const QString hold = groupHolds.value(chat.id).hold;
        if (hold == QLatin1String("locked")) return L(QStringLiteral("系统错误，请联系客服"));
        if (hold == QLatin1String("frozen")) return L(QStringLiteral("这个群已被暂时封禁，暂时不能发言"));
        const GroupRoom* room = nullptr;
        for (const GroupRoom& g : groups)
            if (g.groupID == chat.id) {
                room = &g;
                break;
            }
        if (room) {
            // value() gives an empty list when no members are loaded, so the user's own mute is
            // found only once the roster is there.
            for (const GroupMember& m : rosters.value(chat.id))
                if (m.userID == session_.userID && m.isMuted()) return L(QStringLiteral("你已被禁言"));
            if (room->status == 3 && room->ownerUserID != session_.userID) return L(QStringLiteral("全员禁言中"));
        }
        // Groups end here; the two block lists below are for direct chats.
        return std::nullopt;
    }
    if (blocked.contains(chat.id)) return L(QStringLiteral("对方在您的黑名单中，不能发送消息"));
    if (blockers.contains(chat.id)) return L(QStringLiteral("您已被加入黑名单，不能发送消息"));
    return std::nullopt;
}

// Brings the different spellings of a peer block to one localized text, which isBlockedReason can
// then recognise. Other texts come back unchanged.
QString HomeSession::blockedText(const QString& text) {
    const QString lower = text.toLower();
    if (text == QLatin1String("BlockedByPeer") || lower.contains(QLatin1String("blockedbypeer")) ||
        lower.contains(QLatin1String("blocked by peer")))
        return L(QStringLiteral("你已经被对方拉黑"));
    return text;
}

QCoro::Task<void> HomeSession::retrySend(TextMessage message) {
    QPointer<HomeSession> self(this);
    const Thread* chat = active();
    if (!chat || message.localStatus() != QLatin1String("failed")) co_return;
    const QString key = chat->key();
    const QString id = message.clientMsgID();
    if (ChatModel::indexOfId(*chat, id) < 0) co_return;
    const QString title = L(QStringLiteral("重新发送"));
    const QString body = L(QStringLiteral("这条消息没有发出去。要再发送一次吗？"));
    const QString action = L(QStringLiteral("发送"));
    const bool yes = co_await confirm(title, body, action);
    if (!yes || !self || !mounted()) co_return;
    // Found again, because the chat or the entry may have changed while the question was on
    // screen.
    Thread* c = model_.threads.find(key);
    const int at = c ? ChatModel::indexOfId(*c, id) : -1;
    // Settled meanwhile (a pull found it on the server): nothing to send again.
    if (at < 0 || c->messages[at].localStatus() != QLatin1String("failed")) co_return;
    // Only the status changes. The client message ID stays, so dispatchText settles this same
    // entry and no second one appears.
    const TextMessage again = c->messages[at].copyWith({.localStatus = QStringLiteral("pending")});
    setState([&] { c->messages[at] = again; });
    remember();
    // Media is sent again by the media sender, which keeps the bytes and paths it needs.
    if (again.isMedia()) {
        co_await resendMedia(key, again);
        co_return;
    }
    co_await dispatchText(key, again);
}

// A user counts as gone by any of three signs: a deleted standing, a friend nickname in the
// deleted form, or a known nickname in that form. An empty ID and the user's own ID are never
// gone.
bool HomeSession::isGone(const QString& userID) const {
    if (userID.isEmpty() || userID == session_.userID) return false;
    if (const auto it = peerStandings.constFind(userID); it != peerStandings.constEnd() && it->deleted()) return true;
    for (const Person& p : friends)
        if (p.userID == userID && isDeletedName(p.nickname)) return true;
    return isDeletedName(model_.nicknames.value(userID));
}

// ---- forwarding pieces the senders share

QString HomeSession::publicName(const QString& userID, const QString& senderName) const {
    // For the user's own messages the current name is used and the sender name passed in is
    // ignored.
    if (userID == session_.userID) {
        const QString mine = myName.trimmed();
        return mine.isEmpty() ? userID : mine;
    }
    // A name equal to the user ID counts as no name, so the search goes on to the known nicknames
    // and then the friends. The ID itself is the last resort, so the result is empty only if the
    // ID is.
    const auto usable = [&](const QString& name) { return !name.isEmpty() && name != userID; };
    if (const QString s = senderName.trimmed(); usable(s)) return s;
    if (const QString n = model_.nicknames.value(userID).trimmed(); usable(n)) return n;
    for (const Person& p : friends)
        if (p.userID == userID && usable(p.nickname.trimmed())) return p.nickname.trimmed();
    return userID;
}

Thread& HomeSession::acceptForward(const Thread& target, const TextMessage& sent) {
    Thread* chat = model_.threads.find(target.key());
    // The chat may have been removed while the message was being sent. It is then created again
    // from the target, so the sent message has a place to go.
    if (!chat) chat = &model_.threads.put(Thread(target.id, target.isGroup, target.title));
    chat->title = target.title;
    chat->face = target.face;
    chat->color = target.color;
    chat->hidden = false;
    chat->lastAt = sent.sendTime();
    // A pull may have brought the message already; the ID check keeps it from showing twice.
    if (ChatModel::indexOfId(*chat, sent.clientMsgID()) < 0) ChatModel::insertByTime(*chat, sent);
    return *chat;
}

} // namespace qz
