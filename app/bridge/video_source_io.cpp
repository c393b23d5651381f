/*
 * Turns a path or a media URL into a player made by a shared module, which is searched for on
 * first demand. The outcome of that search, good or bad, is kept for the process. A path always
 * yields an object: without a working module it is one that reports failure from initialize().
 * URLs pass the host check first and then take the same road as paths.
 */
#include "video_source_io.h"

#include "server/endpoints.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <QUrl>
#include <dlfcn.h>

namespace qz {

namespace {

// Stands in where the module cannot be loaded: it never plays.
class NoPlayer : public VideoController {
public:
    void initialize(std::function<void(bool)> done) override {
        // Reported from the event loop, so done runs only after initialize() has returned to its
        // caller.
        if (done) QTimer::singleShot(0, [done] { done(false); });
    }
    void play() override {}
    void pause() override {}
    void seekTo(qint64) override {}
    void setVolume(double) override {}
    void setLooping(bool) override {}
    bool playing() const override { return false; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
    QSize size() const override { return {}; }
    QImage frame() const override { return {}; }
    void setFrameBound(QSize) override {}
    void setListener(std::function<void()>) override {}
};

bool g_loaded = false;

// The module lies beside the library this code is in (the app library in the program's data
// folder); MIVORA_VIDEO_MODULE names it elsewhere (the test programs).
MivoraVideoMaker maker() {
    // The static initialiser runs once, so a failed search is remembered too and not repeated in
    // this process.
    static MivoraVideoMaker made = [] () -> MivoraVideoMaker {
        QStringList candidates;
        const QString named = qEnvironmentVariable("MIVORA_VIDEO_MODULE");
        if (!named.isEmpty()) candidates << named;
        Dl_info info{};
        // dladdr names the file that holds this function. A library in /opt/x gives
        // /opt/x/libmivora_video.so, then /opt/x/data/libmivora_video.so.
        if (dladdr(reinterpret_cast<void*>(&controllerForPath), &info) && info.dli_fname) {
            const QString dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
            candidates << dir + QStringLiteral("/libmivora_video.so") << dir + QStringLiteral("/data/libmivora_video.so");
        }
        for (const QString& path : candidates) {
            if (!QFileInfo(path).isFile()) continue;
            auto* library = new QLibrary(path);
            auto fn = reinterpret_cast<MivoraVideoMaker>(library->resolve("mivora_video_controller"));
            if (fn) {
                g_loaded = true;
                return fn;
            }
            qWarning("mivora: the video player module did not load: %s", qPrintable(library->errorString()));
            delete library;
        }
        return nullptr;
    }();
    return made;
}

} // namespace

// Does not return null: a module that answers nullptr for the path also ends in NoPlayer.
std::unique_ptr<VideoController> controllerForPath(const QString& path) {
    if (const MivoraVideoMaker make = maker())
        if (VideoController* c = make(path)) return std::unique_ptr<VideoController>(c);
    return std::make_unique<NoPlayer>();
}

std::unique_ptr<VideoController> controllerForUrl(const QString& mediaUrl) {
    const std::optional<QUrl> url = Endpoints::productUrl(mediaUrl);
    // Unlike controllerForPath, this can answer null, so callers test the result first.
    if (!url) return nullptr;
    return controllerForPath(url->toString(QUrl::FullyEncoded));
}

bool videoModuleLoaded() { return g_loaded; }

} // namespace qz
