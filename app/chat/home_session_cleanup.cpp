// Clean-up passes after the server sync, without timers of their own: auto-delete of messages
// older than a chat's period (on the server for this account, then here), taking down the pins
// that pointed at them, and learning the member names of groups whose senders show bare IDs.

#include "home_session.h"

#include <nlohmann/json.hpp>

#include "clock.h"
#include "chat/inbound.h"
#include "server/json_util.h"

namespace qz {

namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
} // namespace

bool HomeSession::cleanedWithHistory(const TextMessage& message) {
    const QString& status = message.localStatus();
    if (status == QLatin1String("pending") || status == QLatin1String("failed")) return false;
    const QString& kind = message.serviceKind();
    if (kind.isEmpty()) return true;
    // The control messages that other chat state is replayed from stay.
    static const QSet<QString> kCleaned{QStringLiteral("notice"), QStringLiteral("ttl"),  QStringLiteral("create"),
                                        QStringLiteral("wipe"),   QStringLiteral("invite"), QStringLiteral("created")};
    return kCleaned.contains(kind);
}

int HomeSession::autoDeleteDaysOf(const Thread& chat) const {
    if (isSavedThread(chat)) return 0;
    if (!chat.isGroup) return chat.autoDeleteDays;
    for (const GroupRoom& g : groups)
        if (g.groupID == chat.id) return g.autoDeleteDays;
    return 0;
}

QCoro::Task<void> HomeSession::applyAutoDelete() {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    const qint64 now = Clock::now();
    const QStringList keys = model_.threads.keys();
    for (const QString& key : keys) {
        Thread* chat = model_.threads.find(key);
        if (!chat) continue;
        const int days = autoDeleteDaysOf(*chat);
        if (days <= 0) continue;
        const qint64 cutOff = now - days * kDayMs;
        QSet<QString> expired;
        QList<qint64> seqs;
        for (const TextMessage& m : chat->messages) {
            if (m.sendTime() <= 0 || m.sendTime() >= cutOff || !m.localStatus().isEmpty() || !cleanedWithHistory(m)) continue;
            expired.insert(m.clientMsgID());
            if (m.seq() > 0) seqs << m.seq();
        }
        if (expired.isEmpty()) continue;
        if (!seqs.isEmpty()) {
            const QString conversation = conversationOf(*chat);
            try {
                co_await api->deleteForMe(conversation, seqs);
            } catch (const ChatApiException&) {
                // All or nothing per chat: it keeps every message until a later pass succeeds.
                if (!self) co_return;
                continue;
            }
        }
        if (!self || !mounted()) co_return;
        chat = model_.threads.find(key);
        if (!chat) continue;
        setState([&] {
            chat->messages.removeIf([&](const TextMessage& m) { return expired.contains(m.clientMsgID()); });
            chat->mentions.removeIf([&](const QString& id) { return expired.contains(id); });
        });
        remember();
        co_await dropExpiredPins(key, expired);
        if (!self) co_return;
    }
}

QCoro::Task<void> HomeSession::dropExpiredPins(QString key, QSet<QString> removed) {
    if (removed.isEmpty() || !mounted()) co_return;
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    if (!chat) co_return;
    if (!chat->isGroup) {
        const QList<GroupPin> pins = chat->pins;
        const QString peer = chat->id;
        for (const GroupPin& pin : pins) {
            if (!removed.contains(pin.id)) continue;
            co_await unpinQuietly(peer, pin);
            if (!self) co_return;
        }
        co_return;
    }
    const QString groupID = chat->id;
    const std::shared_ptr<SocialApi> api = social_;
    try {
        // The group as the server has it now: a copy up to a poll old would write back pins and
        // settings that others changed since.
        const QList<GroupRoom> fresh = co_await api->groups();
        if (!self) co_return;
        auto room = std::find_if(fresh.cbegin(), fresh.cend(), [&](const GroupRoom& g) { return g.groupID == groupID; });
        if (room == fresh.cend()) co_return;
        GroupRoom kept = *room;
        kept.pins.removeIf([&](const GroupPin& p) { return removed.contains(p.id); });
        if (kept.pins.size() == room->pins.size()) co_return;
        co_await api->saveGroupPrefs(kept);
        if (!self || !mounted()) co_return;
        setState([&] {
            for (GroupRoom& g : groups)
                if (g.groupID == groupID) {
                    const bool wasPublic = g.isPublic;
                    g = kept;
                    g.isPublic = wasPublic;
                }
        });
    } catch (const ChatApiException&) {
        // Not allowed to edit the group (or offline): the pins stay as they are.
    }
}

QCoro::Task<void> HomeSession::unpinQuietly(QString peer, GroupPin pin) {
    QPointer<HomeSession> self(this);
    Json body = Json::object();
    body["id"] = pin.id.toStdString();
    body["text"] = pin.text.toStdString();
    body["name"] = pin.name.toStdString();
    body["remove"] = true;
    body["seq"] = 0;
    const QString text = QString::fromStdString(body.dump());
    const SendTextOptions options{.recvUserID = peer, .serviceKind = QStringLiteral("pin")};
    try {
        const TextMessage sent = co_await gateway_->sendText(text, options);
        if (!self || !mounted()) co_return;
        setState([&] { inbound().stage(sent, false); });
        remember();
    } catch (const std::exception&) {
        // Quiet: a refused removal is dropped; the next pass finds the pin again.
    }
}

QCoro::Task<void> HomeSession::fillGroupNames() {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    const QString& me = session_.userID;
    const QList<GroupRoom> rooms = groups;
    for (const GroupRoom& room : rooms) {
        const QString groupID = room.groupID;
        if (namingGroups.contains(groupID)) continue;
        const Thread* chat = model_.threads.find(threadKeyOf(groupID, true));
        if (!chat) continue;
        bool needsNames = false;
        for (const TextMessage& m : chat->messages) {
            const QString& sender = m.sendID();
            if (!sender.isEmpty() && sender != me && nameOf(sender) == sender) {
                needsNames = true;
                break;
            }
        }
        if (!needsNames) {
            namingGroups.insert(groupID);
            continue;
        }
        QList<GroupMember> members;
        try {
            members = co_await api->members(groupID);
        } catch (const ChatApiException&) {
            // Unmarked: the next reload tail tries again.
            if (!self) co_return;
            continue;
        }
        if (!self || !mounted()) co_return;
        setState([&] {
            for (const GroupMember& m : members) {
                const QString nick = m.nickname.trimmed();
                const QString name = nick.isEmpty() ? m.publicID().trimmed() : nick;
                if (!name.isEmpty() && name != m.userID) model_.nicknames.insert(m.userID, name);
            }
            namingGroups.insert(groupID);
        });
    }
}

} // namespace qz
