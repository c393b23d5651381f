/*
 * Chooses where calls get their devices: nowhere when generated media is forced, else from a
 * provider set by setMediaDevices, else from the module looked up on disk. The choice rests on one
 * shared state without a lock, so these functions belong on the UI thread.
 */
#include "calls/media_devices.h"

#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <dlfcn.h>

namespace qz {

namespace {

struct MediaDeviceState {
    MediaDevices* module = nullptr;
    // Not owned: whoever sets a provider keeps it alive until it is replaced or set back to null.
    MediaDevices* replaced = nullptr;
    bool tried = false;
    bool loaded = false;
};

MediaDeviceState& mediaDeviceState() {
    static MediaDeviceState s;
    return s;
}

// The module lies beside the library this code is in (the app library in the program's data
// folder); MIVORA_DEVICES_MODULE names it elsewhere (the test programs).
MediaDevices* loadMediaDeviceModule() {
    QStringList candidates;
    const QString named = qEnvironmentVariable("MIVORA_DEVICES_MODULE");
    if (!named.isEmpty()) candidates << named;
    Dl_info info{};
    // The address of a function in this library makes dladdr name the library's own file, not the
    // program's.
    if (dladdr(reinterpret_cast<void*>(&mediaDevices), &info) && info.dli_fname) {
        const QString dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        candidates << dir + QStringLiteral("/libmivora_devices.so") << dir + QStringLiteral("/data/libmivora_devices.so");
    }
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        // Never unloaded: its devices may outlive any one call.
        auto* library = new QLibrary(path);
        // resolve() loads the library first if needed, so null means either a failed load or a
        // missing entry point; the next candidate is then tried.
        const auto entry = reinterpret_cast<MivoraMediaDevicesEntry>(library->resolve("mivora_media_devices"));
        if (entry) {
            mediaDeviceState().loaded = true;
            return entry();
        }
        qWarning("mivora: the media device module did not load: %s", qPrintable(library->errorString()));
        delete library;
    }
    return nullptr;
}

} // namespace

bool generatedMediaForced() {
    const QByteArray v = qgetenv("MIVORA_GENERATED_MEDIA").trimmed();
    // Unset, blank and "0" leave the devices on; any other value, even "false", forces generated
    // media.
    return !v.isEmpty() && v != "0";
}

MediaDevices* mediaDevices() {
    if (generatedMediaForced()) return nullptr;
    MediaDeviceState& s = mediaDeviceState();
    if (s.replaced) return s.replaced;
    if (!s.tried) {
        // A failed search counts as tried too: later calls return null without searching the disk
        // again.
        s.tried = true;
        s.module = loadMediaDeviceModule();
    }
    return s.module;
}

bool mediaDeviceModuleLoaded() { return mediaDeviceState().loaded; }

void setMediaDevices(MediaDevices* devices) { mediaDeviceState().replaced = devices; }

} // namespace qz
