#pragma once
// Who may speak for a group: the rights a hide note or a notice needs, read from the group's
// member list, and the hide notes that wait for that list. The session owns one (groupRights()).

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <utility>
#include <QCoro/QCoroTask>

#include "server/proto_min.h"
#include "server/social_api_records.h"

namespace qz {

class ChatCore;
class Thread;

class GroupRights : public QObject {
public:
    explicit GroupRights(ChatCore& session);

    enum class Right { allowed, denied, unknown };
    // Whether a group hide note of that sender may remove messages: the owner's always, an
    // admin's while the group's clear policy is "admin". Unknown while the member list is missing.
    Right hideRight(const QString& groupID, const QString& senderID) const;
    // Whether a group's "notice" (the owner's or an admin's) or "create" line (the owner's only)
    // of that sender is the group's own word. Unknown while the member list is missing.
    Right noticeRight(const QString& groupID, const QString& senderID, bool create) const;
    QCoro::Task<void> loadPinRole(QString groupID, bool force = false);
    // The chat model's question whether a hide note of that sender takes effect in the chat; an
    // unknown group right asks for the member list once and answers no until it came.
    bool mayHide(const Thread& chat, const QString& senderID) const;

    // A group's member list arrived (whoever asked): kept, the chat replayed, its waiting hide
    // notes applied.
    void rosterLoaded(const QString& groupID, const QList<GroupMember>& members);
    // A group note whose sender's right is unknown yet: held until the member list tells (false:
    // nothing was listed).
    bool stageHeldHide(const TextMessage& message, bool live);
    void stageHeldHides(const QString& groupID);
    QCoro::Task<void> releaseHeldHides(QString groupID);

private:
    ChatCore& session_;
    // Groups whose member list a replay asked for, to prove the hide notes it holds (once each).
    mutable QSet<QString> hideRightsAsked_;
    // Group hide notes waiting for the group's member list: group ID -> (note, live).
    QHash<QString, QList<std::pair<TextMessage, bool>>> heldHides_;
    QSet<QString> rosterLoading_;
};

} // namespace qz
