// How the session comes to life, keeps up to date and ends: the local start-up from the stores,
// the remote start-up against the servers, the catch-up after a reconnect, the 5 s tick and the
// 8 s poll, and the reactions to the app's life cycle, the network and the language.

#include "chat/chat_session.h"

#include <QGuiApplication>

#include "account/mail_lang.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/announcements.h"
#include "chat/call_session.h"
#include "chat/channels.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/home_store.h"
#include "chat/model_edit.h"
#include "chat/moments_hub.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/shadow_inbox.h"
#include "chat/text_sending.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"
#include "server/social_api.h"
#include "server/net_client.h"

namespace qz {

namespace {
constexpr qint64 kTickMs = 5000;
constexpr qint64 kPollMs = 8000;
constexpr qint64 kCatchUpLimitMs = 25000;
constexpr qint64 kIndicatorMs = 700;
constexpr qint64 kRefreshFloorMs = 1000;

// Let go: a report that failed is made again with the next change of language.
QCoro::Task<void> reportMailLang(QString email) { co_await syncMailLang(email); }
} // namespace

// Settles when the first of a task's end and a time limit comes; the task runs on either way.
class ChatSession::Race {
public:
    void settle() {
        if (settled_) return;
        settled_ = true;
        if (waiter_) std::exchange(waiter_, {}).resume();
    }
    // co_await race->wait(): resumes on settle().
    struct Awaiter {
        Race* race;
        bool await_ready() const noexcept { return race->settled_; }
        void await_suspend(std::coroutine_handle<> h) { race->waiter_ = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    bool settled_ = false;
    std::coroutine_handle<> waiter_;
};

QCoro::Task<void> ChatSession::runThenSettle(QCoro::Task<void> task, std::shared_ptr<Race> race) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Whoever raced it ignores how it ended.
    }
    race->settle();
}

void ChatSession::wireLife() {
    connect(gateway_.get(), &ImGateway::link, this, &ChatSession::onLink);
    connect(gateway_.get(), &ImGateway::linkStateChanged, this, &ChatSession::onLinkState);
    connect(gateway_.get(), &ImGateway::kicked, this, [this] { detachTask(account().checkStanding(false, true)); });
    // Queued: the refusal may be noted inside the gateway's own frame handler, which the end closes.
    connect(&TokenRefusals::instance(), &TokenRefusals::refused, this, [this](const QString& token, TokenEnd end) {
        if (token == session_.token) Q_EMIT tokenRefused(end);
    }, Qt::QueuedConnection);
    connect(&qzLangTick(), &QzLangTick::changed, this, &ChatSession::onLangTick);
    connect(&ShadowInbox::instance(), &ShadowInbox::unreadChanged, this, [this] {
        if (!mounted()) return;
        alertCenter().syncBadge();
        setState();
    });
    // A tool may run the session under a plain QCoreApplication, which has no application state.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { lifeChanged(state == Qt::ApplicationActive); });
    ticker_ = new Timer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &Timer::timeout, this, &ChatSession::tick);
    ticker_->start();
}

QCoro::Task<void> ChatSession::boot() {
    QPointer<ChatSession> self(this);
    const QString uid = session_.userID;
    for (const QString& g : LocalStore::readLeftGroups(uid)) model_.markGroupLeft(g);
    groups().restoreGone(LocalStore::readGoneGroups(uid));
    reloader().restoreMissing(LocalStore::readMissingGroups(uid));
    for (const QString& p : LocalStore::readErasedPeers(uid)) model_.markErased(p);
    people().restoreFriendNotices(LocalStore::readFriendNotices(uid));
    co_await store_->restoreLocal();
    if (!self) co_return;
    store_->dropLeftThreads();
    alertPrefs_->readSwitches();
    alertCenter_->readSettings();
    alertPrefs_->readRingSound();
    deviceId_ = LocalStore::deviceID();
    // The kept and downloaded files are the machine's, read once a run.
    detachTask(DownloadCenter::instance().restore());
    if (!mounted()) co_return;
    setState([this] {
        loading_ = false;
        pushReady_ = true;
    });
    Q_EMIT booted();
    detachTask(account().readAccounts());
    detachTask(bootRemote());
}

