// Group actions: opening a group with its past, the rights menus ask before they offer an entry,
// muting members, a member's page, notices, creating a group and announcing it, and forgetting a
// left group on this device. Removing a member and reporting a message ask on screen first
// (front/action_flows.cpp).

#include "chat/groups.h"

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/group_rights.h"
#include "chat/group_roles.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/service_messages.h"
#include "clock.h"
#include "server/report_api.h"

namespace qz {

namespace {
constexpr int kOwnerLevel = kGroupOwnerLevel;
constexpr int kAdminLevel = kGroupAdminLevel;
constexpr qint64 kMsThreshold = 1000000000000LL;
} // namespace

Groups::Groups(ChatCore& session) : session_(session) {}

// ---- opening

QCoro::Task<QList<GroupRoom>> Groups::commonGroups(QString userID) {
    // The session can go away during a wait, so it is watched here and checked before anything of
    // this object is touched again.
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    // A copy, because a reload during a wait may replace groups_ and leave the loop on freed
    // records.
    const QList<GroupRoom> all = groups_;
    QList<GroupRoom> out;
    for (const GroupRoom& g : all) {
        QList<GroupMember> list;
        // Lists are loaded one after another, only for groups without a kept one. Each result goes
        // through rosterLoaded, so the next call finds it and hide notes waiting for it are
        // applied.
        if (rosters_.contains(g.groupID)) {
            list = rosters_.value(g.groupID);
        } else {
            // A member list that cannot be had makes the answer unknown, not empty: it fails.
            const QString id = g.groupID;
            list = co_await api->members(id);
            if (!self) co_return out;
            session_.groupRights().rosterLoaded(g.groupID, list);
        }
        for (const GroupMember& m : list)
            if (m.userID == userID) {
                out << g;
                break;
            }
    }
    co_return out;
}

// ---- roles and rights

const GroupRoom* Groups::groupOf(const QString& groupID) const {
    // The pointer leads into groups_ and lasts only until that list changes, so callers must not
    // hold it across a wait.
    for (const GroupRoom& g : groups_)
        if (g.groupID == groupID) return &g;
    return nullptr;
}

const QList<GroupMember>& Groups::rosterOf(const QString& groupID) const {
    // One shared empty list lets a missing group return a reference too. Code that must tell "no
    // list" from "no members" asks rosters_ itself, as noteRostered does.
    static const QList<GroupMember> none;
    const auto it = rosters_.constFind(groupID);
    return it == rosters_.constEnd() ? none : *it;
}

// Ordinary members get no entry. If the record names u1 as owner and the list still has u1 at
// level 60, the loop writes the admin word and the last insert replaces it.
QHash<QString, QString> Groups::rolesOf(const QString& groupID) const {
    QHash<QString, QString> out;
    for (const GroupMember& m : rosterOf(groupID)) {
        if (m.roleLevel >= kOwnerLevel) out.insert(m.userID, L(QStringLiteral("群主")));
        else if (m.roleLevel >= kAdminLevel) out.insert(m.userID, L(QStringLiteral("管理员")));
    }
    // The group's own record names its owner, whatever a stale member entry says.
    if (const GroupRoom* g = groupOf(groupID); g && !g->ownerUserID.isEmpty())
        out.insert(g->ownerUserID, L(QStringLiteral("群主")));
    return out;
}

QSet<QString> Groups::mutedIn(const QString& groupID) const {
    QSet<QString> out;
    const qint64 now = Clock::now();
    for (const GroupMember& m : rosterOf(groupID)) {
        if (m.muteEndTime <= 0) continue;
        // An end time of 1700000000 lies below the threshold, so it is read as seconds and becomes
        // 1700000000000 ms; a value already that large is compared as it is. Zero or less was
        // skipped above as no mute.
        const qint64 end = m.muteEndTime < kMsThreshold ? m.muteEndTime * 1000 : m.muteEndTime;
        if (end > now) out.insert(m.userID);
    }
    return out;
}

std::optional<GroupMember> Groups::memberOf(const QString& groupID, const QString& userID) const {
    for (const GroupMember& m : rosterOf(groupID))
        if (m.userID == userID) return m;
    return std::nullopt;
}

bool Groups::canModerate(const GroupRoom& room, bool kick) const {
    // An empty member list makes groupOwner judge by the group's record alone. The admin half
    // comes from canPin_, which noteRostered fills from the member list.
    const bool owner = groupOwner(room, {}, session_.session().userID);
    return groupPolicyAllows(owner, canPin_.contains(room.groupID), kick ? room.kickPolicy : room.mutePolicy);
}

// Unlike canModerate, which asks about the group's policy alone, this also weighs the target: the
// own row, the owner and, for admins, other admins are refused.
bool Groups::canDrop(const GroupRoom& room, const GroupMember& member, bool kick) const {
    // The same rules as the member browser's sheet, so the message menu and the sheet agree.
    const bool owner = groupOwner(room, {}, session_.session().userID);
    const bool admin = owner || canPin_.contains(room.groupID);
    if (kick) return groupCanKickMember(owner, admin, room, session_.session().userID, member);
    return groupCanMuteMember(owner, admin, room, session_.session().userID, groupMutes_.value(room.groupID), member);
}

bool Groups::canClearGroup(const Thread& chat) const {
    const GroupRoom* g = chat.isGroup() ? groupOf(chat.id()) : nullptr;
    if (!g) return false;
    return groupPolicyAllows(groupOwner(*g, {}, session_.session().userID), canPin_.contains(g->groupID), g->clearPolicy);
}

// ---- moderation

QCoro::Task<void> Groups::muteMember(GroupRoom room, GroupMember member, bool mute) {
    const QString groupID = room.groupID;
    const QString userID = member.userID;
    // Only the request differs between mute and unmute; moderate runs it and handles refusal,
    // refresh and the closing toast. The IDs are captured by value, so the call does not depend on
    // this frame's locals.
    const std::function<QCoro::Task<void>(SocialApi&)> call = [groupID, userID, mute](SocialApi& api) {
        return mute ? api.muteMember(groupID, userID) : api.unmuteMember(groupID, userID);
    };
    const QString done = L(mute ? QStringLiteral("已禁言") : QStringLiteral("已解除禁言"));
    co_await moderate(groupID, call, done);
}

QCoro::Task<void> Groups::moderate(QString groupID, std::function<QCoro::Task<void>(SocialApi&)> call, QString done) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    // C++ allows no co_await inside a catch block, so the refusal is carried out of it in this
    // flag and acted on further down.
    bool refused = false;
    try {
        co_await call(*api);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        refused = true;
    }
    if (!self || !session_.mounted()) co_return;
    // The member lists and my rights come back as the server has them now, after a refusal too:
    // it says what this device believed was out of date (my role, the member's, the group's
    // policy), and the menus must stop offering what was refused.
    co_await session_.groupRights().loadPinRole(groupID, true);
    if (!self || !session_.mounted()) co_return;
    // Policies live in the group's record, which loadPinRole does not fetch, so a refusal needs
    // the full reload as well. The success text is shown only on the other path.
    if (refused) {
        co_await session_.reloader().reload(true);
        co_return;
    }
    session_.toast(done);
}



