// The methods of "mivora/media" that concern the program itself rather than a media service:
// its folders, self-update, and the lock and keep-alive methods that only answer. (The badge and
// quitting are the shell's.)

#include <QCoreApplication>
#include <QStandardPaths>

#include "native/media/app_methods.h"
#include "native/media/installer_check.h"
#include "runner/channel_args.h"
#include "runner/channels.h"
#include "runner/host_methods.h"
#include "runner/host_utils.h"
#include "runner/shell.h"

namespace qz {
namespace {

void (*gQuitAction)() = nullptr;

// Posted behind the app's answer (itself a posted call), so the answer arrives before the window
// goes. Not through the UI queue: a wake already pending there would run the quit first.
void PostQuit() { QMetaObject::invokeMethod(QCoreApplication::instance(), gQuitAction ? gQuitAction : &QuitApp, Qt::QueuedConnection); }

void AnswerNull(const MethodCall&, const MethodResult& result) { result.success(); }

void HandleAppDirs(const MethodCall&, const MethodResult& result) {
    result.success(Value::map({{"docs", KnownFolderUtf8(QStandardPaths::GenericDataLocation, QStringLiteral("/Mivora"))},
                               {"cache", KnownFolderUtf8(QStandardPaths::GenericCacheLocation, QStringLiteral("/Mivora/Cache"))}}));
}

void HandleRunInstaller(const MethodCall& call, const MethodResult& result) {
    const bool started = RunInstaller(ArgString(call.arguments, "path"));
    result.success(started);
    if (started) PostQuit();
}

[[maybe_unused]] const bool appMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"lockCover", &AnswerNull},
    {"lockUncover", &AnswerNull},
    {"keepAlive", &AnswerNull},
    {"stopAlive", &AnswerNull},
    {"appDirs", &HandleAppDirs},
    {"runInstaller", &HandleRunInstaller},
});

} // namespace

void SetQuitActionForTest(void (*action)()) { gQuitAction = action; }

} // namespace qz
