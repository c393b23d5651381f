// An open channel chat beyond the sync: the posts scrolled past counted in batches, the view
// counts kept fresh, reaction chips and the pin bar, pinning, reacting, paging and jumping to a post.

#include "chat/channels.h"

#include <algorithm>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "clock.h"
#include "server/channel_api.h"

namespace qz {

namespace {
// Counts the posts a reader has seen, keeps view numbers fresh, and pages, jumps, pins and reacts
// in a channel chat. Seen posts gather in channels_ until one timer fires and flushViews reports
// them, while refreshViews only asks for numbers; both hand the reply to applyViews. Paging and
// jumping fetch a page and merge it through applyChannelPosts with the reset flag off. The session
// or the chat may go away during a request, so self is tested and the chat is found again by key
// before its posts are changed.
constexpr qint64 kViewsBatchMs = 1200;
constexpr qint64 kViewsRefreshMs = 15000;
constexpr int kViewsChunk = 100;
constexpr int kViewsAsked = 200;
} // namespace

// ---- views

void Channels::sawChannelPost(const QString& channelID, qint64 seq) {
    if (channelID.isEmpty() || seq < 1) return;
    // A post noted before gives false here, so scrolling over it again starts no timer.
    if (!channels_.noteSeen(channelID, seq)) return;
    // A running timer is left alone, so the first post sets the deadline and steady scrolling
    // cannot push it back: posts seen at 0, 500 and 1100 ms go out together at 1200 ms.
    if (viewsTimer_ && viewsTimer_->isActive()) return;
    if (!viewsTimer_) {
        viewsTimer_ = new Timer(this);
        viewsTimer_->setSingleShot(true);
        connect(viewsTimer_, &Timer::timeout, this, [this] { detachTask(flushViews()); });
    }
    viewsTimer_->start(kViewsBatchMs);
}

QCoro::Task<void> Channels::flushViews() {
    QPointer<ChatCore> self(&session_);
    // Stopped first, so that a direct call is not followed by the timer's own flush.
    if (viewsTimer_) viewsTimer_->stop();
    QList<std::pair<QString, QList<qint64>>> batches;
    const QHash<QString, QSet<qint64>> pending = channels_.takePendingViews();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QList<qint64> seqs(it->cbegin(), it->cend());
        if (seqs.isEmpty()) continue;
        std::sort(seqs.begin(), seqs.end());
        batches.append({it.key(), seqs});
    }
    const Session session = session_.session();
    for (const auto& [channelID, seqs] : batches) {
        // 250 posts go out as chunks of 100, 100 and 50. A chunk that fails gives back only its
        // own posts, and the loop goes on with the next.
        for (qsizetype from = 0; from < seqs.size(); from += kViewsChunk) {
            const QList<qint64> chunk = seqs.mid(from, kViewsChunk);
            ChannelApi api(session);
            const QList<qint64> none;
            try {
                // The first list holds posts to count as seen, the second those whose numbers are
                // merely wanted; refreshViews fills only the second, so refreshing does not raise
                // a count.
                const QMap<qint64, qint64> counts = co_await api.views(channelID, chunk, none);
                if (!self) co_return;
                applyViews(channelID, counts);
            } catch (const ChatApiException&) {
                if (!self) co_return;
                // Not counted: these go out again when they are next seen.
                channels_.unsend(channelID, chunk);
            }
        }
    }
}

QCoro::Task<void> Channels::refreshViews(QString key, bool force) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !channelOf(*chat)) co_return;
    const QString channelID = chat->id();
    const qint64 now = Clock::now();
    // Unless forced, a channel is asked about at most once in 15 s: after a request at 100000 ms,
    // a call at 110000 returns and one at 115000 goes through.
    if (!force && now - channels_.viewsAskedAt().value(channelID, 0) < kViewsRefreshMs) co_return;
    // Noted before the request rather than after it, so calls made meanwhile are held back too,
    // and a failed request also waits out its interval.
    channels_.noteViewsAsked(channelID, now);
    QList<qint64> seqs;
    for (const TextMessage& m : chat->messages())
        if (m.seq() > 0) seqs << m.seq();
    std::sort(seqs.begin(), seqs.end());
    // The list is sorted upwards, so cutting from the front keeps the newest: of 350 posts the
    // first 150 are skipped and the last 200 asked about.
    if (seqs.size() > kViewsAsked) seqs = seqs.mid(seqs.size() - kViewsAsked);
    if (seqs.isEmpty()) co_return;
    ChannelApi api(session_.session());
    const QList<qint64> none;
    try {
        const QMap<qint64, qint64> counts = co_await api.views(channelID, none, seqs);
        if (!self) co_return;
        applyViews(channelID, counts);
    } catch (const ChatApiException&) {
    }
}