// ---- a member's page

// ---- the kept records

void Groups::changeGroup(const QString& groupID, const GroupRoom::Changes& changes) {
    for (GroupRoom& g : groups_)
        if (g.groupID == groupID) g = g.copyWith(changes);
}

GroupRoom::Changes Groups::serverValues(const GroupRoom& r) {
    // Fields not named here, such as ownerUserID and isPublic, are not carried over; a new setting
    // must be added to this list to get through.
    return GroupRoom::Changes{.allowEdits = r.allowEdits,
                              .allowReactions = r.allowReactions,
                              .autoDeleteDays = r.autoDeleteDays,
                              .clearPolicy = r.clearPolicy,
                              .colorIndex = r.colorIndex,
                              .faceURL = r.faceURL,
                              .introduction = r.introduction,
                              .invitePolicy = r.invitePolicy,
                              .kickPolicy = r.kickPolicy,
                              .memberPrivacy = r.memberPrivacy,
                              .mutePolicy = r.mutePolicy,
                              .name = r.name,
                              .pins = r.pins,
                              .status = r.status};
}

// ---- notices

QCoro::Task<TextMessage> Groups::sendServiceTo(QString id, bool isGroup, QString kind, QString body) {
    const QString k = ChatCore::key(id, isGroup);
    // writeService is given only the chat's key, so the chat is put into the model before it runs.
    // The title comes from the group's record, or from nameOf when there is none.
    if (!session_.model().thread(k)) {
        const GroupRoom* g = isGroup ? groupOf(id) : nullptr;
        Thread made(id, isGroup, g ? g->title() : session_.people().nameOf(id));
        // A chat made only to carry the message stays out of the list until it holds one.
        session_.setState([&] { ModelEdit::model(session_).putThread(made); });
    }
    // Failures pass through to the caller: postNotice shows them, announceCreated swallows them.
    co_return co_await session_.serviceMessages().writeService(k, kind, body);
}

