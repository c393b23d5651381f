#pragma once
// Small stand-ins for services that later parts of the app provide: the call channel's listener.
// Each keeps the interface the shell calls and the least behaviour start-up needs; the real
// services replace this file.

#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

// The host's call channel ("mivora/call"); calls wait in a queue until a call session binds.
namespace CallNative {
void listen();
bool listening();
} // namespace CallNative

} // namespace qz
