// Reactions and pins of direct and group chats. A reaction is a "react" message every client
// replays; a direct chat's pins are rebuilt from its "pin" messages on both sides, a group's live
// in the group's settings on the server and are announced by a notice.

#include "home_session.h"

#include "base/l10n.h"
#include "chat/home_history.h"
#include "chat/navigation.h"
#include "clock.h"

namespace qz {

namespace {
// Counted in UTF-16 units, as QString counts, so an emoji outside the basic plane takes two.
constexpr qsizetype kPinLabelMax = 80;
// The limit is tested with >= before adding: with 19 pins one more goes in, with 20 the next is
// refused.
constexpr int kMaxPins = 20;

// My reaction on a message after every reaction the chat keeps: its emoji, or "".
QString myReaction(const Thread& chat, const QString& target, const QString& me) {
    QString emoji;
    for (const TextMessage& m : chat.messages) {
        if (m.sendID() != me || m.serviceKind() != u"react") continue;
        const auto p = reactPayload(m.text());
        if (!p || p->second != target || p->first.isEmpty()) continue;
        // Replays the toggle in message order: the same emoji twice in a row clears the reaction,
        // another one replaces it. A then B leaves B; A then A leaves "".
        emoji = emoji == p->first ? QString() : p->first;
    }
    return emoji;
}

bool hasPin(const QList<GroupPin>& pins, const QString& id) {
    return std::any_of(pins.cbegin(), pins.cend(), [&](const GroupPin& p) { return p.id == id; });
}

// The result points into the list passed in, so it is good only while that list lives unchanged.
// Look the group up again after a co_await or an assignment to the list.
const GroupRoom* roomIn(const QList<GroupRoom>& groups, const QString& groupID) {
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID) return &g;
    return nullptr;
}

// Why a message cannot be pinned in a group with these settings (a toast), or none.
std::optional<QString> pinRefusal(const GroupRoom* room, const QString& id) {
    // The null check comes first because the next tests read the room. The duplicate test comes
    // before the limit, so with 20 pins a message that is already pinned is reported as pinned,
    // not as one too many.
    if (!room) return L(QStringLiteral("群信息还在同步"));
    if (hasPin(room->pins, id)) return L(QStringLiteral("这条已经置顶了"));
    if (room->pins.size() >= kMaxPins) return L(QStringLiteral("最多同时置顶 %s 条"), kMaxPins);
    return std::nullopt;
}
} // namespace

// An empty id stands for a direct chat, which has no such setting. A group not in the list counts
// as open, so reactions are not blocked before its settings arrive.
bool HomeSession::reactionsOpen(const QString& groupID) const {
    if (groupID.isEmpty()) return true;
    const GroupRoom* room = roomIn(groups, groupID);
    return !room || room->allowReactions;
}

// Sends one "react" message whether the reaction is being set or taken back; the replay in
// myReaction decides which it was. The arguments are taken by value because they must outlive the
// co_await.
QCoro::Task<void> HomeSession::toggleReaction(TextMessage message, QString emoji) {
    QPointer<HomeSession> self(this);
    const Thread* chat = active();
    if (!chat || message.clientMsgID().isEmpty() || emoji.isEmpty()) co_return;
    if (isChannelThread(*chat)) {
        if (channelActions.react) co_await channelActions.react(message, emoji);
        co_return;
    }
    if (!reactionsOpen(chat->isGroup ? chat->id : QString())) {
        toast(L(QStringLiteral("群主关闭了消息表情")));
        co_return;
    }
    const QString key = chat->key();
    const QString target = message.clientMsgID();
    const bool adding = myReaction(*chat, target, session_.userID) != emoji;
    try {
        const QString kind = QStringLiteral("react");
        const QString body = reactBody(target, emoji);
        co_await writeService(key, kind, body);
    } catch (const GatewayException& e) {
        toastFailure(self, e);
        co_return;
    }
    // The session may have been destroyed or unmounted during the send, so self is tested before
    // any member is touched.
    if (!self || !mounted() || !adding) co_return;
    setState([&] {
        model_.lastReaction = target + u'|' + emoji;
        model_.lastReactionAt = Clock::now();
    });
}

// Up to 80 units pass unchanged. In a longer text, if the unit at index 79 is the first half of a
// surrogate pair, the label ends after 79 units instead of 80.
QString HomeSession::pinLabel(const TextMessage& message) {
    const QString label = message.isMedia() ? message.mediaLabel() : message.text();
    if (label.size() <= kPinLabelMax) return label;
    // A cut never splits a surrogate pair.
    return label.left(label.at(kPinLabelMax - 1).isHighSurrogate() ? kPinLabelMax - 1 : kPinLabelMax);
}

