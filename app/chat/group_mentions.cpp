// Mentions: the open group's book (made again only when what it is made of changes), the names
// members are offered and shown under, the full member list of large groups, and how the mentions
// of a message read under the members' current names.

#include "chat/group_mentions.h"

#include "account/announce_api.h"
#include "base/alert_line.h"
#include "base/l10n.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_marks.h"
#include "clock.h"
#include "server/message_text.h"

namespace qz {

namespace {
constexpr qint64 kPoolEveryMs = 300000;
constexpr int kPoolAlways = 100;

QString roleOf(int level) {
    if (level >= 100) return L(QStringLiteral("群主"));
    if (level >= 60) return L(QStringLiteral("管理员"));
    return {};
}

// The address of a list's block as text; valid as an identity only while the list is held.
QString tokenOf(const void* p) { return QString::number(quintptr(p), 16); }
} // namespace

GroupMentions::GroupMentions(ChatCore& session) : session_(session) {}

MentionBookPtr GroupMentions::mentionBook(const Thread* chat) {
    if (!chat || !chat->isGroup()) return MentionBook::empty();
    const QList<GroupMember> pool = mentionPool(chat->id());
    const QString signature = QStringList{chat->id(), tokenOf(pool.constData()), QString::number(pool.size()),
                                          tokenOf(session_.people().friends().constData()), session_.account().myName(),
                                          QString::number(session_.model().nicknames().size())}
                                  .join(u'|');
    if (book_ && signature == bookKey_) return book_;
    const QString me = session_.session().userID;
    QList<Mention> mentions;
    mentions.reserve(pool.size());
    for (const GroupMember& m : pool) {
        if (m.userID == me || m.userID.isEmpty()) continue;
        const QString nick = m.nickname.trimmed();
        const QString shown = nick.isEmpty() ? qzPublicIdOf(m.customID, m.userID) : nick;
        QString face = m.faceURL;
        // Read without detaching: a detached list would read as a replaced one.
        if (face.isEmpty())
            for (const Person& p : std::as_const(session_.people().friends()))
                if (p.userID == m.userID) {
                    face = p.faceURL;
                    break;
                }
        mentions << Mention{m.userID, mentionLabel(m.userID, shown), mentionName(m), face, roleOf(m.roleLevel)};
    }
    book_ = std::make_shared<const MentionBook>(me, session_.account().myName(), mentions);
    bookKey_ = signature;
    bookPool_ = pool;
    bookFriends_ = session_.people().friends();
    return book_;
}

QString GroupMentions::mentionLabel(const QString& userID, const QString& fallback) const {
    if (userID == session_.session().userID) {
        const QString mine = session_.account().myName().trimmed();
        return mine.isEmpty() ? fallback : mine;
    }
    // The session's lists are read through const: a detached list would read as a replaced one
    // to the book's signature.
    const Person* friendOf = nullptr;
    for (const Person& p : std::as_const(session_.people().friends()))
        if (p.userID == userID) {
            friendOf = &p;
            break;
        }
    if (friendOf && !friendOf->remark.trimmed().isEmpty()) return friendOf->remark.trimmed();
    if (const QString learnt = session_.model().nicknames().value(userID).trimmed(); !learnt.isEmpty() && learnt != userID) return learnt;
    if (friendOf && !friendOf->nickname.trimmed().isEmpty()) return friendOf->nickname.trimmed();
    return fallback;
}

QString GroupMentions::mentionName(const GroupMember& member) const {
    const QString learnt = session_.model().nicknames().value(member.userID).trimmed();
    if (!learnt.isEmpty() && learnt != member.userID) return learnt;
    return member.title();
}

QList<GroupMember> GroupMentions::mentionPool(const QString& groupID) const {
    if (const auto it = pools_.constFind(groupID); it != pools_.constEnd()) return *it;
    return session_.groups().rosters().value(groupID);
}

QCoro::Task<void> GroupMentions::loadMentionPool(QString groupID) {
    QPointer<GroupMentions> self(this);
    const qsizetype held = session_.groups().rosters().value(groupID).size();
    bool needed = held >= kPoolAlways;
    for (const GroupRoom& g : std::as_const(session_.groups().groups()))
        if (g.groupID == groupID && held < g.memberCount) needed = true;
    if (!needed || poolLoading_.contains(groupID)) co_return;
    if (Clock::now() - poolAt_.value(groupID, 0) < kPoolEveryMs) co_return;
    poolLoading_.insert(groupID);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        const QList<GroupMember> all = co_await api->allMembers(groupID);
        // The session owns this part: while it is there, so is the session.
        if (self && session_.mounted()) {
            session_.setState([&] {
                pools_.insert(groupID, all);
                poolAt_.insert(groupID, Clock::now());
            });
        }
    } catch (const ChatApiException&) {
        // Not stored: the next request may try again.
    }
    if (self) poolLoading_.remove(groupID);
}

MentionView GroupMentions::mentionView(const Thread& chat, const TextMessage& message, bool lookup) {
    if (isAnnounceID(chat.id())) return MentionView{{}, {}, announceLine(message.text())};
    // A friend request's built-in greeting is kept in the language it came in: each reader reads it
    // in their own.
    if (ChatModel::isGreeting(message)) return MentionView{{}, {}, greetingLine(message.text())};
    if (!chat.isGroup() || message.isService() || !message.text().contains(u'@')) return MentionView{{}, {}, message.text()};
    QList<QPair<QString, QString>> mentioned;
    const MentionMap& stored = message.mentions();
    for (const QString& id : stored.keys()) mentioned << qMakePair(id, stored.value(id));
    if (lookup) {
        // Names typed by hand after "@" read as mentions too (a member's own name, not a remark).
        QSet<QString> seen;
        for (const auto& [id, name] : mentioned) seen.insert(id);
        for (const MentionEntry& e : mentionBook(&chat)->near(message.text())) {
            if (e.key != e.nick || seen.contains(e.userID)) continue;
            seen.insert(e.userID);
            mentioned << qMakePair(e.userID, e.nick);
        }
    }
    return mentionDisplay(message.text(), mentioned, [this, &stored](const QString& id) {
        return mentionLabel(id, stored.value(id));
    });
}

QStringList GroupMentions::unreadMentions(const Thread& chat) const {
    QStringList out;
    for (auto it = chat.mentions().crbegin(); it != chat.mentions().crend(); ++it)
        if (ChatModel::indexOfId(chat, *it) >= 0) out << *it;
    return out;
}

void GroupMentions::seeMention(const QString& key, const QString& messageID) {
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat || !chat->mentions().contains(messageID)) return;
    session_.setState([&] { ReadMarks::dropMentions(*chat, [&](const QString& id) { return id == messageID; }); });
    session_.remember();
}

} // namespace qz
