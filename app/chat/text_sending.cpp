// Sending text: from the composer to the gateway. Every chunk shows at once as a pending entry,
// goes out strictly after the one before it settled, and settles by its client message ID.

#include "chat/forward_sending.h"
#include "chat/model_edit.h"
#include "chat/text_sending.h"

#include <QScopeGuard>

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/group_mentions.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_store.h"
#include "chat/media_sending.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "clock.h"
#include "server/message_text.h"
#include "server/channel_api_records.h"
#include "server/friendly_error.h"
#include "server/invite_api.h"

namespace qz {

namespace {

constexpr qint64 kTypingEveryMs = 3000;

bool isBlockedReason(const QString& text) { return isL(text, QStringLiteral("你已经被对方拉黑")); }

} // namespace

// Entries stored by an older build kept no floor: the messages held that were sent this long
// before one bound where its copy can be (clocks differ, a send may wait in a queue).
constexpr qint64 kLegacyFloorMarginMs = 10 * 60 * 1000;

qint64 TextSending::nextSeqOf(const Thread& chat) {
    qint64 top = std::max<qint64>(0, chat.readSeq());
    for (const TextMessage& m : chat.messages()) top = std::max(top, m.seq());
    return top + 1;
}

qint64 TextSending::copyFloor(const Thread& chat, const TextMessage& message) {
    if (message.copyFromSeq() > 0) return message.copyFromSeq();
    qint64 below = 0;
    for (const TextMessage& m : chat.messages())
        if (m.seq() > 0 && m.sendTime() < message.sendTime() - kLegacyFloorMarginMs) below = std::max(below, m.seq());
    return below + 1;
}

void TextSending::releaseSend(const QString& id) {
    const auto it = inFlight_.find(id);
    if (it != inFlight_.end() && --*it < 1) inFlight_.erase(it);
}

TextSending::TextSending(ChatCore& session) : session_(session) {}

// ---- sending a text

QCoro::Task<void> TextSending::sendText(QString key, QString text, std::optional<TextMessage> reply) {
    QPointer<ChatCore> self(&session_);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat || text.isEmpty() || !session_.mounted()) co_return;
    if (const auto note = blockNote(*chat)) {
        session_.toast(*note);
        co_return;
    }
    if (session_.isChannelThread(*chat)) {
        co_await session_.channels().sendChannelText(key, text);
        co_return;
    }
    if (!chat->isGroup() && !session_.isSavedThread(*chat) && !session_.isFriend(chat->id())) {
        session_.toast(L(QStringLiteral("先成为好友才能发消息")));
        co_return;
    }
    // The draft of a pasted invite stays in the composer while its card is looked up and sent:
    // one send of it at a time.
    if (pastingInvite_.contains(key)) co_return;
    if (!reply) {
        if (const auto invite = pastedInvite(text); invite && invite->kind != QLatin1String("expired")) {
            // The draft stays until the card went out: a refused card must not take the text with it.
            pastingInvite_.insert(key);
            bool dealt = true;
            {
                const auto release = qScopeGuard([self, key] {
                    if (self) self->sending().pastingInvite_.remove(key);
                });
                dealt = co_await sendPastedInvite(key, *invite, text);
            }
            if (!self || !session_.mounted() || dealt) co_return;
            chat = ModelEdit::model(session_).thread(key);
            if (!chat) co_return;
        }
    }

    Unsent record{key, text, {}, 0};
    QList<TextChunk> chunks;
    if (chat->isGroup()) {
        const MentionBook::Resolved resolved = session_.mentions().mentionBook(chat)->resolve(text);
        record.text = resolved.text;
        for (const QString& piece : splitOstrelText(resolved.text))
            chunks << TextChunk{piece, mentionsInChunk(piece, resolved.mentions)};
    } else {
        for (const QString& piece : splitOstrelText(text)) chunks << TextChunk{piece, {}};
    }
    qsizetype from = 0;
    for (const TextChunk& c : chunks) {
        const qsizetype at = record.text.indexOf(c.text, from);
        record.starts << (at < 0 ? from : at);
        if (at >= 0) from = at + c.text.size();
    }
    session_.setState([&] {
        chat->setDraft(QString());
        Q_EMIT textSent(key);
    });
    session_.remember();
    const qint64 serial = ++unsentSerial_;
    unsent_.insert(serial, record);
    co_await sendChunks(self, key, chunks, reply, serial);
}

