#include "home_session.h"

#include <QDateTime>

#include "account/app_lock.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/announcements.h"
#include "chat/call_session.h"
#include "front/account_flows.h"
#include "front/action_flows.h"
#include "front/channel_pages.h"
#include "chat/channels.h"
#include "chat/forward_sending.h"
#include "front/chat_list_rows.h"
#include "front/chat_menus.h"
#include "chat/chat_pins.h"
#include "front/composer.h"
#include "front/conversation_bindings.h"
#include "front/forwarding.h"
#include "front/group_joins.h"
#include "chat/group_mentions.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_account.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "front/home_settings.h"
#include "chat/home_store.h"
#include "front/home_view.h"
#include "chat/inbound.h"
#include "chat/media_sending.h"
#include "front/message_actions.h"
#include "front/message_menus.h"
#include "front/moment_pages.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/service_messages.h"
#include "chat/shadow_inbox.h"
#include "front/side_pages.h"
#include "chat/text_sending.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "kit/heap_release.h"
#include "kit/kx_style_text.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"

namespace qz {

namespace {
template <class Domain, class Core>
Domain* make(std::unique_ptr<Domain>& slot, Core& core) {
    slot = std::make_unique<Domain>(core);
    return slot.get();
}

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
    : HomeCore(std::move(session), view, parent) {
#define QZ_MAKE_DOMAIN(Class, name) name##_ = make(domains_.name, *this);
    QZ_HOME_DOMAINS(QZ_MAKE_DOMAIN)
    QZ_FRONT_DOMAINS(QZ_MAKE_DOMAIN)
#undef QZ_MAKE_DOMAIN
    connect(gateway_.get(), &ImGateway::messages, inbound_, &Inbound::onGatewayMessage);
    connect(gateway_.get(), &ImGateway::revoked, inbound_, &Inbound::revoked);
    touchedAt_ = account_->sessionAt();
    if (view_) foreground_ = view_->inFront();
    wireNews();
    wireLife();
}

void HomeSession::wireNews() {
    // A chat gone from under the data is left by the open view, with one set of resets.
    const auto leave = [this](const QString& key, ChatGone why) { nav_->leaveChat(key, why); };
    connect(store_, &HomeStore::chatGone, nav_, leave);
    connect(reloader_, &HomeReload::chatGone, nav_, leave);
    connect(inbound_, &Inbound::chatGone, nav_, leave);
    connect(channels_, &Channels::chatGone, nav_, leave);
    connect(groups_, &Groups::chatGone, nav_, leave);
    connect(clearing_, &HistoryClearing::chatGone, nav_, leave);
    connect(people_, &People::chatGone, nav_, leave);
    connect(account_, &HomeAccount::chatGone, nav_, leave);
    // The ends of the session from outside, shown and torn down on screen.
    connect(account_, &HomeAccount::standingEnded, accountFlows_,
            [this](const AccountStanding& gone) { detachTask(accountFlows_->accountGone(gone)); });
    connect(account_, &HomeAccount::passwordReset, accountFlows_, [this] { detachTask(accountFlows_->passwordChanged()); });
    connect(account_, &HomeAccount::signedOutHere, accountFlows_,
            [this](const QList<LoginDevice>& list) { detachTask(accountFlows_->kicked(list)); });
    connect(account_, &HomeAccount::noticeAsked, this, [this](const QString& title, const QString& body) {
        if (view_) detachTask(view_->notice(title, body));
    });
    // What a channel action does next on screen.
    connect(channels_, &Channels::channelOpenAsked, channelPages_, &ChannelPages::showChannel);
    connect(channels_, &Channels::pickAsked, composer_, &Composer::pickThese);
    // What went out from the composer, and what it quoted that is gone.
    connect(sending_, &TextSending::textSent, composer_, &Composer::textSent);
    connect(channels_, &Channels::textSent, composer_, &Composer::textSent);
    connect(sending_, &TextSending::invitePasted, composer_, &Composer::invitePasted);
    connect(mediaSending_, &MediaSending::mediaQueued, composer_, &Composer::sentFrom);
    connect(mediaSending_, &MediaSending::micRefused, this, [this](const QString& reason) {
        if (mounted()) view_->micSettings(reason);
    });
    connect(mediaSending_, &MediaSending::voiceTookComposer, composer_, &Composer::holdForVoice);
    connect(mediaSending_, &MediaSending::voiceLeftComposer, composer_, &Composer::restoreHeld);
    connect(inbound_, &Inbound::messageDropped, composer_, &Composer::dropReplyTo);
    connect(history_, &HomeHistory::messageDropped, composer_, &Composer::dropReplyTo);
    connect(channels_, &Channels::jumpAsked, nav_, &Navigation::askJump);
    connect(pins_, &ChatPins::jumpAsked, nav_, &Navigation::askJump);
}

HomeSession::~HomeSession() {
    // The next account must not hear this one's clip.
    if (voice_) voice_->clear();
    sending_->keepUnsent();
    store_->settleDraft();
    store_->writePendingBox();
    mediaSending_->endUploadWaiters();
    // The account's chats and messages are freed with it.
    releaseFreedHeapSoon();
    dropFrontParts();
    dropParts();
}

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
        if (HomeSession* s = lockToggleOwner()) detachTask(s->alertCenter_->registerPush());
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
    sending_->keepUnsent();
    // The account's store is read again by the next account's screen and closed on quitting.
    store_->flushStore();
    stopTimers();
    presence_->stop();
    alertCenter_->deskIdle();
    closed_ = true;
    attachView(nullptr);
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

void HomeSession::retire(HomeSession* session) {
    if (!session) return;
    // The owner is usually being destroyed right now: as its child the session would go with it
    // while the gateway's close and dial are still waiting, and they would resume on freed memory.
    session->setParent(nullptr);
    session->sending().keepUnsent();
    session->setView(nullptr);
    session->store().flushStore();
    detachTask(closeThenDelete(session));
}

void HomeSession::endLink() {
    if (poller_) poller_->stop();
    detachTask(gateway_->close());
}

} // namespace qz
