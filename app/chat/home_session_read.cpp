// Read state kept in line between this device, the IM server and the account's other devices:
// marking a chat read (with one notice to the other devices per burst), the server's read cursors,
// the open chat read as it shows, and the other members' read positions in a group.

#include "home_session.h"

#include "account/announce_api.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/shadow_inbox.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/push_sync.h"

namespace qz {

namespace {
// Milliseconds, counted from the latest raise of a chat's read position.
constexpr qint64 kReadNoticeMs = 1500;
} // namespace

// Clears the counters here at once and leaves the server to the overload that takes a key. That
// one gets the key, not the thread, because it can outlive this reference.
void HomeSession::markSeen(Thread& chat) {
    chat.unread = 0;
    chat.greetAlert = false;
    // Taking the maximum means the position can rise but not fall, even if the loaded messages end
    // below it.
    for (const TextMessage& m : chat.messages) chat.readSeq = std::max(chat.readSeq, m.seq());
    detach(markSeen(chat.key()));
}

QCoro::Task<void> HomeSession::markSeen(QString key) {
    Thread* chat = model_.threads.find(key);
    if (!chat) co_return;
    // The announcements come from the service, not the IM server: read here only.
    if (!chat->isGroup && isAnnounceID(chat->id)) {
        if (chat->unread != 0) setState([chat] { chat->unread = 0; });
        co_return;
    }
    // Channel chats are read through the channel service.
    if (isChannelThread(*chat)) {
        co_await markChannelSeen(key);
        co_return;
    }
    QList<qint64> seqs;
    qint64 top = 0;
    // Messages without a positive sequence number are left out, as they have no position to
    // report. Sequences 7, 0 and 9 give the list 7, 9 and a top of 9.
    for (const TextMessage& m : chat->messages)
        if (m.seq() > 0) {
            seqs << m.seq();
            top = std::max(top, m.seq());
        }
    if (seqs.isEmpty()) co_return;
    const QString conversation = conversationOf(*chat);
    const bool group = chat->isGroup;
    const QString groupID = chat->id;
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    try {
        co_await api->markConversationRead(conversation, top, seqs);
        if (!self) co_return;
        // Only after the server took it: the other devices then find the same position there.
        tellRead(key, top);
        if (group) co_await api->rememberGroupRead(groupID, top);
    } catch (const ChatApiException&) {
    }
}

// Positions at or below the last one told are dropped. Reads up to 5 at 0 ms, 8 at 1000 ms and 8
// again at 1200 ms start two timers: the one at 1500 ms finds a newer generation and returns, the
// one at 2500 ms sends the notice.
void HomeSession::tellRead(const QString& key, qint64 seq) {
    if (seq <= toldRead.value(key, 0)) return;
    toldRead.insert(key, seq);
    // A burst of reads sends one notice, after the last raise; a later timer supersedes the
    // pending one.
    const quint64 gen = ++readNoticeGen_[key];
    Clock::singleShot(kReadNoticeMs, this, [this, key, gen] {
        if (readNoticeGen_.value(key) != gen || closed_) return;
        // Removing the entry also ends the pending state that readNoticePending reports.
        readNoticeGen_.remove(key);
        detach(PushSync::read(session_, key));
    });
}

void HomeSession::refreshShadow(const QString& userID) { detach(ShadowInbox::refresh(userID)); }

bool HomeSession::readNoticePending(const QString& key) const { return readNoticeGen_.contains(key); }

// The text in to is a comma-separated list of user ids. An empty list means this account;
// otherwise my id must be in it for the read to apply here, and the remaining ids have their
// shadow refreshed.
void HomeSession::onRemoteRead(const QString& key, const QString& to) {
    if (!mounted() || key.isEmpty()) return;
    QStringList ids;
    for (const QString& part : to.split(QLatin1Char(',')))
        if (!part.isEmpty()) ids << part;
    if (ids.isEmpty() || ids.contains(session_.userID)) {
        bridgeClearAlerts(key);
        detach(applyCursors());
        if (key.startsWith(QLatin1String("u:")) && isChannelID(key.mid(2))) syncChannels();
    }
    for (const QString& id : ids)
        if (id != session_.userID) refreshShadow(id);
}

Thread* HomeSession::threadForConversation(const QString& conversationID) {
    if (conversationID.startsWith(QLatin1String("sg_"))) return model_.threads.find(threadKeyOf(conversationID.mid(3), true));
    if (!conversationID.startsWith(QLatin1String("si_"))) return nullptr;
    const QStringList parts = conversationID.split(QLatin1Char('_'));
    if (parts.size() < 3) return nullptr;
    // In a direct conversation the peer is whichever side is not me: with my id "me", both
    // "si_me_bob" and "si_bob_me" give "bob". Joining the rest keeps "si_me_a_b" as peer "a_b".
    const QString peer = parts[1] == session_.userID ? parts.mid(2).join(QLatin1Char('_')) : parts[1];
    return model_.threads.find(threadKeyOf(peer, false));
}

QCoro::Task<void> HomeSession::applyCursors() {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    QHash<QString, ReadCursor> cursors;
    try {
        cursors = co_await api->readCursors();
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self || !mounted()) co_return;
    takeCursors(cursors);
}

void HomeSession::takeCursors(const QHash<QString, ReadCursor>& cursors) {
    QStringList cleared;
    bool changed = false;
    for (auto it = cursors.cbegin(); it != cursors.cend(); ++it) {
        Thread* chat = threadForConversation(it.key());
        // The chat on screen reads by itself; a cursor from elsewhere must not count it again.
        if (!chat || showing(chat->key())) continue;
        const qint64 unreadBefore = chat->unread;
        const qint64 readBefore = chat->readSeq;
        // A late or older cursor cannot move the position back: 12 here and 9 from the server
        // stays 12. The unread count is brought up to date after this, from the new position.
        chat->readSeq = std::max(chat->readSeq, it->hasReadSeq);
        model_.syncUnread(*chat);
        if (chat->unread != unreadBefore || chat->readSeq != readBefore) changed = true;
        // Lists just the chats this pass emptied, so alerts are withdrawn for those and not for
        // chats that were already at zero.
        if (unreadBefore >= 1 && chat->unread == 0) cleared << chat->key();
    }
    if (changed) {
        setState();
        remember();
    }
    for (const QString& key : cleared) bridgeClearAlerts(key);
    if (alertCenter_->banner && cleared.contains(alertCenter_->banner->key)) alertCenter_->dismissBanner();
    if (!cleared.isEmpty()) emit alertsCleared(cleared);
    alertCenter().syncBadge();
}

void HomeSession::seeShownChat() {
    if (!mounted()) return;
    Thread* open = active();
    // Being open is not enough: the chat must have unread messages and be watched, otherwise
    // arriving messages would be marked read unseen.
    if (!open || open->unread <= 0 || !watching(*open)) return;
    const QString key = open->key();
    detach(markSeen(key));
    setState([open, this] { model_.syncUnread(*open); });
    remember();
    bridgeClearAlerts(key);
    alertCenter().syncBadge();
}

// The total for the other chats, leaving out hidden and muted ones. With 3 in this chat, 5 in a
// muted one and 2 in a third, the result is 2.
qint64 HomeSession::otherUnread(const Thread& chat) const {
    const QString key = chat.key();
    qint64 n = 0;
    model_.threads.forEach([&](const Thread& t) {
        if (!t.hidden && !t.muted && t.key() != key) n += t.unread;
    });
    return n;
}

// Needs two requests: the members give the ids and group nicknames, the user records give the read
// positions. A failure in either leaves the earlier list for this group in place.
QCoro::Task<void> HomeSession::loadSeen(QString groupID) {
    if (groupID.isEmpty()) co_return;
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const QList<GroupMember> members = co_await api->members(groupID);
        QStringList ids;
        QHash<QString, QString> names;
        for (const GroupMember& m : members) {
            ids << m.userID;
            const QString nick = m.nickname.trimmed();
            names.insert(m.userID, nick.isEmpty() ? m.publicID() : nick);
        }
        const QList<Person> people = co_await api->findUsers(ids);
        if (!self || !mounted()) co_return;
        QList<Seen> seen;
        for (const Person& p : people) {
            if (p.userID == session_.userID) continue;
            // The name falls back in steps: trimmed group nickname, then the member's public id,
            // then the title from the user record.
            const QString name = names.value(p.userID);
            seen << Seen{p.userID, name.isEmpty() ? p.title() : name, p.faceURL, seqIn(p.reads, groupID)};
        }
        setState([&] { readers.insert(groupID, seen); });
    } catch (const ChatApiException&) {
    }
}

} // namespace qz
