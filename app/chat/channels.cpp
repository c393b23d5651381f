// Channels beside the chats: the one sync pass at a time against the channel service, the
// channels cache, the channel chats themselves, reading them, and posting text and corrections as
// the channel's owner.

#include "chat/channels.h"

#include <QCoro/QCoroSignal>
#include <nlohmann/json.hpp>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_store.h"
#include "chat/media_sending.h"
#include "chat/mention_book.h"
#include "chat/mention_draft.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "chat/read_marks.h"
#include "chat/text_send.h"
#include "chat/text_sending.h"
#include "clock.h"
#include "server/channel_api.h"
#include "server/friendly_error.h"

namespace qz {

namespace {

// The pause before a sync pass is run again, either because its answer was out of date or because
// a role changed.
constexpr qint64 kRerunMs = 300;
// The age in milliseconds up to which the owner can correct a post, one hour.
constexpr qint64 kChannelEditWindowMs = 3600000;

// Positive times below 1000000000000 are read as seconds: 1700000000 becomes 1700000000000, while
// a value already in milliseconds, 0 or a negative one comes back unchanged.
qint64 asMs(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }

// The owner's delete of a channel leaves every subscriber's entry behind; each tells the server it
// let go. Nobody waits for it and a failure changes nothing.
QCoro::Task<void> leaveQuietly(Session session, QString channelID) {
    // The session and ID were taken by value because this task runs on after its caller has
    // returned.
    ChannelApi api(std::move(session));
    try {
        co_await api.leave(channelID);
    } catch (const std::exception&) {
    }
}

} // namespace

// The signal a finished sync pass gives its waiters. It has its own QObject so that a waiter can
// await it without depending on the Channels object.
class ChannelRunDone : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// One sync pass, shared by the task that runs it and those waiting for it. The flag is for a
// waiter that comes after the signal, which is not sent twice.
struct Channels::ChannelRun {
    ChannelRunDone signal;
    bool finished = false;
};

Channels::Channels(ChatCore& session) : session_(session) {}

// Posts a media message whose file already has its URL, then puts the stored post in the pending
// entry's place. A failed post is not caught here and reaches whoever awaits this task.
QCoro::Task<void> Channels::postChannelMedia(MediaSending::MediaJob job, QString url, qint64 width, qint64 height) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(job.key);
    if (!chat) co_return;
    const TextMessage& m = job.message;
    PostMedia media;
    media.url = url;
    media.name = job.name;
    // A job without a known size takes the length of the bytes it holds.
    media.size = job.size >= 1 ? job.size : job.bytes.size();
    media.seconds = m.mediaSeconds();
    media.width = width;
    media.height = height;
    media.albumID = m.mediaAlbumID();
    media.albumIndex = m.mediaAlbumIndex();
    media.albumCount = m.mediaAlbumCount();
    ChannelApi api(session_.session());
    // Copied before the wait, as the thread may be dropped during it; afterwards the chat is
    // looked up again by key.
    const QString channelID = chat->id();
    // Posting under the pending message's own ID lets placeChannelPost find that entry and replace
    // it.
    const QString cid = m.clientMsgID();
    const QString caption = m.text();
    const ChannelPost post = co_await api.post(channelID, cid, job.kind, caption, media);
    // The session may have ended during the request, and nothing of this object may be touched
    // then.
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] {
        if (Thread* c = ModelEdit::model(session_).thread(job.key)) placeChannelPost(*c, post);
    });
    detachTask(DownloadCenter::instance().keepLocal(url, job.bytes, job.name, job.path, job.size));
    session_.remember();
}

std::optional<ChannelRights> Channels::channelRights(const QString& channelID) const {
    // Looks in previews as well as joined channels, so an empty result means the ID is in neither.
    const ChannelInfo* c = channels_.of(channelID);
    if (!c) return std::nullopt;
    return ChannelRights{c->mine(), c->forward};
}

bool Channels::ownsChannel(const QString& channelID) const { return channels_.owns(channelID); }

// ---- the sync

