// Messages that come by pulling rather than by push: the recent history of every conversation,
// paging of the open chat, and back-fill of a group's past.

#include "home_session.h"

#include <algorithm>

#include "base/l10n.h"
#include "clock.h"
#include "chat/inbound.h"
#include "server/channel_api_records.h"

namespace qz {

namespace {
constexpr qint64 kPageSeqs = 40;
constexpr qint64 kFillSeqs = 80;
constexpr int kFillPasses = 25;

QSet<qint64> seqsOf(const Thread& chat) {
    QSet<qint64> out;
    out.reserve(int(chat.messages.size()));
    for (const TextMessage& m : chat.messages)
        if (m.seq() > 0) out.insert(m.seq());
    return out;
}
} // namespace

QCoro::Task<void> HomeSession::pullHistory(bool quiet) {
    co_await fetchHistory(quiet);
}

QCoro::Task<bool> HomeSession::fetchHistory(bool quiet) {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const ChatHistory history = co_await api->recentMessages();
        if (!self || !mounted()) co_return true;
        if (history.messages.isEmpty() && history.revokedIDs.isEmpty() && history.conversationIDs.isEmpty()) co_return true;
        applyHistory(history);
        if (!model_.pendingWipes.isEmpty()) {
            co_await inbound().flushWipes();
            if (!self) co_return true;
        }
        if (model_.needReload) {
            model_.needReload = false;
            co_await reload();
            if (!self) co_return true;
        }
        if (Thread* open = active(); open && watching(*open)) {
            const QString openKey = open->key();
            co_await markSeen(openKey);
            if (!self) co_return true;
        }
        co_await applyCursors();
        if (!self) co_return true;
        co_await applyAutoDelete();
    } catch (const ChatApiException&) {
        if (self && !quiet) hintNetwork();
        co_return false;
    }
    co_return true;
}

bool HomeSession::applyHistory(const ChatHistory& history) {
    const quint64 before = revision_;
    for (const QString& id : history.conversationIDs) ensureThreadFromConversation(id);
    // Deleted for me: gone from wherever it is. Recalled: only where its notice is rightful.
    QSet<QString> recalled;
    for (const RevokeNotice& n : history.recalls) recalled.insert(n.clientMsgID);
    for (const QString& id : history.revokedIDs)
        if (!recalled.contains(id) && model_.drop(id)) {
            ++revision_;
            if (replyTo && replyTo->clientMsgID() == id) replyTo.reset();
        }
    for (const RevokeNotice& n : history.recalls) inbound().applyRecall(n);
    for (const TextMessage& m : history.messages) inbound().stage(m, false);
    // A pull that brought nothing new repaints nothing and writes nothing.
    if (revision_ == before) return false;
    setState();
    remember();
    return true;
}

void HomeSession::ensureThreadFromConversation(const QString& conversationID) {
    if (conversationID.startsWith(QLatin1String("sg_"))) {
        const QString groupID = conversationID.mid(3);
        if (groupID.isEmpty() || model_.leftGroups.contains(groupID)) return;
        const QString key = threadKeyOf(groupID, true);
        if (!model_.threads.find(key)) {
            model_.threads.put(Thread(groupID, true, groupID));
            ++revision_;
        }
        return;
    }
    if (!conversationID.startsWith(QLatin1String("si_"))) return;
    const QStringList parts = conversationID.split(QLatin1Char('_'));
    if (parts.size() < 3) return;
    const QString& me = session_.userID;
    // A user ID may hold "_": when I am the first party the peer is everything after me.
    const QString peer = parts[1] == me ? parts.mid(2).join(QLatin1Char('_')) : parts[1];
    if (peer.isEmpty()) return;
    if (peer == me) {
        ensureSaved();
        return;
    }
    if (model_.erased.contains(peer) || blocked.contains(peer)) return;
    const QString key = threadKeyOf(peer, false);
    Thread* chat = model_.threads.find(key);
    if (!chat) {
        chat = &model_.threads.put(Thread(peer, false, friendTitle(peer)));
        ++revision_;
    }
    if (chat->dismissedAt <= 0 && chat->hidden) {
        chat->hidden = false;
        ++revision_;
    }
}

void HomeSession::ensureSaved() {
    const QString key = threadKeyOf(session_.userID, false);
    Thread* chat = model_.threads.find(key);
    if (!chat) {
        chat = &model_.threads.put(Thread(session_.userID, false, QString()));
        ++revision_;
    }
    // The title follows the language.
    if (const QString title = L(QStringLiteral("收藏夹")); chat->title != title) {
        chat->title = title;
        ++revision_;
    }
    if (chat->dismissedAt <= 0 && chat->hidden) {
        chat->hidden = false;
        ++revision_;
    }
}

