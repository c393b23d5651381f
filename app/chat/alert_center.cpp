/*
 * Turns messages into in-app banners, system notifications and sounds, and keeps the badge, the
 * notifications still showing and the push service's settings in step with them. A message goes
 * through alertMessage, which words it, fireAlert, which spaces out the alerts of one chat, and
 * raiseAlert, which picks the form by foreground state and settings; shadowAlert joins at
 * fireAlert with its text ready. Timers and coroutines can outlive this object, so they hold a
 * QPointer and test it before touching members.
 */
#include "alert_center.h"

#include <QPointer>

#include "account/announce_api.h"
#include "account/app_lock.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_prefs.h"
#include "chat/call_session.h"
#include "chat/call_signal.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/people.h"
#include "chat/row_rules.h"
#include "chat/read_cursors.h"
#include "chat/shadow_inbox.h"
#include "clock.h"
#include "server/message_text.h"
#include "server/account_guard.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"
#include "server/push_sync.h"
#include "server/social_api.h"

namespace qz {

namespace alert_line {
// The message as the shared alert-line rule reads it.
struct Item {
    // Borrowed: an Item must not outlive the message it was made from.
    const TextMessage* message;
    QString serviceKind;
    QString text;
    QString mediaKind;
    QString card;
    QString mediaLabel() const { return message->mediaLabel(); }
};

Item itemOf(const TextMessage& m) { return Item{&m, m.serviceKind(), m.text(), m.mediaKind(), m.card()}; }

bool isCallSignal(const Item& m) { return qz::isCallSignal(*m.message); }

QString callPreview(const Item& m, const QString& viewerID) { return qz::callPreview(*m.message, viewerID); }

bool isGroupInvite(const Item& m) { return qz::isGroupInvite(*m.message); }
QString groupInvitePreview(const Item& m, bool mine) { return qz::groupInvitePreview(*m.message, mine); }
} // namespace alert_line

// Empty when the message has no special line; alertBody then goes on to the moment card and the
// plain text.
std::optional<QString> messageAlertLine(const TextMessage& message, const QString& myID) {
    if (auto line = alertCardLine<alert_line::Item, ChannelCard>(alert_line::itemOf(message), myID)) return line;
    // A notice is stored in its writer's language: the alert reads it in the user's, as the
    // chat list and the timeline do.
    if (message.isService()) return serviceNoticeLabel(message);
    return std::nullopt;
}


AlertCenter::AlertCenter(ChatCore& home) : home_(home) {}

void AlertCenter::readSettings() { msgSound_ = qzMessageSound(LocalStore::readAlertSound()); }

// A muted one-to-one chat stays silent, while a muted group still alerts for a reply to the user
// or a mention. alertMessage does not ask this itself.
bool AlertCenter::shouldAlert(const Thread& chat, const TextMessage& message) const {
    if (!chat.muted()) return true;
    if (!chat.isGroup()) return false;
    return repliesToMe(message) || home_.model().mentionsMe(message);
}

// The quoted message decides when it is among the chat's messages: its sender is compared and the
// quoted name is ignored, so a member who shares the user's name causes no false match. Only when
// it is not found does the name count, against the user's own name or ID.
bool AlertCenter::repliesToMe(const TextMessage& message) const {
    if (message.quoteMsgID().isEmpty() && message.quoteName().isEmpty() && message.quoteText().isEmpty()) return false;
    const QString me = home_.session().userID;
    if (!message.quoteMsgID().isEmpty())
        if (const Thread* chat = home_.model().thread(home_.threadKey(message)))
            for (const TextMessage& m : chat->messages())
                if (m.clientMsgID() == message.quoteMsgID()) return m.sendID() == me;
    const QString name = message.quoteName();
    const QString mine = home_.account().myName().trimmed();
    // An empty own name must not match a quote that carries no name.
    return (!mine.isEmpty() && name == mine) || name == me;
}

QString AlertCenter::alertBody(const Thread& chat, const TextMessage& message) const {
    if (const auto line = messageAlertLine(message, home_.session().userID)) return *line;
    // A shared moment's text is its line in the sender's language: read it from its card, in
    // the user's, as the chat list does.
    if (const auto moment = momentShareLine(message.card())) return *moment;
    // Only ordinary group text with an "@" can hold mentions to rewrite; the names are then looked
    // up through people(), so the alert shows them as this user knows them.
    if (!chat.isGroup() || !message.serviceKind().isEmpty() || !message.text().contains(u'@')) return message.text();
    QList<QPair<QString, QString>> mentioned;
    for (const QString& id : message.mentions().keys()) mentioned << qMakePair(id, message.mentions().value(id));
    return mentionDisplay(message.text(), mentioned, [this](const QString& id) { return home_.people().nameOf(id); }).text;
}

QString AlertCenter::clipAlert(const QString& text) {
    QString t = text;
    // The pair goes first, or a "\r\n" would become two spaces.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(u'\n', u' ');
    t.replace(u'\r', u' ');
    t = t.trimmed();
    // The limit counts UTF-16 units and leaves out the ellipsis, so a clipped text can be one unit
    // longer than kClipChars.
    if (t.size() <= kClipChars) return t;
    // Never half a surrogate pair at the cut.
    qsizetype cut = kClipChars;
    if (t.at(cut - 1).isHighSurrogate()) --cut;
    return t.left(cut) + QStringLiteral("…");
}

// Tries the user's own face, the friend list, then the other known people, and falls back on the
// chat's face. Without a sender the chat's ID stands in for it.
QString AlertCenter::alertFace(const Thread& chat, QString senderID) const {
    if (senderID.isEmpty()) senderID = chat.id();
    if (senderID == home_.session().userID) return home_.account().myFace();
    for (const Person& p : home_.people().friends())
        if (p.userID == senderID && !p.faceURL.isEmpty()) return p.faceURL;
    if (const QString face = home_.people().faceOf(senderID); !face.isEmpty()) return face;
    return chat.face();
}

void AlertCenter::alertMessage(const Thread& chat, const TextMessage& message) {
    const QString name = home_.people().nameOf(message.sendID());
    const QString body = clipAlert(alertBody(chat, message));
    const QString text = chat.isGroup() ? L(QStringLiteral("%s："), name) + body : body;
    const QString title = chat.isGroup() ? (chat.title().trimmed().isEmpty() ? chat.id() : chat.title().trimmed()) : name;
    const QString face = alertFace(chat, message.sendID());
    // An empty faceName marks an announcement chat, whose picture gets no person's name.
    const QString faceName = !chat.isGroup() && isAnnounceID(chat.id()) ? QString() : name;
    fireAlert(text, chat.key(), title, face, faceName);
}

// The first alert of a chat goes out at once; those within the gap overwrite each other in one
// held slot. With alerts at 0, 0.2 and 0.5 of a gap, the first shows immediately, the second
// starts a timer for the remaining 0.8, the third replaces the second, and at 1.0 the third is
// raised. The second never shows.
void AlertCenter::fireAlert(const QString& text, const QString& key, const QString& title, const QString& iconURL,
                            const QString& faceName) {
    // A burst into a chat is not one notification (or banner and sound) per message: the host
    // shows each in turn, and thousands of them kept it busy long after the burst.
    AlertPace& pace = paces_[key];
    const qint64 now = Clock::monotonic();
    if (pace.lastAt && now - *pace.lastAt < kAlertGapMs) {
        // A filled slot already has its timer; starting another for each message would bring back
        // the burst.
        if (!pace.held) {
            QPointer<AlertCenter> self(this);
            Clock::singleShot(*pace.lastAt + kAlertGapMs - now, this, [self, key] {
                if (self) self->raiseHeld(key);
            });
        }
        pace.held = HeldAlert{text, title, iconURL, faceName};
        return;
    }
    pace.lastAt = now;
    raiseAlert(text, key, title, iconURL, faceName);
}

void AlertCenter::raiseHeld(const QString& key) {
    auto it = paces_.find(key);
    if (it == paces_.end() || !it->held) return;
    // The slot is emptied before raising, so the next alert inside the new gap finds it free and
    // starts its own timer.
    const HeldAlert held = *std::exchange(it->held, std::nullopt);
    // The gap starts anew here, which keeps a long burst at one alert per gap.
    it->lastAt = Clock::monotonic();
    if (!home_.mounted()) return;
    raiseAlert(held.text, key, held.title, held.iconURL, held.faceName);
}

void AlertCenter::raiseAlert(const QString& text, const QString& key, const QString& title, const QString& iconURL,
                             const QString& faceName) {
    if (home_.foreground()) {
        // The user is looking at this chat: no banner, no sound and no alertRaised.
        if (home_.reads().onScreen(key)) return;
        if (home_.mounted()) {
            home_.setState([&] { banner_ = AlertBanner{text, faceName, iconURL, key, title}; });
            // A newer banner of another chat stays; one of the same chat and title goes with this one.
            QPointer<AlertCenter> self(this);
            Clock::singleShot(kBannerMs, this, [self, key, title] {
                if (!self || !self->home_.mounted() || !self->banner_) return;
                if (self->banner_->key != key || self->banner_->title != title) return;
                self->home_.setState([self] { self->banner_.reset(); });
            });
        }
        if (home_.alertPrefs().alerts()) bridgePing(msgSound_);
    } else if (home_.alertPrefs().banners()) {
        // With the app lock on, what was said stays behind the lock.
        const QString shown = AppLock::instance().enabled() ? L(QStringLiteral("有新消息")) : text;
        bridgeNotify(title, shown, iconURL, key, home_.alertPrefs().alerts() ? msgSound_ : QStringLiteral("none"), faceName);
        // A key without a thread in the model is not noted: clearRead would find no chat for it
        // and take the notification down at its next run.
        if (home_.model().threads().contains(key)) {
            notified_.insert(key);
            // A new notification must wait to be counted unread again, even if an earlier one of
            // this chat was.
            counted_.remove(key);
        }
    } else if (home_.alertPrefs().alerts()) {
        bridgePing(QStringLiteral("default"));
    } else {
        return;
    }
    emit home_.alertRaised(key, title, text);
}

// Changes only the sound held here; the push service learns of it with the next syncPushPrefs.
void AlertCenter::setMsgSound(const QString& sound) {
    home_.setState([&] { msgSound_ = sound; });
}

// Once forgotten, the chat is no longer clearRead's concern until it notifies again.
void AlertCenter::notificationOpened(const QString& key) { notified_.remove(key); }

void AlertCenter::dismissBanner() {
    if (banner_) home_.setState([this] { banner_.reset(); });
}

int AlertCenter::total() const {
    const qint64 sum = ShadowInbox::total() + home_.reads().unreadTotal();
    // Summed in 64 bits and capped at a billion, so the cast to int cannot overflow.
    return int(std::min<qint64>(sum, 1000000000));
}

void AlertCenter::syncBadge() {
    if (!home_.mounted()) return;
    const int now = total();
    // Called freely: only a changed total reaches the push badge.
    if (now == badge_) return;
    badge_ = now;
    setPushBadge(now);
}

// Takes down notifications of chats that have been read. A chat notified with unread 0 stays; once
// a pull makes it 1 it enters counted_; when reading brings it back to 0 the notification is
// cleared and both sets forget the key.
void AlertCenter::clearRead() {
    for (auto it = notified_.begin(); it != notified_.end();) {
        const Thread* chat = home_.model().thread(*it);
        if (chat && chat->unread() > 0) {
            counted_.insert(*it);
            ++it;
            continue;
        }
        // A pushed message carries no seq and counts as unread only once a pull has numbered it:
        // until its chat was counted unread, nothing of it was read yet.
        if (chat && !counted_.contains(*it)) {
            ++it;
            continue;
        }
        bridgeClearAlerts(*it);
        // Must come before the erase, which invalidates the iterator the key is read from.
        counted_.remove(*it);
        it = notified_.erase(it);
    }
}

QCoro::Task<void> AlertCenter::registerPush() {
    QPointer<AlertCenter> self(this);
    // Copied before the first co_await, since home_ must not be reached again until self has been
    // tested.
    const Session session = home_.session();
    co_await PushSync::registerDevice(session);
    if (!self) co_return;
    QList<SavedAccount> accounts;
    try {
        accounts = co_await LocalStore::readAccounts();
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    QStringList ids{session.userID};
    bool blank = session.userID.isEmpty();
    for (const SavedAccount& a : accounts) {
        ids << a.userID;
        blank = blank || a.userID.isEmpty();
    }
    // One account without an ID makes the list incomplete, and keepOnly would then work from a
    // list that leaves that account out; it is skipped.
    if (!blank) {
        co_await PushSync::keepOnly(ids);
        if (!self) co_return;
    }
    syncPushPrefs();
}

void AlertCenter::syncPushPrefs() {
    if (!home_.pushReady()) return;
    QStringList muted;
    home_.model().forEachThread([&](const Thread& t) {
        // Muted chats are sent by the same key form that tells groups from one-to-one chats.
        if (t.muted()) muted << ChatCore::key(t.id(), t.isGroup());
    });
    detachTask(PushSync::prefs(home_.session(), home_.alertPrefs().alerts(), muted, msgSound_));
}

void AlertCenter::shadowAlert(const QString& title, const QString& text, const QString& iconURL, const QString& key,
                              const QString& faceName) {
    // With both settings off nothing may show; raiseAlert alone would still put up the banner in
    // the foreground.
    if (!home_.mounted() || (!home_.alertPrefs().alerts() && !home_.alertPrefs().banners())) return;
    fireAlert(text, key, title, iconURL, faceName);
}

void AlertCenter::shadowGone(const SavedAccount& account, const AccountStanding& standing) {
    if (!home_.mounted()) return;
    home_.setState([&] {
        home_.account().forgetSavedAccount(account.email);
    });
    const QString name = account.title();
    // Deleted is asked before banned, and whatever remains is told as a changed password.
    if (standing.deleted()) home_.toast(L(QStringLiteral("账号「%s」已注销，已从这台设备移除"), name));
    else if (standing.banned()) home_.toast(L(QStringLiteral("账号「%s」异常，已从这台设备移除"), name));
    else home_.toast(L(QStringLiteral("账号「%s」的密码已被修改，已从这台设备移除"), name));
}

void AlertCenter::noteInput() {
    inputAt_ = Clock::now();
    // Input while inactive reports at once; while active it only moves the time, so typing does
    // not cause a request per key.
    if (!deskActive_ && home_.foreground()) tickDesk();
}

void AlertCenter::tickDesk() {
    if (!home_.mounted()) return;
    const qint64 now = Clock::now();
    const bool active = home_.foreground() && !home_.ended() && now - inputAt_ < kDeskIdleMs;
    // A change of state is sent at once. An unchanged active state is repeated every kDeskRepeatMs
    // at the earliest, an unchanged inactive one not at all.
    if (active == deskActive_ && !(active && now - deskAt_ >= kDeskRepeatMs)) return;
    deskActive_ = active;
    deskAt_ = now;
    detachTask(PushSync::desk(home_.session(), active));
}

// Reports inactive without waiting out kDeskIdleMs. inputAt_ is kept, so a tickDesk soon after,
// still in the foreground, can report active again.
void AlertCenter::deskIdle() {
    if (!deskActive_) return;
    deskActive_ = false;
    deskAt_ = Clock::now();
    detachTask(PushSync::desk(home_.session(), false));
}

} // namespace qz
