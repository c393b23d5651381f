// Messages that come by pulling rather than by push: the recent history of every conversation,
// paging_ of the open chat, and back-fill of a group's past.

#include "chat/home_history.h"

#include <algorithm>

#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/chat_core.h"
#include "chat/groups.h"
#include "chat/home_reload.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/read_marks.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/row_rules.h"
#include "chat/text_sending.h"
#include "clock.h"
#include "server/channel_api_records.h"

namespace qz {

namespace {
constexpr qint64 kPageSeqs = 40;
constexpr qint64 kFillSeqs = 80;
constexpr int kFillPasses = 25;

QSet<qint64> seqsOf(const Thread& chat) {
    QSet<qint64> out;
    out.reserve(int(chat.messages().size()));
    for (const TextMessage& m : chat.messages())
        if (m.seq() > 0) out.insert(m.seq());
    return out;
}

// The lowest seq, within the last 50 up to top, of my messages in a direct chat that still show
// one tick; 0 when none. Their read mark comes only with their copies, which the poll pulls
// again until the copies say read.
qint64 lowestUnticked(const Thread& chat, const QString& me, qint64 top) {
    const PeerReplies replies = PeerReplies::of(chat.messages(), me);
    qint64 lowest = 0;
    for (const TextMessage& m : chat.messages())
        if (m.seq() > top - 50 && m.seq() <= top && deliveryChecks(m, 0, me, replies) == 1)
            lowest = lowest == 0 ? m.seq() : std::min(lowest, m.seq());
    return lowest;
}
} // namespace

HomeHistory::HomeHistory(ChatCore& session) : session_(session), startedAt_(Clock::now()) {}

bool HomeHistory::arrivedLive(const TextMessage& message) const {
    const auto top = pulledTop_.constFind(session_.model().threadKey(message));
    if (top != pulledTop_.constEnd()) return message.seq() > *top;
    return message.sendTime() >= startedAt_;
}

QCoro::Task<void> HomeHistory::pullHistory(bool quiet) {
    co_await fetchHistory(quiet);
}

QCoro::Task<bool> HomeHistory::fetchHistory(bool quiet) { co_return co_await pull(quiet, false); }

QCoro::Task<void> HomeHistory::pullNewHistory() { co_await pull(true, true); }

QCoro::Task<bool> HomeHistory::pull(bool quiet, bool onlyNew) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        // A group left out before that has its chat now (the group list named it): its recent
        // messages are pulled as for any new conversation.
        for (auto it = heldBack_.begin(); it != heldBack_.end();)
            if (session_.model().thread(threadKeyOf(it->mid(3), true))) {
                pulledTo_.remove(*it);
                it = heldBack_.erase(it);
            } else {
                ++it;
            }
        QHash<QString, qint64> pulledTo;
        if (onlyNew) {
            pulledTo = pulledTo_;
            // What came pushed since is held already: the run of held seqs right above counts as read.
            for (auto it = pulledTo.begin(); it != pulledTo.end(); ++it)
                if (const Thread* chat = session_.reads().threadForConversation(it.key())) {
                    const QSet<qint64> held = seqsOf(*chat);
                    while (held.contains(it.value() + 1)) ++it.value();
                }
            // My own messages the peer had not read: pulled again in the same request, so their
            // ticks follow the peer's reading without a reply.
            const QString& me = session_.session().userID;
            for (auto it = pulledTo.begin(); it != pulledTo.end(); ++it) {
                if (!it.key().startsWith(QLatin1String("si_"))) continue;
                const Thread* chat = session_.reads().threadForConversation(it.key());
                if (!chat || chat->isGroup() || chat->id() == me) continue;
                const qint64 top = pulledTo_.value(it.key());
                if (const qint64 lowest = lowestUnticked(*chat, me, top); lowest > 0) it.value() = std::min(it.value(), lowest - 1);
            }
        }
        ChatHistory history = co_await api->recentMessages(pulledTo);
        if (!self || !session_.mounted()) co_return true;
        // A group new here is named by the group list first: one that list leaves out makes no chat.
        if (!outsideGroups(history, false).isEmpty()) {
            co_await session_.reloader().reload(true, false);
            if (!self || !session_.mounted()) co_return true;
        }
        const QSet<QString> outside = outsideGroups(history, true);
        heldBack_.unite(outside);
        history.conversationIDs.removeIf([&](const QString& id) { return outside.contains(id); });
        history.messages.removeIf([&](const TextMessage& m) { return !m.groupID().isEmpty() && outside.contains(QStringLiteral("sg_") + m.groupID()); });
        for (auto it = history.tops.cbegin(); it != history.tops.cend(); ++it) {
            qint64& read = pulledTo_[it.key()];
            read = std::max(read, it.value());
        }
        if (history.messages.isEmpty() && history.revokedIDs.isEmpty() && history.conversationIDs.isEmpty()) co_return true;
        applyHistory(history);
        if (!session_.model().pendingWipes().isEmpty()) {
            co_await session_.inbound().flushWipes();
            if (!self) co_return true;
        }
        if (ModelEdit::model(session_).takeReload()) {
            co_await session_.reloader().reload();
            if (!self) co_return true;
        }
        if (Thread* open = ModelEdit::active(session_); open && session_.watching(*open)) {
            const QString openKey = open->key();
            co_await session_.reads().markSeen(openKey);
            if (!self) co_return true;
        }
        co_await session_.reads().applyCursors();
        if (!self) co_return true;
        co_await session_.reloader().applyAutoDelete();
    } catch (const ChatApiException&) {
        if (self && !quiet) hintNetwork();
        co_return false;
    }
    co_return true;
}

