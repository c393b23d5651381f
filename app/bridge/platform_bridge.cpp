/*
 * Carries requests between the app and its host over one method channel, and hands the host's own
 * calls to callbacks the app has installed. Binding an endpoint creates the channel; outgoing
 * functions then use askHost, which waits and turns a failure into an empty optional, or tellHost,
 * which does not wait. The host's calls are handled once bridgeListenAlert has set the handler, so
 * binding has to come first. Links take another path: a check of the scheme, then the desktop's
 * launcher.
 */
#include "platform_bridge.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <cstdlib>

#include "bridge/download_center.h"
#include "server/endpoints.h"
#include "server/push_sync.h"
#include "platform_bridge_io.h"
#include "base/l10n.h"
#include "method_channel.h"

namespace qz {

namespace {
// Both pointers turn null by themselves when their object is destroyed, so later calls find no
// channel instead of a dangling one.
QPointer<MessengerEndpoint> g_endpoint;
QPointer<MethodChannel> g_media;
std::function<void(const QString&, const QString&)> g_pushReadHook;
std::function<void(bool)> g_networkHook;
std::function<void(const QString&)> g_onOpen;
std::function<void(const QString&)> g_notice;

void handleHostCall(const MethodCall& call, const MethodResult& result) {
    if (call.method == QLatin1String("openThread")) {
        if (g_onOpen) g_onOpen(call.arguments.toString());
    } else if (call.method == QLatin1String("pushRead")) {
        if (call.arguments.isMap() && g_pushReadHook)
            g_pushReadHook(call.arguments["thread"].toString(), call.arguments["to"].toString());
    } else if (call.method == QLatin1String("netChanged")) {
        // A missing argument counts as online.
        if (g_networkHook) g_networkHook(!(call.arguments.isBool() && !call.arguments.toBool()));
    }
    // Reached for an unknown method or an unset callback too, so the host gets a success reply in
    // those cases as well.
    result.success();
}
} // namespace

namespace {
// Signing out everywhere stops what the host keeps up for a call and empties the media cache (its
// folder, its items and the picture caches), both the bridge's to do.
QCoro::Task<void> clearMediaCache() { co_await DownloadCenter::instance().clearCache(); }
} // namespace

void bindHostMessenger(MessengerEndpoint* endpoint) {
    // Deleting the old channel also drops its call handler: after a rebind, bridgeListenAlert has
    // to run again before the host's calls are heard. A null endpoint leaves no channel, and the
    // sign-out hooks stay as they were.
    delete g_media.data();
    g_endpoint = endpoint;
    g_media = endpoint ? new MethodChannel(endpoint, QStringLiteral("mivora/media"), endpoint) : nullptr;
    if (endpoint) {
        PushSync::hooks().stopAlive = &bridgeStopAlive;
        PushSync::hooks().clearMediaCache = &clearMediaCache;
    }
}

MethodChannel* mediaChannel() { return g_media; }
MessengerEndpoint* hostMessenger() { return g_endpoint; }

// The parameters are values because the coroutine may resume long after the caller's own strings
// are gone.
QCoro::Task<std::optional<Value>> askHost(QString method, Value arguments) {
    QPointer<MethodChannel> channel = g_media;
    if (!channel) co_return std::nullopt;
    try {
        Value v = co_await channel->invokeMethod(method, arguments);
        // Even an empty reply gives a filled optional, so callers such as bridgeQuitApp can tell
        // "the host answered" from "nobody answered".
        co_return std::optional<Value>(std::move(v));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

void tellHost(const QString& method, const Value& arguments) {
    // Without a channel the message is dropped, not queued for a later binding.
    if (g_media) g_media->invokeMethodNoReply(method, arguments);
}

void showAlert(const QString& title, const QString& body, const QString& faceName, const QString& iconURL,
               const QString& sound, const QString& thread) {
    // The two functions order their strings differently, and the compiler cannot catch a swap.
    bridgeNotify(title, body, iconURL, thread, sound, faceName);
}

void bridgeNotify(const QString& title, const QString& body, const QString& icon, const QString& thread,
                  const QString& sound, const QString& faceName) {
    // Title, body and sound are sent every time; the other keys are left out when empty.
    Value args = Value::map({{"title", title}, {"body", body}, {"sound", sound}});
    if (!icon.isEmpty()) args.insert(QStringLiteral("icon"), icon);
    if (!faceName.isEmpty()) args.insert(QStringLiteral("faceName"), faceName);
    if (!thread.isEmpty()) args.insert(QStringLiteral("thread"), thread);
    tellHost(QStringLiteral("notify"), args);
}

void bridgeClearAlerts(const QString& thread) { tellHost(QStringLiteral("clearAlerts"), Value::map({{"thread", thread}})); }

void bridgePing(const QString& sound) { tellHost(QStringLiteral("ping"), Value::map({{"sound", sound}})); }

// A negative count is sent as 0.
void setPushBadge(int count) { tellHost(QStringLiteral("setBadge"), Value::map({{"count", qMax(0, count)}})); }

QCoro::Task<QString> bridgeBioKind() {
    const QString route = QStringLiteral("bioKind");
    const auto v = co_await askHost(route);
    co_return v ? v->toString() : QString();
}

QCoro::Task<bool> bridgeBioUnlock(QString reason, QString fallback) {
    const Value args = Value::map({{"reason", reason}, {"fallback", fallback}});
    const QString route = QStringLiteral("bioUnlock");
    const auto v = co_await askHost(route, args);
    co_return v && v->toBool(false);
}

void bridgeLockCover(bool on) { tellHost(QStringLiteral("lockCover"), Value::map({{"on", on}})); }
void bridgeLockUncover() { tellHost(QStringLiteral("lockUncover")); }
void bridgeKeepAlive() { tellHost(QStringLiteral("keepAlive")); }
void bridgeStopAlive() { tellHost(QStringLiteral("stopAlive")); }

QCoro::Task<bool> bridgeQuitApp() {
    const QString route = QStringLiteral("quitApp");
    const auto v = co_await askHost(route);
    // std::_Exit runs no destructors or exit handlers and flushes no streams, so nothing can delay
    // the end, but unwritten data is lost.
    if (!v) {
        // Declining the terms must always close the program, host or not.
        std::_Exit(0);
    }
    co_return true;
}

QCoro::Task<bool> bridgeRunInstaller(QString path) {
    const Value args = Value::map({{"path", path}});
    const QString route = QStringLiteral("runInstaller");
    const auto v = co_await askHost(route, args);
    co_return v && v->toBool(false);
}

QCoro::Task<QString> bridgeNotificationStatus() {
    const QString route = QStringLiteral("notifyState");
    const auto v = co_await askHost(route);
    co_return (v && v->isString()) ? v->toString() : QStringLiteral("unsupported");
}

QCoro::Task<QString> bridgeRequestNotifications() {
    const QString route = QStringLiteral("requestNotify");
    const auto v = co_await askHost(route);
    co_return (v && v->isString()) ? v->toString() : QStringLiteral("unsupported");
}

QCoro::Task<bool> bridgeOpenNotificationSettings() {
    const QString route = QStringLiteral("openNotifySettings");
    const auto v = co_await askHost(route);
    co_return v.has_value();
}

namespace {
// One parse for the gate and the launcher, as lenient as the link finder of message texts: a link
// that is underlined (unencoded non-ASCII, spaces-free odd characters, a stray "%") is also opened.
QUrl parsedLink(const QString& url) { return QUrl(url.trimmed(), QUrl::TolerantMode); }
} // namespace

bool isOpenableLink(const QString& url) {
    const QUrl u = parsedLink(url);
    if (!u.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    // A bare "mailto:" has an empty path and is refused, as is a web link without a host.
    if (scheme == QLatin1String("mailto")) return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

void openExternal(const QString& url) {
    if (bridgeOpen(Endpoints::media(url))) return;
    if (g_notice) g_notice(L(QStringLiteral("打不开这个链接")));
}

void setBridgeNotice(std::function<void(const QString&)> notice) { g_notice = std::move(notice); }

bool bridgeOpen(const QString& url) {
    // Links come from messages and posts: nothing but web and mail links reaches the desktop's
    // launcher, so a message cannot start a program or open a local file.
    if (!isOpenableLink(url)) return false;
    return QDesktopServices::openUrl(parsedLink(url));
}

QCoro::Task<void> bridgeListenAlert(std::function<void(const QString&)> onOpen) {
    // The callback and the handler are in place before the question is sent, so an alert clicked
    // during the wait is not missed.
    g_onOpen = std::move(onOpen);
    if (g_media) g_media->setMethodCallHandler(&handleHostCall);
    const QString route = QStringLiteral("takeAlert");
    const auto v = co_await askHost(route);
    // The callback is tested again because it may have been replaced during the wait.
    if (v && v->isString() && !v->toString().isEmpty() && g_onOpen) g_onOpen(v->toString());
}

QCoro::Task<void> bridgeListenNetwork(std::function<void(bool)> onChange) {
    g_networkHook = std::move(onChange);
    const QString route = QStringLiteral("netState");
    const auto v = co_await askHost(route);
    // Only "offline" is passed on: callers start from online, and a missing answer changes
    // nothing.
    if (v && v->isBool() && !v->toBool() && g_networkHook) g_networkHook(false);
}

QList<QString> bridgeReadQr(const QByteArray&) { return {}; }

QString pushDeviceID() { return {}; }

void bindPushAccounts(const QString&) {}

void setPushReadHook(std::function<void(const QString&, const QString&)> hook) { g_pushReadHook = std::move(hook); }

} // namespace qz