QCoro::Task<void> Groups::postNotice(QString groupID, QString text) {
    QPointer<ChatCore> self(&session_);
    try {
        const QString kind = QStringLiteral("notice");
        co_await sendServiceTo(groupID, true, kind, text);
    } catch (const GatewayException& e) {
        if (self && session_.mounted()) session_.toast(e.message());
    }
}

// ---- creating

QCoro::Task<void> Groups::announceCreated(GroupRoom group, QStringList memberNames) {
    QPointer<ChatCore> self(&session_);
    const QString body = ServiceMessages::createBody(session_.account().myName(), session_.session().userID, group.title(), memberNames);
    try {
        const QString kind = QStringLiteral("create");
        const QString id = group.groupID;
        co_await sendServiceTo(id, true, kind, body);
    } catch (const GatewayException&) {
        // The group stands without its first line.
    }
}

// ---- leaving on this device

QCoro::Task<void> Groups::leaveGroupLocal(QString groupID) {
    QPointer<ChatCore> self(&session_);
    if (groupID.isEmpty() || !session_.mounted()) co_return;
    ModelEdit::model(session_).leaveGroup(groupID);
    try {
        LocalStore::saveLeftGroups(session_.session().userID, session_.model().leftGroups().values());
    } catch (const std::exception&) {
    }
    const QString k = ChatCore::key(groupID, true);
    // Chat, member list, rights and readers go in a single state change. The revision moves only
    // if there was a chat to drop, while chatGone goes out in either case.
    session_.setState([&] {
        if (ModelEdit::model(session_).dropThread(k)) session_.history().bumpRevision();
        rosters_.remove(groupID);
        canPin_.remove(groupID);
        rostered_.remove(groupID);
        session_.reads().forgetReaders(groupID);
        Q_EMIT chatGone(k, ChatGone::left);
    });
    session_.remember();
    // The service is asked only after the local state is gone, and a failure does not undo the
    // leaving.
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        const QString conversation = QStringLiteral("sg_") + groupID;
        co_await api->clearConversation(conversation);
    } catch (const ChatApiException&) {
    }
    if (!self || !session_.mounted()) co_return;
    const QStringList ids{groupID};
    co_await learnGone(ids);
}

