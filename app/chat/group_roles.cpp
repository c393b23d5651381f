/*
 * Decides what one viewer may do in a group, from the group's record, the members at hand and the
 * viewer's ID. Role levels are first reduced to two flags, owner and admin, where an owner also
 * counts as an admin; the free functions then weigh these flags against the group's policies and
 * the target member's level. GroupRoles binds one set of inputs and works the flags out again on
 * each call, so a changed field shows at once and nothing needs refreshing. Page rows, member
 * sheets and tap results are built from these same answers.
 */
#include "group_roles.h"

#include <algorithm>

#include "base/l10n.h"
#include "server/channel_api_records.h"

namespace qz {

namespace {
// The -1 for an empty ID or an unlisted member lies below both role levels, so the comparisons
// that use it simply fail.
int myRoleLevel(const QList<GroupMember>& members, const QString& myID) {
    if (myID.isEmpty()) return -1;
    for (const GroupMember& m : members)
        if (m.userID == myID) return m.roleLevel;
    return -1;
}
} // namespace

bool groupOwner(const GroupRoom& group, const QList<GroupMember>& members, const QString& myID) {
    // An empty ID is kept out because it would equal an empty owner field and make the viewer an
    // owner.
    if (!myID.isEmpty() && group.ownerUserID == myID) return true;
    return myRoleLevel(members, myID) >= kGroupOwnerLevel;
}

bool groupAdmin(const GroupRoom& group, const QList<GroupMember>& members, const QString& myID) {
    return groupOwner(group, members, myID) || myRoleLevel(members, myID) >= kGroupAdminLevel;
}

bool groupPolicyAllows(bool owner, bool admin, const QString& policy) {
    // Any word other than "admin", an unknown one included, leaves the action to the owner.
    return owner || (policy == QLatin1String("admin") && admin);
}

bool groupCanInvite(bool owner, bool admin, const QString& invitePolicy) {
    if (invitePolicy == QLatin1String("owner")) return owner;
    if (invitePolicy == QLatin1String("all")) return true;
    // Callers must pass admin as true for an owner too, as groupAdmin does; otherwise the owner
    // would be refused here.
    return admin;
}

QList<GroupMember> sortedMembers(QList<GroupMember> members) {
    std::stable_sort(members.begin(), members.end(), [](const GroupMember& a, const GroupMember& b) {
        if (a.roleLevel != b.roleLevel) return a.roleLevel > b.roleLevel;
        return a.title().toLower() < b.title().toLower();
    });
    return members;
}

std::optional<QColor> groupChosenColor(int colorIndex) {
    static constexpr QRgb kGroupColors[7] = {0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862, 0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};
    if (colorIndex < 0 || colorIndex > 6) return std::nullopt;
    return QColor::fromRgba(kGroupColors[colorIndex]);
}

QString groupLinkOf(const GroupRoom& group, const QString& code) {
    if (!group.isPublic || code.isEmpty()) return {};
    return qzGroupLinkOf(code);
}

GroupRows GroupRoles::rows() const {
    GroupRows r;
    r.owner = owner();
    r.admin = admin();
    r.invite = canInvite();
    const bool linked = !link().isEmpty();
    r.link = linked;
    r.inviteCard = !group.isPublic && r.invite;
    // link() is empty for a private group, so share always equals link, and a viewer gets share or
    // inviteCard but never both.
    r.share = group.isPublic && linked;
    r.type = r.owner;
    r.profile = r.admin;
    r.muteAll = r.owner;
    r.clear = canClearMessages();
    return r;
}

bool groupCanKickMember(bool owner, bool admin, const GroupRoom& group, const QString& myID, const GroupMember& member) {
    if (member.userID == myID || member.roleLevel >= kGroupOwnerLevel) return false;
    if (!groupPolicyAllows(owner, admin, group.kickPolicy)) return false;
    // An admin under the "admin" policy may remove a member at level 20 but not one at level 60;
    // the owner may remove both.
    return owner || member.roleLevel < kGroupAdminLevel;
}

bool groupCanMuteMember(bool owner, bool admin, const GroupRoom& group, const QString& myID, const QSet<QString>& serverMuted,
                        const GroupMember& member) {
    if (member.userID == myID || member.roleLevel >= kGroupOwnerLevel) return false;
    if (!groupPolicyAllows(owner, admin, group.mutePolicy)) return false;
    if (!owner && serverMuted.contains(member.userID)) return false;
    return owner || member.roleLevel < kGroupAdminLevel;
}

bool GroupRoles::canKickMember(const GroupMember& member) const { return groupCanKickMember(owner(), admin(), group, myID, member); }

bool GroupRoles::canMuteMember(const GroupMember& member) const {
    return groupCanMuteMember(owner(), admin(), group, myID, serverMuted, member);
}

bool GroupRoles::hidesOtherMembers() const { return !admin() && group.hidesOtherMembers(); }

bool GroupRoles::showsMemberIds() const { return admin() || group.showMemberID(); }

bool GroupRoles::mayOpenPerson(const GroupMember&, bool isFriend) const { return group.showMemberID() || admin() || isFriend; }

MemberTap GroupRoles::tapMember(const GroupMember& member, bool isFriend) const {
    // Comes before the privacy rule, so the own row stays inert even for an owner, who may open
    // everyone else.
    if (member.userID == myID) return MemberTap::nothing;
    return mayOpenPerson(member, isFriend) ? MemberTap::open : MemberTap::friendsOnly;
}

QList<MemberEntry> GroupRoles::memberSheet(const GroupMember& member, bool isFriend) const {
    QList<MemberEntry> out;
    if (mayOpenPerson(member, isFriend)) out << MemberEntry{QStringLiteral("view"), L(QStringLiteral("查看资料"))};
    // The label turns at level 60: a member at 59 is offered the promotion, one at 60 the
    // demotion.
    if (owner() && member.userID != myID && member.roleLevel < kGroupOwnerLevel)
        out << MemberEntry{QStringLiteral("role"), member.roleLevel < kGroupAdminLevel ? L(QStringLiteral("设为管理员")) : L(QStringLiteral("撤销管理员"))};
    if (canKickMember(member)) out << MemberEntry{QStringLiteral("kick"), L(QStringLiteral("踢出群聊")), true};
    if (canMuteMember(member)) {
        if (member.isMuted()) out << MemberEntry{QStringLiteral("unmute"), L(QStringLiteral("解除禁言"))};
        else out << MemberEntry{QStringLiteral("mute"), L(QStringLiteral("独立禁言"))};
    }
    return out;
}

QString GroupRoles::memberSubtitle(const GroupMember& member) const {
    const bool muted = member.isMuted();
    if (showsMemberIds())
        return muted ? L(QStringLiteral("用户 ID %s · %s"), member.publicID(), member.muteLabel()) : L(QStringLiteral("用户 ID %s"), member.publicID());
    return muted ? member.muteLabel() : L(QStringLiteral("群成员"));
}

bool GroupRoles::memberMatches(const GroupMember& member, const QString& search) {
    const QString typed = search.trimmed();
    const QString q = typed.toLower();
    // Blanks alone count as no search, so the whole list stays.
    if (q.isEmpty()) return true;
    if (member.title().toLower().contains(q) || member.userID.toLower().contains(q)) return true;
    return member.roleLabel().contains(typed);
}

} // namespace qz
