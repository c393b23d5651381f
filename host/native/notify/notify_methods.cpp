// The notification rows of "mivora/media". Every one answers at once; the notification itself is
// shown later.

#include "native/notify/notify.h"
#include "native/system/qz_system.h"
#include "runner/channel_args.h"
#include "runner/channels.h"
#include "runner/host_methods.h"

namespace qz {
namespace {

void HandleNotify(const MethodCall& call, const MethodResult& result) {
    const Value& a = call.arguments;
    Notify(ArgString(a, "title", QStringLiteral("Mivora")), ArgString(a, "body"), ArgString(a, "icon"),
           ArgString(a, "thread"), ArgString(a, "sound", QStringLiteral("default")), ArgString(a, "faceName"));
    result.success();
}

void HandleClearAlerts(const MethodCall& call, const MethodResult& result) {
    ClearAlerts(ArgString(call.arguments, "thread"));
    result.success();
}

// No prompt exists to ask with: asking answers what the state is.
void HandleNotifyState(const MethodCall&, const MethodResult& result) {
    MethodResult r = result;
    NotifyState([r](const QString& state) { r.success(state); });
}

// A desktop with no such page says so: the button that asked must not seem to do nothing.
void HandleOpenNotifySettings(const MethodCall&, const MethodResult& result) {
    if (OpenSystemSettings(QStringLiteral("notifications"))) result.success();
    else result.error(QStringLiteral("unavailable"), QStringLiteral("not available"));
}

[[maybe_unused]] const bool notifyMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"notify", &HandleNotify},
    {"clearAlerts", &HandleClearAlerts},
    {"notifyState", &HandleNotifyState},
    {"requestNotify", &HandleNotifyState},
    {"openNotifySettings", &HandleOpenNotifySettings},
});

// Clicks reach the app through OpenThread from the first registration on; later ones only renew
// the callback, and unregistering keeps it, so a click after the channels went still shows the
// window.
[[maybe_unused]] const bool notifyHooksRegistered = AddChannelHooks("notify", [] { RegisterToastIdentity(&OpenThread); }, {});

} // namespace
} // namespace qz
