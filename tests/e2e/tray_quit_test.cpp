// Quitting by the tray's own menu, asked the way a desktop's tray asks it: over D-Bus, through the
// status-notifier item and the menu it exports, or with the pointer on the menu an X system
// tray's icon pops up. The program ends cleanly, and a draft typed just before is there again
// after a restart. Alice's app runs on an X server of its own and on a session bus of the test's
// own, with a keyring and a tray host (idle_desk) on them. Skipped when no X server or xdotool
// is at hand.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonObject>
#include <QLocale>
#include <memory>

#include "private_bus.h"
#include "runner/shell.h"
#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QVariant busProperty(const QString& service, const QString& path, const QString& interface, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

// The entries of an exported menu layout (id, label), children included.
void readLayout(const QDBusArgument& arg, QList<QPair<int, QString>>& out) {
    int id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    out.append({id, properties.value(QStringLiteral("label")).toString()});
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), out);
    }
    arg.endArray();
    arg.endStructure();
}

} // namespace

class TrayQuitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> bus_;
    QTemporaryDir dir_;
    std::unique_ptr<Child> keyring_;

    // Clicks the menu entry of the app's tray icon whose label is `label`, as a tray does.
    bool clickTrayEntry(const QString& label, QString* why) {
        QStringList items;
        waitUntil([&] {
            items = busProperty(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                             QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
            return !items.isEmpty();
        }, 20000);
        if (items.isEmpty()) return *why = QStringLiteral("no tray icon registered"), false;
        // "service" or "service/path"; the path is the item's usual one when not given.
        const QString item = items.last();
        const QString service = item.section(u'/', 0, 0);
        const QString itemPath = item.contains(u'/') ? u'/' + item.section(u'/', 1) : QStringLiteral("/StatusNotifierItem");
        const QString menu = qvariant_cast<QDBusObjectPath>(
            busProperty(service, itemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"))).path();
        if (menu.isEmpty()) return *why = QStringLiteral("the tray icon has no menu"), false;
        const QString dbusMenu = QStringLiteral("com.canonical.dbusmenu");
        QDBusMessage layout = QDBusMessage::createMethodCall(service, menu, dbusMenu, QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        const QDBusMessage got = QDBusConnection::sessionBus().call(layout, QDBus::Block, 5000);
        if (got.type() != QDBusMessage::ReplyMessage || got.arguments().size() < 2)
            return *why = QStringLiteral("no menu layout: ") + got.errorMessage(), false;
        QList<QPair<int, QString>> entries;
        readLayout(qvariant_cast<QDBusArgument>(got.arguments().at(1)), entries);
        int id = -1;
        QStringList labels;
        for (const auto& [entry, text] : entries) {
            labels << text;
            if (QString(text).remove(u'&') == label) id = entry;
        }
        if (id < 0) return *why = QStringLiteral("no entry \"%1\" among: %2").arg(label, labels.join(u'|')), false;
        QDBusMessage click = QDBusMessage::createMethodCall(service, menu, dbusMenu, QStringLiteral("Event"));
        click << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
        return QDBusConnection::sessionBus().send(click);
    }

private slots:
    void initTestCase() {
        // Made first: the bus of this process and of every program it starts.
        bus_ = std::make_unique<PrivateSessionBus>();
        QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
        if (const QString missing = missingForTwoApps(); !missing.isEmpty()) QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
        // The remembered account keeps its session in the credential store.
        const QString keyringHome = dir_.filePath("keyring");
        for (const char* sub : {"data", "runtime"}) QVERIFY(QDir().mkpath(keyringHome + "/" + sub));
        QVERIFY(QFile::setPermissions(keyringHome + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", keyringHome);
        env.insert("XDG_DATA_HOME", keyringHome + "/data");
        env.insert("XDG_RUNTIME_DIR", keyringHome + "/runtime");
        keyring_ = std::make_unique<Child>(QStringLiteral("keyring"));
        QVERIFY(keyring_->start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"}, env));
        keyring_->p.write("test");
        keyring_->p.closeWriteChannel();
        QVERIFY2(waitUntil([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"); }, 15000),
                 keyring_->err.constData());
    }
    void cleanupTestCase() { keyring_.reset(); }

    // Both kinds of tray a desktop has: the status-notifier one, whose menu is exported on D-Bus
    // and clicked there, and the X system tray of older panels, whose menu pops up in the program
    // and is clicked with the pointer.
    void trayQuitKeepsTheDraft_data() {
        QTest::addColumn<bool>("statusNotifier");
        QTest::newRow("status-notifier tray") << true;
        QTest::newRow("X system tray") << false;
    }
    void trayQuitKeepsTheDraft() {
        QFETCH(bool, statusNotifier);
        const QString kind = statusNotifier ? QStringLiteral("sni") : QStringLiteral("x");
        Child server{QStringLiteral("devserver")};
        QVERIFY(server.start(programsDir() + "/mivora-devserver", {"--port", "0", "--data", dir_.filePath("server-" + kind)},
                             QProcessEnvironment::systemEnvironment()));
        const QString origin = server.firstLine(15000);
        QVERIFY2(origin.startsWith("http://"), server.err.constData());
        App alice{.name = QStringLiteral("alice-") + kind};
        alice.x = startXServer(&alice.display);
        if (!alice.x) QSKIP("no X server could be started (Xvfb)");
        // The tray is there before the program starts, as on a desktop.
        Child tray{QStringLiteral("tray")};
        auto trayEnv = QProcessEnvironment::systemEnvironment();
        trayEnv.insert("DISPLAY", alice.display);
        QVERIFY(tray.start(programsDir() + "/idle_desk", {statusNotifier ? "tray" : "xtray"}, trayEnv));
        QCOMPARE(tray.firstLine(15000), QStringLiteral("ready"));
        startApp(alice, dir_, origin, {"alice@mivora.test", "alice123", "1000000002", "Bob"});
        QVERIFY2(waitUntil([&] { return alice.state()["online"].toBool(); }, 40000), qPrintable(alice.log()));

        const QString draft = QStringLiteral("typed just before quitting (%1)").arg(kind);
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 20000), qPrintable(alice.log()));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part Composer")));
        QVERIFY(alice.type(draft));
        QVERIFY2(waitUntil([&] { return alice.state()["composer"].toString() == draft; }, 10000), qPrintable(alice.log()));
        alice.keepGrab(QStringLiteral("tray-quit-") + kind + QStringLiteral("-before"));

        // At once, as a user quits right after typing: the draft's own save is a second away.
        const QString quit = ShellText(QStringLiteral("quit"), QLocale::system().name());
        if (statusNotifier) {
            QString why;
            QVERIFY2(clickTrayEntry(quit, &why), qPrintable(why));
        } else {
            QVERIFY2(waitUntil([&] { return tray.out.contains("docked "); }, 20000), qPrintable(alice.log()));
            const QList<QByteArray> at = tray.out.mid(tray.out.indexOf("docked ")).split('\n').first().split(' ');
            QVERIFY(alice.rightClick(QRect(at.value(1).toInt() - 2, at.value(2).toInt() - 2, 5, 5)));
            QVERIFY2(alice.clickWhenShown(QStringLiteral("traymenu ") + quit, 10000), qPrintable(alice.log()));
        }
        QVERIFY2(alice.program->p.waitForFinished(20000), qPrintable(alice.log()));
        QVERIFY2(alice.program->p.exitStatus() == QProcess::NormalExit && alice.program->p.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1 (%2)\n").arg(alice.program->p.exitCode()).arg(int(alice.program->p.exitStatus())) + alice.log()));

        // Started again on the same profile: the chat holds the draft.
        alice.program = std::make_unique<Child>(alice.name);
        auto env = alice.env(origin);
        env.insert("DISPLAY", alice.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        QVERIFY(alice.program->start(twoAppsDir() + "/mivora", {}, env));
        QVERIFY2(waitUntil([&] { return alice.state()["online"].toBool(); }, 40000), qPrintable(alice.log()));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 20000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.state()["composer"].toString() == draft; }, 10000),
                 qPrintable(alice.state()["composer"].toString() + u'\n' + alice.log()));
        alice.keepGrab(QStringLiteral("tray-quit-") + kind + QStringLiteral("-after-restart"));
    }
};

QZ_TEST(TrayQuitTest)
#include "tray_quit_test.moc"