QCoro::Task<void> Groups::learnGone(QStringList groupIDs) {
    QPointer<ChatCore> self(&session_);
    // Empty IDs and those already known as gone are dropped first; with nothing left, no request
    // is sent.
    groupIDs.removeIf([this](const QString& id) { return id.isEmpty() || gone_.contains(id); });
    if (groupIDs.isEmpty()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QList<GroupRoom> known;
    try {
        known = co_await api->groupsInfo(groupIDs);
    } catch (const ChatApiException&) {
        // Nothing learnt: the group may still be there.
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    // An ID counts as gone when the answer marks it dismissed and also when the answer leaves it
    // out. Asked for a, b and c and told that a is active and b dismissed, alive holds only a, and
    // b and c go into gone_.
    QSet<QString> alive;
    for (const GroupRoom& g : known)
        if (g.status != SocialApi::kGroupDismissed) alive.insert(g.groupID);
    // gone_ is looked at again below because another call may have added the same ID during the
    // wait; if that holds for each of them, learnt stays false and nothing is written.
    bool learnt = false;
    session_.setState([&] {
        for (const QString& id : groupIDs)
            if (!alive.contains(id) && !gone_.contains(id)) {
                gone_.insert(id);
                learnt = true;
            }
    });
    if (!learnt) co_return;
    try {
        LocalStore::saveGoneGroups(session_.session().userID, gone_.values());
    } catch (const std::exception&) {
    }
}

// ---- what the reload, the member lists and the standing bring

bool Groups::applyReload(const QList<GroupRoom>& fetched) {
    // Once a group is known as public, a fetched record that says otherwise does not take that
    // back.
    QSet<QString> wasPublic;
    for (const GroupRoom& g : groups_)
        if (g.isPublic) wasPublic.insert(g.groupID);
    QList<GroupRoom> next = fetched;
    for (GroupRoom& g : next)
        if (wasPublic.contains(g.groupID)) g.isPublic = true;
    // A group listed again is there after all.
    for (const GroupRoom& g : next) gone_.remove(g.groupID);
    // Compared only after isPublic has been restored; earlier, a group kept public here would look
    // changed when nothing else was. False tells the caller that the list is the same, though
    // gone_ may have shrunk.
    if (next == groups_) return false;
    groups_ = std::move(next);
    return true;
}

void Groups::keepRoster(const QString& groupID, const QList<GroupMember>& members) { rosters_.insert(groupID, members); }

void Groups::noteRostered(const QString& groupID) {
    rostered_.insert(groupID);
    const QString& me = session_.session().userID;
    // Owner by the record, or level 60 and up in the list. With no list kept, finding no right
    // proves nothing and canPin_ stays as it was; only a list that is here can take the right
    // away.
    bool mayPin = false;
    for (const GroupRoom& g : groups_)
        if (g.groupID == groupID && g.ownerUserID == me) mayPin = true;
    for (const GroupMember& m : rosterOf(groupID))
        if (m.userID == me && m.roleLevel >= 60) mayPin = true;
    // A right taken away goes too (I was made a plain member again).
    if (mayPin) canPin_.insert(groupID);
    else if (rosters_.contains(groupID)) canPin_.remove(groupID);
}

// ---- what the screen asked first (front/action_flows.cpp)

QCoro::Task<void> Groups::leaveOrDismiss(QString groupID, bool owner) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        if (owner) co_await api->dismissGroup(groupID);
        else co_await api->quitGroup(groupID);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        // A refused request ends here, before anything local is forgotten, so the chat stays in
        // place.
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    co_await leaveGroupLocal(groupID);
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
}

QCoro::Task<void> Groups::removeMember(GroupRoom room, GroupMember member) {
    const QString groupID = room.groupID;
    const QString userID = member.userID;
    // As in muteMember, moderate does the rest; the member list it fetches again is what takes the
    // member off the kept one.
    const std::function<QCoro::Task<void>(SocialApi&)> call = [groupID, userID](SocialApi& api) {
        return api.kickMember(groupID, userID);
    };
    const QString done = L(QStringLiteral("已踢出群聊"));
    co_await moderate(groupID, call, done);
}

QCoro::Task<void> Groups::reportMessage(QString groupID, TextMessage message, QString reason) {
    QPointer<ChatCore> self(&session_);
    const Session& account = session_.session();
    try {
        co_await ReportApi::groupMessage(account, groupID, message, reason);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    } catch (const std::exception&) {
        // Anything but a ChatApiException ends in this one fixed text; the thanks below is reached
        // only when the request went through.
        if (self && session_.mounted()) session_.toast(L(QStringLiteral("暂时连不上")));
        co_return;
    }
    if (self && session_.mounted()) session_.toast(L(QStringLiteral("已提交举报，我们会尽快处理")));
}

} // namespace qz
