#pragma once
// The app's only way to the host program: one function per host operation on "mivora/media".
// No channel failure reaches a caller: each function falls back to a neutral value. Operations
// whose failure the user must see answer an optional text (none = done, "" = cancelled, any other
// text = a translated message for a toast).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "value.h"

namespace qz {

class MessengerEndpoint;
class MethodChannel;

// The app's end of the messenger, given by the host at start (and by tests). Rebinding replaces
// the channels. Binding also installs the bridge's steps of signing out everywhere (the host stops
// keeping the computer awake; the media cache is emptied).
void bindHostMessenger(MessengerEndpoint* endpoint);
MethodChannel* mediaChannel(); // null before bindHostMessenger
MessengerEndpoint* hostMessenger();

// Asks the host; nullopt on any failure (error reply, no handler, no channel).
QCoro::Task<std::optional<Value>> askHost(QString method, Value arguments = {});
// Sends without waiting; failures are dropped.
void tellHost(const QString& method, const Value& arguments = {});

void showAlert(const QString& title, const QString& body, const QString& faceName = {}, const QString& iconURL = {},
               const QString& sound = QStringLiteral("default"), const QString& thread = {});
void bridgeNotify(const QString& title, const QString& body, const QString& icon, const QString& thread,
                  const QString& sound, const QString& faceName);
void bridgeClearAlerts(const QString& thread);
void bridgePing(const QString& sound);
void setPushBadge(int count);
QCoro::Task<QString> bridgeBioKind();
QCoro::Task<bool> bridgeBioUnlock(QString reason, QString fallback);
void bridgeLockCover(bool on);
void bridgeLockUncover();
void bridgeKeepAlive();
void bridgeStopAlive();
// Ends the process at once (exit code 0) when the host cannot be asked.
QCoro::Task<bool> bridgeQuitApp();
QCoro::Task<bool> bridgeRunInstaller(QString path);
QCoro::Task<QString> bridgeNotificationStatus();
QCoro::Task<QString> bridgeRequestNotifications();
// True when the system's page opened; false where the desktop has none.
QCoro::Task<bool> bridgeOpenNotificationSettings();
// Opens a link of a message, a page or a post: media URLs are made reachable first. A link that
// cannot be opened is told through the bridge's notice.
void openExternal(const QString& url);
// How the bridge tells the user something (a translated text): the view side installs a toast at
// start-up (bridgeviews/bridge_views.h); until then, or after an empty function, nothing is shown.
void setBridgeNotice(std::function<void(const QString& text)> notice);
// Hands the URL to the desktop's default handler; only http, https and mailto links are opened.
// False when the link was refused or nothing took it.
bool bridgeOpen(const QString& url);
// Installs the handler of the host's calls into the app, then collects a launch that came
// before the app listened.
QCoro::Task<void> bridgeListenAlert(std::function<void(const QString&)> onOpen);
QCoro::Task<void> bridgeListenNetwork(std::function<void(bool)> onChange);
QList<QString> bridgeReadQr(const QByteArray& bytes);
QString pushDeviceID();
void bindPushAccounts(const QString& userID);

// Reads on another device (thread key, comma-separated user IDs); set by the home page.
void setPushReadHook(std::function<void(const QString& thread, const QString& to)> hook);

// The URL gate of bridgeOpen, for callers that must decide before offering a link.
bool isOpenableLink(const QString& url);

} // namespace qz
