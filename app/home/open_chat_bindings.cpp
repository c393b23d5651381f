// The open chat's flags and rules by chat kind, handed to the conversation and its timeline on
// every repaint: what may be written or replied to, the header's action, faces.

#include "open_chat.h"

#include "chat/channels.h"
#include "front/conversation_bindings.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "chat/media_sending.h"
#include "front/moment_pages.h"
#include "chat/people.h"
#include "chat/row_rules.h"
#include "conversation/timeline.h"

namespace qz {

void OpenChat::bindChat(ConversationInputs& in, const Thread& t) {
    HomeCore* s = session_;
    using Kind = ConversationBindings::ChatKind;
    const Kind kind = s->bindings().chatKind(t);
    const bool channel = kind == Kind::channel;
    const bool owned = channel && s->channels().ownsChannel(t.id());
    in.readOnly = kind == Kind::announce || (channel && !owned);
    in.channelId = channel ? t.id() : QString();
    in.muted = t.muted();
    if (kind == Kind::announce) in.onHeaderAction = [s] { s->bindings().toggleAnnounceMute(); };
    in.notFriend = s->bindings().notFriendChat(t);
    in.blocked = s->bindings().blockedChat(t);
    in.replyOff = s->bindings().replyOff(t);
    in.onReply = [s](const TextMessage& m) { s->bindings().replyWith(m); };
    if (t.isGroup()) {
        in.mutedMembers = s->groups().mutedIn(t.id());
        in.roles = s->groups().rolesOf(t.id());
    }
    in.lastReaction = s->model().lastReaction();
    in.lastReactionAt = s->model().lastReactionAt();
}

void OpenChat::bindTimeline(TimelineInputs& ti, const Thread& t) {
    HomeCore* s = session_;
    // The faces the session knows by name (me, friends, a group's readers) over the senders' own.
    const QHash<QString, ConversationBindings::SenderFace> known = s->bindings().senderFaces(t);
    for (auto it = ti.chat.faces.begin(); it != ti.chat.faces.end(); ++it) {
        const auto k = known.constFind(it.key());
        if (k == known.constEnd()) continue;
        if (!k->name.trimmed().isEmpty()) it->name = k->name;
        if (!k->face.isEmpty()) it->face = k->face;
    }
    ti.blocked = s->bindings().blockedChat(t);
    ti.replyOff = s->bindings().replyOff(t);
    ti.onReply = [s](const TextMessage& m) { s->bindings().replyWith(m); };
    // A shared moment's card names its author as this account knows them (a friend by remark).
    ti.momentName = [s](const QString& card) {
        const std::optional<MomentShare> share = MomentShare::from(card);
        return share ? s->people().momentName(share->userID, share->name) : QString();
    };
    ti.onOpenMoment = [s](const QString& card) {
        if (const std::optional<MomentShare> share = MomentShare::from(card)) s->momentPages().openSharedMoment(*share);
    };
}

} // namespace qz
