// Read state kept in line between this device, the IM server and the account's other devices:
// marking a chat read (with one notice to the other devices per burst), the server's read cursors,
// the open chat read as it shows, and the other members' read positions in a group.

#include "chat/read_cursors.h"

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/channels.h"
#include "chat/chat_core.h"
#include "chat/chats.h"
#include "chat/model_edit.h"
#include "chat/read_marks.h"
#include "chat/shadow_inbox.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/push_sync.h"

namespace qz {

namespace {
constexpr qint64 kReadNoticeMs = 1500;
} // namespace

ReadCursors::ReadCursors(ChatCore& session) : session_(session) {}

void ReadCursors::markSeen(const Thread& seen) {
    const QString key = seen.key();
    if (Thread* chat = ModelEdit::model(session_).thread(key)) ReadMarks::readAll(*chat);
    detachTask(markSeen(key));
}

void ReadCursors::readOpenChat() {
    const Thread* open = session_.active();
    if (!open || !session_.viewing(*open)) return;
    const QString key = open->key();
    markSeen(*open);
    session_.setState([this, key] { session_.chats().recountUnread(key); });
}

QCoro::Task<void> ReadCursors::markSeen(QString key) {
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) co_return;
    // The announcements come from the service, not the IM server: read here only.
    if (!chat->isGroup() && isAnnounceID(chat->id())) {
        if (chat->unread() != 0) session_.setState([chat] { ReadMarks::readAll(*chat); });
        co_return;
    }
    // Channel chats are read through the channel service.
    if (session_.isChannelThread(*chat)) {
        co_await session_.channels().markChannelSeen(key);
        co_return;
    }
    QList<qint64> seqs;
    qint64 top = 0;
    for (const TextMessage& m : chat->messages())
        if (m.seq() > 0) {
            seqs << m.seq();
            top = std::max(top, m.seq());
        }
    if (seqs.isEmpty()) co_return;
    const QString conversation = session_.conversationOf(*chat);
    const bool group = chat->isGroup();
    const QString groupID = chat->id();
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        co_await api->markConversationRead(conversation, top, seqs);
        if (!self) co_return;
        // Only after the server took it: the other devices then find the same position there.
        tellRead(key, top);
        if (group) co_await api->rememberGroupRead(groupID, top);
    } catch (const ChatApiException&) {
    }
}

void ReadCursors::tellRead(const QString& key, qint64 seq) {
    if (seq <= toldRead_.value(key, 0)) return;
    toldRead_.insert(key, seq);
    // A burst of reads sends one notice, after the last raise; a later timer supersedes the
    // pending one.
    const quint64 gen = ++readNoticeGen_[key];
    Clock::singleShot(kReadNoticeMs, this, [this, key, gen] {
        if (readNoticeGen_.value(key) != gen || session_.closed()) return;
        readNoticeGen_.remove(key);
        detachTask(PushSync::read(session_.session(), key));
    });
}

void ReadCursors::refreshShadow(const QString& userID) { detachTask(ShadowInbox::refresh(userID)); }

bool ReadCursors::readNoticePending(const QString& key) const { return readNoticeGen_.contains(key); }

void ReadCursors::onRemoteRead(const QString& key, const QString& to) {
    if (!session_.mounted() || key.isEmpty()) return;
    QStringList ids;
    for (const QString& part : to.split(QLatin1Char(',')))
        if (!part.isEmpty()) ids << part;
    if (ids.isEmpty() || ids.contains(session_.session().userID)) {
        bridgeClearAlerts(key);
        detachTask(applyCursors());
        if (key.startsWith(QLatin1String("u:")) && isChannelID(key.mid(2))) session_.channels().syncChannels();
    }
    for (const QString& id : ids)
        if (id != session_.session().userID) refreshShadow(id);
}

const Thread* ReadCursors::threadForConversation(const QString& conversationID) const {
    if (conversationID.startsWith(QLatin1String("sg_"))) return session_.model().thread(threadKeyOf(conversationID.mid(3), true));
    if (!conversationID.startsWith(QLatin1String("si_"))) return nullptr;
    const QStringList parts = conversationID.split(QLatin1Char('_'));
    if (parts.size() < 3) return nullptr;
    const QString peer = parts[1] == session_.session().userID ? parts.mid(2).join(QLatin1Char('_')) : parts[1];
    return session_.model().thread(threadKeyOf(peer, false));
}

