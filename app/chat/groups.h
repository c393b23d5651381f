#pragma once
// The account's groups: the list the server gave, the member lists loaded so far, my rights in
// each, and the actions on them (opening one with its past, the rights menus ask before they
// offer an entry, muting, removing and reporting members, a member's page, notices, creating a
// group and announcing it, leaving on this device). The session owns one (groups()).

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <QSet>
#include <QString>
#include <QStringList>
#include <any>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"
#include "server/proto_min.h"
#include "server/social_api.h"
#include "server/social_api_records.h"

namespace qz {

class ChatCore;
class Thread;

class Groups : public QObject {
    Q_OBJECT
public:
    explicit Groups(ChatCore& session);

    // The groups whose member list holds that user (loading missing lists, no repaint). Throws
    // ChatApiException when a list cannot be loaded.
    QCoro::Task<QList<GroupRoom>> commonGroups(QString userID);
    // What the screen asked first (ActionFlows): leaving a group (dismissing it when mine), then
    // the reload; removing a member; reporting a message with the reason typed.
    QCoro::Task<void> leaveOrDismiss(QString groupID, bool owner);
    QCoro::Task<void> removeMember(GroupRoom room, GroupMember member);
    QCoro::Task<void> reportMessage(QString groupID, TextMessage message, QString reason);
    // "群主" / "管理员" by user ID from the cached member list; the owner always.
    QHash<QString, QString> rolesOf(const QString& groupID) const;
    // Members whose mute end lies ahead (an end below 10^12 is in seconds).
    QSet<QString> mutedIn(const QString& groupID) const;
    std::optional<GroupMember> memberOf(const QString& groupID, const QString& userID) const;
    const GroupRoom* groupOf(const QString& groupID) const;
    bool canModerate(const GroupRoom& room, bool kick) const;
    bool canDrop(const GroupRoom& room, const GroupMember& member, bool kick) const;
    bool canClearGroup(const Thread& chat) const;
    QCoro::Task<void> muteMember(GroupRoom room, GroupMember member, bool mute);
    QCoro::Task<void> postNotice(QString groupID, QString text);
    // The new group's first line, naming its creator and the members put in it.
    QCoro::Task<void> announceCreated(GroupRoom group, QStringList memberNames);
    QCoro::Task<void> leaveGroupLocal(QString groupID);
    // Groups that left my list (I left, was removed, or the group was dismissed): the server's
    // entry of each tells whether the group still exists. One dismissed, or unknown to the server,
    // is kept as gone (an invitation card to it says so).
    QCoro::Task<void> learnGone(QStringList groupIDs);
    const QSet<QString>& goneGroups() const { return gone_; }
    // The marks kept from before (the session's start).
    void restoreGone(const QStringList& ids) { gone_ = QSet<QString>(ids.cbegin(), ids.cend()); }
    // Sends a service message to a group or a user, making the chat when missing, and stages the
    // echo without an alert. Throws GatewayException.
    QCoro::Task<TextMessage> sendServiceTo(QString id, bool isGroup, QString kind, QString body);

    // The one way a listed group's record changes (inside a state change): the named values
    // replace the kept ones.
    void changeGroup(const QString& groupID, const GroupRoom::Changes& changes);
    // A record the server keeps as changes: every value but whether the group is public, which only
    // its link mode tells (the server's group records always read not public).
    static GroupRoom::Changes serverValues(const GroupRoom& record);

    // ---- what the reload, the member lists' loader and the standing check bring
    // The reload's group list; a group known to be public stays marked public. True when the list
    // differs from the kept one.
    bool applyReload(const QList<GroupRoom>& fetched);
    void keepRoster(const QString& groupID, const QList<GroupMember>& members);
    // The group's member list was read once: whether I may pin there follows from it.
    void noteRostered(const QString& groupID);
    // The members muted by an administrator, by group.
    const QHash<QString, QSet<QString>>& groupMutes() const { return groupMutes_; }
    void setGroupMutes(QHash<QString, QSet<QString>> muted) { groupMutes_ = std::move(muted); }

    // The state the views read (changed by the methods above, inside the session's setState): the
    // listed groups, their member lists as read, the groups where I may pin.
    const QList<GroupRoom>& groups() const { return groups_; }
    const QHash<QString, QList<GroupMember>>& rosters() const { return rosters_; }
    // One group's member list as read, empty when none was; the kept list itself, never a copy.
    const QList<GroupMember>& rosterOf(const QString& groupID) const;
    const QSet<QString>& canPin() const { return canPin_; }
    // Tests arrange the pin right through this.
    void setCanPinForTest(const QString& groupID) { canPin_.insert(groupID); }

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);

private:
    // A moderation request (mute, unmute, remove): a refusal is toasted; else the rights are read
    // again and done is toasted.
    QCoro::Task<void> moderate(QString groupID, std::function<QCoro::Task<void>(SocialApi&)> call, QString done);
    QList<GroupRoom> groups_;
    QHash<QString, QList<GroupMember>> rosters_;
    QSet<QString> canPin_;
    QSet<QString> rostered_;
    QSet<QString> gone_;
    QHash<QString, QSet<QString>> groupMutes_;
    ChatCore& session_;
};

} // namespace qz
