// The main window's geometry and the built program itself: start, second instance, quit, failure.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <csignal>
#include <sys/types.h>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include "app_loader.h"
#include "messenger.h"
#include "qz_test.h"
#include "runner/host_window.h"
#include "runner/host_utils.h"
#include "runner/shell.h"

using namespace qz;

namespace {

QString binDir() { return QDir(QCoreApplication::applicationDirPath() + "/../../bin").absolutePath(); }

// The host program as the tests build it (host/main.cpp with the host's objects).
QString programPath() { return QCoreApplication::applicationDirPath() + "/host_test_app/mivora"; }

// The media module as the build makes it, beside the real program.
QString mediaModuleFile() { return binDir() + "/libmivora_media.so"; }

// The stand-in app library (MIVORA_SHOT_APP picks another, e.g. the real one, for a screenshot).
QString testAppPath() {
    const QString chosen = qEnvironmentVariable("MIVORA_SHOT_APP");
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() + "/host_test_app/libmivora_app.so" : chosen;
}

} // namespace

class HostWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void centredOrigin_data() {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QPoint(410, 140);
        QTest::newRow("second monitor") << QRect(1920, 0, 1920, 1080) << QPoint(2330, 160);
        QTest::newRow("taskbar on the left") << QRect(48, 0, 1872, 1080) << QPoint(434, 160);
        QTest::newRow("odd remainder truncates") << QRect(0, 0, 1103, 763) << QPoint(1, 1);
        QTest::newRow("smaller than the window") << QRect(0, 0, 800, 600) << QPoint(0, 0);
        QTest::newRow("smaller, offset") << QRect(100, 50, 1000, 700) << QPoint(100, 50);
        QTest::newRow("narrow but tall") << QRect(0, 0, 900, 1200) << QPoint(0, 220);
    }
    void centredOrigin() {
        QFETCH(QRect, workArea);
        QFETCH(QPoint, origin);
        QCOMPARE(CenteredOrigin(workArea, kMainWindowSize), origin);
    }

    // A large scale (the desktop's 200 % times the app's 105 %) leaves the screen fewer logical
    // pixels than the window's minimum: the window and its minimum stay within the available
    // area, so nothing of the page (the tabs, the composer) lies off screen; and the minimum comes
    // back when the scale does.
    void minimumWithinScreen() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto unscale = qScopeGuard([screen] { QHighDpiScaling::setScreenFactor(screen, 1.0); });
        QHighDpiScaling::setScreenFactor(screen, 2.1);
        const QRect work = screen->availableGeometry();
        QVERIFY2(work.height() < kMainWindowMinimum.height(), "the screen must be too small for the test");
        HostWindow window;
        window.placeCentred();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(work.contains(window.frameGeometry()), qPrintable(QString("%1,%2 %3x%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        QVERIFY(window.minimumWidth() <= work.width() && window.minimumHeight() <= work.height());
        const QSize frame = window.frameGeometry().size() - window.size();
        QCOMPARE(window.minimumSize(), kMainWindowMinimum.boundedTo(work.size() - frame));

        // The app's scale changes as it does it: the factor, then the window told its size anew.
        QHighDpiScaling::setScreenFactor(screen, 1.0);
        QWindow* handle = window.windowHandle();
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(handle, handle->handle()->geometry());
        QCOMPARE(window.minimumSize(), kMainWindowMinimum.boundedTo(screen->availableGeometry().size()));
        window.hide();
    }

    // The app's desktop scale is applied after the placement is restored, while the window is
    // still hidden (its native geometry carried over, as the app's scale does it). A window
    // remembered maximized comes back inside the screen when it is made normal again: no minimum
    // measured at the earlier scale holds it larger than the screen has room for.
    void scaledWhileHiddenComesBackInside() {
        QStandardPaths::setTestModeEnabled(true);
        ResetShellForTest();
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto reset = qScopeGuard([screen] {
            QHighDpiScaling::setScreenFactor(screen, 1.0);
            ResetShellForTest();
            ProductSettings()->clear();
        });
        QHighDpiScaling::setScreenFactor(screen, 2.0);
        const QRect native = screen->handle()->availableGeometry();
        ProductSettings()->setValue("Window", EncodePlacement(QRect(native.left() + 80, native.top() + 40, native.width() - 100,
                                                                    native.height() + 44), 3, false));
        HostWindow window;
        window.placeCentred();
        InitShell(&window, {});
        RestorePlacement(&window);
        const QRect carried = QHighDpi::toNativePixels(window.geometry(), screen);
        QHighDpiScaling::setScreenFactor(screen, 2.1);
        window.setGeometry(QHighDpi::fromNativePixels(carried, screen));
        const QRect work = screen->availableGeometry();
        const auto inside = [&work](const QRect& r) {
            return work.contains(r) ? QString() : QString("%1,%2 %3x%4 in %5x%6").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                                      .arg(work.width()).arg(work.height());
        };
        // What it is shown at, maximized and then made normal again by the window manager.
        QCOMPARE(inside(window.geometry()), QString());
    }

    // The window with the real app library in it, grabbed as a person would look at it.
    void windowWithApp() {
        const QString lib = testAppPath();
        if (!QFile::exists(lib)) QFAIL(qPrintable(lib + " is missing"));
        HostWindow window;
        window.placeCentred();
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size = FitInto(kMainWindowSize, work.size());
        QCOMPARE(window.size(), size);
        QCOMPARE(window.pos(), CenteredOrigin(work, size));
        QVERIFY(!window.isVisible());

        MessengerPair messenger;
        AppLoader loader;
        AppStartInfo info;
        info.messenger = messenger.app();
        info.view = window.view();
        QVERIFY2(loader.start(lib, info), qPrintable(loader.error()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        // Shown, it keeps its size, less its frame where the screen has no room for that.
        QCOMPARE(shot.size() / shot.devicePixelRatio(), FitInto(size, work.size() - (window.frameGeometry().size() - window.size())));
        QVERIFY(work.contains(window.frameGeometry()));
        QVERIFY(!window.view()->children().isEmpty()); // the app filled the view
        const QString dir = qEnvironmentVariable("MIVORA_SHOT_DIR");
        if (!dir.isEmpty()) QVERIFY(shot.save(dir + "/host_window.png"));
        window.hide();
    }
};

class HostProgramTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    // The program copied beside the stand-in app library, as it is installed.
    QString layOut(const QString& name, bool withApp) {
        const QString folder = dir_.filePath(name);
        if (!QDir().mkpath(folder + "/data")) return {};
        if (!QFile::copy(programPath(), folder + "/mivora")) return {};
        if (withApp && !QFile::copy(testAppPath(), folder + "/data/libmivora_app.so")) return {};
        return folder + "/mivora";
    }

    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("LD_LIBRARY_PATH", binDir()); // the engine library
        // A runtime folder of our own: the instance socket lives there, away from other runs.
        e.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
        e.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        e.insert("XDG_DATA_HOME", dir_.filePath("data"));
        e.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
        return e;
    }

    // Runs the program to its end; answers the exit code (-1 when it crashed or hung).
    int run(const QString& exe, const QStringList& args, QByteArray* output = nullptr, const QString& cwd = {}) {
        QProcess p;
        p.setProcessEnvironment(env());
        if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (output) *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!QFile::exists(programPath())) QFAIL("build the host_test_program target first");
        if (!QFile::exists(testAppPath())) QFAIL("build the host_test_app target first");
        QVERIFY(QDir().mkpath(dir_.filePath("runtime")));
        QVERIFY(QFile::setPermissions(dir_.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void quitWithoutInstanceEndsAtOnce() {
        const QString exe = layOut("quit", true);
        QVERIFY(!exe.isEmpty());
        QByteArray out;
        QCOMPARE(run(exe, {"--quit"}, &out), 0);
        QVERIFY2(!out.contains("app: started"), out.constData()); // no window, no app
        QVERIFY(!QFile::exists(dir_.filePath("runtime/Mivora.Desktop.Running")));
    }

    // The app asks to quit (the user declined the terms): the host answers, then ends cleanly.
    void appAsksToQuit() {
        const QString exe = layOut("appquits", true);
        QVERIFY(!exe.isEmpty());
        QByteArray out;
        QCOMPARE(run(exe, {"--fake-app-quits"}, &out), 0);
        QVERIFY2(out.contains("app: started --fake-app-quits\n"), out.constData());
        QVERIFY2(out.contains("app: quitApp answered\n"), out.constData());
        QVERIFY(!QFile::exists(dir_.filePath("runtime/Mivora.Desktop.Running")));
    }

    // Recordings and clips left by a run that crashed are gone once the next one starts; its own
    // go when it ends.
    void leftoverTempFilesGo() {
        const QString exe = layOut("leftovers", true);
        QVERIFY(!exe.isEmpty());
        const QString temp = dir_.filePath("cache/Mivora-temp");
        QVERIFY(QDir().mkpath(temp));
        QFile left(temp + "/qz-0123456789ABCDEF0123.mp4");
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        QByteArray out;
        QCOMPARE(run(exe, {"--fake-app-quits"}, &out), 0);
        QVERIFY2(out.contains("app: started"), out.constData());
        QVERIFY(!left.exists());
        QVERIFY(QDir(temp).isEmpty());
    }

    // A signal ends the program the same clean way as "--quit": exit code 0, its socket gone.
    void signalEndsCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalEndsCleanly() {
        QFETCH(int, signal);
        const QString exe = layOut(QString("signal%1").arg(signal), true);
        QVERIFY(!exe.isEmpty());
        QProcess p;
        QByteArray out;
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::MergedChannels);
        connect(&p, &QProcess::readyRead, this, [&] { out += p.readAll(); });
        p.start(exe, {"--autostart"});
        QVERIFY(p.waitForStarted());
        QVERIFY2(qz::test::waitUntil([&] { return out.contains("app: started"); }, 20000), out.constData());
        QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
        QVERIFY(p.waitForFinished(20000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, out.constData());
        QVERIFY(!QFile::exists(dir_.filePath("runtime/Mivora.Desktop.Running")));
    }

    void missingAppLibraryExitsWithOne() {
        const QString exe = layOut("noapp", false);
        QVERIFY(!exe.isEmpty());
        QByteArray out;
        QCOMPARE(run(exe, {}, &out), 1);
        QVERIFY2(out.contains("libmivora_app.so"), out.constData());
        QVERIFY(!QFile::exists(dir_.filePath("runtime/Mivora.Desktop.Running")));
    }

    // The media libraries come in with the first media method, not at start: the app finds FFmpeg
    // and Qt Multimedia unmapped, its "voiceState" is answered by the module, and they are mapped
    // after.
    void mediaModuleLoadsOnFirstUse() {
        const QString exe = layOut("media", true);
        QVERIFY(!exe.isEmpty());
        QVERIFY(QFile::copy(mediaModuleFile(), QFileInfo(exe).absolutePath() + "/libmivora_media.so"));
        QByteArray out;
        QCOMPARE(run(exe, {"--fake-app-media"}, &out), 0);
        const qsizetype before = out.indexOf("app: media-mapped no\n");
        const qsizetype answer = out.indexOf("app: voiceState success {");
        const qsizetype after = out.indexOf("app: media-mapped yes\n");
        QVERIFY2(before >= 0 && answer > before && after > answer, out.constData());
        QVERIFY2(out.mid(answer).startsWith("app: voiceState success {\"playing\": false"), out.constData());
        QVERIFY2(out.contains("app: quitApp answered\n"), out.constData());
    }

    // Without the module the media methods are missing, and only they: the program runs on.
    void missingMediaModule() {
        const QString exe = layOut("nomedia", true);
        QVERIFY(!exe.isEmpty());
        QByteArray out;
        QCOMPARE(run(exe, {"--fake-app-media"}, &out), 0);
        QVERIFY2(out.contains("app: voiceState not implemented"), out.constData());
        QVERIFY2(out.contains("media services unavailable"), out.constData());
        QVERIFY2(out.contains("app: quitApp answered\n"), out.constData());
    }

    // The app library is code the program runs: one lying in the current folder is never taken,
    // even when the program's own folder has none.
    void appLibraryOnlyFromOwnFolder() {
        const QString exe = layOut("nolib", false);
        QVERIFY(!exe.isEmpty());
        const QString cwd = dir_.filePath("planted");
        QVERIFY(QDir().mkpath(cwd + "/data"));
        QVERIFY(QFile::copy(testAppPath(), cwd + "/data/libmivora_app.so"));
        QByteArray out;
        QCOMPARE(run(exe, {}, &out, cwd), 1);
        QVERIFY2(!out.contains("app: started"), out.constData());
        QVERIFY2(out.contains(QFileInfo(exe).absolutePath().toUtf8() + "/data/libmivora_app.so"), out.constData());
        // Started by a relative path from elsewhere, it still finds its own library.
        const QString withApp = layOut("relative", true);
        QVERIFY(!withApp.isEmpty());
        QCOMPARE(run("../relative/mivora", {"--quit"}, &out, cwd), 0); // resolves; no instance runs
        QProcess p;
        p.setProcessEnvironment(env());
        p.setWorkingDirectory(dir_.filePath("relative"));
        p.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray own;
        connect(&p, &QProcess::readyRead, this, [&] { own += p.readAll(); });
        p.start("./mivora", {"--autostart"});
        QVERIFY(p.waitForStarted());
        QVERIFY2(qz::test::waitUntil([&] { return own.contains("app: started"); }, 20000), own.constData());
        QCOMPARE(run(withApp, {"--quit"}), 0);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
    }

    // The whole spine: a start with a link hands it to the app through "takeAlert"; later starts
    // forward "--autostart" with a link (the window comes up for the link, not for the switch) and
    // a plain link as "openThread", and end; a "--quit" start ends both cleanly.
    void linkSecondInstanceAndQuit() {
        const QString exe = layOut("full", true);
        QVERIFY(!exe.isEmpty());
        QProcess first;
        QByteArray out;
        first.setProcessEnvironment(env());
        first.setProcessChannelMode(QProcess::MergedChannels);
        connect(&first, &QProcess::readyRead, this, [&] { out += first.readAll(); });
        first.start(exe, {"--autostart", "mivora:chat?id=1"});
        QVERIFY(first.waitForStarted());
        QVERIFY2(qz::test::waitUntil([&] { return out.contains("app: takeAlert link:mivora:chat?id=1\n"); }, 20000),
                 out.constData());
        QVERIFY(out.contains("app: started --autostart mivora:chat?id=1\n"));
        QVERIFY2(!out.contains("app: window shown"), out.constData()); // "--autostart" keeps it in the tray

        QCOMPARE(run(exe, {"--AutoStart", "MIVORA:chat?id=3"}), 0);
        QVERIFY2(qz::test::waitUntil([&] { return out.contains("app: openThread link:MIVORA:chat?id=3\n"); }, 20000),
                 out.constData());
        // The link brought the window up, just before the app heard of it.
        QCOMPARE(out.count("app: window shown"), 1);
        QVERIFY(out.indexOf("app: window shown") < out.indexOf("app: openThread link:MIVORA:chat?id=3"));

        QCOMPARE(run(exe, {"mivora:chat?id=2"}), 0);
        QVERIFY2(qz::test::waitUntil([&] { return out.contains("app: openThread link:mivora:chat?id=2\n"); }, 20000),
                 out.constData());
        QCOMPARE(first.state(), QProcess::Running);

        // A later start hands over before it opens a display, loads fonts or starts an
        // application: with no display it can reach, it still gets its link through and ends.
        {
            QProcess later;
            QProcessEnvironment e = env();
            e.insert("QT_QPA_PLATFORM", "xcb");
            e.remove("DISPLAY");
            e.remove("WAYLAND_DISPLAY");
            later.setProcessEnvironment(e);
            later.setProcessChannelMode(QProcess::MergedChannels);
            later.start(exe, {"mivora:chat?id=4"});
            QVERIFY(later.waitForFinished(20000));
            QVERIFY2(later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0, later.readAll().constData());
            QVERIFY2(qz::test::waitUntil([&] { return out.contains("app: openThread link:mivora:chat?id=4\n"); }, 20000),
                     out.constData());
        }

        QCOMPARE(run(exe, {"--quit"}), 0);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QVERIFY2(first.exitCode() == 0, out.constData());
        QVERIFY(!QFile::exists(dir_.filePath("runtime/Mivora.Desktop.Running"))); // a clean end takes its socket along
        QCOMPARE(out.count("app: started"), 1); // the second instance never started an app

        // The first start registered this program for "mivora:" links for the user.
        QFile entry(dir_.filePath("data/applications/mivora.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY2(entry.readAll().contains("\nExec=\"" + QFileInfo(exe).canonicalFilePath().toUtf8() + "\" %u\n"),
                 qPrintable(entry.fileName()));
        QFile mimeapps(dir_.filePath("config/mimeapps.list"));
        QVERIFY(mimeapps.open(QIODevice::ReadOnly));
        QVERIFY(mimeapps.readAll().contains("x-scheme-handler/mivora=mivora.desktop\n"));
    }
};

QZ_TEST(HostWindowTest)
QZ_TEST(HostProgramTest)
#include "host_program_test.moc"
