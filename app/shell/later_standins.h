#pragma once
// A stand-in for a service that a later part of the app provides: the call channel's listener.
// It keeps the interface start-up calls and the least behaviour it needs; the call session
// replaces this file.

namespace qz {

// The host's call channel ("mivora/call"); calls wait in a queue until a call session binds.
namespace CallNative {
void listen();
bool listening();
} // namespace CallNative

} // namespace qz