QSet<QString> HomeHistory::outsideGroups(const ChatHistory& history, bool heldBackToo) const {
    // The server keeps listing the conversation of a group that was dismissed, or that I left,
    // while this account was away: with no chat here and not in the group list, it makes none
    // (a first sign-in on this computer showed it for a poll, titled by its ID, with its old
    // messages unread). Its chat, once the group list names it, is made by the reload.
    QSet<QString> listed;
    for (const GroupRoom& g : session_.groups().groups()) listed.insert(g.groupID);
    QSet<QString> outside;
    for (const QString& id : history.conversationIDs) {
        if (!id.startsWith(QLatin1String("sg_"))) continue;
        const QString groupID = id.mid(3);
        if (!heldBackToo && (heldBack_.contains(id) || session_.model().leftGroups().contains(groupID))) continue;
        if (!listed.contains(groupID) && !session_.model().thread(threadKeyOf(groupID, true))) outside.insert(id);
    }
    return outside;
}

bool HomeHistory::applyHistory(const ChatHistory& history) {
    const quint64 before = revision_;
    for (const QString& id : history.conversationIDs) ensureThreadFromConversation(id);
    // What the pull left out of each conversation; its chats are recounted once the messages
    // are in.
    QStringList recount;
    for (const QString& id : history.conversationIDs) {
        const Thread* listed = session_.reads().threadForConversation(id);
        Thread* chat = listed ? ModelEdit::model(session_).thread(listed->key()) : nullptr;
        if (!chat) continue;
        const std::pair<qint64, qint64> unpulled = history.unpulled.value(id, {0, 0});
        if (ReadMarks::takeUnpulled(*chat, unpulled.first, unpulled.second)) recount << chat->key();
    }
    // Deleted for me: gone from wherever it is. Recalled: only where its notice is rightful.
    QSet<QString> recalled;
    for (const RevokeNotice& n : history.recalls) recalled.insert(n.clientMsgID);
    for (const QString& id : history.revokedIDs)
        if (!recalled.contains(id) && ModelEdit::model(session_).drop(id)) {
            ++revision_;
            Q_EMIT messageDropped(id);
        }
    for (const RevokeNotice& n : history.recalls) session_.inbound().applyRecall(n);
    // A message that joins its chat here and arrived while the session ran is told as a pushed
    // one would have been: its pushed copy may come after the pull, as a copy, or never. Each is
    // judged against what the pulls before this one brought: the tops move on once all are in.
    QList<TextMessage> told;
    for (const TextMessage& m : history.messages)
        if (session_.inbound().stage(m, false) && arrivedLive(m)) told << m;
    for (const TextMessage& m : history.messages) {
        if (m.seq() <= 0) continue;
        qint64& top = pulledTop_[session_.model().threadKey(m)];
        top = std::max(top, m.seq());
    }
    for (const QString& key : recount) {
        Thread* chat = ModelEdit::model(session_).thread(key);
        if (!chat) continue;
        const qint64 before = chat->unread();
        session_.reads().recount(*chat);
        if (chat->unread() != before) ++revision_;
    }
    // A pull that brought nothing new repaints nothing and writes nothing.
    if (revision_ == before) return false;
    session_.setState();
    session_.remember();
    for (const TextMessage& m : told) session_.inbound().tell(m);
    return true;
}

