#pragma once
// Bringing people into groups and coming in: inviting friends by the protection each one set,
// sharing a group into a chat as a card; on the receiving side group cards, personal invitations,
// public codes and one-chat tickets, entering a group once joined, app links and scanned codes,
// and opening the add-friend page. The session owns one (joins()).

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <QCoro/QCoroTask>

#include "server/proto_min.h"
#include "server/social_api_records.h"

namespace qz {

class HomeCore;
class GroupCard;

class GroupJoins : public QObject {
public:
    explicit GroupJoins(HomeCore& session);

    // ---- invitations and sharing (group_joins_invite.cpp)
    // The card for one target chat: the public code, else a ticket for that chat. Throws
    // ChatApiException.
    QCoro::Task<GroupCard> groupCardFor(GroupRoom room, QString targetKey);
    QCoro::Task<void> inviteFriendsToGroup(GroupRoom room, QStringList userIDs);
    QCoro::Task<void> shareGroup(GroupRoom room);

    // ---- joining, links and adding friends (group_joins.cpp)
    QCoro::Task<void> openGroupCard(TextMessage message);
    QCoro::Task<void> acceptGroupInvite(TextMessage message);
    static QString joinFail(const QString& text);
    QCoro::Task<void> openGroupCode(QString code, QString groupID = {}, QString inviter = {});
    QCoro::Task<void> enterGroup(QString groupID, bool fresh = false);
    QCoro::Task<bool> openInviteScan(QString text);
    QCoro::Task<void> openLink(QString text);
    QCoro::Task<void> addFriend(QString initialID = {});
    QCoro::Task<void> scanFriend();
    // Drops the group's left mark on this device (a join or an entry).
    void forgetLeft(const QString& groupID);
    // Groups whose invitation is being accepted now.
    const QSet<QString>& joining() const { return joining_; }
    // The last link opened and when (ms).
    const QString& lastLink() const { return lastLink_; }

private:
    HomeCore& session_;
    QSet<QString> joining_;
    QString lastLink_;
    qint64 lastLinkAt_ = 0;
};

} // namespace qz