// Joins the two sources of pins: a direct chat carries its own in the thread, a group's come from
// its entry in groups. Group pins therefore change here when a reload replaces that list.
QList<GroupPin> HomeSession::pinsOf(const Thread& chat) const {
    if (isChannelThread(chat)) return {};
    if (!chat.isGroup) return chat.pins.isEmpty() ? chat.pins : pinsInChatOrder(chat.pins, chat.messages);
    const GroupRoom* room = roomIn(groups, chat.id);
    if (!room || room->pins.isEmpty()) return {};
    return pinsInChatOrder(room->pins, chat.messages);
}

bool HomeSession::mayPin(const Thread& chat) const {
    if (isChannelThread(chat)) return false;
    return !chat.isGroup || canPin.contains(chat.id);
}

QCoro::Task<void> HomeSession::pinMessage(TextMessage message) {
    QPointer<HomeSession> self(this);
    const Thread* chat = active();
    if (!chat || isChannelThread(*chat) || message.clientMsgID().isEmpty()) co_return;
    // Everything needed later is copied out of the thread now, since chat may no longer be valid
    // after the first co_await.
    const QString key = chat->key();
    const QString label = pinLabel(message);
    const QString name = publicName(message.sendID(), message.senderName());
    if (!chat->isGroup) {
        if (hasPin(chat->pins, message.clientMsgID())) toast(L(QStringLiteral("这条已经置顶了")));
        else if (chat->pins.size() >= kMaxPins) toast(L(QStringLiteral("最多同时置顶 %s 条"), kMaxPins));
        else {
            const QString id = message.clientMsgID();
            const qint64 seq = message.seq();
            co_await sendDirectPin(key, id, name, false, label, false, seq);
        }
        co_return;
    }
    const QString groupID = chat->id;
    // A first check against the local settings refuses without a request. It does not settle the
    // matter: add repeats it on the settings just fetched.
    if (const std::optional<QString> refused = pinRefusal(roomIn(groups, groupID), message.clientMsgID())) {
        toast(*refused);
        co_return;
    }
    const GroupPin pin{message.clientMsgID(), label, name, message.seq()};
    // Captures by reference, which holds because this coroutine's frame stays alive while it
    // awaits writeFreshPins, and the edit runs within that call.
    const auto add = [&](const GroupRoom* room, QList<GroupPin>& pins) -> std::optional<QString> {
        // The server's list may have grown since the local check: 19 pins here but 20 there ends
        // in a refusal, and nothing is saved.
        if (std::optional<QString> refused = pinRefusal(room, pin.id)) return refused;
        pins << pin;
        if (const Thread* c = model_.threads.find(key)) pins = pinsInChatOrder(pins, c->messages);
        return std::nullopt;
    };
    try {
        auto writing = writeFreshPins(groupID, add);
        const std::optional<QString> stopped = co_await std::move(writing);
        if (!self || !mounted()) co_return;
        // No value means the pins were saved. An empty text is a silent stop, and any other text
        // is the refusal to show.
        if (stopped) {
            if (!stopped->isEmpty()) toast(*stopped);
            co_return;
        }
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    // The pins are already stored at this point, so a failed notice does not take them back.
    try {
        const QString kind = QStringLiteral("notice");
        const QString body = pinNotice(myName, label);
        co_await writeService(key, kind, body);
    } catch (const GatewayException& e) {
        if (self && mounted()) toast(e.message());
        co_return;
    }
    if (!self || !mounted()) co_return;
    // The save went to the server's copy, not to groups; this reload brings the new pin into the
    // list that pinsOf reads.
    co_await reload(true);
    if (!self || !mounted()) co_return;
    toast(L(QStringLiteral("已置顶到群里")));
}

// Fetches the groups, lets edit change a copy of the pins, then saves. Returns no value after a
// save, or whatever text edit stopped with. A ChatApiException from either request passes through
// to the caller.
QCoro::Task<std::optional<QString>> HomeSession::writeFreshPins(
    QString groupID, std::function<std::optional<QString>(const GroupRoom* room, QList<GroupPin>& pins)> edit) {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    // The pins go onto the group's settings as the server has them now: a copy from the last
    // reload would write back what another admin changed since.
    const QList<GroupRoom> fresh = co_await api->groups();
    // The empty text tells the caller to stop without a toast; edit is not run, as it may use the
    // session.
    if (!self || !mounted()) co_return QString();
    const GroupRoom* room = roomIn(fresh, groupID);
    QList<GroupPin> pins = room ? room->pins : QList<GroupPin>{};
    // An edit must return a text when room is null, because the line after it dereferences room.
    // Both add and drop do.
    if (std::optional<QString> stopped = edit(room, pins)) co_return stopped;
    const GroupRoom saved = room->copyWith({.pins = pins});
    co_await api->saveGroupPrefs(saved);
    co_return std::nullopt;
}

// Pinning and unpinning are the same "pin" message, told apart by the remove flag in its body.
// With quiet set, neither success nor failure shows a toast.
QCoro::Task<void> HomeSession::sendDirectPin(QString key, QString id, QString name, bool remove, QString text, bool quiet,
                                             qint64 seq) {
    QPointer<HomeSession> self(this);
    try {
        const QString kind = QStringLiteral("pin");
        const QString body = pinBody(id, text, name, remove, seq);
        co_await writeService(key, kind, body);
    } catch (const GatewayException& e) {
        if (self && mounted() && !quiet) toast(blockedText(e.message()));
        co_return;
    }
    if (!self || !mounted() || quiet) co_return;
    toast(remove ? L(QStringLiteral("已取消置顶")) : L(QStringLiteral("已置顶")));
}

QCoro::Task<void> HomeSession::unpin(GroupPin pin) {
    QPointer<HomeSession> self(this);
    const Thread* chat = active();
    if (!chat) co_return;
    if (isChannelThread(*chat)) {
        if (channelActions.unpin) co_await channelActions.unpin();
        co_return;
    }
    if (!chat->isGroup) {
        const QString key = chat->key();
        co_await sendDirectPin(key, pin.id, pin.name, true, pin.text);
        co_return;
    }
    const QString groupID = chat->id;
    if (!roomIn(groups, groupID)) co_return;
    const auto drop = [&pin](const GroupRoom* room, QList<GroupPin>& pins) -> std::optional<QString> {
        // A missing group or a pin that is already gone gives the empty text, so writeFreshPins
        // skips the save.
        if (!room || pins.removeIf([&](const GroupPin& p) { return p.id == pin.id; }) == 0) return QString();
        return std::nullopt;
    };
    try {
        // Nothing to save (the pin or the group gone already) still reloads what the server has.
        auto writing = writeFreshPins(groupID, drop);
        co_await std::move(writing);
        if (!self || !mounted()) co_return;
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    co_await reload(true);
}

// A message already loaded is jumped to at once. Otherwise the messages around it are fetched and
// merged first, so that the jump has something to land on.
QCoro::Task<void> HomeSession::openPinned(GroupPin pin) {
    QPointer<HomeSession> self(this);
    const Thread* chat = active();
    if (!chat) co_return;
    if (isChannelThread(*chat)) {
        if (channelActions.jumpTo) co_await channelActions.jumpTo(pin.seq);
        co_return;
    }
    if (ChatModel::indexOfId(*chat, pin.id) >= 0) {
        nav().askJump(pin.id);
        co_return;
    }
    // The fetch, the merge and the removal keep to this chat, whatever is opened meanwhile.
    const QString key = chat->key();
    const bool group = chat->isGroup;
    const QString conversation = conversationOf(*chat);
    const std::shared_ptr<SocialApi> api = social_;
    QList<TextMessage> around;
    try {
        around = co_await api->messagesAround(conversation, pin.id, pin.seq);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // Neighbours alone do not count: the answer must hold the pinned message itself.
    const bool found = std::any_of(around.cbegin(), around.cend(), [&](const TextMessage& m) { return m.clientMsgID() == pin.id; });
    // Looked up again by key, because the thread found before the fetch may have been moved or
    // removed since.
    Thread* target = model_.threads.find(key);
    if (found && target) {
        // The merge comes before the replay so that the replay covers the fetched messages too.
        setState([&] {
            history().mergeMessages(*target, around);
            model_.replayThread(*target);
            history().bumpRevision();
        });
        remember();
        // If the user has opened another chat meanwhile, the messages stay merged but the view is
        // not moved.
        if (model_.activeKey == key) nav().askJump(pin.id);
        co_return;
    }
    toast(L(QStringLiteral("这条内容不在当前记录里")));
    // In a group the message may only be missing here (joined later, my copy cleared): the pin
    // stays for everyone. A direct chat's pin of a message the server no longer has goes.
    if (!group) co_await sendDirectPin(key, pin.id, pin.name, true, pin.text);
}

} // namespace qz