std::shared_ptr<void> Channels::holdSubscribers() {
    // The count goes up now and comes down when the last copy of the returned pointer goes. A
    // shared_ptr built with a deleter calls it even for a null pointer, and the guarded pointer
    // covers a holder that outlives this object.
    ++subscriberHolds_;
    QPointer<Channels> self(this);
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self) --self->subscriberHolds_;
    });
}

bool Channels::keepsChannels() const { return !channels_.channels().isEmpty(); }

bool Channels::keepsChannel(const QString& channelID) const { return channels_.channels().contains(channelID); }

// Starts a pass unless one is running, so calls made during a pass start no second one.
void Channels::syncChannels() {
    if (channelSyncRun_ || !session_.mounted()) return;
    auto run = std::make_shared<ChannelRun>();
    // Stored before the task starts, because a QCoro task begins at once. A pass that ended
    // without waiting would otherwise be stored after its end, and no further pass could start.
    channelSyncRun_ = run;
    detachTask(runChannelSync(&session_, run));
}

QCoro::Task<void> Channels::runChannelSync(QPointer<ChatCore> self, std::shared_ptr<ChannelRun> run) {
    // Failures stop here so that the lines below still close the run and wake its waiters.
    try {
        co_await self->channels().syncChannelsOnce();
    } catch (const std::exception&) {
    }
    // Cleared before the signal goes out, so that a woken waiter can start a new pass. The
    // comparison leaves a different run alone.
    if (self && self->channels().channelSyncRun_ == run) self->channels().channelSyncRun_.reset();
    run->finished = true;
    Q_EMIT run->signal.done();
}

// Waits for the pass already running, or for the one it starts.
QCoro::Task<void> Channels::syncChannelsWait() {
    syncChannels();
    // This copy keeps the signal object alive while waiting, as the member is reset before the
    // signal is sent. It is empty when no pass could start or the pass has already ended.
    const std::shared_ptr<ChannelRun> run = channelSyncRun_;
    if (!run || run->finished) co_return;
    co_await qCoro(&run->signal, &ChannelRunDone::done);
}