void Channels::applyViews(const QString& channelID, const QMap<qint64, qint64>& counts) {
    const Thread* chat = session_.model().thread(threadKeyOf(channelID, false));
    // The chat may have been removed while the counts were on their way; they are then dropped.
    if (!session_.mounted() || counts.isEmpty() || !chat) return;
    const bool changed = channels_.applyViews(channelID, *chat, counts);
    // The state is announced as changed only when some count really moved, which spares a refresh
    // after a reply that brings nothing new.
    if (changed) session_.setState();
}

// ---- chips, pins and the source of a forward

QHash<QString, QList<ChannelChip>> Channels::channelChips(const Thread& chat) const {
    const ChannelInfo* channel = channelOf(chat);
    return channel ? channels_.chips(*channel) : QHash<QString, QList<ChannelChip>>();
}

QList<GroupPin> Channels::channelPins(const Thread& chat) const {
    const ChannelInfo* channel = channelOf(chat);
    return channel ? ChannelState::pins(chat, *channel) : QList<GroupPin>();
}

const ChannelInfo* Channels::channelSource(const TextMessage& message) const {
    // Only the chat now open is searched, so a post held in another channel chat gives null. The
    // pointer returned leads into the state and should not be kept across a change of it.
    const Thread* open = session_.model().activeKey() ? session_.model().thread(*session_.model().activeKey()) : nullptr;
    const ChannelInfo* channel = open ? channelOf(*open) : nullptr;
    if (!channel || ChatModel::indexOfId(*open, message.clientMsgID()) < 0) return nullptr;
    return channel;
}

// ---- paging and jumping

QCoro::Task<int> Channels::loadChannelNeighbor(QString key, qint64 seq, bool older) {
    // Returns 1 when the page brought posts the chat did not hold, 0 when it brought none or there
    // was nothing to load, and 2 when the request failed.
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    const ChannelInfo* channel = chat ? channelOf(*chat) : nullptr;
    if (!channel) co_return 0;
    qint64 lowest = 0;
    for (const TextMessage& m : chat->messages())
        if (m.seq() > 0 && (lowest == 0 || m.seq() < lowest)) lowest = m.seq();
    // Post 1 is the first of a channel, so once it is held nothing older can exist and no request
    // is made.
    if (older && lowest == 1) co_return 0;
    const QString channelID = chat->id();
    session_.setState([&] { session_.history().setPaging(true); });
    ChannelApi api(session_.session());
    ChannelPage page;
    try {
        if (older) {
            // Older pages continue from the oldest post held, not from seq: a chat holding 31 to
            // 60 asks for what lies before 31. The seq passed in counts only when the chat has no
            // stored post.
            const qint64 before = lowest > 0 ? lowest : seq;
            page = co_await api.posts(channelID, before);
        } else {
            page = co_await api.around(channelID, seq);
        }
    } catch (const ChatApiException&) {
        // Paging was switched on before the request, so each way out with the session still alive
        // must switch it off, or the chat would stay marked as loading.
        if (self) session_.setState([&] { session_.history().setPaging(false); });
        co_return 2;
    }
    if (!self) co_return 0;
    Thread* now = ModelEdit::model(session_).thread(key);
    const ChannelInfo* current = now ? channelOf(*now) : nullptr;
    if (!session_.mounted() || !current) {
        session_.setState([&] { session_.history().setPaging(false); });
        co_return 0;
    }
    // Collected before the merge, as afterwards the whole page would look held. With 30 held and
    // 29 gone, a page of 28, 29 and 30 gives fresh = 1.
    QSet<QString> held;
    for (const TextMessage& m : now->messages()) held.insert(m.clientMsgID());
    int fresh = 0;
    for (const ChannelPost& p : page.posts)
        if (!p.gone && !held.contains(p.id)) ++fresh;
    const ChannelInfo channelNow = *current;
    session_.setState([&] {
        applyChannelPosts(*now, channelNow, page.posts, false);
        session_.history().setPaging(false);
    });
    session_.remember();
    co_return fresh > 0 ? 1 : 0;
}