void HomeHistory::ensureThreadFromConversation(const QString& conversationID) {
    if (conversationID.startsWith(QLatin1String("sg_"))) {
        const QString groupID = conversationID.mid(3);
        if (groupID.isEmpty() || session_.model().leftGroups().contains(groupID)) return;
        const QString key = threadKeyOf(groupID, true);
        if (!session_.model().thread(key)) {
            ModelEdit::model(session_).putThread(Thread(groupID, true, groupID));
            ++revision_;
        }
        return;
    }
    if (!conversationID.startsWith(QLatin1String("si_"))) return;
    const QStringList parts = conversationID.split(QLatin1Char('_'));
    if (parts.size() < 3) return;
    const QString& me = session_.session().userID;
    // A user ID may hold "_": when I am the first party the peer is everything after me.
    const QString peer = parts[1] == me ? parts.mid(2).join(QLatin1Char('_')) : parts[1];
    if (peer.isEmpty()) return;
    if (peer == me) {
        ensureSaved();
        return;
    }
    if (session_.model().erased().contains(peer) || session_.people().blocked().contains(peer)) return;
    const QString key = threadKeyOf(peer, false);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) {
        // Out of the list until a message of it is staged: the server keeps listing a conversation
        // that was deleted here, which must not come back empty.
        Thread made(peer, false, session_.model().directTitle(peer));
        made.setHidden(true);
        ModelEdit::model(session_).putThread(std::move(made));
        ++revision_;
        return;
    }
    // A deleted (emptied) chat comes back only with a new message.
    if (chat->dismissedAt() <= 0 && chat->hidden() && !chat->shown().isEmpty()) {
        chat->setHidden(false);
        ++revision_;
    }
}

void HomeHistory::ensureSaved() {
    const QString key = threadKeyOf(session_.session().userID, false);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) {
        chat = &ModelEdit::model(session_).putThread(Thread(session_.session().userID, false, QString()));
        ++revision_;
    }
    // The title follows the language.
    if (const QString title = L(QStringLiteral("收藏夹")); chat->title() != title) {
        chat->setTitle(title);
        ++revision_;
    }
    if (chat->dismissedAt() <= 0 && chat->hidden()) {
        chat->setHidden(false);
        ++revision_;
    }
}

