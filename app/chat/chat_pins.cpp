// Pins of direct and group chats: a direct chat's are rebuilt from its "pin" messages on both
// sides, a group's live in the group's settings on the server and are announced by a notice.

#include "chat/chat_pins.h"

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/service_messages.h"
#include "clock.h"
#include "server/json_util.h"

namespace qz {

namespace {
// Counted in UTF-16 units, as QString::size() counts, so a character outside the basic plane uses
// two of the 80.
constexpr qsizetype kPinLabelMax = 80;
// Compared with the count before adding: a chat with 19 pins takes one more, a chat with 20
// refuses.
constexpr int kMaxPins = 20;

bool hasPin(const QList<GroupPin>& pins, const QString& id) {
    return std::any_of(pins.cbegin(), pins.cend(), [&](const GroupPin& p) { return p.id == id; });
}

// The result points into the list passed in, so that list must outlive it and stay unchanged while
// the pointer is used.
const GroupRoom* roomIn(const QList<GroupRoom>& groups, const QString& groupID) {
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID) return &g;
    return nullptr;
}

// Why a message cannot be pinned in a group with these settings (a toast), or none.
std::optional<QString> pinRefusal(const GroupRoom* room, const QString& id) {
    // A null room is answered first because the checks below read its pins. A message that is
    // already pinned is reported as such even when the list is full.
    if (!room) return L(QStringLiteral("群信息还在同步"));
    if (hasPin(room->pins, id)) return L(QStringLiteral("这条已经置顶了"));
    if (room->pins.size() >= kMaxPins) return L(QStringLiteral("最多同时置顶 %s 条"), kMaxPins);
    return std::nullopt;
}
} // namespace

ChatPins::ChatPins(ChatCore& session) : session_(session) {}

QString ChatPins::pinLabel(const TextMessage& message) {
    const QString label = message.isMedia() ? message.mediaLabel() : message.text();
    // A label of exactly 80 units passes whole. At 81 or more it is cut to 80, or to 79 when the
    // unit at index 79 is the first half of a surrogate pair.
    if (label.size() <= kPinLabelMax) return label;
    // A cut never splits a surrogate pair.
    return label.left(label.at(kPinLabelMax - 1).isHighSurrogate() ? kPinLabelMax - 1 : kPinLabelMax);
}

// Direct chats take their pins from the thread itself, groups from the session's local group list,
// so a group missing from that list shows none. Neither path asks the server.
QList<GroupPin> ChatPins::pinsOf(const Thread& chat) const {
    if (session_.isChannelThread(chat)) return {};
    if (!chat.isGroup()) return chat.pins().isEmpty() ? chat.pins() : pinsInChatOrder(chat.pins(), chat.messages());
    const GroupRoom* room = roomIn(session_.groups().groups(), chat.id());
    if (!room || room->pins.isEmpty()) return {};
    return pinsInChatOrder(room->pins, chat.messages());
}

bool ChatPins::mayPin(const Thread& chat) const {
    if (session_.isChannelThread(chat)) return false;
    return !chat.isGroup() || session_.groups().canPin().contains(chat.id());
}

