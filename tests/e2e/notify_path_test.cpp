// A message's notification through the host program's real notification service: Bob's app is
// behind other windows, Alice writes; the host shows one notification on a stand-in of the
// desktop's notification server (private session bus), a second message replaces it, a click on
// it opens the chat in Bob's window, and reading the chat closes it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>
#include <QVariantMap>
#include <memory>

#include "bridge/platform_bridge.h"
#include "chat/people.h"
#include "home_apps.h"
#include "host_harness.h"
#include "private_bus.h"
#include "im_gateway.h"
#include "native/notify/notify.h"
#include "runner/ui_queue.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const char* const kFakeBus = "e2e-notifications";

struct Shown {
    quint32 id = 0;
    quint32 replaces = 0;
    QString summary;
    QString body;
};
} // namespace

// The desktop's notification server as far as the host uses it, recording what this process asks.
class StandInNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Shown> shown;
    QList<quint32> closed;
    quint32 nextId = 1;

    void click(quint32 id) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                    "ActionInvoked");
        m << id << QString("default");
        QDBusConnection(kFakeBus).send(m);
    }

private:
    bool fromUs() const { return message().service() == QDBusConnection::sessionBus().baseService(); }

public Q_SLOTS:
    quint32 Notify(const QString&, quint32 replaces, const QString&, const QString& summary, const QString& body,
                   const QStringList&, const QVariantMap&, int) {
        const quint32 id = replaces != 0 ? replaces : nextId++;
        if (fromUs()) shown << Shown{id, replaces, summary, body};
        return id;
    }
    void CloseNotification(quint32 id) {
        if (fromUs()) closed << id;
    }
    QStringList GetCapabilities() { return {"body", "body-markup", "actions"}; }
};

class NotifyPathTest : public QObject {
    Q_OBJECT
    // The stand-in is the only notification service this test's bus knows.
    std::unique_ptr<qz::test::PrivateSessionBus> bus_;
private slots:
    void initTestCase() {
        bus_ = std::make_unique<qz::test::PrivateSessionBus>();
        QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
        qzApplyLang(QzLang::zh);
    }

    // Sent once Bob's start-up is over, or while its catch-up runs before his link is up: the
    // catch-up's pull is then the only way the message comes, and it is told all the same.
    void notificationThroughTheHost_data() {
        QTest::addColumn<bool>("duringCatchUp");
        QTest::newRow("after the start-up") << false;
        QTest::newRow("during the start-up catch-up") << true;
    }
    void notificationThroughTheHost() {
        QFETCH(bool, duringCatchUp);
        StandInNotifications server;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kFakeBus);
            QVERIFY(bus.isConnected());
            QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService("org.freedesktop.Notifications"));
        }
        QObject wake;
        SetUiWindow(&wake);
        ResetToastsForTest();
        HostHarness host;
        host.start({QStringLiteral("/usr/bin/mivora")}, false);
        bindHostMessenger(host.pair->app());
        {
            StoreSandbox box;
            dev::TestServer srv;
            OriginScope origin{srv.origin()};
            dev::ImGatewayHub& hub = dev::ImGatewayHub::of(srv.server());
            auto alice = signedIn(srv, demo::kAlice);
            QVERIFY(linkUp(*alice));
            HomeSession* a = alice->homeSession();
            if (duringCatchUp) {
                // Bob's link can't come up, and his catch-up's pull waits long enough to be sent to.
                QVERIFY(waitUntil([&] { return a->polling(); }, 15000));
                hub.setDown(true);
                srv->setFault(QStringLiteral("/api/msg/newest_seq"), dev::Fault::delay(3000));
            }
            auto bob = signedIn(srv, demo::kBob);  // last: the host's clicks reach Bob's app
            HomeSession* b = bob->homeSession();
            QVERIFY(waitUntil([&] { return b->pushReady(); }));
            if (duringCatchUp) QVERIFY(waitUntil([&] { return b->catchingUp(); }, 15000));
            else QVERIFY(linkUp(*bob) && waitUntil([&] { return b->polling(); }, 15000));
            Person alicePerson;
            alicePerson.userID = kAliceID;
            alicePerson.nickname = QStringLiteral("Alice");
            b->setState([&] { b->people().setFriendsForTest(b->people().friends() + QList<Person>{alicePerson}); });
            b->lifeChanged(false);

            SendTextOptions toBob;
            toBob.recvUserID = kBobID;
            await(a->gateway().sendText(QStringLiteral("lunch? <b>now</b>"), toBob));
            QVERIFY(waitUntil([&] { return server.shown.size() == 1; }, 8000));
            QCOMPARE(server.shown[0].summary, QStringLiteral("Alice"));
            if (duringCatchUp) {
                // Told from the pull: no link had come up to push it.
                QVERIFY(!b->gateway().isAlive());
                srv->clearFaults();
                hub.setDown(false);
                QVERIFY(waitUntil([&] { return b->gateway().isAlive(); }, 15000));
            }

            // The body is markup on the desktop: the text is escaped, and shows as it was written.
            QCOMPARE(server.shown[0].body, QStringLiteral("lunch? &lt;b&gt;now&lt;/b&gt;"));
            await(a->gateway().sendText(QStringLiteral("at noon"), toBob));
            QVERIFY(waitUntil([&] { return server.shown.size() == 2; }, 8000));
            // A pushed message is not counted before a pull numbers it: nothing was read, nothing
            // is taken back.
            QVERIFY(server.closed.isEmpty());
            QCOMPARE(server.shown[1].replaces, server.shown[0].id);
            QCOMPARE(server.shown[1].body, QStringLiteral("at noon"));
            QVERIFY(!bob->chatOpen());

            // The click comes back from the desktop through the host to Bob's window, which opens
            // the chat; the chat read there takes the notification back.
            const QString key = "u:" + kAliceID;
            server.click(server.shown[1].id);
            QVERIFY(waitUntil([&] { return bob->chatOpen() && b->model().activeKey() == key; }));
            QVERIFY(waitUntil([&] { return server.closed.contains(server.shown[1].id); }));
            QCOMPARE(b->model().thread(key)->unread(), 0);
        }
        bindHostMessenger(nullptr);
        host.stop();
        ResetToastsForTest();
        SetUiWindow(nullptr);
        QDBusConnection bus(kFakeBus);
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus(kFakeBus);
    }
};

QZ_TEST(NotifyPathTest)
#include "notify_path_test.moc"
