// Channels beside the chats: the one sync pass at a time against the channel service, the
// channels cache, the channel chats themselves, reading them, and posting text and corrections as
// the channel's owner.

#include "home_session.h"

#include <QCoro/QCoroSignal>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/home_history.h"
#include "chat/home_store.h"
#include "chat/mention_book.h"
#include "chat/mention_draft.h"
#include "chat/navigation.h"
#include "chat/side_pages.h"
#include "chat/text_send.h"
#include "clock.h"
#include "server/channel_api.h"
#include "server/friendly_error.h"

namespace qz {

namespace {

// The wait also lets the current pass end: syncChannels returns at once while channelSyncRun_ is
// set, so a rerun called directly from inside a pass would be dropped.
constexpr qint64 kRerunMs = 300;
// One hour in milliseconds, which is why canEditChannelPost brings the send time to milliseconds
// with asMs first.
constexpr qint64 kChannelEditWindowMs = 3600000;

// Positive values below 10^12 are taken as seconds: 1700000000 becomes 1700000000000, while
// 1700000000000 passes unchanged. Zero and negative values also pass unchanged, so a caller can
// still test for a missing time with at > 0.
qint64 asMs(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }

// The owner's delete of a channel leaves every subscriber's entry behind; each tells the server it
// let go. Nobody waits for it and a failure changes nothing.
QCoro::Task<void> leaveQuietly(Session session, QString channelID) {
    // Session and ID are taken by value, so this detached coroutine owns what it needs and does
    // not depend on the HomeSession that started it.
    ChannelApi api(std::move(session));
    try {
        co_await api.leave(channelID);
    } catch (const std::exception&) {
    }
}

} // namespace

// Gives coroutines a signal to await for the end of a pass. Q_OBJECT in a source file needs the
// .moc include at the end of this file.
class ChannelRunDone : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// State of one sync pass, shared between the session and the coroutines waiting on it. The shared
// pointer keeps the signal object alive for a waiter after the session has dropped its own
// reference.
struct HomeSession::ChannelRun {
    ChannelRunDone signal;
    // Set before done is emitted, so that somebody who still holds the run can tell that the
    // signal has already gone and must not be awaited.
    bool finished = false;
};

// The post of an uploaded file in a channel I own: stored, placed into its chat, kept in the media
// cache. A refusal throws, and the media sender fails the entry.
QCoro::Task<void> postChannelFile(QPointer<HomeSession> self, HomeSession::MediaJob job, QString url, qint64 width,
                                  qint64 height) {
    // A session or chat that has gone ends this quietly, without an exception, so it does not
    // count as a refusal.
    if (!self) co_return;
    const Thread* chat = self->model().threads.find(job.key);
    if (!chat) co_return;
    const TextMessage& m = job.message;
    PostMedia media;
    media.url = url;
    media.name = job.name;
    // A size below 1 means it was not given, and the bytes in memory are counted instead: size 0
    // with 2048 bytes held gives 2048.
    media.size = job.size >= 1 ? job.size : job.bytes.size();
    media.seconds = m.mediaSeconds();
    media.width = width;
    media.height = height;
    media.albumID = m.mediaAlbumID();
    media.albumIndex = m.mediaAlbumIndex();
    media.albumCount = m.mediaAlbumCount();
    ChannelApi api(self->session());
    // Taken out before the await, because chat points into the model and the model may change
    // while the request runs. Afterwards the thread is looked up again by job.key.
    const QString channelID = chat->id;
    const QString cid = m.clientMsgID();
    const QString caption = m.text();
    const ChannelPost post = co_await api.post(channelID, cid, job.kind, caption, media);
    if (!self || !self->mounted()) co_return;
    // The chat may have been removed during the request. Then nothing is placed, but the file is
    // still kept and the state still saved.
    self->setState([&] {
        if (Thread* c = self->model().threads.find(job.key)) self->placeChannelPost(*c, post);
    });
    HomeSession::detach(DownloadCenter::instance().keepLocal(url, job.bytes, job.name, job.path, job.size));
    self->remember();
}

// Installs the callbacks through which chat views and side pages reach channels. The chat actions
// read model_.activeKey when they run, not when they are wired, so they act on the chat open at
// that moment; with none open they pass an empty key.
void HomeSession::wireChannels() {
    // A scanned or pasted channel invite opens the channel (or its preview).
    openChannelInvite = [this](const QString& code) { detach(openChannelRef(QString(), code)); };
    ownsChannel = [this](const QString& channelID) { return channels_.owns(channelID); };
    postChannelMedia = [this](MediaJob job, QString url, qint64 width, qint64 height) {
        return postChannelFile(this, std::move(job), std::move(url), width, height);
    };
    // Deleting, reacting, unpinning and the pin bar's jump in the open channel chat.
    channelActions.deletePosts = [this](QList<TextMessage> posts) {
        return deleteChannelPosts(model_.activeKey.value_or(QString()), std::move(posts));
    };
    channelActions.react = [this](TextMessage message, QString emoji) {
        return reactChannel(model_.activeKey.value_or(QString()), std::move(message), std::move(emoji));
    };
    // Pinning and unpinning share one call: sequence 0 names no post and takes the pin away.
    channelActions.unpin = [this] { return pinChannelPost(model_.activeKey.value_or(QString()), 0); };
    channelActions.jumpTo = [this](qint64 seq) { return jumpToChannelPost(model_.activeKey.value_or(QString()), seq); };
    // Hands out a copy, because the pointer from channelSource would not have to outlast the next
    // change to the channel lists.
    channelActions.source = [this](const TextMessage& message) -> std::optional<ChannelInfo> {
        const ChannelInfo* c = channelSource(message);
        return c ? std::optional<ChannelInfo>(*c) : std::nullopt;
    };
    // Alert keys, info pages and the media viewer reach channels through these.
    sidePages().routeHooks.openChannelRef = [this](const QString& channelID) { detach(openChannelRef(channelID)); };
    // Joined channels are asked first and previews second; an ID in neither gives nullopt, which
    // is how the caller learns that the channel is not known here.
    sidePages().routeHooks.channelOf = [this](const QString& channelID) -> std::optional<ChannelRights> {
        const ChannelInfo* c = channels_.channels.find(channelID);
        if (!c) {
            const auto it = channels_.previews.constFind(channelID);
            if (it == channels_.previews.constEnd()) return std::nullopt;
            c = &*it;
        }
        return ChannelRights{c->mine(), c->forward};
    };
    sidePages().routeHooks.afterChannelInfo = [this](Thread chat, std::any result) {
        return afterChannelInfo(chat.key(), channelPageResultOf(result));
    };
}

// ---- the sync

bool HomeSession::keepsChannels() const { return !channels_.channels.isEmpty(); }

bool HomeSession::keepsChannel(const QString& channelID) const { return channels_.channels.contains(channelID); }

// Starts a pass unless one is running; a call during a pass is dropped, not queued. The run is
// stored before the coroutine starts, because a QCoro task begins executing inside the call and
// may even finish there, and it compares itself with channelSyncRun_.
void HomeSession::syncChannels() {
    if (channelSyncRun_ || !mounted()) return;
    auto run = std::make_shared<ChannelRun>();
    channelSyncRun_ = run;
    detach(runChannelSync(this, run));
}

QCoro::Task<void> HomeSession::runChannelSync(QPointer<HomeSession> self, std::shared_ptr<ChannelRun> run) {
    // Exceptions stop here so that the lines below still run; otherwise channelSyncRun_ would stay
    // set, blocking later passes, and waiters would hang.
    try {
        co_await self->syncChannelsOnce();
    } catch (const std::exception&) {
    }
    // The session's run is released before waiters wake, so a waiter that calls syncChannels gets
    // a new pass. The self check covers a session destroyed during the request.
    if (self && self->channelSyncRun_ == run) self->channelSyncRun_.reset();
    run->finished = true;
    Q_EMIT run->signal.done();
}

// Joins the pass under way or starts one, then waits for its end. Success is not reported, and a
// joined pass may have sent its request before this call, so callers look their channel up again
// afterwards and fall back on the record they hold.
QCoro::Task<void> HomeSession::syncChannelsWait() {
    syncChannels();
    const std::shared_ptr<ChannelRun> run = channelSyncRun_;
    if (!run || run->finished) co_return;
    co_await qCoro(&run->signal, &ChannelRunDone::done);
}

QCoro::Task<void> HomeSession::syncChannelsOnce() {
    QPointer<HomeSession> self(this);
    // Joins and leaves raise gen. Comparing it after the await shows whether the membership
    // changed while the request was out.
    const quint64 gen = channels_.gen;
    QMap<QString, qint64> vers;
    // Versions are sent for held channels alone. A held channel without a version is left out too,
    // and that makes the server send it whole.
    for (auto it = channels_.vers.cbegin(); it != channels_.vers.cend(); ++it)
        if (channels_.channels.contains(it.key())) vers.insert(it.key(), it.value());
    ChannelApi api(session_);
    ChannelSync result;
    try {
        result = co_await api.sync(vers);
    } catch (const std::exception&) {
        // A failed request leaves channels, versions and chats as they were; the next call of
        // syncChannels asks again from the same versions.
        co_return;
    }
    if (!self || !mounted() || ended) co_return;
    if (channels_.gen != gen) {
        // A local join or leave came after this request: its answer may not know of it.
        Clock::singleShot(kRerunMs, this, [this] {
            if (mounted()) syncChannels();
        });
        co_return;
    }
    const QSet<QString> gone(result.gone.cbegin(), result.gone.cend());
    bool changed = false;
    bool rerun = false;
    QString toastText;
    std::optional<std::pair<ChannelInfo, TextMessage>> alert;
    // IDs the answer lists as joined. The answer has to name the full membership, since a held
    // channel missing here is forgotten below: with A and B held and just A returned, B goes.
    QSet<QString> returned;
    setState([&] {
        for (const ChannelInfo& c : result.channels) {
            // An entry that is not joined is skipped before it is counted as returned, so a held
            // copy of it is dropped as well.
            if (!isChannelID(c.id) || !c.joined()) continue;
            returned.insert(c.id);
            // The comparisons with the held record have to come before put, which replaces that
            // record.
            const ChannelInfo* held = channels_.channels.find(c.id);
            // A channel without a stored version is new to this device or being fetched whole, so
            // its posts raise no alert.
            const bool known = held && channels_.vers.contains(c.id);
            const bool roleFlip = held && held->mine() != c.mine();
            if (!held || held->toJson() != c.toJson()) changed = true;
            channels_.channels.put(c);
            channels_.previews.remove(c.id);
            Thread& chat = channelThread(c);
            const bool reset = result.resets.contains(c.id);
            const QList<ChannelPost> posts = result.posts.value(c.id);
            if (!posts.isEmpty()) {
                changed = true;
                const std::optional<TextMessage> newest = applyChannelPosts(chat, c, posts, reset);
                // A new post in a subscribed channel brings a hidden or dismissed chat back, even
                // when muted. The alert is overwritten by later channels, so three unmuted
                // channels with news give one alert, for the last of them.
                if (newest && known && !c.mine()) {
                    chat.hidden = false;
                    chat.dismissedAt = 0;
                    if (!c.muted) alert = std::make_pair(c, *newest);
                }
            } else if (reset) {
                changed = true;
                applyChannelPosts(chat, c, {}, true);
            }
            channels_.vers.insert(c.id, c.ver);
            if (roleFlip) {
                // The next pass fetches the channel whole: its posts now show under another sender.
                channels_.vers.remove(c.id);
                rerun = true;
            }
            // The owner, or somebody looking at the chat right now, has nothing unread. Otherwise
            // the server's count is taken, but the read position moves forward only: local 40 and
            // server 35 stays 40.
            if (c.mine() || (foreground && viewing(chat))) {
                chat.unread = 0;
            } else {
                chat.unread = c.unread;
                chat.readSeq = std::max(chat.readSeq, c.read);
            }
        }
        // A list of IDs taken beforehand, because forgetChannel removes entries from channels_
        // during the loop.
        const QStringList held = channels_.channels.ids();
        for (const QString& id : held) {
            if (returned.contains(id)) continue;
            changed = true;
            // Has to be tested before forgetChannel, which clears activeKey. At most one chat is
            // active, so one toast text is enough.
            if (model_.activeKey == threadKeyOf(id, false))
                toastText = gone.contains(id) ? L(QStringLiteral("这个频道已被博主删除")) : L(QStringLiteral("你已不在这个频道里"));
            forgetChannel(id);
        }
    });
    for (const QString& id : result.gone) detach(leaveQuietly(session_, id));
    if (rerun)
        Clock::singleShot(kRerunMs, this, [this] {
            if (mounted()) syncChannels();
        });
    if (changed) {
        remember();
        syncBadge();
    }
    if (!toastText.isEmpty()) toast(toastText);
    // Looked up after the removals above, so a chat that has just been forgotten is not marked as
    // seen.
    if (Thread* open = active(); open && isChannelThread(*open) && watching(*open)) setState([&] { markSeen(*open); });
    if (alert) {
        const auto& [channel, message] = *alert;
        const QString body = message.isMedia() ? message.mediaLabel() : message.text();
        alertCenter_->fireAlert(body, threadKeyOf(channel.id, false), channel.title(), channel.face, channel.title());
    }
}

// ---- channel chats

Thread& HomeSession::channelThread(const ChannelInfo& channel) {
    // Channel threads are keyed as non-group chats, in the "u:" form that afterChannelInfo takes
    // apart. The thread is created when missing, and title and face are refreshed on each call.
    const QString key = threadKeyOf(channel.id, false);
    Thread* chat = model_.threads.find(key);
    if (!chat) chat = &model_.threads.put(Thread(channel.id, false, channel.title()));
    chat->title = channel.title();
    chat->face = channel.face;
    chat->baseAt = channel.joined() ? channel.joinedAt : 0;
    // A subscription's mute lives on the server; an owner's or a preview's is this device's own.
    if (channel.role == QLatin1String("sub")) chat->muted = channel.muted;
    model_.nicknames.insert(channel.id, channel.title());
    return *chat;
}

const ChannelInfo* HomeSession::channelOf(const Thread& chat) const {
    if (!isChannelThread(chat)) return nullptr;
    // The pointer leads into channels_, so code that goes on past an await or changes the lists
    // has to copy the record first.
    return channels_.of(chat.id);
}

std::optional<TextMessage> HomeSession::applyChannelPosts(Thread& chat, const ChannelInfo& channel,
                                                          const QList<ChannelPost>& posts, bool reset) {
    // Code here that changes a chat's messages also raises the history revision; a new place that
    // edits messages needs the same call.
    history().bumpRevision();
    return channels_.applyPosts(chat, channel, posts, reset, session_.userID);
}

void HomeSession::placeChannelPost(Thread& chat, const ChannelPost& post) {
    history().bumpRevision();
    channels_.placePost(chat, post, session_.userID);
}

// Removes the channel, its thread and its alerts from this device without telling the server.
// Callers run it inside setState and decide themselves whether to save.
void HomeSession::forgetChannel(const QString& channelID) {
    channels_.forget(channelID);
    const QString key = threadKeyOf(channelID, false);
    // The reply, the edit and the picked posts belong to the open chat, so they go with it and do
    // not carry over to the next one.
    if (model_.activeKey == key) {
        model_.activeKey.reset();
        nav().chatShown = false;
        nav().editing.reset();
        replyTo.reset();
        nav().picked.clear();
    }
    model_.threads.remove(key);
    history().bumpRevision();
    bridgeClearAlerts(key);
    if (alertCenter_->banner && alertCenter_->banner->key == key) alertCenter_->dismissBanner();
}

QCoro::Task<void> HomeSession::markChannelSeen(QString key) {
    QPointer<HomeSession> self(this);
    Thread* chat = model_.threads.find(key);
    if (!chat) co_return;
    // The local count drops at once, for previews and owned channels too. Only subscriptions go on
    // to report a position to the server.
    if (chat->unread != 0) setState([chat] { chat->unread = 0; });
    const ChannelInfo* held = channels_.channels.find(chat->id);
    if (!held || held->mine()) co_return;
    qint64 top = 0;
    // The highest sequence loaded is the read position. With 12 stored and posts up to 15, 15 is
    // stored and sent; with an empty chat top stays 0 and no request is made.
    for (const TextMessage& m : chat->messages) top = std::max(top, m.seq());
    if (held->read >= top) co_return;
    const QString id = chat->id;
    // Stored before the request, so calling this again meanwhile stops at the check above. Held
    // must not be used after put replaces its record.
    channels_.channels.put(held->copyWith(std::nullopt, top, std::nullopt, 0));
    saveChannels();
    ChannelApi api(session_);
    try {
        co_await api.read(id, top);
        if (!self) co_return;
        tellRead(key, top);
    } catch (const ChatApiException&) {
        // The local position stays; the next read sends it again.
    }
}

// ---- the cache

void HomeSession::restoreChannels() {
    channels_.restore(LocalStore::readChannels(session_.userID));
    // Built from the restored state rather than from the text on disk, so that saveChannels
    // compares two results of the same serializer and does not rewrite an unchanged cache.
    channelsText_ = toJsonText(channels_.cacheJson());
}

void HomeSession::saveChannels() {
    // Before the cache was read, a write would replace the account's channels with none.
    if (!store_->restored() || closed_) return;
    // The whole cache is serialized and compared with the last stored text, so calls without a
    // change cost no write.
    const Json cache = channels_.cacheJson();
    QString text = toJsonText(cache);
    if (text == channelsText_) return;
    // The store keeps a value it could not write and writes it again with the next change, so
    // the text counts as written once the store has it.
    LocalStore::saveChannels(session_.userID, cache);
    channelsText_ = std::move(text);
}

// ---- posting and correcting as the owner

QCoro::Task<void> HomeSession::sendChannelText(QString key, QString text) {
    QPointer<HomeSession> self(this);
    Thread* chat = model_.threads.find(key);
    // A missing chat gives a null channel, so passing the check below also proves that chat is not
    // null.
    const ChannelInfo* channel = chat ? channels_.channels.find(chat->id) : nullptr;
    if (!channel || !channel->mine()) {
        toast(L(QStringLiteral("只有博主可以发内容")));
        co_return;
    }
    const QStringList chunks = splitOstrelText(text);
    // The draft goes before the first request. From then on the text lives in the pending entries,
    // and a refused part stays in the chat marked as failed.
    setState([&] { clearSentDraft(*chat); });
    remember();
    // Parts go out one after another, each waiting for the one before, which keeps their order. A
    // part refused with ChatApiException does not stop the rest; losing the session or the chat
    // does.
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (!self || !mounted()) co_return;
        chat = model_.threads.find(key);
        if (!chat) co_return;
        TextMessageFields f;
        // The part's index goes into both the ID and the send time, and insertByTime places the
        // part by that time.
        f.clientMsgID = pendingId(i);
        f.sendID = session_.userID;
        f.text = chunks[i];
        f.sendTime = model_.afterWipe(chat, i);
        f.localStatus = QStringLiteral("pending");
        const TextMessage pending(std::move(f));
        setState([&] {
            ChatModel::insertByTime(*chat, pending);
            history().bumpRevision();
        });
        remember();
        co_await dispatchChannelText(key, pending);
    }
}

