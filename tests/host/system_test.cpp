// The system services seen from the app's end: biometric answers, the debounced network watcher
// and keep-awake.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMainWindow>

#include "clock.h"
#include "native/system/qz_system.h"
#include "qz_test.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"

using namespace qz;

namespace {

class FixedHello : public HelloVerifier {
public:
    QString kind() override { return "hello"; }
    bool verify(QWidget* owner, const QString& reason) override {
        lastReason = reason;
        return owner != nullptr;
    }
    QString lastReason;
};

} // namespace

Q_DECLARE_METATYPE(qz::NetAdapter)

// The desktop's screen saver, recorded (only this process's calls: test programs share the bus).
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;

public Q_SLOTS:
    quint32 Inhibit(const QString& app, const QString& reason) {
        Q_UNUSED(reason);
        if (message().service() == QDBusConnection::sessionBus().baseService()) calls << "Inhibit " + app;
        return 77;
    }
    void UnInhibit(quint32 cookie) {
        if (message().service() == QDBusConnection::sessionBus().baseService()) calls << QString("UnInhibit %1").arg(cookie);
    }
};

class SystemServicesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MessengerPair> pair_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<MethodChannel> media_;
    QObject wakeTarget_;
    QList<Value> netCalls_;
    QString signature_;
    bool online_ = true;

    void start() {
        SetUiWindow(&wakeTarget_);
        SetNetworkSignatureSourceForTest([this](bool& online) {
            online = online_;
            return signature_;
        });
        pair_ = std::make_unique<MessengerPair>();
        window_ = std::make_unique<QMainWindow>();
        window_->setCentralWidget(new QWidget);
        media_ = std::make_unique<MethodChannel>(pair_->app(), "mivora/media");
        netCalls_.clear();
        media_->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            if (call.method == "netChanged") netCalls_ << call.arguments;
            result.success();
        });
        RegisterChannels(pair_->host(), window_.get(), window_->centralWidget());
    }

    Value invoke(const QString& channel, const QString& method, const Value& args = {}) {
        MethodChannel ch(pair_->app(), channel);
        return qz::test::await(ch.invokeMethod(method, args));
    }

    // A round trip: whatever the host sent to the app before has arrived.
    void settle() { invoke("mivora/media", "netState"); }

