// Inbound messages: the gateway's handler and the single door (stage) through which pushed,
// pulled and locally made messages enter the chat model.

#include "chat/inbound.h"

#include <QPointer>

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/read_marks.h"
#include "clock.h"
#include "server/local_store.h"

namespace qz {

namespace {
bool isServiceKind(const TextMessage& m, const char* kind) { return m.serviceKind() == QLatin1String(kind); }

// The sender's reaction on a message after every reaction the chat keeps: its emoji, or "" when
// the sender has none there (never reacted, or took it back with the same emoji again).
QString reactionNow(const Thread& chat, const QString& target, const QString& sender) {
    QString emoji;
    for (const TextMessage& m : chat.messages()) {
        if (m.sendID() != sender || !isServiceKind(m, "react")) continue;
        const auto p = reactPayload(m.text());
        if (!p || p->second != target) continue;
        emoji = emoji == p->first ? QString() : p->first;
    }
    return emoji;
}

// Fields whose change makes a re-received copy replace the kept message.
bool sameForList(const TextMessage& a, const TextMessage& b) {
    return a.seq() == b.seq() && a.isRead() == b.isRead() && a.serviceKind() == b.serviceKind() &&
           a.senderName() == b.senderName() && a.mediaURL() == b.mediaURL() && a.localStatus() == b.localStatus() &&
           a.text() == b.text() && a.sendTime() == b.sendTime();
}
} // namespace

Inbound::Inbound(ChatCore& session) : session_(session) {}

void Inbound::onGatewayMessage(const TextMessage& message) {
    if (!session_.mounted()) return;
    ChatModel& model = ModelEdit::model(session_);
    if (isServiceKind(message, "typing")) {
        session_.presence().noteTyping(message);
        return;
    }
    if (isServiceKind(message, "presence")) {
        session_.presence().notePresence(message);
        return;
    }
    session_.presence().quietTyping(message);
    if (isServiceKind(message, "call") && message.groupID().isEmpty()) {
        // A signal speaks for its sender only: a peer can neither ring, answer or end a call
        // between other people nor pose as my other device by naming the parties in the text.
        const auto signal = CallSignal::tryParse(message);
        if (signal && signal->sentBy(message)) {
            const QString party = signal->from == session_.session().userID ? signal->to : signal->from;
            emit session_.callSignal(*signal, session_.people().faceOf(party), session_.people().nameOf(party));
        }
    }
    const bool mine = model.isMine(message);
    // What a hide note may delete on the server is read before staging applies it: only seqs
    // whose paired IDs this chat holds under those very seqs.
    const QList<std::pair<QString, qint64>> heldSeqs =
        !mine && isHideNote(message) ? heldHidePairs(message) : QList<std::pair<QString, qint64>>();
    bool staged = false;
    session_.setState([&] { staged = stage(message, true); });
    if (message.groupID().isEmpty() && !mine && ChatModel::isFriendHello(message)) session_.people().syncFriends();
    if (!heldSeqs.isEmpty()) detachTask(ackHide(message, heldSeqs));
    if (!model.pendingWipes().isEmpty()) detachTask(flushWipes());
    if (model.takeReload()) {
        detachTask(session_.reloader().reload());
    }
    if (!staged) return;
    session_.rememberSoon();
    Thread* chat = model.thread(model.threadKey(message));
    if (chat && session_.watching(*chat)) {
        session_.reads().markSeen(*chat);
        return;
    }
    tell(message);
}

void Inbound::tell(const TextMessage& message) {
    const ChatModel& model = session_.model();
    const Thread* chat = model.thread(model.threadKey(message));
    if (!chat || session_.watching(*chat) || model.isMine(message) || session_.people().blocked().contains(chat->id()) ||
        (!session_.alertPrefs().alerts() && !session_.alertPrefs().banners()) || ChatModel::isFriendHello(message) ||
        isServiceKind(message, "call") || !session_.alertCenter().shouldAlert(*chat, message))
        return;
    session_.alertCenter().alertMessage(*chat, message);
}

bool Inbound::stage(const TextMessage& message, bool live) {
    ChatModel& model = ModelEdit::model(session_);
    if (isServiceKind(message, "typing")) return false;
    const bool inGroup = !message.groupID().isEmpty();
    if (inGroup && model.leftGroups().contains(message.groupID())) return false;
    if (isGroupKick(message)) {
        // Members were removed: the group list (its member count, my place in it) is read again.
        // When I am among them the chat ends as soon as that list agrees; the notice alone (an old
        // one pulled again after I was taken back) ends nothing.
        if (!inGroup || kicksSeen_.contains(message.clientMsgID())) return false;
        if (!message.clientMsgID().isEmpty()) kicksSeen_.insert(message.clientMsgID());
        if (message.mentions().contains(session_.session().userID) && model.thread(threadKeyOf(message.groupID(), true)))
            session_.reloader().expectGone(message.groupID());
        else if (session_.groups().rosters().contains(message.groupID()))
            detachTask(session_.groupRights().loadPinRole(message.groupID(), true));
        model.askReload();
        return false;
    }
    const bool mine = model.isMine(message);

    if (isServiceKind(message, "wipe") && !inGroup) {
        const QString key = model.threadKey(message);
        Thread* chat = model.thread(key);
        if (!chat) {
            chat = &model.putThread(model.threadForIncoming(message));
            session_.history().bumpRevision();
        }
        // The sender's clock dates a wipe; never later than now, or the chat would drop every
        // message until the peer's clock is reached.
        const qint64 at = std::min(message.sendTime(), Clock::now());
        const bool raised = at > chat->wipeAt();
        if (raised) chat->setWipeAt(at);
        const qsizetype before = chat->messages().size();
        model.applyDirectWipe(*chat);
        if (raised || chat->messages().size() != before) session_.history().bumpRevision();
        if (live && raised && !mine) model.queueWipe(model.conversationOf(*chat));
        if (chat->hidden() && model.activeKey() == key) {
            Q_EMIT chatGone(key, ChatGone::hidden);
            session_.history().bumpRevision();
        }
        return false;
    }

    const QString peer = model.peerOf(message);
    const bool friendNotice = ChatModel::isFriendHello(message);
    if (!peer.isEmpty() && session_.isFriend(peer)) {
        session_.people().keepPeer(peer);
        if (model.unmarkErased(peer)) {
            session_.history().bumpRevision();
            try {
                LocalStore::saveErasedPeers(session_.session().userID, model.erased().values());
            } catch (const std::exception&) {
            }
        }
    }
    if (!peer.isEmpty() && model.erased().contains(peer)) return false;

    // A group hide note removes messages of everyone: only the owner's, or an admin's where the
    // group lets admins clear, may. Until the member list tells, the note waits.
    if (inGroup && !mine && isHideNote(message)) {
        switch (session_.groupRights().hideRight(message.groupID(), message.sendID())) {
        case GroupRights::Right::allowed: break;
        case GroupRights::Right::denied: return false;
        case GroupRights::Right::unknown: return session_.groupRights().stageHeldHide(message, live);
        }
    }

    // A notice speaks for the group only from its owner or an admin, a create line only from its
    // owner; from anyone else either is that member's ordinary text and hides nothing.
    if (inGroup && !mine && (isServiceKind(message, "notice") || isServiceKind(message, "create"))) {
        switch (session_.groupRights().noticeRight(message.groupID(), message.sendID(), isServiceKind(message, "create"))) {
        case GroupRights::Right::allowed: break;
        case GroupRights::Right::denied: return stage(message.copyWith({.serviceKind = QString()}), live);
        case GroupRights::Right::unknown: return session_.groupRights().stageHeldHide(message, live);
        }
    }

    const QString key = model.threadKey(message);
    Thread* chat = model.thread(key);
    if (!chat) {
        chat = &model.putThread(model.threadForIncoming(message));
        session_.history().bumpRevision();
    }

    if (isServiceKind(message, "react") || isServiceKind(message, "edit") || isServiceKind(message, "pin") || isServiceKind(message, "hide") ||
        isGroupJoin(message)) {
        // A control message already kept changes nothing: its replay gives the same state.
        if (ChatModel::indexOfId(*chat, message.clientMsgID()) >= 0 && !live) return false;
        if (ChatModel::indexOfId(*chat, message.clientMsgID()) < 0) {
            ChatModel::insertByTime(*chat, message);
            session_.history().bumpRevision();
        }
        // Only a reaction that shows pops its chip: one on a message this chat keeps, that the
        // sender now has (not one taken back).
        if (live && isServiceKind(message, "react"))
            if (const auto p = reactPayload(message.text());
                p && ChatModel::indexOfId(*chat, p->second) >= 0 && reactionNow(*chat, p->second, message.sendID()) == p->first) {
                model.noteReaction(p->second + QLatin1Char('|') + p->first, Clock::now());
            }
        model.replayThread(*chat);
        return false;
    }

    if (const int at = ChatModel::indexOfId(*chat, message.clientMsgID()); at >= 0) {
        const TextMessage kept = chat->messages()[at];
        // A client ID proves nothing: a copy from another sender or chat is not this message.
        if (!model.mayMerge(kept, message)) return false;
        const TextMessage merged = ChatModel::mergeKept(kept, message);
        if (!sameForList(merged, kept)) {
            if (merged.sendTime() == kept.sendTime()) {
                chat->mutableMessages()[at] = merged;
            } else {
                chat->mutableMessages().removeAt(at);
                ChatModel::insertByTime(*chat, merged);
            }
            // A message pushed before it had its seq counted as nothing: with the seq it may be
            // unread now.
            if (merged.seq() != kept.seq()) session_.reads().recount(*chat);
            ChatModel::pinGreetings(*chat);
            // The copy carries the text as first sent: corrections kept in the chat apply again.
            if (merged.text() != kept.text()) model.replayThread(*chat);
            session_.history().bumpRevision();
        }
        model.keepName(merged);
        return false;
    }

    if (!chat->isGroup() && chat->wipeAt() > 0 && message.sendTime() > 0 && message.sendTime() < chat->wipeAt()) return false;

    const TextMessage kept =
        friendNotice && !isServiceKind(message, "notice") ? message.copyWith({.serviceKind = QStringLiteral("notice")}) : message;
    ChatModel::insertByTime(*chat, kept);
    session_.history().bumpRevision();

    if (chat->isGroup() && !mine && (live || kept.seq() > chat->readSeq()) && !chat->mentions().contains(kept.clientMsgID()) &&
        model.mentionsMe(kept))
        ReadMarks::noteMention(*chat, kept.clientMsgID());

    if (inGroup) {
        const bool untitled = chat->title().isEmpty() || chat->title() == chat->id();
        if (const auto hint = groupNameHint(kept.text()); hint && untitled) chat->setTitle(*hint);
        const GroupRoom* room = nullptr;
        for (const GroupRoom& g : session_.groups().groups())
            if (g.groupID == message.groupID() && !g.name.trimmed().isEmpty()) {
                room = &g;
                break;
            }
        if (!room) model.askReload();
        else if (chat->title().isEmpty() || chat->title() == chat->id()) chat->setTitle(room->title());
    }

    // Whether the chat is listed. A dismissal holds until a newer message arrives live from the
    // other side.
    bool result = true;
    const bool dismissed = chat->dismissedAt() > 0;
    const bool returns = dismissed && live && chat->dismissedAt() < kept.sendTime() && !mine && !friendNotice;
    if (dismissed && !returns) {
        chat->setHidden(true);
        result = false;
    } else if (returns) {
        chat->setDismissedAt(0);
        chat->setHidden(false);
    } else if (friendNotice && kept.sendTime() > chat->wipeAt()) {
        chat->setHidden(false);
    } else if (live) {
        if (!peer.isEmpty() && session_.people().blocked().contains(peer)) {
            chat->setHidden(true);
        } else if (chat->hidden() && !peer.isEmpty() && !session_.isFriend(peer)) {
            result = false;
        } else {
            chat->setHidden(false);
            if (ChatModel::isGreeting(kept) && !session_.viewing(*chat)) ReadMarks::raiseGreeting(*chat, model.myUserID());
        }
    } else {
        session_.people().forgetRevival(peer);
        if (peer.isEmpty() || !session_.people().blocked().contains(peer)) chat->setHidden(false);
    }

    model.keepName(kept);
    model.replayStaged(*chat, kept);
    // A message put at the chat's end mostly changes no other message's count: a burst is counted
    // message by message in constant time, not recounted over the whole chat each time.
    session_.reads().recountAppended(*chat, kept);
    return result;
}

QCoro::Task<void> Inbound::flushWipes() {
    QPointer<Inbound> self(this);
    ChatModel& model = ModelEdit::model(session_);
    // Taken at once: a run started meanwhile sees only what is added later.
    const QStringList ids = model.takePendingWipes();
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    for (const QString& id : ids) {
        try {
            co_await api->clearConversation(id);
        } catch (const ChatApiException&) {
        }
        if (!self) co_return;
    }
    session_.remember();
}

QList<std::pair<QString, qint64>> Inbound::heldHidePairs(const TextMessage& note) const {
    QList<std::pair<QString, qint64>> out;
    const ChatModel& model = session_.model();
    const Thread* chat = model.thread(model.threadKey(note));
    if (!chat) return out;
    for (const auto& [id, seq] : hidePairs(note.text())) {
        const int at = ChatModel::indexOfId(*chat, id);
        if (at < 0 || isHideNote(chat->messages()[at])) continue;
        // A held seq must be the note's; a copy pushed without one is checked on the server.
        const qint64 held = chat->messages()[at].seq();
        if (held > 0 && held != seq) continue;
        out.append({held > 0 ? QString() : id, seq});
    }
    return out;
}

QCoro::Task<void> Inbound::ackHide(TextMessage message, QList<std::pair<QString, qint64>> pairs) {
    QPointer<Inbound> self(this);
    if (pairs.isEmpty()) co_return;
    if (const QString groupID = message.groupID(); !groupID.isEmpty()) {
        // Deleting on the server follows the same right as removing here.
        if (session_.groupRights().hideRight(groupID, message.sendID()) == GroupRights::Right::unknown) {
            co_await session_.groupRights().loadPinRole(groupID);
            if (!self) co_return;
        }
        if (session_.groupRights().hideRight(groupID, message.sendID()) != GroupRights::Right::allowed) co_return;
    }
    const ChatModel& model = session_.model();
    const Thread* chat = model.thread(model.threadKey(message));
    if (!chat) co_return;
    const QString conversation = model.conversationOf(*chat);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QList<qint64> seqs;
    try {
        for (const auto& [id, seq] : pairs) {
            if (seqs.contains(seq)) continue;
            if (id.isEmpty()) {
                seqs << seq;
                continue;
            }
            // Only a seq that is the listed message's own is deleted: a note cannot pair one of
            // my IDs with the seq of another message.
            const QList<TextMessage> there = co_await api->pullSeqRange(conversation, seq, seq);
            if (std::any_of(there.cbegin(), there.cend(), [&](const TextMessage& m) { return m.clientMsgID() == id && m.seq() == seq; }))
                seqs << seq;
        }
        if (seqs.isEmpty()) co_return;
        co_await api->deleteForMe(conversation, seqs);
    } catch (const ChatApiException&) {
    }
}

void Inbound::revoked(const RevokeNotice& notice) {
    if (!session_.mounted()) return;
    bool dropped = false;
    session_.setState([&] { dropped = applyRecall(notice); });
    if (dropped) session_.remember();
}

bool Inbound::applyRecall(const RevokeNotice& notice) {
    if (notice.clientMsgID.isEmpty() || notice.sendID.isEmpty()) return false;
    // The notice's sender is the one thing the server vouches for: whoever may post to a chat can
    // post a notice naming any message ID, so it counts only in its own chat and from someone
    // entitled to recall that message.
    const bool group = !notice.groupID.isEmpty();
    ChatModel& model = ModelEdit::model(session_);
    const QString peer = notice.sendID == session_.session().userID ? notice.recvID : notice.sendID;
    Thread* chat = model.thread(group ? ChatCore::key(notice.groupID, true) : ChatCore::key(peer, false));
    if (!chat) return false;
    const int at = ChatModel::indexOfId(*chat, notice.clientMsgID);
    if (at < 0) return false;
    bool entitled = chat->messages()[at].sendID() == notice.sendID;
    if (!entitled && group) {
        const GroupRoom* room = session_.groups().groupOf(notice.groupID);
        entitled = room && room->ownerUserID == notice.sendID;
        for (const GroupMember& m : session_.groups().rosterOf(notice.groupID))
            if (m.userID == notice.sendID && m.roleLevel >= 60) entitled = true;
    }
    if (!entitled || !ChatModel::dropIn(*chat, notice.clientMsgID)) return false;
    session_.history().bumpRevision();
    Q_EMIT messageDropped(notice.clientMsgID);
    return true;
}

void Inbound::drop(const QString& clientMsgID) {
    if (clientMsgID.isEmpty()) return;
    ChatModel& model = ModelEdit::model(session_);
    session_.setState([&] {
        if (model.drop(clientMsgID)) session_.history().bumpRevision();
        Q_EMIT messageDropped(clientMsgID);
    });
}

} // namespace qz
