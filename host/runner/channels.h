#pragma once
// The app's four channels on the host's end of the messenger, the pending launch string, and the
// worker-thread helper every slow method uses. Everything here runs on the UI thread, except the
// job of Background.

#include <QString>
#include <functional>
#include <memory>

#include "channel_args.h"
#include "host_methods.h"
#include "method_channel.h"

class QWidget;

namespace qz {

inline constexpr const char* kMediaChannel = "mivora/media";
inline constexpr const char* kCallChannel = "mivora/call";
inline constexpr const char* kPullChannel = "mivora/inbox/pull";
inline constexpr const char* kInboxChannel = "mivora/inbox";

// Creates the four channels on the host's end, runs the services' registration hooks and, when
// the program's command line holds a "mivora:" link, sets it as the pending launch string
// ("link:" + link). Registering again first releases what the earlier registration made.
void RegisterChannels(MessengerEndpoint* messenger, QWidget* mainWindow, QWidget* view);
// Runs the services' release hooks (in reverse), releases the inbox sink and the four channels.
// The window pointers and the pending launch string stay.
void UnregisterChannels();

// The method handlers of the three method channels: a method from the channel's table, or
// "not implemented".
void HandleMedia(const MethodCall& call, const MethodResult& result);
void HandleCall(const MethodCall& call, const MethodResult& result);
void HandlePull(const MethodCall& call, const MethodResult& result);

// A launch to hand to the app (a toast's thread, "link:" + a forwarded link): shows the main
// window; a non-empty text becomes the pending launch string and is sent as "openThread" on the
// media channel when it exists (no reply expected).
void OpenThread(const QString& launch);

// The pending launch string: "takeAlert" answers `launch` while `pending`, else "", and clears
// `pending` (the string itself stays).
struct PendingAlertState {
    QString launch;
    bool pending = false;
};
PendingAlertState& PendingAlert();

// Sends an event to the app's listener on "mivora/inbox"; nothing while nobody listens.
void PushInboxEvent(const Value& event);
bool InboxListening();

// The channels while registered (null otherwise), for services that call into the app.
MethodChannel* MediaChannel();
MethodChannel* CallChannel();
// The windows given to RegisterChannels (null before): the owner of prompts and dialogs, and the
// view that carries the drop target.
QWidget* ChannelMainWindow();
QWidget* ChannelViewWindow();

// Runs `job` on a new detached thread and answers `result` with its value on the UI thread (via
// PostToUi). A job reports failure through its value; one that throws answers the error "error",
// and a thread that cannot be started answers the error "thread".
void Background(MethodResult result, std::function<Value()> job);

// Tests: forgets the windows and the pending launch string (channels must be unregistered).
void ResetChannelStateForTest();

} // namespace qz