void HomeSession::mergeMessages(Thread& chat, const QList<TextMessage>& page) {
    // What a wipe removed stays removed, also when a page brings it back (the server's copy is
    // only cleared once the wipe reached it). Messages without a time are kept, as by the wipe.
    const qint64 wipe = chat.isGroup ? 0 : chat.wipeAt;
    for (const TextMessage& m : page) {
        if (m.clientMsgID().isEmpty()) continue;
        if (wipe >= 1 && m.sendTime() >= 1 && m.sendTime() < wipe) continue;
        const int at = ChatModel::indexOfId(chat, m.clientMsgID());
        if (at < 0) {
            chat.messages.append(m);
        } else if (model_.mayMerge(chat.messages[at], m)) {
            chat.messages[at] = ChatModel::mergeKept(chat.messages[at], m);
        }
        // else: another sender reusing the ID; the kept message stays as it is.
    }
    std::stable_sort(chat.messages.begin(), chat.messages.end(),
                     [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
}

bool HomeSession::pageCovered(const QString& conversationID, const QSet<qint64>& loaded, qint64 seq) const {
    if (loaded.contains(seq)) return true;
    for (const auto& [begin, end] : pageAsked_.value(conversationID))
        if (seq >= begin && seq <= end) return true;
    return false;
}

qint64 HomeSession::runFloor(const QString& conversationID, const QSet<qint64>& loaded, qint64 from) const {
    qint64 f = from;
    while (f > 1 && pageCovered(conversationID, loaded, f - 1)) --f;
    return f;
}

qint64 HomeSession::runCeiling(const QString& conversationID, const QSet<qint64>& loaded, qint64 from) const {
    qint64 c = from;
    while (pageCovered(conversationID, loaded, c + 1)) ++c;
    return c;
}

qint64 HomeSession::clipBelow(const QString& conversationID, const QSet<qint64>& loaded, qint64 end, qint64 begin) const {
    // A range that reaches down into what is already there stops above it.
    for (qint64 s = end - 1; s >= begin; --s)
        if (pageCovered(conversationID, loaded, s)) return s + 1;
    return begin;
}

void HomeSession::notePaged(const QString& conversationID, qint64 begin, qint64 end) {
    pageAsked_[conversationID].append({begin, end});
}

QCoro::Task<int> HomeSession::loadNeighbor(qint64 seq, bool older) {
    Thread* chat = active();
    if (!chat) co_return 0;
    // Busy is not the end of the history: the view may ask again.
    if (paging) co_return 2;
    if (seq <= 0) co_return 0;
    if (isChannelThread(*chat)) {
        const QString key = chat->key();
        const int result = co_await loadChannelNeighbor(key, seq, older);
        co_return result;
    }
    const QSet<qint64> loaded = seqsOf(*chat);
    if (loaded.isEmpty()) co_return 0;
    const QString key = chat->key();
    const QString conv = conversationOf(*chat);
    // Pages go on from the seq the view passes, across what is loaded or was asked for already:
    // a gap (more than one pull's worth arrived while away, a jump window) is filled before
    // paging goes further, and a newer page starts at the view's edge, not above the newest.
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
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    paging = true;
    QList<TextMessage> page;
    try {
        page = co_await api->pullSeqRange(conv, begin, end);
    } catch (const ChatApiException&) {
        if (self) paging = false;
        co_return 2;
    } catch (...) {
        if (self) paging = false;
        throw;
    }
    if (!self) co_return 0;
    if (older) pageFloor.insert(conv, begin);
    else pageCeiling.insert(conv, end);
    notePaged(conv, begin, end);
    paging = false;
    Thread* target = model_.threads.find(key);
    if (!mounted() || !target) co_return 0;
    if (page.isEmpty()) co_return older && begin > 1 ? 2 : 0;
    setState([&] {
        mergeMessages(*target, page);
        model_.replayThread(*target);
    });
    remember();
    co_return 1;
}

QCoro::Task<void> HomeSession::fillGroupPast(QString groupID) {
    const QString key = threadKeyOf(groupID, true);
    if (!model_.threads.find(key)) co_return;
    const QString conv = QStringLiteral("sg_") + groupID;
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    try {
        for (int pass = 0; pass < kFillPasses; ++pass) {
            if (!self || !mounted()) co_return;
            Thread* chat = model_.threads.find(key);
            if (!chat) co_return;
            const QSet<qint64> loaded = seqsOf(*chat);
            // Below the newest run first: a gap under the newest messages before the far past.
            const qint64 top = loaded.isEmpty() ? 0 : *std::max_element(loaded.begin(), loaded.end());
            const qint64 lowest = top > 0 ? runFloor(conv, loaded, top) : 0;
            if (lowest == 1) {
                pageFloor.insert(conv, 1);
                co_return;
            }
            const qint64 end = lowest > 0 ? lowest - 1 : kFillSeqs;
            const qint64 begin = clipBelow(conv, loaded, end, end >= kFillSeqs ? end - kFillSeqs + 1 : 1);
            const QList<TextMessage> page = co_await api->pullSeqRange(conv, begin, end);
            if (!self) co_return;
            pageFloor.insert(conv, begin);
            notePaged(conv, begin, end);
            if (page.isEmpty() || !mounted()) co_return;
            chat = model_.threads.find(key);
            if (!chat) co_return;
            setState([&] {
                mergeMessages(*chat, page);
                model_.replayThread(*chat);
            });
            if (begin == 1) {
                remember();
                co_return;
            }
        }
        remember();
    } catch (const ChatApiException&) {
        // The pages merged so far stay; the next save of the chats keeps them.
    }
}

void HomeSession::hintNetwork() {
    if (!mounted()) return;
    const qint64 now = Clock::now();
    if (netHintAt_ && now - *netHintAt_ < 12000) return;
    netHintAt_ = now;
    toast(L(QStringLiteral("网络异常")));
}

} // namespace qz
