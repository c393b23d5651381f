/*
 * Builds the view-facing domains on top of the data side and connects the data side's signals to
 * them. Chats that are gone and requests to jump go to the navigation, the ends of the session to
 * the account flows, and what was sent or dropped to the composer. The domains are made first and
 * wired second, and the data side is settled while they still exist.
 */
#include "home_session.h"

#include "base/detached_task.h"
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
#include "front/side_pages.h"
#include "chat/text_sending.h"

namespace qz {

namespace {
// The slot keeps ownership; the raw pointer returned is what HomeCore's accessors dereference. It
// is stored only after the domain's constructor has returned, so that constructor can't reach its
// own accessor.
template <class Domain, class Core>
Domain* make(std::unique_ptr<Domain>& slot, Core& core) {
    slot = std::make_unique<Domain>(core);
    return slot.get();
}
} // namespace

HomeSession::HomeSession(Session session, HomeView* view, QObject* parent)
    : HomeCore(std::move(session), view, parent) {
#define QZ_MAKE_DOMAIN(Class, name) name##_ = make(domains_.name, *this);
    // List order matters: a domain's constructor may use the accessors of the entries before it,
    // while those after it are still null. An entry for the composer expands to composer_ =
    // make(domains_.composer, *this).
    QZ_FRONT_DOMAINS(QZ_MAKE_DOMAIN)
#undef QZ_MAKE_DOMAIN
    if (view_) foreground_ = view_->inFront();
    // Comes last because connect needs receivers that exist: with a null one Qt makes no
    // connection.
    wireNews();
}

void HomeSession::wireNews() {
    // A chat gone from under the data is left by the open view, with one set of resets.
    const auto leave = [this](const QString& key, ChatGone why) { nav_->leaveChat(key, why); };
    // The eight sources share one handler. With nav_ as the context object, Qt drops these
    // connections when the navigation is destroyed.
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
    connect(this, &ChatSession::tokenRefused, accountFlows_, [this](TokenEnd end) { detachTask(accountFlows_->tokenRefused(end)); });
    connect(account_, &HomeAccount::passwordReset, accountFlows_, [this] { detachTask(accountFlows_->passwordChanged()); });
    connect(account_, &HomeAccount::signedOutHere, accountFlows_,
            [this](const QList<LoginDevice>& list) { detachTask(accountFlows_->kicked(list)); });
    // The context is the session, not the screen: view_ is read when the signal arrives, so the
    // notice goes to the screen attached then, or nowhere.
    connect(account_, &HomeAccount::noticeAsked, this, [this](const QString& title, const QString& body) {
        if (view_) detachTask(view_->notice(title, body));
    });
    // The stored chats are in: a page asked for before the start-up opens now.
    connect(this, &ChatSession::booted, sidePages_, &SidePages::openPending);
    // What a channel action does next on screen.
    connect(channels_, &Channels::channelOpenAsked, channelPages_, &ChannelPages::showChannel);
    connect(channels_, &Channels::pickAsked, composer_, &Composer::pickThese);
    // What went out from the composer, and what it quoted that is gone.
    connect(sending_, &TextSending::textSent, composer_, &Composer::textSent);
    // Channels send text by their own path, so the composer has to hear from both senders.
    connect(channels_, &Channels::textSent, composer_, &Composer::textSent);
    connect(sending_, &TextSending::invitePasted, composer_, &Composer::invitePasted);
    connect(mediaSending_, &MediaSending::mediaQueued, composer_, &Composer::sentFrom);
    connect(mediaSending_, &MediaSending::micRefused, this, [this](const QString& reason) {
        if (mounted()) view_->micSettings(reason);
    });
    // This connection and the next belong together: one calls holdForVoice, the other restoreHeld.
    connect(mediaSending_, &MediaSending::voiceTookComposer, composer_, &Composer::holdForVoice);
    connect(mediaSending_, &MediaSending::voiceLeftComposer, composer_, &Composer::restoreHeld);
    connect(inbound_, &Inbound::messageDropped, composer_, &Composer::dropReplyTo);
    connect(history_, &HomeHistory::messageDropped, composer_, &Composer::dropReplyTo);
    connect(channels_, &Channels::jumpAsked, nav_, &Navigation::askJump);
    connect(pins_, &ChatPins::jumpAsked, nav_, &Navigation::askJump);
}

// After this body domains_ is destroyed, and only then the HomeCore and ChatSession bases.
// Settling in a base destructor would be too late, as the raw domain pointers would already
// dangle.
HomeSession::~HomeSession() {
    // The view-facing domains still stand while the data side ends.
    settleForEnd();
}

} // namespace qz
