#include "native/system/qz_system.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QNetworkInterface>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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
    int noticeFd = -1;
    QPointer<QSocketNotifier> notices;
    int generation = 0;  // a first read off the UI thread lands only while nothing newer was read
};

NetState& Net() {
    static NetState s;
    return s;
}

QString SystemSignature(bool& online) {
    online = true;
    QFile v4(QStringLiteral("/proc/net/route"));
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    const bool have4 = v4.open(QIODevice::ReadOnly);
    const bool have6 = v6.open(QIODevice::ReadOnly);
    if (!have4 && !have6) return {};
    const QSet<QString> gateways = GatewayInterfaces(have4 ? v4.readAll() : QByteArray(), have6 ? v6.readAll() : QByteArray());
    QList<NetAdapter> adapters;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        NetAdapter a;
        a.type = int(i.type());
        a.id = quint64(std::max(0, i.index()));
        a.up = i.flags().testFlags(QNetworkInterface::IsUp | QNetworkInterface::IsRunning);
        a.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.type() == QNetworkInterface::Loopback;
        a.gateway = gateways.contains(i.name());
        adapters << a;
    }
    return SignatureOf(adapters, online);
}

// The kernel tells of every link, address and route change on a routing socket; each message only
// schedules a check, which reads the whole state anew.
int OpenRouteNotices() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void StopRouteNotices() {
    auto& n = Net();
    delete n.notices.data();
    if (n.noticeFd >= 0) ::close(n.noticeFd);
    n.noticeFd = -1;
}

void StartRouteNotices() {
    auto& n = Net();
    if (n.noticeFd >= 0) return;
    n.noticeFd = OpenRouteNotices();
    if (n.noticeFd < 0) return;
    n.notices = new QSocketNotifier(n.noticeFd, QSocketNotifier::Read);
    QObject::connect(n.notices.data(), &QSocketNotifier::activated, [] {
        const int fd = Net().noticeFd;
        char buffer[8192];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ScheduleNetworkCheck();
    });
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

QString SignatureOf(const QList<NetAdapter>& adapters, bool& online) {
    QList<QByteArray> entries;
    for (const NetAdapter& a : adapters)
        if (a.up && !a.loopback && a.gateway) entries << QByteArray::number(a.type) + ':' + QByteArray::number(a.id);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    online = !entries.isEmpty();
    QByteArray out = online ? "up|" : "down|";
    for (const QByteArray& e : entries) out += e + ',';
    return QString::fromLatin1(out);
}

QSet<QString> GatewayInterfaces(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes) {
    constexpr quint32 kUp = 0x1, kGateway = 0x2, kReject = 0x200;
    QSet<QString> out;
    bool ok = false;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line names the columns.
    const QList<QByteArray> rows4 = ipv4Routes.split('\n');
    for (qsizetype i = 1; i < rows4.size(); ++i) {
        const QList<QByteArray> f = rows4[i].simplified().split(' ');
        if (f.size() < 8) continue;
        const quint32 flags = f[3].toUInt(&ok, 16);
        if (!ok || f[1] != "00000000" || f[7] != "00000000") continue;
        if ((flags & kUp) && (flags & kGateway) && !(flags & kReject)) out.insert(QString::fromLatin1(f[0]));
    }
    // Destination, its prefix length, source, its prefix length, next hop, metric, references, use,
    // flags, interface; no heading.
    static const QByteArray kZero(32, '0');
    for (const QByteArray& row : ipv6Routes.split('\n')) {
        const QList<QByteArray> f = row.simplified().split(' ');
        if (f.size() < 10) continue;
        const quint32 flags = f[8].toUInt(&ok, 16);
        if (!ok || f[0] != kZero || f[1] != "00") continue;
        if ((flags & kUp) && !(flags & kReject) && ((flags & kGateway) || f[4] != kZero)) out.insert(QString::fromLatin1(f[9]));
    }
    return out;
}

QString NetworkSignature(bool& online) {
    auto& n = Net();
    return n.source ? n.source(online) : SystemSignature(online);
}

void WatchNetwork(std::function<void(bool)> callback) {
    auto& n = Net();
    n.callback = std::move(callback);
    const int generation = ++n.generation;
    if (n.source) {
        bool online = true;
        n.signature = NetworkSignature(online);
        n.online = online;
        return;
    }
    StartRouteNotices();
    // Listing the adapters loads the network stack and asks the kernel for every interface, which
    // costs milliseconds while the first page waits to be painted: the first state is read on a
    // worker. Until it lands the machine counts as online, as it does on any unknown state.
    // The global pool is waited for when the application ends, so no read outlives the process.
    QThreadPool::globalInstance()->start([generation] {
        bool online = true;
        QString signature = SystemSignature(online);
        PostToUi([generation, signature = std::move(signature), online] {
            auto& n = Net();
            if (n.generation != generation) return;
            const bool assumed = n.online;
            n.signature = signature;
            n.online = online;
            // Whoever asked before the read landed was told "online": an offline start is told now.
            if (online != assumed && n.callback) {
                auto cb = n.callback;
                try { cb(online); } catch (...) {}
            }
        });
    });
}

void StopNetworkWatch() {
    StopRouteNotices();
    auto& n = Net();
    ++n.generation;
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
    ++n.generation;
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
    StopRouteNotices();
    ++n.generation;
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

[[maybe_unused]] const bool systemMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"bioKind", &HandleBioKind},
    {"bioUnlock", &HandleBioUnlock},
    {"netState", &HandleNetState},
});
[[maybe_unused]] const bool systemCallRegistered = AddHostMethods(kCallChannel, {
    {"keepAwake", &HandleKeepAwake},
    {"openSettings", &HandleOpenSettings},
});
[[maybe_unused]] const bool systemHooksRegistered = AddChannelHooks("system", [] { StartWatch(); }, [] { StopNetworkWatch(); KeepAwake(false); });

} // namespace
} // namespace qz