QCoro::Task<void> Channels::jumpToChannelPost(QString key, qint64 seq) {
    QPointer<ChatCore> self(&session_);
    // Searches by key anew on each call, so it can run both before and after the request without
    // keeping a pointer to the chat.
    auto find = [&]() -> QString {
        const Thread* chat = session_.model().thread(key);
        if (!chat) return {};
        for (const TextMessage& m : chat->messages())
            if (m.seq() == seq) return m.clientMsgID();
        return {};
    };
    QString id = find();
    if (id.isEmpty()) {
        const Thread* chat = session_.model().thread(key);
        if (!chat || !channelOf(*chat)) co_return;
        const QString channelID = chat->id();
        ChannelApi api(session_.session());
        ChannelPage page;
        try {
            page = co_await api.around(channelID, seq);
        } catch (const ChatApiException& e) {
            ChatCore::toastFailure(self, e);
            co_return;
        }
        if (!self || !session_.mounted()) co_return;
        Thread* now = ModelEdit::model(session_).thread(key);
        const ChannelInfo* channel = now ? channelOf(*now) : nullptr;
        if (!channel) co_return;
        const ChannelInfo copy = *channel;
        session_.setState([&] { applyChannelPosts(*now, copy, page.posts, false); });
        session_.remember();
        id = find();
    }
    // Still missing after the page around it was merged, the post is taken as deleted.
    if (id.isEmpty()) {
        session_.toast(L(QStringLiteral("这条内容已经被删除")));
        co_return;
    }
    Q_EMIT jumpAsked(id);
}

// ---- pinning and reacting

QCoro::Task<void> Channels::pinChannelPost(QString key, qint64 seq) {
    // Looks among the joined channels alone, so a preview cannot be pinned in. A seq below 1 takes
    // the pin away, as the toast further down shows.
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    const ChannelInfo* channel = chat ? channels_.channels().find(chat->id()) : nullptr;
    if (!channel || !channel->mine()) co_return;
    const QString channelID = channel->id;
    ChannelApi api(session_.session());
    try {
        const ChannelInfo updated = co_await api.pin(channelID, seq);
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            // The reply is the owner's view of the channel; a reply for another channel changes nothing.
            if (updated.id == channelID && updated.joined()) channels_.keep(updated);
        });
        session_.remember();
        session_.toast(seq >= 1 ? L(QStringLiteral("已置顶")) : L(QStringLiteral("已取消置顶")));
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
    }
}

QCoro::Task<void> Channels::reactChannel(QString key, TextMessage message, QString emoji) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    const ChannelInfo* channel = chat ? channelOf(*chat) : nullptr;
    if (!channel || message.seq() < 1) co_return;
    // channelOf also finds previews, which can be read but not reacted to.
    if (!channel->joined()) {
        session_.toast(L(QStringLiteral("加入频道后才能这样做")));
        co_return;
    }
    if (!channel->react) {
        session_.toast(L(QStringLiteral("博主关闭了表情回应")));
        co_return;
    }
    const QString channelID = channel->id;
    // My reaction from before the request, kept because markPost overwrites it with the reply's.
    const QString before = channels_.reacts().value(channelID).value(message.clientMsgID()).mine;
    ChannelApi api(session_.session());
    try {
        const qint64 seq = message.seq();
        const ChannelPost post = co_await api.react(channelID, seq, emoji);
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            channels_.markPost(channelID, post);
            // Noted only when the server now holds this emoji as mine and it was not mine already.
            // Going from none to a heart is noted; sending the heart again, or taking it back, is
            // not.
            if (post.my == emoji && emoji != before) {
                ModelEdit::model(session_).noteReaction(message.clientMsgID() + QLatin1Char('|') + emoji, Clock::now());
            }
        });
        saveChannels();
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
    }
}

} // namespace qz
