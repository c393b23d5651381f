#include "media_module.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibrary>
#include <atomic>
#include <future>
#include <map>

#include "clock.h"
#include "host_methods.h"
#include "host_utils.h"
#include "ui_queue.h"

namespace qz {
namespace {

// Qt Multimedia picks its backend when first used; GStreamer here lacks the codec plugins, so the
// FFmpeg one is asked for unless the environment already names one. Set at program start, before
// any thread exists: changing the environment later would race with readers on other threads.
[[maybe_unused]] const bool mediaBackendChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

struct ModuleState {
    // Written by the media code's static initialiser (on whatever thread loads the module), read
    // on the UI thread once `provided` says so.
    MediaServices services;
    std::atomic<bool> provided{false};
    // UI thread only from here on.
    QString pathOverride;
    std::shared_future<QString> loading; // a load on a worker; its answer is the error text
    QString error;
    bool preloadAsked = false;
};
ModuleState& moduleState() {
    static ModuleState s;
    return s;
}

// Any thread. The library object is never unloaded: the services' state and their threads live
// in it until the process ends.
QString loadLibrary(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("cannot tell the program's own folder");
    auto* library = new QLibrary(path);
    // Every symbol resolved now: a module that does not fit the program fails here, not later in
    // the middle of a call.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        const QString error = library->errorString();
        delete library;
        return error;
    }
    return {};
}

void fail(const QString& error) {
    ModuleState& s = moduleState();
    s.error = error.isEmpty() ? QStringLiteral("the module provides no services") : error;
    qWarning("mivora: media services unavailable: %s", qPrintable(s.error));
}

// UI thread: takes the answer of a load that ran on a worker.
void settle() {
    ModuleState& s = moduleState();
    if (!s.loading.valid()) return;
    const QString error = s.loading.get();
    s.loading = {};
    if (!error.isEmpty() || !s.provided.load(std::memory_order_acquire)) fail(error);
    else RunPendingChannelHooks();
}

} // namespace

bool ProvideMediaServices(const MediaServices& services) {
    ModuleState& s = moduleState();
    s.services = services;
    s.provided.store(true, std::memory_order_release);
    return true;
}

QString MediaModulePath() {
    const ModuleState& s = moduleState();
    if (!s.pathOverride.isEmpty()) return s.pathOverride;
    const QString dir = ExeDir();
    if (dir.isEmpty()) return {};
    return dir + QStringLiteral("/libmivora_media.so");
}

void SetMediaModulePathForTest(const QString& path) { moduleState().pathOverride = path; }

const QStringList& MediaModuleMethods(const QString& channel) {
    static const std::map<QString, QStringList> methods = {
        {QStringLiteral("mivora/media"),
         {QStringLiteral("recordStart"), QStringLiteral("recordStop"), QStringLiteral("voicePlay"),
          QStringLiteral("voicePlayBytes"), QStringLiteral("voicePause"), QStringLiteral("voiceResume"),
          QStringLiteral("voiceStop"), QStringLiteral("voiceRate"), QStringLiteral("voiceState"), QStringLiteral("ping"),
          QStringLiteral("trim"), QStringLiteral("videoSeconds"), QStringLiteral("videoThumbs"),
          QStringLiteral("videoFrame"), QStringLiteral("compressImage")}},
        {QStringLiteral("mivora/call"),
         {QStringLiteral("setRingtone"), QStringLiteral("ringStart"), QStringLiteral("ringStop"),
          QStringLiteral("playCue"), QStringLiteral("requestMedia"), QStringLiteral("mediaStatus")}},
    };
    static const QStringList none;
    const auto it = methods.find(channel);
    return it == methods.end() ? none : it->second;
}

bool IsMediaModuleMethod(const QString& channel, const QString& method) {
    return MediaModuleMethods(channel).contains(method);
}

bool EnsureMediaModule() {
    ModuleState& s = moduleState();
    settle();
    if (s.provided.load(std::memory_order_acquire)) return true;
    if (!s.error.isEmpty()) return false; // said once; a missing module stays missing
    const QString error = loadLibrary(MediaModulePath());
    if (!error.isEmpty() || !s.provided.load(std::memory_order_acquire)) {
        fail(error);
        return false;
    }
    RunPendingChannelHooks();
    return true;
}

bool MediaServicesReady() {
    const ModuleState& s = moduleState();
    return !s.loading.valid() && s.provided.load(std::memory_order_acquire);
}

QString MediaModuleError() { return moduleState().error; }

void SettleMediaModule() { settle(); }

void PreloadMediaModule(int delayMs) {
    ModuleState& s = moduleState();
    if (s.preloadAsked) return;
    s.preloadAsked = true;
    Clock::singleShot(delayMs, QCoreApplication::instance(), [] {
        ModuleState& s = moduleState();
        if (s.provided.load(std::memory_order_acquire) || s.loading.valid() || !s.error.isEmpty()) return;
        const QString path = MediaModulePath();
        s.loading = std::async(std::launch::async, [path] {
                        QString error = loadLibrary(path);
                        // The UI thread takes the answer (and runs the module's hooks) promptly,
                        // not only at the first media call.
                        PostToUi(&SettleMediaModule);
                        return error;
                    }).share();
    });
}

void PlayMessageSound(const QString& sound) {
    if (EnsureMediaModule() && moduleState().services.ping) {
        moduleState().services.ping(sound);
        return;
    }
    // Without the sound services a message still makes itself heard.
    if (sound != u"none" && qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

void StopRinging() {
    if (MediaServicesReady() && moduleState().services.stopRing) moduleState().services.stopRing();
}

} // namespace qz
