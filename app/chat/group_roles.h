#pragma once
// Who may do what in a group, judged from the group's record, the members loaded so far (the
// server's first page) and my user ID. Pure functions: the group page and the home session use
// the same rules, so a row the page shows is an action the session allows.

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "server/social_api_records.h"

namespace qz {

inline constexpr int kGroupOwnerLevel = 100;
inline constexpr int kGroupAdminLevel = 60;

// The group's record names its owner even when the member list is hidden or not loaded yet.
bool groupOwner(const GroupRoom& group, const QList<GroupMember>& members, const QString& myID);
bool groupAdmin(const GroupRoom& group, const QList<GroupMember>& members, const QString& myID);
// A kick, mute or clear policy ("owner" or "admin") against what I am.
bool groupPolicyAllows(bool owner, bool admin, const QString& policy);
// The invite policy: "owner", "all", and anything else as "admin".
bool groupCanInvite(bool owner, bool admin, const QString& invitePolicy);
// Highest role first, then by title (case folded), ascending; equal ones keep their order.
QList<GroupMember> sortedMembers(QList<GroupMember> members);
// The avatar colour a group chose (0 to 6); none for any other index: the title's colour then.
std::optional<QColor> groupChosenColor(int colorIndex);
// The group's link: the link of a public group whose code is known, else "".
QString groupLinkOf(const GroupRoom& group, const QString& code);

// Whether I may remove or mute that member. Nobody acts on the own row or on the owner; past the
// group's policy the owner acts on anyone else and admins only on ordinary members. A mute the
// service put on stays the owner's to lift or renew.
bool groupCanKickMember(bool owner, bool admin, const GroupRoom& group, const QString& myID, const GroupMember& member);
bool groupCanMuteMember(bool owner, bool admin, const GroupRoom& group, const QString& myID, const QSet<QString>& serverMuted,
                        const GroupMember& member);

// One entry of a member's sheet: "view", "role", "kick", "mute" or "unmute", with its label.
struct MemberEntry {
    QString action;
    QString label;
    bool danger = false;
    bool operator==(const MemberEntry&) const = default;
};
// What a tap on a member's row does.
enum class MemberTap { nothing, friendsOnly, open };

// The information page's rows for one viewer.
struct GroupRows {
    bool owner = false;
    bool admin = false;
    bool invite = false;      // "邀请好友"
    bool link = false;        // "群链接"
    bool inviteCard = false;  // "发送邀请卡片"
    bool share = false;       // "分享群聊"
    bool type = false;        // "群类型" and "重置邀请"
    bool profile = false;     // "群资料", "群头像", "权限"
    bool muteAll = false;     // "全员禁言"
    bool clear = false;       // the auto-delete page's clear action
};
struct GroupRoles {
    GroupRoom group;
    QList<GroupMember> members;
    QString myID;
    QString linkCode;
    // Members the service mutes in this group.
    QSet<QString> serverMuted;

    bool owner() const { return groupOwner(group, members, myID); }
    bool admin() const { return groupAdmin(group, members, myID); }
    bool canInvite() const { return groupCanInvite(owner(), admin(), group.invitePolicy); }
    bool policyAllows(const QString& policy) const { return groupPolicyAllows(owner(), admin(), policy); }
    bool canClearMessages() const { return policyAllows(group.clearPolicy); }
    QString link() const { return groupLinkOf(group, linkCode); }
    GroupRows rows() const;

    // The member rules. Owner and admins always get the full view; ordinary members get what
    // the group's member privacy leaves them.
    bool canKickMember(const GroupMember& member) const;
    bool canMuteMember(const GroupMember& member) const;
    bool hidesOtherMembers() const;
    bool showsMemberIds() const;
    bool mayOpenPerson(const GroupMember& member, bool isFriend) const;
    MemberTap tapMember(const GroupMember& member, bool isFriend) const;
    // The sheet's entries in their order; empty: no sheet opens.
    QList<MemberEntry> memberSheet(const GroupMember& member, bool isFriend) const;
    // The row's second line: the public ID where it may be shown, else "群成员"; "禁言中" joins
    // it while the member is muted.
    QString memberSubtitle(const GroupMember& member) const;
    // The browser's search: the name or the user ID (case folded) holds the text, or the role
    // word does as typed, so "管理员" lists the admins. The user ID matches even where rows hide it.
    static bool memberMatches(const GroupMember& member, const QString& search);
};

} // namespace qz