QCoro::Task<void> HomeSession::dispatchChannelText(QString key, TextMessage message) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    if (!chat) co_return;
    ChannelApi api(session_);
    const QString channelID = chat->id;
    const QString cid = message.clientMsgID();
    const QString kind = QStringLiteral("text");
    const QString text = message.text();
    try {
        // The client ID travels with the post and is also the handle by which the failure branch
        // finds the pending entry again.
        const ChannelPost post = co_await api.post(channelID, cid, kind, text);
        if (!self || !mounted()) co_return;
        setState([&] {
            if (Thread* c = model_.threads.find(key)) placeChannelPost(*c, post);
        });
        remember();
    } catch (const ChatApiException& e) {
        if (!self || !mounted()) co_return;
        setState([&] {
            Thread* c = model_.threads.find(key);
            // Searched by ID because positions may have shifted during the request. An entry that
            // has gone gives -1 and is left alone.
            const int at = c ? ChatModel::indexOfId(*c, cid) : -1;
            if (at >= 0) c->messages[at] = c->messages[at].copyWith({.localStatus = QStringLiteral("failed")});
            history().bumpRevision();
        });
        remember();
        toast(e.message());
        // A restriction is recognised by the wording of the error, so isRestrictionText has to
        // keep up with the server's messages.
        if (isRestrictionText(e.message())) detach(checkStanding(true));
    }
}