// One pass: sends the versions held, merges the answer in a single state change, then saves,
// alerts and shows messages once that change is done. A failed request leaves everything as it
// was.
QCoro::Task<void> Channels::syncChannelsOnce() {
    QPointer<ChatCore> self(&session_);
    // Taken before the request, so that a join or leave made while it runs shows up in the
    // comparison below.
    const quint64 gen = channels_.gen();
    QMap<QString, qint64> vers;
    // Versions of channels that are no longer joined are not sent.
    for (auto it = channels_.vers().cbegin(); it != channels_.vers().cend(); ++it)
        if (channels_.channels().contains(it.key())) vers.insert(it.key(), it.value());
    ChannelApi api(session_.session());
    ChannelSync result;
    try {
        result = co_await api.sync(vers);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !session_.mounted() || session_.ended()) co_return;
    if (channels_.gen() != gen) {
        // A local join or leave came after this request: its answer may not know of it.
        Clock::singleShot(kRerunMs, this, [this] {
            if (session_.mounted()) syncChannels();
        });
        co_return;
    }
    const QSet<QString> gone(result.gone.cbegin(), result.gone.cend());
    bool changed = false;
    bool rerun = false;
    QString toastText;
    std::optional<std::pair<ChannelInfo, TextMessage>> alert;
    QSet<QString> returned;
    session_.setState([&] {
        for (const ChannelInfo& c : result.channels) {
            // An entry skipped here does not count as returned either, so a channel held under
            // that ID is forgotten further down.
            if (!isChannelID(c.id) || !c.joined()) continue;
            returned.insert(c.id);
            // What was held has to be compared before join below, which overwrites the record this
            // pointer leads to.
            const ChannelInfo* held = channels_.channels().find(c.id);
            // Versions live in memory only, so a channel has none on the first pass after a start
            // or a join. Its posts are then older ones being loaded, and they raise no alert.
            const bool known = held && channels_.vers().contains(c.id);
            const bool roleFlip = held && held->mine() != c.mine();
            if (!held || held->toJson() != c.toJson()) changed = true;
            channels_.join(c);
            Thread& chat = channelChat(c);
            const bool reset = result.resets.contains(c.id);
            const QList<ChannelPost> posts = result.posts.value(c.id);
            if (!posts.isEmpty()) {
                changed = true;
                const std::optional<TextMessage> newest = applyChannelPosts(chat, c, posts, reset);
                // A new post in someone else's channel brings a hidden or dismissed chat back,
                // muted or not; mute only holds back the alert.
                if (newest && known && !c.mine()) {
                    chat.setHidden(false);
                    chat.setDismissedAt(0);
                    // One alert per pass: when several channels have new posts, the last in the
                    // answer is the one shown.
                    if (!c.muted) alert = std::make_pair(c, *newest);
                }
            } else if (reset) {
                changed = true;
                // A reset without posts still has to empty the chat of what it had loaded.
                applyChannelPosts(chat, c, {}, true);
            }
            channels_.noteVersion(c.id, c.ver);
            if (roleFlip) {
                // The next pass fetches the channel whole: its posts now show under another sender.
                channels_.dropVersion(c.id);
                rerun = true;
            }
            // The owner, or a reader with the chat on screen, has nothing unread; for others the
            // server's count and position are taken.
            if (c.mine() || (session_.foreground() && session_.viewing(chat))) ReadMarks::takeCount(chat, 0, chat.readSeq());
            else ReadMarks::takeCount(chat, c.unread, c.read);
        }
        // A copy, because forgetChannel changes the list of IDs during the loop.
        const QStringList held = channels_.channels().ids();
        for (const QString& id : held) {
            if (returned.contains(id)) continue;
            changed = true;
            // Only the chat now open gets a message; other channels go without one.
            if (session_.model().activeKey() == threadKeyOf(id, false))
                toastText = gone.contains(id) ? L(QStringLiteral("这个频道已被博主删除")) : L(QStringLiteral("你已不在这个频道里"));
            forgetChannel(id);
        }
    });
    for (const QString& id : result.gone) detachTask(leaveQuietly(session_.session(), id));
    if (rerun)
        Clock::singleShot(kRerunMs, this, [this] {
            if (session_.mounted()) syncChannels();
        });
    if (changed) {
        session_.remember();
        session_.alertCenter().syncBadge();
    }
    if (!toastText.isEmpty()) session_.toast(toastText);
    // Posts merged into the chat being watched count as read at once. The chat is looked up
    // afresh, as the pass may have dropped the one that was open.
    if (Thread* open = ModelEdit::active(session_); open && session_.isChannelThread(*open) && session_.watching(*open))
        session_.setState([&] { session_.reads().markSeen(*open); });
    if (alert) {
        const auto& [channel, message] = *alert;
        const QString body = message.isMedia() ? message.mediaLabel() : message.text();
        session_.alertCenter().fireAlert(body, threadKeyOf(channel.id, false), channel.title(), channel.face, channel.title());
    }
}

// ---- channel chats

Thread& Channels::channelChat(const ChannelInfo& channel) {
    const QString key = threadKeyOf(channel.id, false);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) chat = &ModelEdit::model(session_).putThread(Thread(channel.id, false, channel.title()));
    chat->setTitle(channel.title());
    chat->setFace(channel.face);
    // A preview has no joining time, so its base is 0.
    chat->setBaseAt(channel.joined() ? channel.joinedAt : 0);
    // A subscription's mute lives on the server; an owner's or a preview's is this device's own.
    if (channel.role == QLatin1String("sub")) chat->setMuted(channel.muted);
    ModelEdit::model(session_).setNickname(channel.id, channel.title());
    return *chat;
}

// Gives previews too; callers that need a joined channel look in channels() instead.
const ChannelInfo* Channels::channelOf(const Thread& chat) const {
    if (!session_.isChannelThread(chat)) return nullptr;
    return channels_.of(chat.id());
}

std::optional<TextMessage> Channels::applyChannelPosts(Thread& chat, const ChannelInfo& channel,
                                                          const QList<ChannelPost>& posts, bool reset) {
    // The merge changes the chat's messages, so the history revision is raised with it. Calling
    // applyPosts on the state directly would skip this.
    session_.history().bumpRevision();
    return channels_.applyPosts(chat, channel, posts, reset, session_.session().userID);
}