QString TextSending::quoteLabel(const TextMessage& message) const {
    return quoteRule_ ? quoteRule_(message) : message.mediaLabel();
}

QCoro::Task<void> TextSending::sendChunks(QPointer<ChatCore> self, QString key, QList<TextChunk> chunks,
                                          std::optional<TextMessage> reply, qint64 serial) {
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // Signed out or switched: keepUnsent already made the rest the chat's draft.
        if (!self || !self->mounted()) co_return;
        Thread* chat = ModelEdit::model(*self).thread(key);
        if (!chat) break;
        const QString me = self->session().userID;
        TextMessageFields f;
        f.clientMsgID = MediaSending::pendingId(i);
        f.sendID = me;
        f.recvID = chat->isGroup() ? QString() : chat->id();
        f.text = chunks[i].text;
        f.sendTime = self->model().afterWipe(chat, i);
        f.groupID = chat->isGroup() ? chat->id() : QString();
        if (i == 0 && reply) {
            f.quoteName = self->publicName(reply->sendID(), reply->senderName());
            f.quoteText = self->sending().quoteLabel(*reply);
            f.quoteMsgID = reply->clientMsgID();
        }
        f.senderName = self->account().myName();
        f.localStatus = QStringLiteral("pending");
        f.mentions = chat->isGroup() ? chunks[i].mentions : MentionMap();
        f.copyFromSeq = nextSeqOf(*chat);
        const TextMessage pending(std::move(f));
        self->setState([&] { ChatModel::insertByTime(*chat, pending); });
        self->remember();
        if (auto it = self->sending().unsent_.find(serial); it != self->sending().unsent_.end()) it->next = i + 1;
        co_await self->sending().dispatchText(key, pending);
    }
    if (self) self->sending().unsent_.remove(serial);
}

void TextSending::keepUnsent() {
    if (unsent_.isEmpty()) return;
    const QHash<qint64, Unsent> cut = std::exchange(unsent_, {});
    for (const Unsent& u : cut) {
        if (u.next >= u.starts.size()) continue;
        Thread* chat = ModelEdit::model(session_).thread(u.key);
        if (!chat) continue;
        const QString rest = u.text.mid(u.starts[u.next]).trimmed();
        if (rest.isEmpty()) continue;
        chat->setDraft(chat->draft().trimmed().isEmpty() ? rest : rest + u'\n' + chat->draft());
        session_.store().wantWrite();
    }
}

