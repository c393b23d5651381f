#include "group_roles.h"

#include <algorithm>

#include "server/channel_api_records.h"

namespace qz {

namespace {
int myRoleLevel(const QList<GroupMember>& members, const QString& myID) {
    if (myID.isEmpty()) return -1;
    for (const GroupMember& m : members)
        if (m.userID == myID) return m.roleLevel;
    return -1;
}
} // namespace

bool groupOwner(const GroupRoom& group, const QList<GroupMember>& members, const QString& myID) {
    if (!myID.isEmpty() && group.ownerUserID == myID) return true;
    return myRoleLevel(members, myID) >= kGroupOwnerLevel;
}

bool groupAdmin(const GroupRoom& group, const QList<GroupMember>& members, const QString& myID) {
    return groupOwner(group, members, myID) || myRoleLevel(members, myID) >= kGroupAdminLevel;
}

bool groupPolicyAllows(bool owner, bool admin, const QString& policy) {
    return owner || (policy == QLatin1String("admin") && admin);
}

bool groupCanInvite(bool owner, bool admin, const QString& invitePolicy) {
    if (invitePolicy == QLatin1String("owner")) return owner;
    if (invitePolicy == QLatin1String("all")) return true;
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
    r.share = group.isPublic && linked;
    r.type = r.owner;
    r.profile = r.admin;
    r.muteAll = r.owner;
    r.clear = canClearMessages();
    return r;
}

} // namespace qz
