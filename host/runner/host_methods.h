#pragma once
// The method tables of the host's channels. Each native service adds its own methods from a static
// initialiser in its own .cpp, so the channel code never has to know them:
//
//   static const bool registered = qz::AddHostMethods("mivora/media", {{"probeVideo", &HandleProbe}});
//
// A handler runs on the UI thread and answers its result exactly once, now or later (a result
// dropped unanswered answers "not implemented"). Method names are matched whole and
// case-sensitively; a name no table holds answers "not implemented".

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>

#include "method_channel.h"

namespace qz {

using HostMethod = std::function<void(const MethodCall& call, const MethodResult& result)>;

// Adds methods to a channel's table ("mivora/media", "mivora/call", "mivora/inbox/pull"). A name
// that is already present keeps its first handler, and then the answer is false (with a warning),
// so a clash between two services shows up instead of one silently replacing the other.
bool AddHostMethods(const char* channel, std::initializer_list<std::pair<const char*, HostMethod>> methods);

// Every "channel method" that a second service tried to add again.
QStringList HostMethodClashes();

// The handler registered for a method, or null.
const HostMethod* FindHostMethod(const QString& channel, const QString& method);

// Work a native service needs done when the channels come up or go (start a watcher, register a
// drop target, load a setting). onRegister hooks run in registration order right after the four
// channels exist; onUnregister hooks run in reverse order before the channels are released.
// Either may be empty.
using ChannelHook = std::function<void()>;
bool AddChannelHooks(const char* name, ChannelHook onRegister, ChannelHook onUnregister);
// UI thread. Hooks added while the channels were already up (a module loaded later) run their
// onRegister here; nothing while the channels are down.
void RunPendingChannelHooks();

} // namespace qz
