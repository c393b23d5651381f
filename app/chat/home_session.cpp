#include "home_session.h"

#include <QDateTime>

#include "account/app_lock.h"
#include "base/detached_task.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/group_mentions.h"
#include "chat/home_store.h"
// domain include: history
#include "chat/home_history.h"

// domain include: inbound

// domain include: sending

// domain include: actions
#include "chat/conversation_bindings.h"

// domain include: channels

// domain include: groups

// domain include: people

// domain include: nav
#include "chat/chat_list_rows.h"
#include "chat/chat_menus.h"
#include "chat/home_settings.h"
#include "chat/navigation.h"
#include "chat/side_pages.h"

#include "chat/presence_tracker.h"
#include "chat/shadow_inbox.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "kit/heap_release.h"
#include "chat/call_session.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"
#include "base/l10n.h"

namespace qz {

namespace {
QCoro::Task<void> closeThenDelete(QPointer<HomeSession> session) {
    if (!session) co_return;
    try {
        co_await session->close();
    } catch (...) {
    }
    session->deleteLater();
}
} // namespace

HomeSession::HomeSession(Session session, HomeView* view, QObject* parent)
    : QObject(parent), session_(std::move(session)), view_(view), social_(std::make_shared<SocialApi>(session_)),
      gateway_(std::make_unique<ImGateway>(session_)), model_(session_.userID, this) {
    connect(gateway_.get(), &ImGateway::messages, this, &HomeSession::onGatewayMessage);
    connect(gateway_.get(), &ImGateway::revoked, this, &HomeSession::revoked);
    store_ = new HomeStore(*this);
    mentions_ = new GroupMentions(*this);
    alertPrefs_ = new AlertPrefs(*this);
    // make domain: history
    history_ = new HomeHistory(*this);

    // make domain: inbound

    // make domain: sending

    // make domain: actions
    bindings_ = new ConversationBindings(*this);

    // make domain: channels

    // make domain: groups

    // make domain: people

    // make domain: nav
    nav_ = new Navigation(*this);
    homeSettings_ = new HomeSettings(*this);
    listRows_ = new ChatListRows(*this);
    chatMenus_ = new ChatMenus(*this);
    sidePages_ = new SidePages(*this);

    alertCenter_ = new AlertCenter(*this);
    presence_ = new PresenceTracker(*this);
    sessionAt = Clock::now();
    touchedAt = sessionAt;
    if (view_) foreground = view_->inFront();
    wireChannels();
    wireLife();
}

HomeSession::~HomeSession() {
    // The next account must not hear this one's clip.
    if (voice_) voice_->clear();
    keepUnsent();
    store_->settleDraft();
    store_->writePendingBox();
    endUploadWaiters();
    // The account's chats and messages are freed with it.
    releaseFreedHeapSoon();
}

void HomeSession::detach(QCoro::Task<void>&& task) { detachTask(std::move(task)); }

namespace {
// The session whose push registration the app lock's switch reruns.
QPointer<HomeSession>& lockToggleOwner() {
    static QPointer<HomeSession> owner;
    return owner;
}
} // namespace

QCoro::Task<void> HomeSession::start() {
    // Turning the app lock on or off changes what the push service may show.
    lockToggleOwner() = this;
    AppLock::instance().onToggle = [] {
        if (HomeSession* s = lockToggleOwner()) detach(s->alertCenter_->registerPush());
    };
    // The background accounts' alerts and removals are shown by the screen of this account.
    ShadowInbox::setHooks(
        this,
        [this](const QString& title, const QString& text, const QString& icon, const QString& key, const QString& face) {
            alertCenter_->shadowAlert(title, text, icon, key, face);
        },
        [this](const SavedAccount& account, const AccountStanding& standing) { alertCenter_->shadowGone(account, standing); });
    // Made now, so host call actions that came before the screen find their receiver.
    callSession();
    co_await boot();
}

QCoro::Task<void> HomeSession::close() {
    if (closed_) co_return;
    keepUnsent();
    // The account's store is read again by the next account's screen and closed on quitting.
    store_->flushStore();
    stopTimers();
    presence_->stop();
    alertCenter_->deskIdle();
    closed_ = true;
    view_ = nullptr;
    endUploadWaiters();
    ShadowInbox::clearHooks(this);
    if (lockToggleOwner() == this) {
        lockToggleOwner() = nullptr;
        AppLock::instance().onToggle = {};
    }
    if (QPointer<CallSession> call = call_) {
        if (call->phase() != CallPhase::idle) co_await call->leave();
        if (call) call->dispose();
    }
    const QString email = session_.email;
    co_await ShadowInbox::stopFor(email);
    co_await gateway_->close();
}

void HomeSession::retire(HomeSession* session) {
    if (!session) return;
    // The owner is usually being destroyed right now: as its child the session would go with it
    // while the gateway's close and dial are still waiting, and they would resume on freed memory.
    session->setParent(nullptr);
    session->keepUnsent();
    session->setView(nullptr);
    session->store().flushStore();
    detachTask(closeThenDelete(session));
}

bool HomeSession::restored() const { return store_->restored(); }

void HomeSession::remember() { store_->remember(); }

// ---- shared accessors

bool HomeSession::isChannelThread(const Thread& chat) const { return !chat.isGroup && isChannelID(chat.id); }

bool HomeSession::isFriend(const QString& userID) const {
    for (const Person& p : friends)
        if (p.userID == userID) return true;
    return false;
}

Thread* HomeSession::active() { return model_.activeKey ? model_.threads.find(*model_.activeKey) : nullptr; }

bool HomeSession::showing(const QString& key) const {
    if (key.isEmpty() || !model_.activeKey || *model_.activeKey != key || !view_) return false;
    return view_->showing(key);
}

bool HomeSession::viewing(const Thread& chat) const { return showing(chat.key()); }

bool HomeSession::watching(const Thread& chat) const { return foreground && viewing(chat); }

qint64 HomeSession::activity(const Thread& chat) const {
    return std::max(chat.lastShownTime(), chat.baseAt);
}

bool HomeSession::justJoined() const {
    return deviceJoinedAt > 0 && Clock::now() - deviceJoinedAt < 90000;
}

QString HomeSession::clock(qint64 t) {
    if (t < 1) return {};
    if (t < 1000000000000LL) t *= 1000;
    return QDateTime::fromMSecsSinceEpoch(t).toLocalTime().toString(QStringLiteral("HH:mm"));
}

QCoro::Task<bool> HomeSession::confirm(QString title, QString message, QString action, bool danger) {
    if (!view_) co_return false;
    if (action.isEmpty()) action = L(QStringLiteral("确定"));
    const bool chosen = co_await view_->confirm(title, message, action, danger);
    co_return chosen;
}

void HomeSession::toast(const QString& text) {
    if (mounted()) view_->toast(text);
}

void HomeSession::toastFailure(const QPointer<HomeSession>& self, const ChatApiException& e) {
    if (self) self->toast(e.message());
}

void HomeSession::toastFailure(const QPointer<HomeSession>& self, const GatewayException& e) {
    if (self) self->toast(blockedText(e.message()));
}

QStringList HomeSession::peerIDs(const QStringList& more, const QString& leaveOut) const {
    QStringList ids;
    QSet<QString> seen{leaveOut};
    const auto add = [&](const QString& id) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    };
    for (const Person& p : friends) add(p.userID);
    model_.threads.forEach([&](const Thread& t) {
        if (!t.isGroup && !isChannelID(t.id)) add(t.id);
    });
    for (const QString& id : more) add(id);
    return ids;
}

void HomeSession::setState(const std::function<void()>& change) {
    if (change) change();
    scheduleFlush();
}

void HomeSession::scheduleFlush() {
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, &HomeSession::flush, Qt::QueuedConnection);
}

void HomeSession::flush() {
    flushQueued_ = false;
    store_->endTurn();
    listRows().settleRows();
    if (closed_) return;
    emit changed();
    // The badge and the host's notifications follow the model once per turn.
    alertCenter_->syncBadge();
    alertCenter_->clearRead();
}

// ---- model host

QString HomeSession::groupTitle(const QString& groupID) const {
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID && !g.name.trimmed().isEmpty()) return g.title();
    return {};
}


} // namespace qz
