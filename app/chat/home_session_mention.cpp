// Mentions: the open group's book (made again only when what it is made of changes), the names
// members are offered and shown under, the full member list of large groups, and how the mentions
// of a message read under the members' current names.

#include "home_session.h"

#include "account/announce_api.h"
#include "base/alert_line.h"
#include "base/l10n.h"
#include "clock.h"
#include "kit/kx_style_text.h"

namespace qz {

namespace {
// Five minutes in milliseconds: within that time of a stored full list, loadMentionPool does not
// ask for the same group again.
constexpr qint64 kPoolEveryMs = 300000;
// A roster of this size asks for the full list even when the room's member count does not exceed
// it.
constexpr int kPoolAlways = 100;

QString roleOf(int level) {
    // The levels are lower bounds tested from the top, so 100 is the first role, 75 the second,
    // and 59 gets no label.
    if (level >= 100) return L(QStringLiteral("群主"));
    if (level >= 60) return L(QStringLiteral("管理员"));
    return {};
}

// The address of a list's block as text; valid as an identity only while the list is held.
QString tokenOf(const void* p) { return QString::number(quintptr(p), 16); }
} // namespace

MentionBookPtr HomeSession::mentionBook(const Thread* chat) {
    if (!chat || !chat->isGroup) return MentionBook::empty();
    const QList<GroupMember> pool = mentionPool(chat->id);
    const QString signature = QStringList{chat->id, tokenOf(pool.constData()), QString::number(pool.size()),
                                          tokenOf(friends.constData()), myName,
                                          QString::number(model_.nicknames.size())}
                                  .join(u'|');
    if (book_ && signature == bookKey_) return book_;
    const QString me = session_.userID;
    QList<Mention> mentions;
    mentions.reserve(pool.size());
    for (const GroupMember& m : pool) {
        if (m.userID == me || m.userID.isEmpty()) continue;
        const QString nick = m.nickname.trimmed();
        const QString shown = nick.isEmpty() ? qzPublicIdOf(m.customID, m.userID) : nick;
        QString face = m.faceURL;
        // Read without detaching: a detached list would read as a replaced one.
        if (face.isEmpty())
            for (const Person& p : std::as_const(friends))
                if (p.userID == m.userID) {
                    face = p.faceURL;
                    break;
                }
        // The label may be my private remark for a friend, while mentionName gives a name without
        // it, so both are kept.
        mentions << Mention{m.userID, mentionLabel(m.userID, shown), mentionName(m), face, roleOf(m.roleLevel)};
    }
    book_ = std::make_shared<const MentionBook>(me, myName, mentions);
    bookKey_ = signature;
    // Holding both lists keeps their blocks allocated, so no other list can turn up at the same
    // address. As they are shared, a change to the session's list must detach and so gets a new
    // address, which changes the signature.
    bookPool_ = pool;
    bookFriends_ = friends;
    return book_;
}

QString HomeSession::mentionLabel(const QString& userID, const QString& fallback) const {
    if (userID == session_.userID) {
        const QString mine = myName.trimmed();
        return mine.isEmpty() ? fallback : mine;
    }
    const Person* friendOf = nullptr;
    for (const Person& p : friends)
        if (p.userID == userID) {
            friendOf = &p;
            break;
        }
    // A remark wins over a learnt name, and that over the friend's nickname. With remark "A",
    // learnt "B" and nickname "C" the label is "A"; without the remark it is "B".
    if (friendOf && !friendOf->remark.trimmed().isEmpty()) return friendOf->remark.trimmed();
    if (const QString learnt = model_.nicknames.value(userID).trimmed(); !learnt.isEmpty() && learnt != userID) return learnt;
    if (friendOf && !friendOf->nickname.trimmed().isEmpty()) return friendOf->nickname.trimmed();
    return fallback;
}

QString HomeSession::mentionName(const GroupMember& member) const {
    const QString learnt = model_.nicknames.value(member.userID).trimmed();
    // A learnt name equal to the ID is no real name and is passed over.
    if (!learnt.isEmpty() && learnt != member.userID) return learnt;
    return member.title();
}

QList<GroupMember> HomeSession::mentionPool(const QString& groupID) const {
    // The fully loaded list wins over the roster; a group known to neither gives an empty list.
    if (const auto it = mentionPools.constFind(groupID); it != mentionPools.constEnd()) return *it;
    return rosters.value(groupID);
}

QCoro::Task<void> HomeSession::loadMentionPool(QString groupID) {
    QPointer<HomeSession> self(this);
    const qsizetype held = rosters.value(groupID).size();
    bool needed = held >= kPoolAlways;
    // A roster of 40 in a room of 55 needs the full list; 40 of 40 does not.
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID && held < g.memberCount) needed = true;
    if (!needed || mentionPoolLoading.contains(groupID)) co_return;
    if (Clock::now() - mentionPoolAt.value(groupID, 0) < kPoolEveryMs) co_return;
    // Marked before the first suspension, so a second call during the request returns early. The
    // mark is removed after success and failure alike.
    mentionPoolLoading.insert(groupID);
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const QList<GroupMember> all = co_await api->allMembers(groupID);
        if (self && mounted()) {
            setState([&] {
                mentionPools.insert(groupID, all);
                mentionPoolAt.insert(groupID, Clock::now());
            });
        }
    } catch (const ChatApiException&) {
        // Not stored: the next request may try again.
    }
    if (self) mentionPoolLoading.remove(groupID);
}

MentionView HomeSession::mentionView(const Thread& chat, const TextMessage& message, bool lookup) {
    if (isAnnounceID(chat.id)) return MentionView{{}, {}, announceLine(message.text())};
    if (!chat.isGroup || message.isService() || !message.text().contains(u'@')) return MentionView{{}, {}, message.text()};
    QList<QPair<QString, QString>> mentioned;
    const MentionMap& stored = message.mentions();
    for (const QString& id : stored.keys()) mentioned << qMakePair(id, stored.value(id));
    if (lookup) {
        // Names typed by hand after "@" read as mentions too (a member's own name, not a remark).
        QSet<QString> seen;
        // Seeded with the stored mentions, so a member already among them is not added a second
        // time by name.
        for (const auto& [id, name] : mentioned) seen.insert(id);
        for (const MentionEntry& e : mentionBook(&chat)->near(message.text())) {
            if (e.key != e.nick || seen.contains(e.userID)) continue;
            seen.insert(e.userID);
            mentioned << qMakePair(e.userID, e.nick);
        }
    }
    return mentionDisplay(message.text(), mentioned, [this, &stored](const QString& id) {
        // The name stored with the message is the fallback, so someone with no remark or known
        // name still reads as they were mentioned.
        return mentionLabel(id, stored.value(id));
    });
}

QStringList HomeSession::unreadMentions(const Thread& chat) const {
    QStringList out;
    // Walks from the last entry back and skips IDs whose message the chat does not hold: a, b, c
    // with b absent gives c, a.
    for (auto it = chat.mentions.crbegin(); it != chat.mentions.crend(); ++it)
        if (ChatModel::indexOfId(chat, *it) >= 0) out << *it;
    return out;
}

void HomeSession::seeMention(const QString& key, const QString& messageID) {
    Thread* chat = model_.threads.find(key);
    // A mention already seen ends here, which spares a needless state change and save.
    if (!chat || !chat->mentions.contains(messageID)) return;
    setState([&] { chat->mentions.removeAll(messageID); });
    remember();
}

} // namespace qz