void Channels::placeChannelPost(Thread& chat, const ChannelPost& post) {
    session_.history().bumpRevision();
    channels_.placePost(chat, post, session_.session().userID);
}

void Channels::forgetChannel(const QString& channelID) {
    channels_.forget(channelID);
    const QString key = threadKeyOf(channelID, false);
    // Sent while the chat is still in the model, so that a directly connected listener can still
    // look it up by key.
    Q_EMIT chatGone(key, ChatGone::removed);
    ModelEdit::model(session_).dropThread(key);
    session_.history().bumpRevision();
    bridgeClearAlerts(key);
    if (session_.alertCenter().banner() && session_.alertCenter().banner()->key == key) session_.alertCenter().dismissBanner();
}

// Clears the unread count of the chat at once. For a subscribed channel it then moves the read
// position to the highest loaded seq and tells the server; owned channels and previews stop after
// the first step.
QCoro::Task<void> Channels::markChannelSeen(QString key) {
    QPointer<ChatCore> self(&session_);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) co_return;
    if (chat->unread() != 0) session_.setState([chat] { ReadMarks::takeCount(*chat, 0, chat->readSeq()); });
    const ChannelInfo* held = channels_.channels().find(chat->id());
    if (!held || held->mine()) co_return;
    qint64 top = 0;
    for (const TextMessage& m : chat->messages()) top = std::max(top, m.seq());
    // Nothing newer is loaded than what was already read, so no request is made.
    if (held->read >= top) co_return;
    const QString id = chat->id();
    // Stored and saved before the request, so a second call during the wait finds the position
    // already moved and sends nothing.
    channels_.keep(held->copyWith(std::nullopt, top, std::nullopt, 0));
    saveChannels();
    ChannelApi api(session_.session());
    try {
        co_await api.read(id, top);
        if (!self) co_return;
        // Reached only once the server has taken the position.
        session_.reads().tellRead(key, top);
    } catch (const ChatApiException&) {
        // The local position stays; the next read sends it again.
    }
}

// ---- the cache

void Channels::restoreChannels() {
    channels_.restore(LocalStore::readChannels(session_.session().userID));
    // The text is built from what was restored, so the first save writes nothing unless something
    // has changed since.
    channelsText_ = toJsonText(channels_.cacheJson());
}

void Channels::saveChannels() {
    // Before the cache was read, a write would replace the account's channels with none.
    if (!session_.restored() || session_.closed()) return;
    const Json cache = channels_.cacheJson();
    QString text = toJsonText(cache);
    // Comparing texts works because cacheJson writes its posts in sorted order; an unchanged state
    // gives the same text.
    if (text == channelsText_) return;
    // The store keeps a value it could not write and writes it again with the next change, so
    // the text counts as written once the store has it.
    LocalStore::saveChannels(session_.session().userID, cache);
    channelsText_ = std::move(text);
}

// ---- posting and correcting as the owner

QCoro::Task<void> Channels::sendChannelText(QString key, QString text) {
    QPointer<ChatCore> self(&session_);
    Thread* chat = ModelEdit::model(session_).thread(key);
    const ChannelInfo* channel = chat ? channels_.channels().find(chat->id()) : nullptr;
    if (!channel || !channel->mine()) {
        session_.toast(L(QStringLiteral("只有博主可以发内容")));
        co_return;
    }
    const QStringList chunks = splitOstrelText(text);
    // The draft is cleared before anything is posted; a chunk that fails stays in the chat as a
    // failed message instead.
    session_.setState([&] {
        chat->setDraft(QString());
        Q_EMIT textSent(key);
    });
    session_.remember();
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (!self || !session_.mounted()) co_return;
        // Looked up again in every round, because the chat may have been dropped while the
        // previous chunk was being sent.
        chat = ModelEdit::model(session_).thread(key);
        if (!chat) co_return;
        TextMessageFields f;
        f.clientMsgID = MediaSending::pendingId(i);
        f.sendID = session_.session().userID;
        f.text = chunks[i];
        f.sendTime = session_.model().afterWipe(chat, i);
        f.localStatus = QStringLiteral("pending");
        const TextMessage pending(std::move(f));
        // The pending message is shown and remembered before its request, so the text is in the
        // chat whether or not the post goes through.
        session_.setState([&] {
            ChatModel::insertByTime(*chat, pending);
            session_.history().bumpRevision();
        });
        session_.remember();
        // A refusal by the service is handled inside, so it does not stop the rest: if the second
        // of three chunks fails, the third is still posted.
        co_await dispatchChannelText(key, pending);
    }
}

