// The host's side of the inbox: the event channel of drops and the method channel of pastes.

#include <QPointer>

#include "desktop_inbox.h"
#include "method_channel.h"
#include "platform_bridge.h"

namespace qz {

namespace {
// Weak because the messenger is the channel's parent and may delete it first; the inbox then reads
// as not listening.
QPointer<EventChannel> g_subscription;

QCoro::Task<void> startListening(QPointer<EventChannel> channel) {
    if (!channel) co_return;
    try {
        co_await channel->listen();
    } catch (const std::exception&) {
        // A host without the channel: nothing arrives, nothing to tell.
    }
}

QCoro::Task<void> endListening(QPointer<EventChannel> channel) {
    if (!channel) co_return;
    try {
        // The cancel is begun while the channel exists, and its deletion is queued without waiting
        // for the host's answer.
        auto cancelled = channel->cancel();
        channel->deleteLater();
        co_await std::move(cancelled);
    } catch (const std::exception&) {
    }
}
} // namespace

void listenDesktopInbox(InboxFiles onFiles, InboxHover onHover) {
    // Ends the earlier subscription even when no messenger is found below. This overload leaves
    // the owner alone, so a view can set itself before it listens.
    stopDesktopInbox();
    MessengerEndpoint* messenger = hostMessenger();
    if (!messenger) return;
    auto* channel = new EventChannel(messenger, QStringLiteral("mivora/inbox"), messenger);
    g_subscription = channel;
    // Connected before listening starts, so that an early event finds its handler.
    QObject::connect(channel, &EventChannel::event, channel,
                     [onFiles, onHover](const Value& event) { inbox_detail::deliver(event, onFiles, onHover); });
    // Errors on the stream are ignored.
    startListening(channel);
}

void stopDesktopInbox() {
    QPointer<EventChannel> channel = g_subscription;
    g_subscription = nullptr;
    if (!channel) return;
    // Silences the callbacks at once; the channel itself lives on until its queued deletion runs.
    QObject::disconnect(channel, &EventChannel::event, nullptr, nullptr);
    endListening(channel);
}

bool desktopInboxListening() { return g_subscription != nullptr; }

QCoro::Task<QList<PickedFile>> pullClipboardFiles() {
    MessengerEndpoint* messenger = hostMessenger();
    if (!messenger) co_return {};
    QPointer<MethodChannel> pull = new MethodChannel(messenger, QStringLiteral("mivora/inbox/pull"), messenger);
    QList<PickedFile> files;
    try {
        const QString method = QStringLiteral("paste");
        const Value noArgs;
        const Value answer = co_await pull->invokeMethod(method, noArgs);
        files = inbox_detail::filesOf(answer);
    } catch (const std::exception&) {
    }
    // The messenger may have deleted its child channel during the wait.
    if (pull) pull->deleteLater();
    co_return files;
}

} // namespace qz
