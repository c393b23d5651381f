/*
 * Runs the account's changes and groups their aftermath into queued turns. setState applies a
 * change at once, then queues endTurn unless a turn is already waiting, so the derived class
 * settles several changes together. Without a view, toasts are dropped, and confirm and showing
 * answer false.
 */
#include "chat/home_core.h"

#include <QDateTime>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/home_view.h"
#include "server/channel_api_records.h"

namespace qz {

// The services are built from the member session_, which is initialized first; the parameter has
// been moved from by then.
HomeCore::HomeCore(Session session, HomeView* view, const ChatModelHost* host, QObject* parent)
    : QObject(parent), session_(std::move(session)), view_(view), social_(std::make_shared<SocialApi>(session_)),
      gateway_(std::make_unique<ImGateway>(session_)), model_(session_.userID, host) {}

void HomeCore::detach(QCoro::Task<void>&& task) { detachTask(std::move(task)); }

void HomeCore::setState(const std::function<void()>& change) {
    if (change) change();
    if (turnQueued_) return;
    turnQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before endTurn, so a setState made inside it queues another turn instead of
            // being lost.
            turnQueued_ = false;
            endTurn();
        },
        Qt::QueuedConnection);
}

void HomeCore::toast(const QString& text) {
    if (mounted()) view_->toast(text);
}

QCoro::Task<bool> HomeCore::confirm(QString title, QString message, QString action, bool danger) {
    if (!view_) co_return false;
    if (action.isEmpty()) action = L(QStringLiteral("确定"));
    const bool chosen = co_await view_->confirm(title, message, action, danger);
    co_return chosen;
}

bool HomeCore::isChannelThread(const Thread& chat) const { return !chat.isGroup && isChannelID(chat.id); }

Thread* HomeCore::active() { return model_.activeKey ? model_.threads.find(*model_.activeKey) : nullptr; }

bool HomeCore::showing(const QString& key) const {
    if (key.isEmpty() || !model_.activeKey || *model_.activeKey != key || !view_) return false;
    return view_->showing(key);
}

qint64 HomeCore::activity(const Thread& chat) const { return std::max(chat.lastShownTime(), chat.baseAt); }

QString HomeCore::clock(qint64 t) {
    if (t < 1) return {};
    // 1700000000 is below the limit and becomes 1700000000000 ms.
    if (t < 1000000000000LL) t *= 1000;
    return QDateTime::fromMSecsSinceEpoch(t).toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace qz
