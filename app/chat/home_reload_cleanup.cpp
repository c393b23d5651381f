// Clean-up passes after the server sync, without timers of their own: auto-delete of messages
// older than a chat's period (on the server for this account, then here), taking down the pins
// that pointed at them, and learning the member names of groups whose senders show bare IDs.

#include "chat/home_reload.h"

#include <nlohmann/json.hpp>

#include "chat/chat_pins.h"
#include "chat/groups.h"
#include "chat/chat_core.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_marks.h"
#include "clock.h"
#include "server/json_util.h"

namespace qz {

namespace {
// The long long factor makes the whole product 64-bit. One day is 86,400,000 ms, so multiplying it
// by a number of days stays 64-bit in the cut-off below.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
} // namespace

// Tests the local status before the kind, so an unsent message stays whatever its kind is. An
// empty kind means an ordinary message, which goes.
bool HomeReload::cleanedWithHistory(const TextMessage& message) {
    const QString& status = message.localStatus();
    if (status == QLatin1String("pending") || status == QLatin1String("failed")) return false;
    const QString& kind = message.serviceKind();
    if (kind.isEmpty()) return true;
    // The control messages that other chat state is replayed from stay.
    static const QSet<QString> kCleaned{QStringLiteral("notice"), QStringLiteral("ttl"),  QStringLiteral("create"),
                                        QStringLiteral("wipe"),   QStringLiteral("invite"), QStringLiteral("created")};
    return kCleaned.contains(kind);
}

// Zero stands for no auto-delete, and applyAutoDelete skips such a chat. A group missing from the
// loaded list also gives zero, so nothing is removed while its setting is unknown.
int HomeReload::autoDeleteDaysOf(const Thread& chat) const {
    if (session_.isSavedThread(chat)) return 0;
    if (!chat.isGroup()) return chat.autoDeleteDays();
    for (const GroupRoom& g : session_.groups().groups())
        if (g.groupID == chat.id()) return g.autoDeleteDays;
    return 0;
}

// Handles one chat at a time in a fixed order: the server's copy, the local messages, then the
// pins. The session may end or the chat may go during each wait, so both are looked up again
// afterwards.
QCoro::Task<void> HomeReload::applyAutoDelete() {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    const qint64 now = Clock::now();
    // The loop runs over a copy of the keys, because the set of chats can change while a server
    // answer is awaited.
    const QStringList keys = session_.model().threads().keys();
    for (const QString& key : keys) {
        Thread* chat = ModelEdit::model(session_).thread(key);
        if (!chat) continue;
        const int days = autoDeleteDaysOf(*chat);
        if (days <= 0) continue;
        // With a period of 7 days the cut-off lies 604,800,000 ms before now. A message sent
        // exactly then is kept, and one sent a millisecond earlier expires.
        const qint64 cutOff = now - days * kDayMs;
        QSet<QString> expired;
        QList<qint64> seqs;
        for (const TextMessage& m : chat->messages()) {
            // A message without a send time has no known age and is kept. Any local status at all
            // keeps a message here, not just the two that cleanedWithHistory names.
            if (m.sendTime() <= 0 || m.sendTime() >= cutOff || !m.localStatus().isEmpty() || !cleanedWithHistory(m)) continue;
            expired.insert(m.clientMsgID());
            // A message without a positive seq is left out of the server call but is still removed
            // locally.
            if (m.seq() > 0) seqs << m.seq();
        }
        if (expired.isEmpty()) continue;
        if (!seqs.isEmpty()) {
            const QString conversation = session_.conversationOf(*chat);
            try {
                co_await api->deleteForMe(conversation, seqs);
            } catch (const ChatApiException&) {
                // All or nothing per chat: it keeps every message until a later pass succeeds.
                if (!self) co_return;
                continue;
            }
        }
        if (!self || !session_.mounted()) co_return;
        // The pointer from before the wait may be stale, so the chat is found again by its key.
        chat = ModelEdit::model(session_).thread(key);
        if (!chat) continue;
        session_.setState([&] {
            // Matching by ID rather than by position leaves messages that arrived during the wait
            // untouched.
            chat->mutableMessages().removeIf([&](const TextMessage& m) { return expired.contains(m.clientMsgID()); });
            ReadMarks::dropMentions(*chat, [&](const QString& id) { return expired.contains(id); });
        });
        session_.remember();
        co_await session_.pins().dropExpiredPins(key, expired);
        if (!self) co_return;
    }
}

QCoro::Task<void> HomeReload::fillGroupNames() {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    const QString& me = session_.session().userID;
    // A copy, since the group list can be replaced while members are being fetched.
    const QList<GroupRoom> rooms = session_.groups().groups();
    for (const GroupRoom& room : rooms) {
        const QString groupID = room.groupID;
        if (namingGroups_.contains(groupID)) continue;
        const Thread* chat = session_.model().thread(threadKeyOf(groupID, true));
        if (!chat) continue;
        bool needsNames = false;
        for (const TextMessage& m : chat->messages()) {
            const QString& sender = m.sendID();
            // nameOf giving back the ID itself means that no name is known. One such sender is
            // enough to fetch the members.
            if (!sender.isEmpty() && sender != me && session_.people().nameOf(sender) == sender) {
                needsNames = true;
                break;
            }
        }
        if (!needsNames) {
            namingGroups_.insert(groupID);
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
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            for (const GroupMember& m : members) {
                const QString nick = m.nickname.trimmed();
                // A blank nickname falls back to the public ID. A name equal to the user ID is not
                // stored, because the test above would still read it as missing.
                const QString name = nick.isEmpty() ? m.publicID().trimmed() : nick;
                if (!name.isEmpty() && name != m.userID) ModelEdit::model(session_).setNickname(m.userID, name);
            }
            namingGroups_.insert(groupID);
        });
    }
}

} // namespace qz
