// The rows of the app's channels that act on the shell: the badge and quitting on "mivora/media";
// raising the window for a call and the call states that need nothing on this desktop on
// "mivora/call". Every one answers null at once; arguments not listed are ignored.

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "runner/channel_args.h"
#include "runner/channels.h"
#include "runner/host_methods.h"
#include "runner/media_module.h"
#include "runner/shell.h"

namespace qz {
namespace {

void HandleSetBadge(const MethodCall& call, const MethodResult& result) {
    const std::int64_t count = ArgInt(call.arguments, "count", 0);
    SetBadge(int(std::clamp<std::int64_t>(count, 0, std::numeric_limits<int>::max())));
    result.success();
}

// The app gets its answer before the window goes. The answer is a call posted to the app's end;
// the quit is posted behind it the same way (RequestQuit). Through the UI queue it could overtake
// the answer: a wake posted earlier by a worker drains the queue, quit included, before the
// answer's turn comes, and the loop ends with the answer never delivered.
void HandleQuitApp(const MethodCall&, const MethodResult& result) {
    result.success();
    RequestQuit();
}

void HandleIncoming(const MethodCall&, const MethodResult& result) {
    RaiseForIncomingCall();
    result.success();
}

void HandleCallSettled(const MethodCall&, const MethodResult& result) {
    StopRinging();
    StopFlash();
    result.success();
}

void HandleNothing(const MethodCall&, const MethodResult& result) { result.success(); }

[[maybe_unused]] const bool shellMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"setBadge", &HandleSetBadge},
    {"quitApp", &HandleQuitApp},
});

[[maybe_unused]] const bool shellCallRegistered = AddHostMethods(kCallChannel, {
    {"incoming", &HandleIncoming},
    {"connected", &HandleCallSettled},
    {"ended", &HandleCallSettled},
    {"outgoing", &HandleNothing},
    {"setSpeaker", &HandleNothing},
    {"setProximity", &HandleNothing},
});

} // namespace
} // namespace qz
