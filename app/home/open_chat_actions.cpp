// The open chat's messaging actions: the selection and its delete and forward, the reaction chips
// and the pin bar. Each calls the session's operation of that name; the view keeps nothing.

#include "open_chat.h"

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "chat/chat_pins.h"
#include "front/composer.h"
#include "front/forwarding.h"
#include "front/home_core.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "conversation/timeline.h"

namespace qz {

void OpenChat::bindActions(ConversationInputs& in, TimelineInputs& ti, const Thread& chat) {
    HomeCore* s = session_;
    ti.selected = s->composer().picked();
    // A failed message and a private invite card are never picked: neither can be forwarded.
    const auto toggle = [s](const TextMessage& m) {
        if (m.localStatus() == u"failed" || Forwarding::lockedCard(m)) return;
        s->composer().togglePicked(m.clientMsgID());
    };
    in.onToggleSelect = toggle;
    ti.onToggleSelect = toggle;
    in.onClearSelection = [s] { s->composer().clearPicked(); };
    if (!isAnnounceID(chat.id())) in.onDeleteSelected = [s] { detachTask(s->actions().deleteMessages(s->actions().pickedMessages())); };
    in.onForwardSelected = [s] {
        QList<TextMessage> list = s->actions().pickedMessages();
        list.removeIf([](const TextMessage& m) { return m.isService() || Forwarding::lockedCard(m); });
        detachTask(s->forwarding().forwardMany(list));
    };

    // Reactions: a chip's tap sends mine again (or another), unless the group turned them off.
    const bool reactions = s->actions().reactionsOpen(chat.isGroup() ? chat.id() : QString());
    in.reactionsAllowed = reactions;
    ti.chat.reactionsAllowed = reactions;
    ti.onReact = [s](const TextMessage& m, const QString& emoji) { detachTask(s->actions().toggleReaction(m, emoji)); };

    // Pins: a direct chat's own, a group's from its settings; a group's unpinned by its managers.
    in.pins = s->pins().pinsOf(chat);
    in.canModerate = s->pins().mayPin(chat);
    in.onOpenPinned = [s](const GroupPin& pin) { detachTask(s->pins().openPinned(pin)); };
    if (chat.isGroup() && s->pins().mayPin(chat)) in.onUnpin = [s](const GroupPin& pin) { detachTask(s->pins().unpin(pin)); };
}

} // namespace qz