QCoro::Task<void> Channels::dispatchChannelText(QString key, TextMessage message) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    ChannelApi api(session_.session());
    const QString channelID = chat->id();
    // The post goes out under the pending message's ID, by which both the stored post and a
    // failure find the entry again.
    const QString cid = message.clientMsgID();
    const QString kind = QStringLiteral("text");
    const QString text = message.text();
    try {
        const ChannelPost post = co_await api.post(channelID, cid, kind, text);
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            if (Thread* c = ModelEdit::model(session_).thread(key)) placeChannelPost(*c, post);
        });
        session_.remember();
    } catch (const ChatApiException& e) {
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            Thread* c = ModelEdit::model(session_).thread(key);
            // The chat or the message may be gone by now; -1 then skips the change.
            const int at = c ? ChatModel::indexOfId(*c, cid) : -1;
            if (at >= 0) c->mutableMessages()[at] = c->messages()[at].copyWith({.localStatus = QStringLiteral("failed")});
            session_.history().bumpRevision();
        });
        session_.remember();
        session_.toast(e.message());
        // A refusal that reads as a restriction also has the account's standing checked.
        if (isRestrictionText(e.message())) detachTask(session_.account().checkStanding(true));
    }
}

bool Channels::canEditChannelPost(const Thread& chat, const TextMessage& message) const {
    const ChannelInfo* channel = channels_.channels().find(chat.id());
    if (!session_.isChannelThread(chat) || !channel || !channel->mine()) return false;
    // A post the server has not stored, or one with a local status such as pending or failed,
    // cannot be corrected.
    if (message.seq() < 1 || !message.localStatus().isEmpty()) return false;
    if (message.mediaKind() == QLatin1String("voice")) return false;
    // Media without a caption passes, so that one can be added; a plain text post must have some
    // text.
    if (!message.isMedia() && message.text().trimmed().isEmpty()) return false;
    const qint64 at = asMs(message.sendTime());
    // The limit itself still counts: a post exactly 3600000 ms old can be corrected, one a
    // millisecond older cannot. A time of 0 or less never passes.
    return at > 0 && Clock::now() - at <= kChannelEditWindowMs;
}

// Gives true only when the corrected post was put into the chat. It gives false when the service
// refuses, and also when the session went away during the request.
QCoro::Task<bool> Channels::postChannelEdit(QString key, TextMessage message, QString text) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return false;
    bool took = false;
    const QString channelID = chat->id();
    ChannelApi api(session_.session());
    try {
        const qint64 seq = message.seq();
        const ChannelPost post = co_await api.edit(channelID, seq, text);
        if (self && session_.mounted()) {
            session_.setState([&] {
                if (Thread* c = ModelEdit::model(session_).thread(key)) {
                    placeChannelPost(*c, post);
                    // Cleared only on success, so a refused correction leaves the draft as it is.
                    c->setDraft(QString());
                }
            });
            session_.remember();
            took = true;
        }
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
    }
    co_return took;
}

bool Channels::isChannelPreview(const Thread& chat) const { return session_.isChannelThread(chat) && !keepsChannel(chat.id()); }

void Channels::dropPreview(const QString& channelID) {
    const QString key = threadKeyOf(channelID, false);
    const Thread* chat = session_.model().thread(key);
    // The channel may have been joined since it was opened; its chat and marks then stay.
    if (!chat || !isChannelPreview(*chat)) return;
    channels_.forgetPreview(channelID);
    Q_EMIT chatGone(key, ChatGone::removed);
    ModelEdit::model(session_).dropThread(key);
}

} // namespace qz

#include "channels.moc"