QCoro::Task<void> ChatSession::bootRemote() {
    QPointer<ChatSession> self(this);
    // The reload and the device entry read much the same at once (my profile, my friends and
    // peers, their custom IDs): while they run each is asked once and the answer shared, the
    // people read first for both. Not past them: the link may take as long as the server is
    // away, and what others change meanwhile must be read afresh.
    std::shared_ptr<void> sharing = social().shareReads();
    detachTask(readPeopleAhead());
    co_await reloader().reload(false, false);
    if (!self || evicted_ || !mounted()) co_return;
    co_await account().syncDevice();
    if (!self || evicted_ || !mounted()) co_return;
    sharing.reset();
    detachTask(alertCenter_->registerPush());
    detachTask(ShadowInbox::start(session_.email));
    detachTask(announcements().refreshAnnounce());
    channels().syncChannels();
    // The link and the catch-up together; the first link-up itself catches up nothing.
    QCoro::Task<void> linking = connectLink();
    QCoro::Task<void> catching = catchUp(false, true);
    co_await std::move(linking);
    co_await std::move(catching);
    if (!self || evicted_ || !mounted()) co_return;
    // The catch-up settled what it brought; the last run's other unanswered sends are looked
    // for on the server before any offers a resend.
    detachTask(sending().settleRestored());
    people().syncFriends();
    detachTask(reads().applyCursors());
    detachTask(account().checkStanding(true));
    detachTask(moments().refreshBadge());
    if (!poller_) {
        poller_ = new Timer(this);
        poller_->setInterval(kPollMs);
        connect(poller_, &Timer::timeout, this, [this] { detachTask(poll()); });
        poller_->start();
    }
}

QCoro::Task<void> ChatSession::connectLink() {
    try {
        co_await gateway_->connect();
    } catch (const std::exception&) {
        // The gateway retries by itself; the link state tells the screen.
    }
}

QCoro::Task<void> ChatSession::catchUp(bool quiet, bool show) {
    if (catchingUp_ || !mounted()) co_return;
    QPointer<ChatSession> self(this);
    catchingUp_ = true;
    const qint64 started = Clock::monotonic();
    if (show) setState([this] { syncing_ = true; });
    // A pull that outlives the limit is not cancelled: it finishes by itself, unawaited.
    auto race = std::make_shared<Race>();
    runThenSettle(history().pullHistory(quiet), race);
    Clock::singleShot(kCatchUpLimitMs, this, [weak = std::weak_ptr<Race>(race)] {
        if (const auto r = weak.lock()) r->settle();
    });
    co_await race->wait();
    if (!self) co_return;
    if (show) {
        const qint64 left = kIndicatorMs - (Clock::monotonic() - started);
        if (left > 0) co_await Clock::sleep(left);
        if (!self) co_return;
    }
    catchingUp_ = false;
    if (!mounted()) co_return;
    if (syncing_) setState([this] { syncing_ = false; });
    presence().tickPresence(true);
}

void ChatSession::onLink(bool up) {
    if (!up || !mounted()) return;
    const bool lost = linkLost_;
    linkLost_ = false;
    // The first link-up catches up nothing: the remote start-up does. Later ones catch up
    // quietly, with the indicator only when the link left "online" in between.
    if (linkedOnce_) detachTask(catchUp(true, lost));
    linkedOnce_ = true;
}

void ChatSession::onLinkState(LinkState state) {
    if (!mounted()) return;
    if (state != LinkState::online) linkLost_ = true;
    setState();
}

void ChatSession::tick() {
    presence().tickPresence(false);
    settleAwayCall();
    alertCenter().tickDesk();
}

namespace {
// Runs the task while the held value lives.
QCoro::Task<void> pollHolding(std::shared_ptr<void> held, QCoro::Task<void> task) {
    co_await std::move(task);
}
} // namespace

QCoro::Task<void> ChatSession::poll() {
    QPointer<ChatSession> self(this);
    ++standingTicks_;
    co_await account().checkStanding(standingTicks_ % 4 == 0);
    if (!self || !mounted() || ended_) co_return;
    // The friends sync, the reload and its tail read much the same (my profile, the requests, the
    // same users and their custom IDs): within one poll each is asked once and the answer shared.
    const std::shared_ptr<void> sharing = social().shareReads();
    co_await readPeopleAhead();
    if (!self || !mounted()) co_return;
    detachTask(pollHolding(sharing, people().syncFriendsNow()));
    co_await reloader().reload(true);
    if (!self || !mounted()) co_return;
    co_await history().pullNewHistory();
    if (!self || !mounted()) co_return;
    co_await reads().applyCursors();
    if (!self || !mounted()) co_return;
    ++channelTicks_;
    {
        // A joined channel on screen, or a page of a channel's subscribers, syncs on every tick; its
        // view counts at most every 15 s.
        const Thread* open = active();
        const bool shown = open && isChannelThread(*open) && viewing(*open);
        if ((shown && channels().keepsChannel(open->id())) || channels().subscribersHeld() ||
            channelTicks_ % (channels().keepsChannels() ? 2 : 8) == 0)
            channels().syncChannels();
        if (shown && channels().channelOf(*open)) detachTask(channels().refreshViews(open->key()));
    }
    ++pollTicks_;
    if (pollTicks_ % 4 == 0) {
        detachTask(announcements().refreshAnnounce());
        detachTask(moments().refreshBadge());
    }
    if (Thread* open = ModelEdit::active(*this); open && open->isGroup() && viewing(*open)) {
        const QString groupID = open->id();
        co_await reads().loadSeen(groupID);
        if (!self) co_return;
        co_await groupRights().loadPinRole(groupID, true);
    }
}

