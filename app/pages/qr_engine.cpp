#include "qr_engine.h"

#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace qz {

namespace {

struct EngineState {
    QrEngine* engine = nullptr;
    QString error;
    bool tried = false;
};
EngineState& state() {
    static EngineState s;
    return s;
}

// The module sits beside the library this code is linked into (the app library's data folder).
QString modulePath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&qrEngine), &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/libmivora_scan.so");
}

} // namespace

QrEngine* qrEngine() {
    EngineState& s = state();
    if (s.engine || s.tried) return s.engine;
    s.tried = true;
    const QString path = modulePath();
    // Never unloaded: cameras and workers of the module may outlive any one page.
    auto* lib = new QLibrary(path);
    lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = QrEngine* (*)();
    const auto entry = path.isEmpty() ? nullptr : reinterpret_cast<Entry>(lib->resolve("mivora_qr_engine"));
    if (!entry) {
        s.error = path.isEmpty() ? QStringLiteral("cannot tell the app's folder") : lib->errorString();
        delete lib;
        qWarning("mivora: QR scanning unavailable: %s", qPrintable(s.error));
        return nullptr;
    }
    s.engine = entry();
    if (!s.engine) s.error = QStringLiteral("the module provides no reader");
    return s.engine;
}

QString qrEngineError() { return state().error; }

void setQrEngine(QrEngine* engine) {
    EngineState& s = state();
    s.engine = engine;
    s.tried = engine != nullptr;
    s.error.clear();
}

} // namespace qz