QCoro::Task<void> TextSending::dispatchText(QString key, TextMessage message) {
    QPointer<ChatCore> self(&session_);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) co_return;
    if (session_.isChannelThread(*chat)) {
        co_await session_.channels().dispatchChannelText(key, message);
        co_return;
    }
    SendTextOptions o = ServiceMessages::addressed(*chat);
    o.quoteMsgID = message.quoteMsgID();
    o.quoteName = message.quoteName();
    o.quoteText = message.quoteText();
    o.clientMsgID = message.clientMsgID();
    o.mentions = message.mentions();
    o.card = message.card();
    const QString body = message.text();
    const QString id = message.clientMsgID();
    holdSend(id);
    const auto release = qScopeGuard([self, id] {
        if (self) self->sending().releaseSend(id);
    });
    bool refused = false;
    bool unanswered = false;
    QString refusal;
    // When the last wait for an answer ended: a copy the server stored came before it.
    qint64 waitEnded = 0;
    // A send that got no answer goes out once more, and only when the server holds no copy of it:
    // the server keeps every copy it gets.
    for (int round = 0; round < 2; ++round) {
        refused = false;
        unanswered = false;
        try {
            const TextMessage sent = co_await session_.gateway().sendText(body, o);
            if (!self || !session_.mounted()) co_return;
            session_.setState([&] {
                Thread* c = ModelEdit::model(session_).thread(key);
                if (!c) return;
                const int at = ChatModel::indexOfId(*c, id);
                // The server's copy may have come first: it holds the seq the acknowledgement lacks.
                if (at < 0 || c->messages()[at].seq() >= 1) return;
                c->mutableMessages().removeAt(at);
                ChatModel::insertByTime(*c, sent);
            });
            session_.remember();
            // The server's copy with its sequence number follows with the pull.
            detachTask(session_.history().pullHistory());
            co_return;
        } catch (const GatewayException& e) {
            refused = true;
            unanswered = e.unanswered();
            refusal = e.message();
        } catch (const std::exception&) {
        }
        waitEnded = Clock::now();
        if (!self || !session_.mounted()) co_return;
        if (!unanswered) break;
        // The answer may be what got lost: the server's copy, if any, settles the entry.
        const ServerCopy copy = co_await findServerCopy(key, id);
        if (!self || !session_.mounted()) co_return;
        if (copy == ServerCopy::settled) co_return;
        if (copy == ServerCopy::unknown) break;
    }
    const QString reason = refused ? ChatCore::blockedText(refusal) : L(QStringLiteral("发送失败"));
    // Refused by the server, or never written: surely not on the server. Anything else may be.
    const bool byServer = refused && !unanswered;
    session_.setState([&] {
        Thread* c = ModelEdit::model(session_).thread(key);
        if (!c) return;
        if (isBlockedReason(reason)) session_.people().noteBlocker(c->id());
        const int at = ChatModel::indexOfId(*c, id);
        if (at >= 0 && c->messages()[at].seq() < 1)
            c->mutableMessages()[at] = c->messages()[at].copyWith(
                {.localStatus = QStringLiteral("failed"), .sendRefused = byServer, .copyUntil = byServer ? 0 : waitEnded});
    });
    session_.remember();
    if (isBlockedReason(reason)) {
        session_.toast(L(QStringLiteral("您已被加入黑名单，不能发送消息")));
    } else if (isRestrictionText(reason)) {
        session_.toast(reason);
        detachTask(session_.account().checkStanding(true));
    }
}

QCoro::Task<bool> TextSending::sendPastedInvite(QString key, InviteLink link, QString pasted) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return true;
    const Thread target = *chat;
    SendTextOptions o = ServiceMessages::addressed(target);
    QString body;
    try {
        if (link.kind == QLatin1String("channel")) {
            ChannelApi api(session_.session());
            const QString none;
            const QString code = link.code;
            const ChannelInfo info = co_await api.info(none, code);
            const ChannelCard card = ChannelCard::of(info);
            // A private channel's card needs a ticket, which only the owner's share makes.
            if (card.legacy()) co_return false;
            body = card.fallback();
            o.card = card.toCard();
        } else {
            InviteApi api(session_.session());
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
            o.serviceKind = QStringLiteral("group_invite");
        }
    } catch (const ChatApiException&) {
        co_return false;
    }
    if (!self || !session_.mounted()) co_return true;
    try {
        const TextMessage sent = co_await session_.gateway().sendText(body, o);
        if (!self || !session_.mounted()) co_return true;
        session_.setState([&] {
            session_.forwardSending().acceptForward(target, sent);
            // Only now is the pasted text done with (unless something else was typed meanwhile).
            if (Thread* c = ModelEdit::model(session_).thread(key); c && c->draft().trimmed() == pasted) c->setDraft(QString());
            Q_EMIT invitePasted(key, pasted);
        });
        session_.remember();
    } catch (const GatewayException& e) {
        ChatCore::toastFailure(self, e);
    }
    co_return true;
}

void TextSending::pulseTyping() {
    const Thread* chat = session_.active();
    if (!chat || session_.isChannelThread(*chat)) return;
    const qint64 now = Clock::now();
    if (typedAt_ > 0 && now - typedAt_ < kTypingEveryMs) return;
    typedAt_ = now;
    if (chat->isGroup()) session_.gateway().sendTyping(QString(), chat->id());
    else session_.gateway().sendTyping(chat->id());
}

