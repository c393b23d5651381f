#include "heap_release.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <memory>

#include "clock.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qz {

namespace {

std::function<void()>& heapReleaseOverride() {
    static std::function<void()> release;
    return release;
}

void releaseFreedHeapNow() {
    if (const auto& release = heapReleaseOverride()) return release();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

void releaseFreedHeapSoon() {
    // Owned by the application object: gone with it, and never fired after it.
    static QPointer<Timer> quiet;
    if (!quiet) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        quiet = new Timer(app);
        quiet->setSingleShot(true);
        QObject::connect(quiet, &Timer::timeout, app, [] {
            // The trim walks every arena under its lock: a worker waits for it, not the window.
            QThreadPool::globalInstance()->start(&releaseFreedHeapNow);
        });
    }
    quiet->start(kHeapReleaseQuietMs);
}

void setHeapReleaseForTest(std::function<void()> release) { heapReleaseOverride() = std::move(release); }

} // namespace qz