// A direct chat sends one "pin" message and is done. A group first saves its settings, then writes
// the notice, then reloads, and a failure at one step ends the rest.
QCoro::Task<void> ChatPins::pinMessage(TextMessage message) {
    // The session can be destroyed while this coroutine is suspended. The guarded pointer turns
    // null then, so it is tested after a wait before session_ is touched again.
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.active();
    // Pins are matched by client message ID, so a message without one could not be found or
    // removed later.
    if (!chat || session_.isChannelThread(*chat) || message.clientMsgID().isEmpty()) co_return;
    // Key, label and name are copied before the first wait, because the thread behind the pointer
    // may be gone or changed afterwards.
    const QString key = chat->key();
    const QString label = pinLabel(message);
    const QString name = session_.publicName(message.sendID(), message.senderName());
    if (!chat->isGroup()) {
        if (hasPin(chat->pins(), message.clientMsgID())) session_.toast(L(QStringLiteral("这条已经置顶了")));
        else if (chat->pins().size() >= kMaxPins) session_.toast(L(QStringLiteral("最多同时置顶 %s 条"), kMaxPins));
        else {
            const QString id = message.clientMsgID();
            const qint64 seq = message.seq();
            co_await sendDirectPin(key, id, name, false, label, false, seq);
        }
        co_return;
    }
    const QString groupID = chat->id();
    // A first check against the local group list, which spares a server round trip when the
    // refusal is already known. The same test runs again on the fresh settings in the edit below.
    if (const std::optional<QString> refused = pinRefusal(roomIn(session_.groups().groups(), groupID), message.clientMsgID())) {
        session_.toast(*refused);
        co_return;
    }
    const GroupPin pin{message.clientMsgID(), label, name, message.seq()};
    // Capturing by reference works because key and pin live in this coroutine's frame, which stays
    // suspended here until the edit has run.
    const auto add = [&](const GroupRoom* room, QList<GroupPin>& pins) -> std::optional<QString> {
        // The server's list may differ from the local one: with 19 pins here and 20 there, the
        // first check passes and this one refuses.
        if (std::optional<QString> refused = pinRefusal(room, pin.id)) return refused;
        pins << pin;
        // The thread is looked up again by key, since the earlier pointer may be stale after the
        // fetch. If it is gone, the new pin simply stays last.
        if (const Thread* c = session_.model().thread(key)) pins = pinsInChatOrder(pins, c->messages());
        return std::nullopt;
    };
    try {
        auto writing = writeFreshPins(groupID, add);
        const std::optional<QString> stopped = co_await std::move(writing);
        if (!self || !session_.mounted()) co_return;
        // An empty reason ends the action silently; a text is shown to the user. No value at all
        // means the settings were saved.
        if (stopped) {
            if (!stopped->isEmpty()) session_.toast(*stopped);
            co_return;
        }
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    // The notice follows the save, so a refused pin is not announced. If writing it fails, the
    // saved pin remains and only the error is shown.
    try {
        const QString kind = QStringLiteral("notice");
        const QString body = ServiceMessages::pinNotice(session_.account().myName(), label);
        co_await session_.serviceMessages().writeService(key, kind, body);
    } catch (const GatewayException& e) {
        if (self && session_.mounted()) session_.toast(e.message());
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    // The save went to the server without touching the local group list, which pinsOf reads; the
    // reload is what refreshes it.
    co_await session_.reloader().reload(true);
    if (!self || !session_.mounted()) co_return;
    session_.toast(L(QStringLiteral("已置顶到群里")));
}

// Reads the groups, lets `edit` change a copy of the pins, then saves. Server errors are not
// caught here but reach the caller, which must handle ChatApiException.
QCoro::Task<std::optional<QString>> ChatPins::writeFreshPins(
    QString groupID, std::function<std::optional<QString>(const GroupRoom* room, QList<GroupPin>& pins)> edit) {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    // The pins go onto the group's settings as the server has them now: a copy from the last
    // reload would write back what another admin changed since.
    const QList<GroupRoom> fresh = co_await api->groups();
    // The empty text, rather than no value, keeps the caller from taking an ended session for a
    // completed save.
    if (!self || !session_.mounted()) co_return QString();
    const GroupRoom* room = roomIn(fresh, groupID);
    QList<GroupPin> pins = room ? room->pins : QList<GroupPin>{};
    // `edit` must return a reason when room is null, because the next step dereferences it. Both
    // edits passed in by pinMessage and unpin do so.
    if (std::optional<QString> stopped = edit(room, pins)) co_return stopped;
    const GroupRoom saved = room->copyWith({.pins = pins});
    co_await api->saveGroupPrefs(saved);
    co_return std::nullopt;
}

// Pinning and unpinning a direct chat are the same kind of message, told apart by `remove`. With
// `quiet`, neither success nor a gateway failure shows a toast.
QCoro::Task<void> ChatPins::sendDirectPin(QString key, QString id, QString name, bool remove, QString text, bool quiet,
                                             qint64 seq) {
    QPointer<ChatCore> self(&session_);
    try {
        const QString kind = QStringLiteral("pin");
        const QString body = ServiceMessages::pinBody(id, text, name, remove, seq);
        co_await session_.serviceMessages().writeService(key, kind, body);
    } catch (const GatewayException& e) {
        if (self && session_.mounted() && !quiet) session_.toast(ChatCore::blockedText(e.message()));
        co_return;
    }
    if (!self || !session_.mounted() || quiet) co_return;
    session_.toast(remove ? L(QStringLiteral("已取消置顶")) : L(QStringLiteral("已置顶")));
}

// Channel, direct chat and group each take their own route: a channel call, a "pin" message with
// the remove flag, or an edit of the group's settings.
QCoro::Task<void> ChatPins::unpin(GroupPin pin) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.active();
    if (!chat) co_return;
    if (session_.isChannelThread(*chat)) {
        const QString key = chat->key();
        co_await session_.channels().pinChannelPost(key, 0);
        co_return;
    }
    if (!chat->isGroup()) {
        const QString key = chat->key();
        co_await sendDirectPin(key, pin.id, pin.name, true, pin.text);
        co_return;
    }
    const QString groupID = chat->id();
    if (!roomIn(session_.groups().groups(), groupID)) co_return;
    const auto drop = [&pin](const GroupRoom* room, QList<GroupPin>& pins) -> std::optional<QString> {
        // removeIf returns how many entries went. If the server holds pins A and B and C is to go,
        // it returns 0, and the empty reason skips the save without a toast.
        if (!room || pins.removeIf([&](const GroupPin& p) { return p.id == pin.id; }) == 0) return QString();
        return std::nullopt;
    };
    try {
        // Nothing to save (the pin or the group gone already) still reloads what the server has.
        auto writing = writeFreshPins(groupID, drop);
        co_await std::move(writing);
        if (!self || !session_.mounted()) co_return;
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    co_await session_.reloader().reload(true);
}

QCoro::Task<void> ChatPins::openPinned(GroupPin pin) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.active();
    if (!chat) co_return;
    if (session_.isChannelThread(*chat)) {
        const QString key = chat->key();
        co_await session_.channels().jumpToChannelPost(key, pin.seq);
        co_return;
    }
    // When the chat already holds the message, the jump is asked at once and nothing is fetched.
    if (ChatModel::indexOfId(*chat, pin.id) >= 0) {
        Q_EMIT jumpAsked(pin.id);
        co_return;
    }
    // The fetch, the merge and the removal keep to this chat, whatever is opened meanwhile.
    const QString key = chat->key();
    const bool group = chat->isGroup();
    const QString conversation = session_.conversationOf(*chat);
    // Holding the shared pointer keeps the service object alive while the request is pending, even
    // if the session is destroyed meanwhile.
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QList<TextMessage> around;
    try {
        around = co_await api->messagesAround(conversation, pin.id, pin.seq);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    // The server may answer with neighbours but not the pinned message itself, so a non-empty
    // result is not enough to jump.
    const bool found = std::any_of(around.cbegin(), around.cend(), [&](const TextMessage& m) { return m.clientMsgID() == pin.id; });
    // Fetched again by key after the wait, this time as a mutable thread, since the merge writes
    // into it.
    Thread* target = ModelEdit::model(session_).thread(key);
    if (found && target) {
        // The merge comes first so that the replay runs over the thread with the fetched messages
        // in it.
        session_.setState([&] {
            session_.history().mergeMessages(*target, around);
            session_.model().replayThread(*target);
            session_.history().bumpRevision();
        });
        session_.remember();
        // The fetched messages stay merged in either case, but the scroll is asked only if the
        // user is still in this chat.
        if (session_.model().activeKey() == key) Q_EMIT jumpAsked(pin.id);
        co_return;
    }
    session_.toast(L(QStringLiteral("这条内容不在当前记录里")));
    // In a group the message may only be missing here (joined later, my copy cleared): the pin
    // stays for everyone. A direct chat's pin of a message the server no longer has goes.
    if (!group) co_await sendDirectPin(key, pin.id, pin.name, true, pin.text);
}

QCoro::Task<void> ChatPins::dropExpiredPins(QString key, QSet<QString> removed) {
    if (removed.isEmpty() || !session_.mounted()) co_return;
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    if (!chat->isGroup()) {
        // A copy, because each removal below suspends, and the thread and its pins may change or
        // vanish in between.
        const QList<GroupPin> pins = chat->pins();
        const QString peer = chat->id();
        for (const GroupPin& pin : pins) {
            if (!removed.contains(pin.id)) continue;
            co_await unpinQuietly(peer, pin);
            if (!self) co_return;
        }
        co_return;
    }
    const QString groupID = chat->id();
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        // The group as the server has it now: a copy up to a poll old would write back pins and
        // settings that others changed since.
        const QList<GroupRoom> fresh = co_await api->groups();
        if (!self) co_return;
        // The iterator points into `fresh`, which lives in this frame, so it remains valid across
        // the save below.
        auto room = std::find_if(fresh.cbegin(), fresh.cend(), [&](const GroupRoom& g) { return g.groupID == groupID; });
        if (room == fresh.cend()) co_return;
        GroupRoom kept = *room;
        kept.pins.removeIf([&](const GroupPin& p) { return removed.contains(p.id); });
        // Equal sizes mean that no pin matched, for example 5 before and 5 after, so the settings
        // are not written back needlessly.
        if (kept.pins.size() == room->pins.size()) co_return;
        co_await api->saveGroupPrefs(kept);
        if (!self || !session_.mounted()) co_return;
        // What was just saved is applied to the local group directly, so this path needs no
        // reload, unlike unpin.
        session_.setState([&] { session_.groups().changeGroup(groupID, Groups::serverValues(kept)); });
    } catch (const ChatApiException&) {
        // Not allowed to edit the group (or offline): the pins stay as they are.
    }
}

// Sends the removal straight to the peer through the gateway, so it works without an open chat and
// shows no toast.
QCoro::Task<void> ChatPins::unpinQuietly(QString peer, GroupPin pin) {
    QPointer<ChatCore> self(&session_);
    Json body = Json::object();
    body["id"] = pin.id.toStdString();
    body["text"] = pin.text.toStdString();
    body["name"] = pin.name.toStdString();
    body["remove"] = true;
    body["seq"] = 0;
    const QString text = QString::fromStdString(body.dump());
    const SendTextOptions options{.recvUserID = peer, .serviceKind = QStringLiteral("pin")};
    try {
        const TextMessage sent = co_await session_.gateway().sendText(text, options);
        if (!self || !session_.mounted()) co_return;
        // The sent message is also staged locally: a direct chat's pins are rebuilt from its
        // messages, so this side needs the removal as much as the peer does.
        session_.setState([&] { session_.inbound().stage(sent, false); });
        session_.remember();
    } catch (const std::exception&) {
        // Quiet: a refused removal is dropped; the next pass finds the pin again.
    }
}

} // namespace qz