std::optional<QString> TextSending::blockNote(const Thread& chat) const {
    if (session_.account().standing().muted() && !session_.isSavedThread(chat) && !(!chat.isGroup() && isAnnounceID(chat.id())))
        return AccountGuard::mutedNote(session_.account().standing());
    if (!chat.isGroup() && session_.isGone(chat.id())) return L(QStringLiteral("该账号已注销，不能再给他发消息"));
    if (const ChannelInfo* c = chat.isGroup() ? nullptr : session_.channels().channelState().channels().find(chat.id()); c && c->banned)
        return L(QStringLiteral("这个频道已被管理员禁言，暂时不能发布"));
    if (chat.isGroup()) {
        const QString hold = session_.account().groupHolds().value(chat.id()).hold;
        if (hold == QLatin1String("locked")) return L(QStringLiteral("系统错误，请联系客服"));
        if (hold == QLatin1String("frozen")) return L(QStringLiteral("这个群已被暂时封禁，暂时不能发言"));
        const GroupRoom* room = nullptr;
        for (const GroupRoom& g : session_.groups().groups())
            if (g.groupID == chat.id()) {
                room = &g;
                break;
            }
        if (room) {
            for (const GroupMember& m : session_.groups().rosterOf(chat.id()))
                if (m.userID == session_.session().userID && m.isMuted()) return L(QStringLiteral("你已被禁言"));
            if (room->status == 3 && room->ownerUserID != session_.session().userID) return L(QStringLiteral("全员禁言中"));
        }
        return std::nullopt;
    }
    if (session_.people().blocked().contains(chat.id())) return L(QStringLiteral("对方在您的黑名单中，不能发送消息"));
    if (session_.people().blockers().contains(chat.id())) return L(QStringLiteral("您已被加入黑名单，不能发送消息"));
    return std::nullopt;
}

QCoro::Task<void> TextSending::resend(QString key, TextMessage message) {
    QPointer<ChatCore> self(&session_);
    const QString id = message.clientMsgID();
    Thread* c = ModelEdit::model(session_).thread(key);
    const int at = c ? ChatModel::indexOfId(*c, id) : -1;
    // Settled meanwhile (a pull found it on the server): nothing to send again.
    if (at < 0 || c->messages()[at].localStatus() != QLatin1String("failed")) co_return;
    // Channel posts are placed by the channel's own store, which keys them by this ID.
    const bool mayBeThere = !c->messages()[at].sendRefused() && !session_.isChannelThread(*c);
    session_.setState([&] { c->mutableMessages()[at] = c->messages()[at].copyWith({.localStatus = QStringLiteral("pending")}); });
    session_.remember();
    // A send that got no answer may have reached the server: the server never gets it twice.
    holdSend(id);
    const auto release = qScopeGuard([self, id] {
        if (self) self->sending().releaseSend(id);
    });
    if (mayBeThere) {
        const ServerCopy copy = co_await findServerCopy(key, id);
        if (!self || !session_.mounted()) co_return;
        if (copy != ServerCopy::absent) {
            if (copy == ServerCopy::unknown) {
                session_.history().hintNetwork();
                markFailed(key, id, false);
            }
            co_return;
        }
    }
    c = ModelEdit::model(session_).thread(key);
    const int now = c ? ChatModel::indexOfId(*c, id) : -1;
    if (now < 0 || c->messages()[now].localStatus() != QLatin1String("pending")) co_return;
    const TextMessage again = c->messages()[now].copyWith({.sendRefused = false});
    session_.setState([&] { c->mutableMessages()[now] = again; });
    // Media is sent again by the media sender, which keeps the bytes and paths it needs.
    if (again.isMedia()) {
        co_await session_.mediaSending().resendMedia(key, again);
        co_return;
    }
    co_await dispatchText(key, again);
}

void TextSending::markFailed(const QString& key, const QString& id, bool refused) {
    session_.setState([&] {
        Thread* c = ModelEdit::model(session_).thread(key);
        const int at = c ? ChatModel::indexOfId(*c, id) : -1;
        if (at >= 0 && c->messages()[at].seq() < 1)
            c->mutableMessages()[at] = c->messages()[at].copyWith({.localStatus = QStringLiteral("failed"), .sendRefused = refused});
    });
    session_.remember();
}

