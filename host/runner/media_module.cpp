#include "media_module.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibrary>
#include <atomic>
#include <future>
#include <map>
#include <vector>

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
    // Asked for while a worker loads the module; answered in order once it is in (or failed).
    std::vector<std::function<void(bool)>> waiting;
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
    const bool ok = error.isEmpty() && s.provided.load(std::memory_order_acquire);
    if (!ok) fail(error);
    else RunPendingChannelHooks();
    // A callback may ask for the module again; it finds it settled.
    const auto waiting = std::exchange(s.waiting, {});
    for (const auto& then : waiting) then(ok);
}

void startLoading() {
    ModuleState& s = moduleState();
    if (s.loading.valid()) return;
    const QString path = MediaModulePath();
    s.loading = std::async(std::launch::async, [path] {
                    QString error = loadLibrary(path);
                    // The UI thread takes the answer (and runs the module's hooks and what waited
                    // for it) promptly.
                    PostToUi(&SettleMediaModule);
                    return error;
                }).share();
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

bool MediaServicesReady() {
    const ModuleState& s = moduleState();
    return !s.loading.valid() && s.provided.load(std::memory_order_acquire);
}

QString MediaModuleError() { return moduleState().error; }

bool MediaModuleAskedFor() {
    const ModuleState& s = moduleState();
    return s.loading.valid() || s.provided.load(std::memory_order_acquire) || !s.error.isEmpty();
}

void SettleMediaModule() { settle(); }

void WhenMediaModuleReady(std::function<void(bool ok)> then) {
    ModuleState& s = moduleState();
    if (!s.loading.valid()) {
        if (s.provided.load(std::memory_order_acquire)) return then(true);
        if (!s.error.isEmpty()) return then(false);
    }
    s.waiting.push_back(std::move(then));
    startLoading();
}

void PlayMessageSound(const QString& sound) {
    // The first sound of a run waits for the module on a worker rather than stopping the window
    // while two hundred libraries map.
    WhenMediaModuleReady([sound](bool ok) {
        if (ok && moduleState().services.ping) {
            moduleState().services.ping(sound);
            return;
        }
        // Without the sound services a message still makes itself heard.
        if (sound != u"none" && qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
    });
}

void StopRinging() {
    if (MediaServicesReady() && moduleState().services.stopRing) moduleState().services.stopRing();
}

} // namespace qz
