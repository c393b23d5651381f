// Group member lists and the rights read from them.

#include "home_session.h"

#include "chat/home_history.h"

namespace qz {

// Works out from a group's stored member list who may hide messages, manage notices and pin, and
// holds hide notes back until that list is there. Without a list the two right checks answer
// unknown instead of denied, unless the sender is the group's owner. An unproven or held note
// leads to releaseHeldHides, which gets the list through loadPinRole; rosterLoaded then stores it,
// replays the chat and stages the held notes.
HomeSession::Right HomeSession::hideRight(const QString& groupID, const QString& senderID) const {
    const GroupRoom* room = nullptr;
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID) {
            room = &g;
            break;
        }
    // The owner is known from the group record, so this answer needs no member list. The empty
    // check keeps a group without an owner ID from matching an empty sender.
    if (room && !room->ownerUserID.isEmpty() && room->ownerUserID == senderID) return Right::allowed;
    const auto roster = rosters.constFind(groupID);
    if (roster == rosters.constEnd()) return Right::unknown;
    for (const GroupMember& m : *roster) {
        if (m.userID != senderID) continue;
        if (m.roleLevel >= 100) return Right::allowed;
        // Level 60 counts only under the "admin" policy: a level 60 sender is denied under another
        // policy, while level 100 passed above under either.
        if (m.roleLevel >= 60 && room && room->clearPolicy == QLatin1String("admin")) return Right::allowed;
        return Right::denied;
    }
    return Right::denied;
}

// Same order as hideRight, but the bar depends on create: a level 60 member gets allowed with
// create false and denied with create true.
HomeSession::Right HomeSession::noticeRight(const QString& groupID, const QString& senderID, bool create) const {
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID && !g.ownerUserID.isEmpty() && g.ownerUserID == senderID) return Right::allowed;
    const auto roster = rosters.constFind(groupID);
    if (roster == rosters.constEnd()) return Right::unknown;
    for (const GroupMember& m : *roster) {
        if (m.userID != senderID) continue;
        if (m.roleLevel >= 100 || (!create && m.roleLevel >= 60)) return Right::allowed;
        return Right::denied;
    }
    return Right::denied;
}

QCoro::Task<void> HomeSession::loadPinRole(QString groupID, bool force) {
    QPointer<HomeSession> self(this);
    if (force || !rosters.contains(groupID)) {
        // The copied pointer keeps the API object alive through the wait even if the session goes
        // away.
        const std::shared_ptr<SocialApi> api = social_;
        QList<GroupMember> members;
        try {
            members = co_await api->members(groupID);
        } catch (const ChatApiException&) {
            co_return;
        }
        if (!self) co_return;
        rosterLoaded(groupID, members);
    }
    rostered.insert(groupID);
    bool mayPin = false;
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID && g.ownerUserID == session_.userID) mayPin = true;
    for (const GroupMember& m : rosters.value(groupID))
        if (m.userID == session_.userID && m.roleLevel >= 60) mayPin = true;
    if (mayPin) canPin.insert(groupID);
    if (mounted()) setState();
}

bool HomeSession::mayHide(const Thread& chat, const QString& senderID) const {
    if (!chat.isGroup) return senderID == chat.id;
    const Right right = hideRight(chat.id, senderID);
    if (right == Right::unknown && !hideRightsAsked_.contains(chat.id)) {
        // Not applied until the member list says who may; its load replays the chat.
        hideRightsAsked_.insert(chat.id);
        // Queued, because the load changes threads and mayHide may be running inside a replay of
        // that same chat.
        auto* self = const_cast<HomeSession*>(this);
        QMetaObject::invokeMethod(
            self, [self, groupID = chat.id] { detach(self->releaseHeldHides(groupID)); }, Qt::QueuedConnection);
    }
    return right == Right::allowed;
}

void HomeSession::rosterLoaded(const QString& groupID, const QList<GroupMember>& members) {
    rosters.insert(groupID, members);
    // The group's hide notes are proven now: those of its owner and admins take effect.
    if (Thread* chat = model_.threads.find(key(groupID, true))) {
        const qsizetype before = chat->messages.size();
        model_.replayThread(*chat);
        // The message count is the test for a change: a replay that leaves it the same causes no
        // revision bump and no save.
        if (chat->messages.size() != before) {
            history().bumpRevision();
            remember();
        }
    }
    stageHeldHides(groupID);
}

bool HomeSession::stageHeldHide(const TextMessage& message, bool live) {
    heldHides_[message.groupID()].append({message, live});
    // Also after a failed load: each note that comes asks again (one load at a time).
    detach(releaseHeldHides(message.groupID()));
    return false;
}

void HomeSession::stageHeldHides(const QString& groupID) {
    if (!rosters.contains(groupID) || !heldHides_.contains(groupID)) return;
    // Taken out of the map before staging, so a note that gets held again starts a new list and
    // does not change the one being walked.
    const QList<std::pair<TextMessage, bool>> held = heldHides_.take(groupID);
    setState([&] {
        for (const auto& [note, live] : held) stage(note, live);
    });
    remember();
}

QCoro::Task<void> HomeSession::releaseHeldHides(QString groupID) {
    QPointer<HomeSession> self(this);
    if (rosterLoading_.contains(groupID)) co_return;
    rosterLoading_.insert(groupID);
    co_await loadPinRole(groupID);
    if (!self) co_return;
    rosterLoading_.remove(groupID);
    if (!rosters.contains(groupID)) {
        // The list did not come: the notes keep waiting for the next load of this group's
        // members (opening the group, another note, a replay that asks again).
        hideRightsAsked_.remove(groupID);
        co_return;
    }
    // If the list was stored already, loadPinRole skipped rosterLoaded, so the notes are staged
    // here. After a fresh load they were taken there, and this call normally finds none.
    stageHeldHides(groupID);
}

} // namespace qz