QCoro::Task<TextSending::ServerCopy> TextSending::findServerCopy(QString key, QString id) {
    QPointer<ChatCore> self(&session_);
    {
        const Thread* c = session_.model().thread(key);
        const int at = c ? ChatModel::indexOfId(*c, id) : -1;
        if (at < 0) co_return ServerCopy::settled;
        // Its seq came already (an older build kept a failed mark over the server's copy).
        if (c->messages()[at].seq() >= 1) {
            session_.setState([&] {
                Thread* t = ModelEdit::model(session_).thread(key);
                const int i = t ? ChatModel::indexOfId(*t, id) : -1;
                if (i >= 0) t->mutableMessages()[i] = t->messages()[i].copyWith({.localStatus = QString(), .sendRefused = false});
            });
            session_.remember();
            co_return ServerCopy::settled;
        }
    }
    const QStringList ids{id};
    auto search = settleByServer(key, ids);
    const std::optional<QSet<QString>> settled = co_await std::move(search);
    if (!self || !session_.mounted() || !settled) co_return ServerCopy::unknown;
    co_return settled->contains(id) ? ServerCopy::settled : ServerCopy::absent;
}

QCoro::Task<std::optional<QSet<QString>>> TextSending::settleByServer(QString key, QStringList ids) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || ids.isEmpty()) co_return QSet<QString>();
    // The copies can only be above what the chat held when each left, and were stored before
    // their last wait for an answer ended: one search from the lowest, up to the latest end.
    qint64 from = 0;
    std::optional<qint64> until;
    for (const QString& id : ids) {
        const int at = ChatModel::indexOfId(*chat, id);
        if (at < 0) continue;
        const qint64 floor = copyFloor(*chat, chat->messages()[at]);
        from = from == 0 ? floor : std::min(from, floor);
        const qint64 end = chat->messages()[at].copyUntil();
        until = !until ? end : (end < 1 || *until < 1 ? 0 : std::max(*until, end));
    }
    const QString conversation = session_.conversationOf(*chat);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QList<TextMessage> found;
    try {
        const qint64 lowest = std::max<qint64>(1, from);
        const qint64 storedBy = until.value_or(0);
        found = co_await api->copiesFrom(conversation, ids, lowest, storedBy);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!self || !session_.mounted()) co_return std::nullopt;
    QList<TextMessage> mine;
    for (const TextMessage& m : found)
        if (m.sendID() == session_.session().userID) mine << m;
    Thread* target = ModelEdit::model(session_).thread(key);
    if (!target) co_return QSet<QString>(ids.cbegin(), ids.cend());
    if (!mine.isEmpty()) {
        session_.setState([&] {
            session_.history().mergeMessages(*target, mine);
            session_.model().replayThread(*target);
        });
        session_.remember();
    }
    QSet<QString> out;
    for (const QString& id : ids) {
        const int at = ChatModel::indexOfId(*target, id);
        if (at < 0 || target->messages()[at].seq() >= 1 || target->messages()[at].localStatus().isEmpty()) out.insert(id);
    }
    co_return out;
}

QCoro::Task<void> TextSending::settleRestored() {
    QPointer<ChatCore> self(&session_);
    // The chats and their entries left pending by the last run.
    QList<std::pair<QString, QStringList>> left;
    session_.model().threads().forEach([&](const Thread& chat) {
        QStringList ids;
        for (const TextMessage& m : chat.messages())
            if (m.localStatus() == QLatin1String("pending") && m.seq() < 1 && !inFlight_.contains(m.clientMsgID()))
                ids << m.clientMsgID();
        if (!ids.isEmpty()) left.append({chat.key(), ids});
    });
    for (const auto& [key, ids] : left) {
        const Thread* chat = session_.model().thread(key);
        if (!chat) continue;
        // Channel posts are placed by the channel's own store; a failed one is posted again.
        std::optional<QSet<QString>> settled;
        if (!session_.isChannelThread(*chat)) {
            settled = co_await settleByServer(key, ids);
            if (!self || !session_.mounted()) co_return;
        }
        for (const QString& id : ids) {
            if (settled && settled->contains(id)) continue;
            // Unless a send of this run took it up meanwhile (a resend).
            const Thread* c = session_.model().thread(key);
            const int at = c ? ChatModel::indexOfId(*c, id) : -1;
            if (at < 0 || inFlight_.contains(id) || c->messages()[at].localStatus() != QLatin1String("pending")) continue;
            markFailed(key, id, false);
        }
    }
}

} // namespace qz
