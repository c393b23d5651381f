/*
 * Assembles the domains of one account, starts and shuts them down, and answers questions that
 * several of them share, such as who is a friend or which name to show. Messages and revocations
 * from the gateway go straight to the inbound domain. At the end of a turn the store and the chat
 * rows are settled before views hear changed(), and the badge follows. close() serves a caller
 * that can wait, while retire() serves an owner that is going away. Both keep unsent messages and
 * flush the store before waiting on the network.
 */
#include "home_session.h"

#include <QDateTime>

#include "account/app_lock.h"
#include "base/detached_task.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/group_mentions.h"
#include "chat/home_store.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/read_cursors.h"

#include "chat/inbound.h"
#include "chat/service_messages.h"
#include "chat/announcements.h"
#include "chat/moment_pages.h"
#include "chat/group_rights.h"

#include "chat/text_sending.h"
#include "chat/media_sending.h"

#include "chat/chat_pins.h"
#include "chat/forwarding.h"
#include "chat/message_actions.h"
#include "chat/message_menus.h"
#include "chat/conversation_bindings.h"

#include "chat/channels.h"

#include "chat/groups.h"
#include "chat/group_joins.h"
#include "chat/history_clearing.h"

#include "chat/home_account.h"
#include "chat/people.h"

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
#include "kit/kx_style_text.h"
#include "chat/call_session.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"
#include "base/l10n.h"