private Q_SLOTS:
    void cleanup() {
        UnregisterChannels();
        ResetChannelStateForTest();
        SetNetworkSignatureSourceForTest(nullptr);
        SetHelloVerifier(nullptr);
        media_.reset();
        window_.reset();
        pair_.reset();
        SetUiWindow(nullptr);
    }

    void helloNotAvailableHere() {
        start();
        QCOMPARE(invoke("mivora/media", "bioKind").toString(), QString());
        QCOMPARE(invoke("mivora/media", "bioUnlock", Value::map({{"reason", "unlock"}})).toBool(), false);
    }

    // An installed verifier answers, owned by the main window; an empty reason names the program.
    void helloThroughVerifier() {
        FixedHello hello;
        SetHelloVerifier(&hello);
        start();
        QCOMPARE(invoke("mivora/media", "bioKind").toString(), QString("hello"));
        QCOMPARE(invoke("mivora/media", "bioUnlock").toBool(), true);
        QCOMPARE(hello.lastReason, QString("Mivora"));
    }

    // Two notifications within 600 ms make one check and one "netChanged"; the state follows.
    void burstGivesOneChange() {
        FakeClock clock;
        signature_ = "up|2,";
        start();
        QCOMPARE(invoke("mivora/media", "netState").toBool(), true);
        signature_ = "down|";
        online_ = false;
        ScheduleNetworkCheck();
        clock.advance(300);
        ScheduleNetworkCheck();
        clock.advance(299);
        settle();
        QVERIFY(netCalls_.isEmpty());
        clock.advance(1);
        QVERIFY(qz::test::waitUntil([this] { return !netCalls_.isEmpty(); }));
        clock.advance(2000);
        settle();
        QCOMPARE(netCalls_.size(), 1);
        QCOMPARE(netCalls_[0].toBool(), false);
        QCOMPARE(invoke("mivora/media", "netState").toBool(), false);

        // A notification without a real change reports nothing.
        ScheduleNetworkCheck();
        clock.advance(600);
        settle();
        QCOMPARE(netCalls_.size(), 1);
    }

    // A state that could not be read at start is learnt silently; only later changes are reported.
    void unknownStartIsNotReported() {
        FakeClock clock;
        signature_.clear();
        start();
        signature_ = "up|2,";
        ScheduleNetworkCheck();
        clock.advance(600);
        settle();
        QVERIFY(netCalls_.isEmpty());
        signature_ = "down|";
        online_ = false;
        ScheduleNetworkCheck();
        clock.advance(600);
        QVERIFY(qz::test::waitUntil([this] { return netCalls_.size() == 1; }));
        QCOMPARE(netCalls_[0].toBool(), false);
    }

    // After the channels go, a scheduled check still runs but reports to nobody.
    void stoppedWatcherIsSilent() {
        FakeClock clock;
        signature_ = "up|2,";
        start();
        signature_ = "down|";
        ScheduleNetworkCheck();
        UnregisterChannels();
        clock.advance(600);
        QVERIFY(netCalls_.isEmpty());
    }

    // The signature names the adapters that carry traffic out, so moving from one network to
    // another while online is a change; loopback, adapters without a gateway and ones that are
    // down do not count.
    void signatureOfAdapters_data() {
        QTest::addColumn<QList<NetAdapter>>("adapters");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("online");
        const NetAdapter wifi{8, 5, true, false, true};
        const NetAdapter wired{2, 9, true, false, true};
        const NetAdapter loop{7, 1, true, true, true};
        const NetAdapter hostOnly{2, 12, true, false, false};
        NetAdapter unplugged = wired;
        unplugged.up = false;
        QTest::newRow("wi-fi") << QList<NetAdapter>{loop, wifi} << "up|8:5," << true;
        QTest::newRow("wired instead") << QList<NetAdapter>{loop, wired} << "up|2:9," << true;
        QTest::newRow("both, sorted as text") << QList<NetAdapter>{wifi, wired} << "up|2:9,8:5," << true;
        QTest::newRow("no gateway") << QList<NetAdapter>{hostOnly, loop} << "down|" << false;
        QTest::newRow("unplugged") << QList<NetAdapter>{unplugged} << "down|" << false;
        QTest::newRow("nothing") << QList<NetAdapter>{} << "down|" << false;
    }
    void signatureOfAdapters() {
        QFETCH(QList<NetAdapter>, adapters);
        QFETCH(QString, signature);
        QFETCH(bool, online);
        bool on = !online;
        QCOMPARE(SignatureOf(adapters, on), signature);
        QCOMPARE(on, online);
    }

    // Default routes from the kernel's tables: through a gateway, not rejecting, of either family.
    void gatewaysFromRouteTables() {
        const QByteArray v4 =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
            "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
            "vbox0\t0038A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
            "tun0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n";
        const QByteArray v6 =
            "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
            "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth1\n"
            "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
            "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth1\n"
            "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
            "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
        QCOMPARE(GatewayInterfaces(v4, v6), QSet<QString>({"wlan0", "eth1"}));
        QCOMPARE(GatewayInterfaces(v4.left(v4.indexOf('\n') + 1), {}), QSet<QString>());
        QCOMPARE(GatewayInterfaces("garbage", "x y z"), QSet<QString>());
    }

    // A switch from one network to another while online reaches the app, still online.
    void networkSwitchIsReported() {
        FakeClock clock;
        QList<NetAdapter> adapters{{8, 5, true, false, true}};
        SetNetworkSignatureSourceForTest([&adapters](bool& online) { return SignatureOf(adapters, online); });
        WatchNetwork([this](bool online) { netCalls_ << Value(online); });
        adapters = {{2, 9, true, false, true}};
        ScheduleNetworkCheck();
        clock.advance(600);
        QCOMPARE(netCalls_.size(), 1);
        QCOMPARE(netCalls_[0].toBool(), true);
        QVERIFY(IsOnline());
    }

    // Asked once however often the app repeats itself, released with the cookie it gave, and a
    // release without a request asks nothing.
    void keepAwakeAsksTheScreenSaver() {
        FakeScreenSaver saver;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-saver");
        QVERIFY(bus.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.ScreenSaver"));
        start();
        invoke("mivora/call", "keepAwake");
        invoke("mivora/call", "keepAwake", Value::map({{"on", true}}));
        invoke("mivora/call", "keepAwake", Value::map({{"on", true}}));
        QVERIFY(qz::test::waitUntil([&] { return !saver.calls.isEmpty(); }));
        invoke("mivora/call", "keepAwake", Value::map({{"on", false}}));
        QVERIFY(qz::test::waitUntil([&] { return saver.calls.size() == 2; }));
        QCOMPARE(saver.calls, QStringList({"Inhibit Mivora", "UnInhibit 77"}));
        // Switched on and off again before the first answer came: nothing is left inhibited.
        KeepAwake(true);
        KeepAwake(false);
        QVERIFY(qz::test::waitUntil([&] { return saver.calls.size() == 4; }));
        QCOMPARE(saver.calls.mid(2), QStringList({"Inhibit Mivora", "UnInhibit 77"}));
        bus.unregisterService("org.freedesktop.ScreenSaver");
        QDBusConnection::disconnectFromBus("fake-saver");
    }

    void keepAwakeFollowsRequests() {
        start();
        invoke("mivora/call", "keepAwake", Value::map({{"on", true}}));
        QVERIFY(KeepAwakeRequested());
        invoke("mivora/call", "keepAwake");
        QVERIFY(!KeepAwakeRequested());
    }
};

QZ_TEST(SystemServicesTest)
#include "system_test.moc"
