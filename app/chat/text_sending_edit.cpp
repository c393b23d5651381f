// Correcting a sent message: whether it may still be, and the correction sent as an "edit"
// service message that every client applies to its target.

#include "chat/text_sending.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/group_mentions.h"
#include "chat/groups.h"
#include "chat/chat_core.h"
#include "chat/service_messages.h"
#include "clock.h"
#include "server/message_text.h"

namespace qz {

namespace {
constexpr qint64 kEditWindowMs = 300000;

qint64 editTimeMs(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }
} // namespace

bool TextSending::canCorrect(const TextMessage& message) const {
    const ChatModel& model = session_.model();
    const Thread* open = model.activeKey() ? model.thread(*model.activeKey()) : nullptr;
    // Channel posts are corrected through the channel's own service, by its owner only.
    if (open && session_.isChannelThread(*open)) return session_.channels().canEditChannelPost(*open, message);
    if (message.sendID() != session_.session().userID || message.isService()) return false;
    if (message.mediaKind() == QLatin1String("voice") || !message.card().isEmpty()) return false;
    if (!message.isMedia() && message.text().trimmed().isEmpty()) return false;
    const qint64 at = editTimeMs(message.sendTime());
    if (at <= 0 || Clock::now() - at > kEditWindowMs) return false;
    if (!open || !open->isGroup()) return true;
    for (const GroupRoom& g : session_.groups().groups())
        if (g.groupID == open->id()) return g.allowEdits;
    return true;
}

QCoro::Task<bool> TextSending::sendCorrection(QString key, QString editedID, QString text) {
    QPointer<ChatCore> self(&session_);
    const QString kind = QStringLiteral("edit");
    const QString body = ServiceMessages::editBody(editedID, text);
    try {
        co_await session_.serviceMessages().writeService(key, kind, body);
        co_return true;
    } catch (const GatewayException& e) {
        ChatCore::toastFailure(self, e);
    }
    co_return false;
}

} // namespace qz
