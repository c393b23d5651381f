#pragma once
// Mentions in the account's group chats: the open group's book (made again only when what it is
// made of changes), the names members are offered and shown under, the full member list of large
// groups, and the unseen mentions of me each chat holds. The session owns one (mentions()).

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include "chat/mention_book.h"
#include "server/social_api_records.h"

namespace qz {

class ChatCore;
class TextMessage;
class Thread;
struct MentionView;

class GroupMentions : public QObject {
public:
    explicit GroupMentions(ChatCore& session);

    // The open group's book, made again only when its signature changes; the empty book otherwise.
    MentionBookPtr mentionBook(const Thread* chat);
    QString mentionLabel(const QString& userID, const QString& fallback) const;
    QString mentionName(const GroupMember& member) const;
    QList<GroupMember> mentionPool(const QString& groupID) const;
    // Loads a large or incomplete group's full member list, at most every 300 s.
    QCoro::Task<void> loadMentionPool(QString groupID);
    MentionView mentionView(const Thread& chat, const TextMessage& message, bool lookup = true);
    // The chat's unseen mentions of me that it still holds, newest first.
    QStringList unreadMentions(const Thread& chat) const;
    void seeMention(const QString& key, const QString& messageID);

private:
    ChatCore& session_;
    // Group ID -> full member list, when it was loaded (ms), loads running.
    QHash<QString, QList<GroupMember>> pools_;
    QHash<QString, qint64> poolAt_;
    QSet<QString> poolLoading_;
    MentionBookPtr book_;
    QString bookKey_;
    // The lists the book was made from, held so that their blocks cannot come back as new lists
    // under the same address.
    QList<GroupMember> bookPool_;
    QList<Person> bookFriends_;
};

} // namespace qz