QCoro::Task<void> ReadCursors::applyCursors() {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QHash<QString, ReadCursor> cursors;
    try {
        cursors = co_await api->readCursors();
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    takeCursors(cursors);
}

void ReadCursors::takeCursors(const QHash<QString, ReadCursor>& cursors) {
    QStringList cleared;
    bool changed = false;
    for (auto it = cursors.cbegin(); it != cursors.cend(); ++it) {
        const Thread* listed = threadForConversation(it.key());
        Thread* chat = listed ? ModelEdit::model(session_).thread(listed->key()) : nullptr;
        // The chat on screen reads by itself; a cursor from elsewhere must not count it again.
        if (!chat || onScreen(chat->key())) continue;
        const qint64 unreadBefore = chat->unread();
        if (ReadMarks::raiseReadSeq(*chat, it->hasReadSeq, session_.session().userID)) changed = true;
        if (unreadBefore >= 1 && chat->unread() == 0) cleared << chat->key();
    }
    if (changed) {
        session_.setState();
        session_.remember();
    }
    for (const QString& key : cleared) bridgeClearAlerts(key);
    if (session_.alertCenter().banner() && cleared.contains(session_.alertCenter().banner()->key)) session_.alertCenter().dismissBanner();
    if (!cleared.isEmpty()) emit session_.alertsCleared(cleared);
    session_.alertCenter().syncBadge();
}

void ReadCursors::setOnScreen(const QString& key) {
    onScreen_ = key;
    seeShownChat();
}

bool ReadCursors::onScreen(const QString& key) const {
    return !key.isEmpty() && key == onScreen_ && session_.model().activeKey() == key;
}

void ReadCursors::seeShownChat() {
    if (!session_.mounted()) return;
    Thread* open = ModelEdit::active(session_);
    if (!open || open->unread() <= 0 || !session_.watching(*open)) return;
    const QString key = open->key();
    detachTask(markSeen(key));
    session_.setState([open, this] { recount(*open); });
    session_.remember();
    bridgeClearAlerts(key);
    session_.alertCenter().syncBadge();
}

void ReadCursors::recount(Thread& chat) const {
    if (session_.watching(chat)) ReadMarks::readAll(chat);
    else ReadMarks::recount(chat, session_.session().userID);
}

void ReadCursors::recountAppended(Thread& chat, const TextMessage& added) const {
    if (session_.watching(chat)) ReadMarks::readAll(chat);
    else ReadMarks::recountAppended(chat, added, session_.session().userID);
}

qint64 ReadCursors::otherUnread(const Thread& chat) const { return unreadTotal(chat.key()); }

bool ReadCursors::countsInTotal(const Thread& chat) const {
    return !chat.hidden() && !chat.muted() && !session_.channels().isChannelPreview(chat);
}

qint64 ReadCursors::unreadTotal(const QString& leaveOut) const {
    qint64 n = 0;
    session_.model().forEachThread([&](const Thread& t) {
        if (t.key() != leaveOut && countsInTotal(t)) n += std::max<qint64>(t.unread(), 0);
    });
    return n;
}

qint64 ReadCursors::unreadAmong(const QList<const Thread*>& chats) const {
    qint64 n = 0;
    for (const Thread* t : chats)
        if (t && countsInTotal(*t)) n += std::max<qint64>(t->unread(), 0);
    return n;
}

QCoro::Task<void> ReadCursors::loadSeen(QString groupID) {
    if (groupID.isEmpty()) co_return;
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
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
        if (!self || !session_.mounted()) co_return;
        QList<Seen> seen;
        for (const Person& p : people) {
            if (p.userID == session_.session().userID) continue;
            const QString name = names.value(p.userID);
            seen << Seen{p.userID, name.isEmpty() ? p.title() : name, p.faceURL, seqIn(p.reads, groupID)};
        }
        session_.setState([&] { readers_.insert(groupID, seen); });
    } catch (const ChatApiException&) {
    }
}

} // namespace qz