namespace qz {

namespace {
// Deletion comes only after close() has ended, as its coroutine still uses the session until then.
// An exception from close() is swallowed so that the deletion is still reached.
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
    : HomeCore(std::move(session), view, this, parent) {
    store_ = new HomeStore(*this);
    mentions_ = new GroupMentions(*this);
    alertPrefs_ = new AlertPrefs(*this);
    history_ = new HomeHistory(*this);
    reads_ = new ReadCursors(*this);
    reloader_ = new HomeReload(*this);

    inbound_ = new Inbound(*this);
    // Naming inbound_ as the receiver lets Qt drop both connections when it is destroyed, so the
    // gateway cannot call into a dead domain.
    connect(gateway_.get(), &ImGateway::messages, inbound_, &Inbound::onGatewayMessage);
    connect(gateway_.get(), &ImGateway::revoked, inbound_, &Inbound::revoked);
    serviceMessages_ = new ServiceMessages(*this);
    announcements_ = new Announcements(*this);
    momentPages_ = new MomentPages(*this);
    groupRights_ = new GroupRights(*this);

    sending_ = new TextSending(*this);
    mediaSending_ = new MediaSending(*this);

    actions_ = new MessageActions(*this);
    pins_ = new ChatPins(*this);
    forwarding_ = new Forwarding(*this);
    menus_ = new MessageMenus(*this);
    bindings_ = new ConversationBindings(*this);

    channels_ = new Channels(*this);

    groups_ = new Groups(*this);
    joins_ = new GroupJoins(*this);
    clearing_ = new HistoryClearing(*this);

    people_ = new People(*this);
    account_ = new HomeAccount(*this);

    nav_ = new Navigation(*this);
    homeSettings_ = new HomeSettings(*this);
    listRows_ = new ChatListRows(*this);
    chatMenus_ = new ChatMenus(*this);
    sidePages_ = new SidePages(*this);

    alertCenter_ = new AlertCenter(*this);
    presence_ = new PresenceTracker(*this);
    // Reads from the account domain, so it has to come after account_ is made.
    touchedAt = account_->sessionAt;
    // Without a view, foreground keeps the value it already had.
    if (view_) foreground = view_->inFront();
    // The wiring runs last, when the domains created above all exist and can be connected to each
    // other.
    channels().wireChannels();
    wireLife();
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
}

namespace {
// The session whose push registration the app lock's switch reruns.
QPointer<HomeSession>& lockToggleOwner() {
    // A QPointer turns null when its session is destroyed, so the lock's callback then does
    // nothing instead of reaching freed memory.
    static QPointer<HomeSession> owner;
    return owner;
}
} // namespace

// Installs the process-wide hooks before boot(), so a lock toggle or a background alert that comes
// during the start-up already finds this session.
QCoro::Task<void> HomeSession::start() {
    // Turning the app lock on or off changes what the push service may show.
    lockToggleOwner() = this;
    // The callback captures nothing and asks for the owner each time it runs, so it reaches the
    // session that started last.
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

// Everything up to the first co_await runs in one go, including setting closed_. A second call
// therefore returns at once, even while the first is still waiting for the call or the gateway to
// end.
QCoro::Task<void> HomeSession::close() {
    if (closed_) co_return;
    sending_->keepUnsent();
    // The account's store is read again by the next account's screen and closed on quitting.
    store_->flushStore();
    stopTimers();
    presence_->stop();
    alertCenter_->deskIdle();
    closed_ = true;
    view_ = nullptr;
    mediaSending_->endUploadWaiters();
    ShadowInbox::clearHooks(this);
    // Another session may have started and taken the hook over by now. Clearing it without this
    // test would cut off that session's push registration.
    if (lockToggleOwner() == this) {
        lockToggleOwner() = nullptr;
        AppLock::instance().onToggle = {};
    }
    // Leaving a call is awaited, and the call object may be gone afterwards, so the QPointer is
    // tested again before dispose().
    if (QPointer<CallSession> call = call_) {
        if (call->phase() != CallPhase::idle) co_await call->leave();
        if (call) call->dispose();
    }
    // A local copy lives in the coroutine's frame and so stays valid through the wait on the next
    // line.
    const QString email = session_.email;
    co_await ShadowInbox::stopFor(email);
    co_await gateway_->close();
}

// Takes over the session from its owner and returns without waiting. After this the session
// deletes itself, and the caller must not use it again.
void HomeSession::retire(HomeSession* session) {
    if (!session) return;
    // The owner is usually being destroyed right now: as its child the session would go with it
    // while the gateway's close and dial are still waiting, and they would resume on freed memory.
    session->setParent(nullptr);
    // These saves run before the function returns, while the closing below may end much later.
    // close() repeats them.
    session->sending().keepUnsent();
    // The owner's view may be destroyed next, so the session must stop pointing at it now.
    session->setView(nullptr);
    session->store().flushStore();
    detachTask(closeThenDelete(session));
}

bool HomeSession::restored() const { return store_->restored(); }

void HomeSession::remember() { store_->remember(); }

// ---- shared accessors

bool HomeSession::isFriend(const QString& userID) const {
    for (const Person& p : people().friends)
        if (p.userID == userID) return true;
    return false;
}

// Recognises the server's refusal by its text, in any letter case and also inside a longer
// message. For example, "Error: Blocked by peer" becomes the translated sentence, while "timeout"
// comes back unchanged.
QString HomeSession::blockedText(const QString& text) {
    const QString lower = text.toLower();
    if (text == QLatin1String("BlockedByPeer") || lower.contains(QLatin1String("blockedbypeer")) ||
        lower.contains(QLatin1String("blocked by peer")))
        return L(QStringLiteral("你已经被对方拉黑"));
    return text;
}

// Asks three sources in turn: the known standing, the nickname in the friends list and the
// remembered nickname. An empty ID and my own ID never count as gone.
bool HomeSession::isGone(const QString& userID) const {
    if (userID.isEmpty() || userID == session_.userID) return false;
    const auto& standings = account().peerStandings;
    if (const auto it = standings.constFind(userID); it != standings.constEnd() && it->deleted()) return true;
    for (const Person& p : people().friends)
        if (p.userID == userID && isDeletedName(p.nickname)) return true;
    return isDeletedName(model_.nicknames.value(userID));
}

// Tries the name sent with the message, then the remembered nickname, then the friend's nickname,
// and falls back to the ID.
QString HomeSession::publicName(const QString& userID, const QString& senderName) const {
    if (userID == session_.userID) {
        const QString mine = account().myName.trimmed();
        return mine.isEmpty() ? userID : mine;
    }
    // A name equal to the ID tells nothing. For user 1001 a sender name of " 1001 " is trimmed and
    // skipped, and a remembered "Ann" is used instead.
    const auto usable = [&](const QString& name) { return !name.isEmpty() && name != userID; };
    if (const QString s = senderName.trimmed(); usable(s)) return s;
    if (const QString n = model_.nicknames.value(userID).trimmed(); usable(n)) return n;
    for (const Person& p : people().friends)
        if (p.userID == userID && usable(p.nickname.trimmed())) return p.nickname.trimmed();
    return userID;
}

// Puts a forwarded message into its target chat, creating the chat if the model lacks it, and
// returns the chat held by the model rather than the passed one.
Thread& HomeSession::acceptForward(const Thread& target, const TextMessage& sent) {
    Thread* chat = model_.threads.find(target.key());
    if (!chat) chat = &model_.threads.put(Thread(target.id, target.isGroup, target.title));
    chat->title = target.title;
    chat->face = target.face;
    chat->color = target.color;
    // A hidden chat comes back into view once something is forwarded to it.
    chat->hidden = false;
    chat->lastAt = sent.sendTime();
    // The message may already be in the chat, so the ID test prevents a second copy.
    if (ChatModel::indexOfId(*chat, sent.clientMsgID()) < 0) ChatModel::insertByTime(*chat, sent);
    return *chat;
}

bool HomeSession::viewing(const Thread& chat) const { return showing(chat.key()); }

// Stricter than viewing(): the chat must be open and the app in front.
bool HomeSession::watching(const Thread& chat) const { return foreground && viewing(chat); }

// The poll is stopped before the link goes. The gateway's close is not waited for, and poller_ may
// still be null at this point.
void HomeSession::endLink() {
    if (poller_) poller_->stop();
    detach(gateway_->close());
}

// The two questions before removing or blacklisting a person.
QCoro::Task<bool> HomeSession::confirmAgain(QString title, QString body, QString action, QString againBody,
                                            QString againAction, bool danger) {
    QPointer<HomeSession> self(this);
    // The texts are taken by value, so they outlive the caller's strings while the user thinks. A
    // refusal here skips the second question.
    if (!co_await confirm(title, body, action, danger)) co_return false;
    if (!self || !mounted()) co_return false;
    const QString againTitle = L(QStringLiteral("再次确认"));
    if (!co_await confirm(againTitle, againBody, againAction, danger)) co_return false;
    // A yes counts only if the session still exists and is mounted when the second answer arrives.
    co_return self && mounted();
}

// Static and given a QPointer, so a coroutine can call it after a wait during which the session
// may have been destroyed.
void HomeSession::toastFailure(const QPointer<HomeSession>& self, const ChatApiException& e) {
    if (self) self->toast(e.message());
}

void HomeSession::toastFailure(const QPointer<HomeSession>& self, const GatewayException& e) {
    if (self) self->toast(blockedText(e.message()));
}

// Collects each ID once, in the order friends, direct chats, extra IDs. With friends A and B,
// chats B and C, extras C and D, and A left out, the result is B, C, D.
QStringList HomeSession::peerIDs(const QStringList& more, const QString& leaveOut) const {
    QStringList ids;
    // Seeding the set with the ID to leave out makes add() treat it as a duplicate.
    QSet<QString> seen{leaveOut};
    const auto add = [&](const QString& id) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    };
    for (const Person& p : people().friends) add(p.userID);
    model_.threads.forEach([&](const Thread& t) {
        if (!t.isGroup && !isChannelID(t.id)) add(t.id);
    });
    for (const QString& id : more) add(id);
    return ids;
}

// The rows are settled before changed() is emitted, so its listeners read finished rows. After
// close() the store still ends its turn, but no signal or badge update follows.
void HomeSession::endTurn() {
    store_->endTurn();
    listRows().settleRows();
    if (closed_) return;
    emit changed();
    // The badge and the host's notifications follow the model once per turn.
    alertCenter_->syncBadge();
    alertCenter_->clearRead();
}

// ---- model host

QString HomeSession::friendTitle(const QString& peer) const { return people_->friendTitle(peer); }

QString HomeSession::myNickname() const { return account_->myName; }

bool HomeSession::mayHide(const Thread& chat, const QString& senderID) const { return groupRights_->mayHide(chat, senderID); }

// An unknown group and one with a blank name both give an empty string, which leaves the fallback
// to the caller.
QString HomeSession::groupTitle(const QString& groupID) const {
    for (const GroupRoom& g : groups().groups)
        if (g.groupID == groupID && !g.name.trimmed().isEmpty()) return g.title();
    return {};
}

bool HomeSession::keepsChannel(const QString& channelID) const { return channels_->keepsChannel(channelID); }

} // namespace qz
