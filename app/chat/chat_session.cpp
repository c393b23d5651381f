#include "chat/chat_session.h"

#include "account/app_lock.h"
#include "base/detached_task.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/announcements.h"
#include "chat/call_session.h"
#include "chat/channels.h"
#include "chat/chat_pins.h"
#include "chat/chats.h"
#include "chat/forward_sending.h"
#include "chat/group_mentions.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_account.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/home_store.h"
#include "chat/inbound.h"
#include "chat/media_sending.h"
#include "chat/moments_hub.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/service_messages.h"
#include "chat/shadow_inbox.h"
#include "chat/text_sending.h"
#include "chat/voice_playback.h"
#include "base/heap_release.h"

namespace qz {

namespace {
template <class Domain, class Core>
Domain* makeDomain(std::unique_ptr<Domain>& slot, Core& core) {
    slot = std::make_unique<Domain>(core);
    return slot.get();
}

QCoro::Task<void> closeThenDelete(QPointer<ChatSession> session) {
    if (!session) co_return;
    try {
        co_await session->close();
    } catch (...) {
    }
    session->deleteLater();
}
} // namespace

ChatSession::ChatSession(Session session, QObject* parent) : ChatCore(std::move(session), parent) {
#define QZ_MAKE_DOMAIN(Class, name) name##_ = makeDomain(domains_.name, *this);
    QZ_HOME_DOMAINS(QZ_MAKE_DOMAIN)
#undef QZ_MAKE_DOMAIN
    connect(gateway_.get(), &ImGateway::messages, inbound_, &Inbound::onGatewayMessage);
    connect(gateway_.get(), &ImGateway::revoked, inbound_, &Inbound::revoked);
    touchedAt_ = account_->sessionAt();
    wireLife();
}

ChatSession::~ChatSession() { settleForEnd(); }

void ChatSession::settleForEnd() {
    if (settled_) return;
    settled_ = true;
    // The next account must not hear this one's clip.
    if (voice_) voice_->clear();
    sending_->keepUnsent();
    store_->settleDraft();
    store_->writePendingBox();
    mediaSending_->endUploadWaiters();
    // The account's chats and messages are freed with it.
    releaseFreedHeapSoon();
    moments_.reset();
    dropParts();
}

void ChatSession::toast(const QString& text) {
    if (mounted()) Q_EMIT toastAsked(text);
}

MomentsHub& ChatSession::moments() {
    if (!moments_) moments_ = makeMoments();
    return *moments_;
}

std::unique_ptr<MomentsHub> ChatSession::makeMoments() {
    QPointer<ChatSession> self(this);
    return std::make_unique<MomentsHub>(
        session_, social_.get(),
        [self](const QString& userID, const QString& nickname) { return self ? self->people().momentName(userID, nickname) : nickname; },
        [self] { return self ? self->people().friends() : QList<Person>(); },
        [self] {
            if (!self) return qMakePair(QString(), QString());
            const QString name = self->account().myName().trimmed().isEmpty() ? self->session_.userID : self->account().myName();
            return qMakePair(self->account().myFace(), name);
        },
        [](QList<TextMessage>) -> QCoro::Task<void> { co_return; }, [](QObject*, const QString&) {});
}

namespace {
// The session whose push registration the app lock's switch reruns.
QPointer<ChatSession>& lockToggleOwner() {
    static QPointer<ChatSession> owner;
    return owner;
}
} // namespace

QCoro::Task<void> ChatSession::start() {
    // Turning the app lock on or off changes what the push service may show.
    lockToggleOwner() = this;
    AppLock::instance().onToggle = [] {
        if (ChatSession* s = lockToggleOwner()) detachTask(s->alertCenter_->registerPush());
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

QCoro::Task<void> ChatSession::close() {
    if (closed_) co_return;
    sending_->keepUnsent();
    // The account's store is read again by the next account's screen and closed on quitting.
    store_->flushStore();
    stopTimers();
    presence_->stop();
    alertCenter_->deskIdle();
    closed_ = true;
    detachScreen();
    mediaSending_->endUploadWaiters();
    ShadowInbox::clearHooks(this);
    if (lockToggleOwner() == this) {
        lockToggleOwner() = nullptr;
        AppLock::instance().onToggle = {};
    }
    if (QPointer<CallSession> call = call_.get()) {
        if (call->phase() != CallPhase::idle) co_await call->leave();
        if (call) call->dispose();
    }
    const QString email = session_.email;
    co_await ShadowInbox::stopFor(email);
    co_await gateway_->close();
}

void ChatSession::retire(ChatSession* session) {
    if (!session) return;
    // The owner is usually being destroyed right now: as its child the session would go with it
    // while the gateway's close and dial are still waiting, and they would resume on freed memory.
    session->setParent(nullptr);
    session->sending().keepUnsent();
    session->detachScreen();
    session->store().flushStore();
    detachTask(closeThenDelete(session));
}

void ChatSession::endLink() {
    if (poller_) poller_->stop();
    detachTask(gateway_->close());
}

} // namespace qz
