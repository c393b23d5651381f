#pragma once
// The media services (FFmpeg, Qt Multimedia and the sounds) live in a module beside the program,
// libmivora_media.so, so that start-up maps only what the window and the app need. The module is
// loaded on a worker thread by the first of its channel methods or the first sound the shell or a
// notification wants; what asked waits for it without holding up the window. A run that never
// plays, records or rings never maps it (about 70 MB of libraries). Once loaded it stays; its
// methods then sit in the channels' tables like any other service's.
//
// Where the media objects are linked into the program itself (the test suites), they provide
// their services at static initialisation and nothing is ever loaded.

#include <QString>
#include <QStringList>
#include <functional>

namespace qz {

// What the rest of the host calls of the media services directly, not through a channel.
struct MediaServices {
    void (*ping)(const QString& sound) = nullptr; // the message sound ("none": silence)
    void (*stopRing)() = nullptr;
};

// Called by the media code when it comes to life (a static initialiser).
bool ProvideMediaServices(const MediaServices& services);

// The module's file: libmivora_media.so in the program's own folder; empty when that folder
// cannot be told. Never a path that depends on the current folder.
QString MediaModulePath();
// Tests and tools: another module file (empty: the program's own again).
void SetMediaModulePathForTest(const QString& path);

// The methods the module serves on a channel ("mivora/media", "mivora/call").
const QStringList& MediaModuleMethods(const QString& channel);
bool IsMediaModuleMethod(const QString& channel, const QString& method);

// Whether the services are there, without loading anything.
bool MediaServicesReady();
QString MediaModuleError();
// Whether anything asked for the module yet: it is in, loading, or failed to load.
bool MediaModuleAskedFor();
// UI thread. Takes the answer of a load running on a worker (waiting for it), without starting
// one; the channels do this before they go, so no hook of a half-loaded module runs.
void SettleMediaModule();

// UI thread. Runs `then` once the module is in (true) or cannot be had (false): at once when that
// is known, else after a load on a worker, which this starts when none runs. Callbacks run on the
// UI thread in the order they were given.
void WhenMediaModuleReady(std::function<void(bool ok)> then);

// The direct calls; both do nothing when the module cannot be had. A message sound loads the
// module (and sounds once it is in); stopping the ring does not (nothing rings before it is loaded).
void PlayMessageSound(const QString& sound);
void StopRinging();

} // namespace qz
