// The main window's geometry and the built program itself: start, second instance, quit, failure.

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "app_loader.h"
#include "messenger.h"
#include "qz_test.h"
#include "runner/host_window.h"

using namespace qz;

namespace {

QString binDir() { return QDir(QCoreApplication::applicationDirPath() + "/../../bin").absolutePath(); }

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

    // The window with the real app library in it, grabbed as a person would look at it.
    void windowWithApp() {
        const QString lib = binDir() + "/data/libmivora_app.so";
        if (!QFile::exists(lib)) QFAIL(qPrintable("build the mivora target first: " + lib + " is missing"));
        HostWindow window;
        window.placeCentred();
        QCOMPARE(window.size(), kMainWindowSize);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.pos(), CenteredOrigin(work, kMainWindowSize));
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
        QCOMPARE(shot.size() / shot.devicePixelRatio(), kMainWindowSize);
        QVERIFY(window.view()->findChild<QWidget*>("MivoraRoot"));
        const QString dir = qEnvironmentVariable("MIVORA_SHOT_DIR");
        if (!dir.isEmpty()) QVERIFY(shot.save(dir + "/host_window.png"));
        window.hide();
    }
};

class HostProgramTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        // A runtime folder of our own: the instance socket lives there, away from other runs.
        e.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
        e.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        e.insert("XDG_DATA_HOME", dir_.filePath("data"));
        e.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
        return e;
    }

    // Runs the program to its end; answers the exit code (-1 when it crashed or hung).
    int run(const QString& exe, const QStringList& args, const QProcessEnvironment& e, QByteArray* output = nullptr) {
        QProcess p;
        p.setProcessEnvironment(e);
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
        if (!QFile::exists(binDir() + "/mivora")) QFAIL("build the mivora target first");
        QVERIFY(QDir().mkpath(dir_.filePath("runtime")));
        QVERIFY(QFile::setPermissions(dir_.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void quitWithoutInstanceEndsAtOnce() {
        QByteArray out;
        QCOMPARE(run(binDir() + "/mivora", {"--quit"}, env(), &out), 0);
        QVERIFY2(!out.contains("mivora:"), out.constData()); // it never got as far as loading the app
        QVERIFY(!QFile::exists(dir_.filePath("runtime/Mivora.Desktop.Running")));
    }

    void missingAppLibraryExitsWithOne() {
        QTemporaryDir elsewhere;
        const QString exe = elsewhere.filePath("mivora");
        QVERIFY(QFile::copy(binDir() + "/mivora", exe));
        auto e = env();
        e.insert("LD_LIBRARY_PATH", binDir()); // the engine library, not the app
        QByteArray out;
        QCOMPARE(run(exe, {}, e, &out), 1);
        QVERIFY2(out.contains("libmivora_app.so"), out.constData());
    }

    // The real program: starts, a second start hands over and ends, a "--quit" start ends both.
    void secondInstanceAndQuit() {
        QProcess first;
        first.setProcessEnvironment(env());
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(binDir() + "/mivora", {"--autostart"});
        QVERIFY(first.waitForStarted());
        const QString socket = dir_.filePath("runtime/Mivora.Desktop.Running");
        QVERIFY(qz::test::waitUntil([&] { return QFile::exists(socket) || first.state() == QProcess::NotRunning; }, 20000));
        QVERIFY2(first.state() == QProcess::Running, first.readAll().constData());

        QCOMPARE(run(binDir() + "/mivora", {"mivora:chat?id=1"}, env()), 0);
        QCOMPARE(first.state(), QProcess::Running);

        QCOMPARE(run(binDir() + "/mivora", {"--quit"}, env()), 0);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QVERIFY2(first.exitCode() == 0, first.readAll().constData());
        QVERIFY(!QFile::exists(socket)); // a clean end takes its socket along
    }
};

QZ_TEST(HostWindowTest)
QZ_TEST(HostProgramTest)
#include "host_program_test.moc"
