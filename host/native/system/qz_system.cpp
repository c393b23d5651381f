#include "native/system/qz_system.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QNetworkInformation>
#include <QPointer>
#include <QWidget>
#include <thread>

#include "clock.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"

namespace qz {
namespace {

class NoHello : public HelloVerifier {
public:
    QString kind() override { return {}; }
    bool verify(QWidget*, const QString&) override { return false; }
};

HelloVerifier* gHello = nullptr;

HelloVerifier& Hello() {
    static NoHello none;
    return gHello ? *gHello : none;
}

struct NetState {
    QString signature;
    bool online = true;
    bool pending = false;
    std::function<void(bool)> callback;
    std::function<QString(bool&)> source;
    QPointer<Timer> timer;
};

NetState& Net() {
    static NetState s;
    return s;
}

QString SystemSignature(bool& online) {
    online = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return {};
    auto* info = QNetworkInformation::instance();
    if (!info) return {};
    const auto r = info->reachability();
    if (r == QNetworkInformation::Reachability::Unknown) return {};
    online = r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Site ||
             r == QNetworkInformation::Reachability::Local;
    return QString(online ? "up|" : "down|") + QString::number(int(r)) + ",";
}

bool gAwake = false;
quint32 gInhibitCookie = 0;
bool gInhibited = false;

} // namespace

void SetHelloVerifier(HelloVerifier* verifier) { gHello = verifier; }

// Verification may block on the user, so it runs off the UI thread like the other slow work.
void HelloKind(std::function<void(QString)> callback) {
    HelloVerifier* v = &Hello();
    std::thread([v, callback] {
        QString k;
        try { k = v->kind(); } catch (...) { k.clear(); }
        PostToUi([callback, k] { if (callback) callback(k); });
    }).detach();
}

void HelloUnlock(QWidget* owner, QString reason, std::function<void(bool)> callback) {
    if (reason.isEmpty()) reason = QStringLiteral("Mivora");
    HelloVerifier* v = &Hello();
    std::thread([v, owner, reason, callback] {
        bool ok = false;
        try { ok = v->verify(owner, reason); } catch (...) { ok = false; }
        PostToUi([callback, ok] { if (callback) callback(ok); });
    }).detach();
}

QString NetworkSignature(bool& online) {
    auto& n = Net();
    return n.source ? n.source(online) : SystemSignature(online);
}

void WatchNetwork(std::function<void(bool)> callback) {
    auto& n = Net();
    n.callback = std::move(callback);
    bool online = true;
    n.signature = NetworkSignature(online);
    n.online = online;
    if (!n.source) {
        if (auto* info = QNetworkInformation::instance()) {
            QObject::disconnect(info, &QNetworkInformation::reachabilityChanged, nullptr, nullptr);
            QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [] { ScheduleNetworkCheck(); });
        }
    }
}

void StopNetworkWatch() {
    auto& n = Net();
    if (auto* info = QNetworkInformation::instance())
        QObject::disconnect(info, &QNetworkInformation::reachabilityChanged, nullptr, nullptr);
    n.callback = nullptr;
}

bool IsOnline() { return Net().online; }

void ScheduleNetworkCheck() {
    auto& n = Net();
    if (n.pending) return;
    n.pending = true;
    if (!n.timer) {
        n.timer = new Timer();
        n.timer->setSingleShot(true);
        QObject::connect(n.timer.data(), &Timer::timeout, [] { NetworkChanged(); });
    }
    n.timer->start(600);
}

void NetworkChanged() {
    auto& n = Net();
    n.pending = false;
    bool online = true;
    const QString sig = NetworkSignature(online);
    n.online = online;
    if (sig == n.signature) return;
    const bool known = !n.signature.isEmpty();
    n.signature = sig;
    if (known && n.callback) {
        auto cb = n.callback;
        try { cb(online); } catch (...) {}
    }
}

void SetNetworkSignatureSourceForTest(std::function<QString(bool&)> source) {
    auto& n = Net();
    if (n.timer) delete n.timer.data();
    n.signature.clear();
    n.online = true;
    n.pending = false;
    n.callback = nullptr;
    n.source = std::move(source);
}

// The desktop's screen saver is asked to hold off (which also keeps the session from going idle
// to sleep); without one the request does nothing. The calls never wait on the UI thread: a
// request that changes while the bus has not answered yet is settled when the answer comes.
namespace {

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

bool gInhibitPending = false;

void settleInhibit() {
    if (gInhibitPending) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (gAwake && !gInhibited) {
        QDBusMessage m = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, QStringLiteral("Inhibit"));
        m << QStringLiteral("Mivora") << QStringLiteral("Call in progress");
        gInhibitPending = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            gInhibitPending = false;
            const QDBusPendingReply<quint32> reply = *w;
            if (reply.isError()) return; // no screen saver to ask: nothing to undo either
            gInhibitCookie = reply.value();
            gInhibited = true;
            settleInhibit(); // switched off meanwhile
        });
    } else if (!gAwake && gInhibited) {
        QDBusMessage m = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, QStringLiteral("UnInhibit"));
        m << gInhibitCookie;
        bus.asyncCall(m);
        gInhibited = false;
    }
}

} // namespace

void KeepAwake(bool on) {
    if (on == gAwake) return;
    gAwake = on;
    settleInhibit();
}

bool KeepAwakeRequested() { return gAwake; }

bool OpenSystemSettings(const QString& page) {
    Q_UNUSED(page);
    return false;
}

namespace {

void HandleBioKind(const MethodCall&, const MethodResult& result) {
    MethodResult r = result;
    HelloKind([r](QString k) { r.success(Value(k)); });
}

void HandleBioUnlock(const MethodCall& call, const MethodResult& result) {
    MethodResult r = result;
    HelloUnlock(ChannelMainWindow(), ArgString(call.arguments, "reason"), [r](bool ok) { r.success(Value(ok)); });
}

void HandleNetState(const MethodCall&, const MethodResult& result) { result.success(Value(IsOnline())); }

void HandleKeepAwake(const MethodCall& call, const MethodResult& result) {
    KeepAwake(ArgBool(call.arguments, "on"));
    result.success(Value());
}

void HandleOpenSettings(const MethodCall& call, const MethodResult& result) {
    OpenSystemSettings(ArgString(call.arguments, "what") == u"cam" ? QStringLiteral("privacy-webcam")
                                                                     : QStringLiteral("privacy-microphone"));
    result.success();
}

void StartWatch() {
    WatchNetwork([](bool online) {
        if (auto* ch = MediaChannel()) ch->invokeMethodNoReply("netChanged", Value(online));
    });
}

[[maybe_unused]] const bool mediaRegistered = AddHostMethods(kMediaChannel, {
    {"bioKind", &HandleBioKind},
    {"bioUnlock", &HandleBioUnlock},
    {"netState", &HandleNetState},
});
[[maybe_unused]] const bool callRegistered = AddHostMethods(kCallChannel, {
    {"keepAwake", &HandleKeepAwake},
    {"openSettings", &HandleOpenSettings},
});
[[maybe_unused]] const bool hooks = AddChannelHooks("system", [] { StartWatch(); }, [] { StopNetworkWatch(); KeepAwake(false); });

} // namespace
} // namespace qz
