#pragma once
// The media services (FFmpeg, Qt Multimedia and the sounds) live in a module beside the program,
// libmivora_media.so, so that start-up maps only what the window and the app need. The module is
// loaded on the first of its channel methods, on the first sound the shell or a notification
// wants, or some time after the first frame on a worker thread, whichever comes first. Once loaded
// it stays; its methods then sit in the channels' tables like any other service's.
//
// Where the media objects are linked into the program itself (the test suites), they provide
// their services at static initialisation and nothing is ever loaded.

#include <QString>
#include <QStringList>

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

// UI thread. Makes the media services available: at once when they are, else loads the module
// (waiting for a load already running on a worker) and runs the channel hooks it brought. False
// when the module cannot be loaded; the reason is logged once and stays in MediaModuleError().
bool EnsureMediaModule();
// Whether the services are there, without loading anything.
bool MediaServicesReady();
QString MediaModuleError();
// UI thread. Takes the answer of a load running on a worker (waiting for it), without starting
// one; the channels do this before they go, so no hook of a half-loaded module runs.
void SettleMediaModule();

// UI thread. Starts loading the module on a worker thread after `delayMs`, unless it is loaded or
// loading by then. The window is up by the time this is asked for; the load must not compete
// with the app's own start.
void PreloadMediaModule(int delayMs);

// The direct calls; both do nothing when the module cannot be had. A message sound loads the
// module; stopping the ring does not (nothing rings before it is loaded).
void PlayMessageSound(const QString& sound);
void StopRinging();

} // namespace qz