bool HomeSession::canEditChannelPost(const Thread& chat, const TextMessage& message) const {
    const ChannelInfo* channel = channels_.channels.find(chat.id);
    if (!isChannelThread(chat) || !channel || !channel->mine()) return false;
    // A post that is pending or failed has no sequence on the server yet, and the edit request
    // names its post by sequence.
    if (message.seq() < 1 || !message.localStatus().isEmpty()) return false;
    if (message.mediaKind() == QLatin1String("voice")) return false;
    if (!message.isMedia() && message.text().trimmed().isEmpty()) return false;
    const qint64 at = asMs(message.sendTime());
    // The limit is inclusive: at 3600000 ms the post can still be edited, one millisecond later it
    // cannot. A missing send time is refused.
    return at > 0 && Clock::now() - at <= kChannelEditWindowMs;
}

QCoro::Task<void> HomeSession::commitChannelEdit(QString key, TextMessage message) {
    QPointer<HomeSession> self(this);
    const QString text = nav().draft().text().trimmed();
    const Thread* chat = model_.threads.find(key);
    // Checked again on commit, because the hour may run out while the editor is open.
    if (!chat || !canEditChannelPost(*chat, message)) {
        toast(L(QStringLiteral("发出超过 1 小时，不能再修改")));
        cancelEdit();
        co_return;
    }
    // Leaves the editor open with its text, since nothing is sent and nothing was refused.
    if (editSaysNothing(message, text)) co_return;
    const QString channelID = chat->id;
    // Set for the length of the request and cleared on the last line, which success and a
    // ChatApiException both reach.
    setState([&] { sendingMedia = true; });
    ChannelApi api(session_);
    try {
        const qint64 seq = message.seq();
        const ChannelPost post = co_await api.edit(channelID, seq, text);
        if (self && mounted()) {
            setState([&] {
                if (Thread* c = model_.threads.find(key)) {
                    placeChannelPost(*c, post);
                    c->draft.clear();
                }
                nav().editing.reset();
                editHeld_.reset();
                // The visible input is emptied only while this chat is still open; after a switch
                // during the request it holds another chat's text.
                if (model_.activeKey == key) nav().draft().setText(QString());
            });
            remember();
        }
    } catch (const ChatApiException& e) {
        // Editing state and draft stay as they are, so the correction can be sent again.
        toastFailure(self, e);
    }
    if (self && mounted()) setState([&] { sendingMedia = false; });
}

} // namespace qz

#include "home_session_channels.moc"