void HomeHistory::mergeMessages(Thread& chat, const QList<TextMessage>& page) {
    // What a wipe removed stays removed, also when a page brings it back (the server's copy is
    // only cleared once the wipe reached it). Messages without a time are kept, as by the wipe.
    const qint64 wipe = chat.isGroup() ? 0 : chat.wipeAt();
    for (const TextMessage& m : page) {
        if (m.clientMsgID().isEmpty()) continue;
        if (wipe >= 1 && m.sendTime() >= 1 && m.sendTime() < wipe) continue;
        const int at = ChatModel::indexOfId(chat, m.clientMsgID());
        if (at < 0) {
            chat.mutableMessages().append(m);
        } else if (session_.model().mayMerge(chat.messages()[at], m)) {
            chat.mutableMessages()[at] = ChatModel::mergeKept(chat.messages()[at], m);
        }
        // else: another sender reusing the ID; the kept message stays as it is.
    }
    std::stable_sort(chat.mutableMessages().begin(), chat.mutableMessages().end(),
                     [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
}

bool HomeHistory::pageCovered(const QString& conversationID, const QSet<qint64>& loaded, qint64 seq) const {
    if (loaded.contains(seq)) return true;
    const auto asked = pageAsked_.constFind(conversationID);
    if (asked == pageAsked_.constEnd()) return false;
    for (const auto& [begin, end] : *asked)
        if (seq >= begin && seq <= end) return true;
    return false;
}

qint64 HomeHistory::runFloor(const QString& conversationID, const QSet<qint64>& loaded, qint64 from) const {
    qint64 f = from;
    while (f > 1 && pageCovered(conversationID, loaded, f - 1)) --f;
    return f;
}

qint64 HomeHistory::runCeiling(const QString& conversationID, const QSet<qint64>& loaded, qint64 from) const {
    qint64 c = from;
    while (pageCovered(conversationID, loaded, c + 1)) ++c;
    return c;
}

qint64 HomeHistory::clipBelow(const QString& conversationID, const QSet<qint64>& loaded, qint64 end, qint64 begin) const {
    // A range that reaches down into what is already there stops above it.
    for (qint64 s = end - 1; s >= begin; --s)
        if (pageCovered(conversationID, loaded, s)) return s + 1;
    return begin;
}

void HomeHistory::notePaged(const QString& conversationID, qint64 begin, qint64 end) {
    pageAsked_[conversationID].append({begin, end});
}

QCoro::Task<int> HomeHistory::loadNeighbor(qint64 seq, bool older) {
    Thread* chat = ModelEdit::active(session_);
    if (!chat) co_return 0;
    // Busy is not the end of the history: the view may ask again.
    if (paging_) co_return 2;
    if (seq <= 0) co_return 0;
    if (session_.isChannelThread(*chat)) {
        const QString key = chat->key();
        const int result = co_await session_.channels().loadChannelNeighbor(key, seq, older);
        co_return result;
    }
    const QSet<qint64> loaded = seqsOf(*chat);
    if (loaded.isEmpty()) co_return 0;
    const QString key = chat->key();
    const QString conv = session_.conversationOf(*chat);
    // Pages go on from the seq the view passes, across what is loaded or was asked for already:
    // a gap (more than one pull's worth arrived while away, a jump window) is filled before
    // paging_ goes further, and a newer page starts at the view's edge, not above the newest.
    qint64 begin = 0;
    qint64 end = 0;
    if (older) {
        const qint64 floor = runFloor(conv, loaded, seq);
        if (floor <= 1) co_return 0;
        end = floor - 1;
        begin = clipBelow(conv, loaded, end, std::max<qint64>(1, floor - kPageSeqs));
    } else {
        begin = runCeiling(conv, loaded, seq) + 1;
        end = begin + kPageSeqs - 1;
        for (qint64 s = begin + 1; s <= end; ++s)
            if (pageCovered(conv, loaded, s)) {
                end = s - 1;
                break;
            }
    }
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    paging_ = true;
    QList<TextMessage> page;
    try {
        page = co_await api->pullSeqRange(conv, begin, end);
    } catch (const ChatApiException&) {
        if (self) paging_ = false;
        co_return 2;
    } catch (...) {
        if (self) paging_ = false;
        throw;
    }
    if (!self) co_return 0;
    if (older) pageFloor_.insert(conv, begin);
    else pageCeiling_.insert(conv, end);
    notePaged(conv, begin, end);
    paging_ = false;
    Thread* target = ModelEdit::model(session_).thread(key);
    if (!session_.mounted() || !target) co_return 0;
    if (page.isEmpty()) co_return older && begin > 1 ? 2 : 0;
    session_.setState([&] {
        mergeMessages(*target, page);
        session_.model().replayThread(*target);
    });
    session_.remember();
    co_return 1;
}

QCoro::Task<void> HomeHistory::fillGroupPast(QString groupID) {
    const QString key = threadKeyOf(groupID, true);
    if (!session_.model().thread(key)) co_return;
    const QString conv = QStringLiteral("sg_") + groupID;
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        for (int pass = 0; pass < kFillPasses; ++pass) {
            if (!self || !session_.mounted()) co_return;
            Thread* chat = ModelEdit::model(session_).thread(key);
            if (!chat) co_return;
            const QSet<qint64> loaded = seqsOf(*chat);
            // Below the newest run first: a gap under the newest messages before the far past.
            const qint64 top = loaded.isEmpty() ? 0 : *std::max_element(loaded.begin(), loaded.end());
            const qint64 lowest = top > 0 ? runFloor(conv, loaded, top) : 0;
            if (lowest == 1) {
                pageFloor_.insert(conv, 1);
                co_return;
            }
            const qint64 end = lowest > 0 ? lowest - 1 : kFillSeqs;
            const qint64 begin = clipBelow(conv, loaded, end, end >= kFillSeqs ? end - kFillSeqs + 1 : 1);
            const QList<TextMessage> page = co_await api->pullSeqRange(conv, begin, end);
            if (!self) co_return;
            pageFloor_.insert(conv, begin);
            notePaged(conv, begin, end);
            if (page.isEmpty() || !session_.mounted()) co_return;
            chat = ModelEdit::model(session_).thread(key);
            if (!chat) co_return;
            session_.setState([&] {
                mergeMessages(*chat, page);
                session_.model().replayThread(*chat);
            });
            if (begin == 1) {
                session_.remember();
                co_return;
            }
        }
        session_.remember();
    } catch (const ChatApiException&) {
        // The pages merged so far stay; the next save of the chats keeps them.
    }
}

void HomeHistory::hintNetwork() {
    if (!session_.mounted()) return;
    const qint64 now = Clock::now();
    if (netHintAt_ && now - *netHintAt_ < 12000) return;
    netHintAt_ = now;
    session_.toast(L(QStringLiteral("网络异常")));
}

} // namespace qz
