// Group member lists and the rights read from them.

#include "chat/group_rights.h"

#include <QPointer>

#include "base/detached_task.h"
#include "chat/groups.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"

namespace qz {

GroupRights::GroupRights(ChatCore& session) : session_(session) {}

GroupRights::Right GroupRights::hideRight(const QString& groupID, const QString& senderID) const {
    const GroupRoom* room = nullptr;
    for (const GroupRoom& g : session_.groups().groups())
        if (g.groupID == groupID) {
            room = &g;
            break;
        }
    // The group's record proves the owner without a member list, so this test stands before the
    // lookup that can answer unknown. An empty owner ID must not match an empty sender.
    if (room && !room->ownerUserID.isEmpty() && room->ownerUserID == senderID) return Right::allowed;
    const auto roster = session_.groups().rosters().constFind(groupID);
    if (roster == session_.groups().rosters().constEnd()) return Right::unknown;
    for (const GroupMember& m : *roster) {
        if (m.userID != senderID) continue;
        if (m.roleLevel >= 100) return Right::allowed;
        if (m.roleLevel >= 60 && room && room->clearPolicy == QLatin1String("admin")) return Right::allowed;
        return Right::denied;
    }
    // The list is here and does not name the sender: that is a definite no, not an unknown that
    // would ask for the list again.
    return Right::denied;
}

GroupRights::Right GroupRights::noticeRight(const QString& groupID, const QString& senderID, bool create) const {
    for (const GroupRoom& g : session_.groups().groups())
        if (g.groupID == groupID && !g.ownerUserID.isEmpty() && g.ownerUserID == senderID) return Right::allowed;
    const auto roster = session_.groups().rosters().constFind(groupID);
    if (roster == session_.groups().rosters().constEnd()) return Right::unknown;
    for (const GroupMember& m : *roster) {
        if (m.userID != senderID) continue;
        // A member at level 60 may post a notice (create false) but not a create line; level 100
        // may do both.
        if (m.roleLevel >= 100 || (!create && m.roleLevel >= 60)) return Right::allowed;
        return Right::denied;
    }
    return Right::denied;
}

// Without force, a kept list is used as it stands and only the rights are worked out again. A
// failed load returns before noteRostered, so the earlier rights stay.
QCoro::Task<void> GroupRights::loadPinRole(QString groupID, bool force) {
    QPointer<GroupRights> self(this);
    if (force || !session_.groups().rosters().contains(groupID)) {
        const std::shared_ptr<SocialApi> api = session_.socialApi();
        QList<GroupMember> members;
        try {
            members = co_await api->members(groupID);
        } catch (const ChatApiException&) {
            co_return;
        }
        if (!self) co_return;
        rosterLoaded(groupID, members);
    }
    session_.groups().noteRostered(groupID);
    if (session_.mounted()) session_.setState();
}

bool GroupRights::mayHide(const Thread& chat, const QString& senderID) const {
    // In a one-to-one chat the chat's ID is the other person's user ID, so only that person's
    // notes pass.
    if (!chat.isGroup()) return senderID == chat.id();
    const Right right = hideRight(chat.id(), senderID);
    if (right == Right::unknown && !hideRightsAsked_.contains(chat.id())) {
        // Not applied until the member list says who may; its load replays the chat.
        hideRightsAsked_.insert(chat.id());
        // The load is queued, not started here: its result replays the chat, which must not happen
        // inside the pass that is asking. With this object as context, Qt drops the call if the
        // object is destroyed first.
        auto* self = const_cast<GroupRights*>(this);
        QMetaObject::invokeMethod(
            self, [self, groupID = chat.id()] { detachTask(self->releaseHeldHides(groupID)); }, Qt::QueuedConnection);
    }
    return right == Right::allowed;
}

void GroupRights::rosterLoaded(const QString& groupID, const QList<GroupMember>& members) {
    // Kept first, because the replay below comes back to mayHide, which reads this list.
    session_.groups().keepRoster(groupID, members);
    // The group's hide notes are proven now: those of its owner and admins take effect.
    ChatModel& model = ModelEdit::model(session_);
    if (Thread* chat = model.thread(ChatCore::key(groupID, true))) {
        const qsizetype before = chat->messages().size();
        model.replayThread(*chat);
        if (chat->messages().size() != before) {
            session_.history().bumpRevision();
            session_.remember();
        }
    }
    stageHeldHides(groupID);
}

bool GroupRights::stageHeldHide(const TextMessage& message, bool live) {
    heldHides_[message.groupID()].append({message, live});
    // Also after a failed load: each note that comes asks again (one load at a time).
    detachTask(releaseHeldHides(message.groupID()));
    return false;
}

void GroupRights::stageHeldHides(const QString& groupID) {
    if (!session_.groups().rosters().contains(groupID) || !heldHides_.contains(groupID)) return;
    // Taken out of the map before staging, so a note that ends up held again joins a fresh list
    // instead of the one being walked.
    const QList<std::pair<TextMessage, bool>> held = heldHides_.take(groupID);
    session_.setState([&] {
        for (const auto& [note, live] : held) session_.inbound().stage(note, live);
    });
    session_.remember();
}

QCoro::Task<void> GroupRights::releaseHeldHides(QString groupID) {
    QPointer<GroupRights> self(this);
    // One load per group at a time; a note that comes meanwhile is already in heldHides_ and goes
    // out with the running load.
    if (rosterLoading_.contains(groupID)) co_return;
    rosterLoading_.insert(groupID);
    co_await loadPinRole(groupID);
    if (!self) co_return;
    rosterLoading_.remove(groupID);
    if (!session_.groups().rosters().contains(groupID)) {
        // The list did not come: the notes keep waiting for the next load of this group's
        // members (opening the group, another note, a replay that asks again).
        hideRightsAsked_.remove(groupID);
        co_return;
    }
    // After a fresh load rosterLoaded has already emptied the held notes and this does nothing; it
    // matters when the list was kept before and loadPinRole had nothing to fetch.
    stageHeldHides(groupID);
}

} // namespace qz