QCoro::Task<void> ChatSession::readPeopleAhead() {
    // Me, my friends and the peers of my direct chats, whose profiles and custom IDs the friends
    // sync and the reload each read: one read of each for all, which they then share.
    QStringList ids{session_.userID};
    for (const Person& p : people().friends()) ids << p.userID;
    model_.forEachThread([&ids](const Thread& t) {
        if (!t.isGroup() && !t.id().isEmpty() && !isChannelID(t.id())) ids << t.id();
    });
    // Their custom IDs at the same time: every read of these people joins one of the two.
    QCoro::Task<QHash<QString, QString>> customs = social().customIDsOf(ids, true);
    try {
        co_await social().findUsers(ids);
    } catch (const ChatApiException&) {
        // Each step then reads what it needs itself.
    }
    co_await std::move(customs);
}

void ChatSession::lifeChanged(bool inFront) {
    if (inFront == foreground_) return;
    foreground_ = inFront;
    if (inFront) {
        gateway_->wake();
        ShadowInbox::wake();
        detachTask(reads().applyCursors());
        detachTask(ShadowInbox::refresh());
        detachTask(account().checkStanding(true));
        detachTask(announcements().refreshAnnounce());
        detachTask(moments().refreshBadge());
        channels().syncChannels();
        reads().readOpenChat();
    } else {
        alertCenter().syncBadge();
    }
    presence().tickPresence(true);
    account().touchDevice();
    alertCenter().tickDesk();
}

void ChatSession::onNetwork(bool online) {
    // A kept-alive connection from before the change may be dead behind a new route or address:
    // requests from now on start on a fresh pool instead of waiting out a stale socket.
    freshQzConnections();
    gateway_->networkChanged(online);
    if (online) ShadowInbox::wake();
    account().forgetPlace();
}

void ChatSession::onLangTick() {
    if (!mounted()) return;
    detachTask(announcements().refreshAnnounce());
    // The codes the service mails this account come in the language the app is shown in.
    detachTask(reportMailLang(session_.email));
    setState();
}

void ChatSession::retryLink() {
    gateway_->wake();
    ShadowInbox::wake();
}

QCoro::Task<bool> ChatSession::pullToRefresh() {
    QPointer<ChatSession> self(this);
    const qint64 started = Clock::monotonic();
    if (!gateway_->isAlive()) retryLink();
    bool failed = false;
    // The three run together, and the list's spinner stays until the last of them ended.
    QCoro::Task<void> reloading = reloader().reload();
    // Quiet: a failure is told once, by the toast below.
    QCoro::Task<bool> pulling = history().fetchHistory(true);
    QCoro::Task<void> befriending = people().syncFriendsNow();
    try {
        co_await std::move(reloading);
    } catch (const std::exception&) {
        failed = true;
    }
    const bool pulled = co_await std::move(pulling);
    try {
        // Server errors end a friends pass quietly; only another kind comes out here.
        co_await std::move(befriending);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self) co_return false;
    if (!pulled) failed = true;
    if (failed && mounted()) toast(L(QStringLiteral("网络异常，请检查")));
    const qint64 left = kRefreshFloorMs - (Clock::monotonic() - started);
    if (left > 0) co_await Clock::sleep(left);
    co_return !failed;
}

bool ChatSession::polling() const { return poller_ && poller_->isActive(); }

void ChatSession::stopTimers() {
    if (ticker_) ticker_->stop();
    if (poller_) poller_->stop();
}

void ChatSession::settleAwayCall() {
    CallSession& call = callSession();
    if (call.phase() != CallPhase::away || call.peerID().isEmpty()) return;
    const Thread* chat = model_.thread(key(call.peerID(), false));
    if (!chat) return;
    // The final record of a call answered elsewhere is among the chat's newest messages.
    const QList<TextMessage>& all = chat->messages();
    call.settleAway(all.mid(std::max<qsizetype>(0, all.size() - 40)));
}

} // namespace qz
