// The real host program with the real app library, started as a user would (offscreen): what
// start-up builds, read back from the program's start report and its screenshot.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "dev_fixture.h"
#include "qz_test.h"
#include "server/local_store.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {
// Runs the built program as a child process inside one temporary directory and compares what it
// writes there with what was stored beforehand. seedStore() puts the preferences under that
// directory and env() points each child at the same place, so the seeding has to come before the
// start. The first child stays up while its report and picture are checked. A second one, started
// with --quit in the same environment, must then bring it to a normal end.
QString binDir() { return QDir(QCoreApplication::applicationDirPath() + "/../../bin").absolutePath(); }
} // namespace

class StartProgramTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    QProcessEnvironment env(const QString& origin) const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
        e.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        e.insert("XDG_DATA_HOME", dir_.filePath("data"));
        e.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
        e.insert("MIVORA_API_ORIGIN", origin);
        e.insert("MIVORA_SCREENSHOT", dir_.filePath("start.png"));
        e.insert("MIVORA_START_REPORT", dir_.filePath("start.json"));
        return e;
    }

    // The preferences file the program will open, filled before it starts.
    void seedStore() {
        const QString oldData = qEnvironmentVariable("XDG_DATA_HOME");
        const QString oldApp = QCoreApplication::applicationName(), oldOrg = QCoreApplication::organizationName();
        // The default path is asked for under the same "data" folder that env() hands to the
        // child; the two must stay in step.
        qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
        QCoreApplication::setApplicationName("Mivora");
        QCoreApplication::setOrganizationName("Mivora");
        const QString path = PrefsStore::defaultPath();
        // Put back before the check below, because a failed QVERIFY2 returns at once and would
        // leave the test process with the borrowed names.
        qputenv("XDG_DATA_HOME", oldData.toUtf8());
        QCoreApplication::setApplicationName(oldApp);
        QCoreApplication::setOrganizationName(oldOrg);
        // Nothing is saved unless the path lies in the temporary directory, which keeps the writes
        // off the preferences of whoever runs the test.
        QVERIFY2(path.startsWith(dir_.path()), qPrintable(path));
        PrefsStore::setInstance(std::make_unique<PrefsStore>(path));
        LocalStore::resetForTesting();
        // The report checks expect these three values back as themeMode, lang and scale, so change
        // both places together.
        LocalStore::saveTheme(QStringLiteral("light"));
        LocalStore::saveLang(QStringLiteral("ja"));
        LocalStore::saveDeskScale(1.2);
        PrefsStore::setInstance(nullptr);
        LocalStore::resetForTesting();
    }

private Q_SLOTS:
    void initTestCase() {
        // A failed check in initTestCase() makes QtTest skip the test functions, so an incomplete
        // build shows here first.
        QVERIFY(QFile::exists(binDir() + "/mivora"));
        QVERIFY(QFile::exists(binDir() + "/data/libmivora_app.so"));
        QVERIFY(QDir().mkpath(dir_.filePath("runtime")));
        QVERIFY(QFile::setPermissions(dir_.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void startsToTheSignInPage() {
        seedStore();
        dev::TestServer server;
        QProcess program;
        QByteArray out;
        program.setProcessEnvironment(env(server.origin()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        connect(&program, &QProcess::readyRead, this, [&] { out += program.readAll(); });
        program.start(binDir() + "/mivora");
        QVERIFY(program.waitForStarted());
        // Declared after program and out, so on every return, failed checks included, the child
        // has ended before either is destroyed and readyRead can still append to out.
        const auto stop = qScopeGuard([&] {
            if (program.state() == QProcess::NotRunning) return;
            program.kill();
            program.waitForFinished();
        });
        const QString reportPath = dir_.filePath("start.json");
        // A child that dies early ends the wait at once instead of after 60 seconds; the next
        // check tells that case from success.
        QVERIFY2(test::waitUntil([&] { return QFile::exists(reportPath) || program.state() == QProcess::NotRunning; }, 60000),
                 out.constData());
        QVERIFY2(QFile::exists(reportPath), out.constData());

        QFile f(reportPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Malformed JSON gives an empty object, so the comparison of layers would be the first to
        // fail.
        const QJsonObject report = QJsonDocument::fromJson(f.readAll()).object();
        // The layers around every page, from the outside in.
        QCOMPARE(report["layers"].toArray().toVariantList(),
                 (QVariantList{"DesktopDensity", "AppLockLayer", "TermsLayer", "QzSafeFrame", "KeyboardDismisser", "QzNavigator"}));
        // Theme, language and scale as stored.
        QCOMPARE(report["themeMode"].toString(), QStringLiteral("light"));
        QCOMPARE(report["dark"].toBool(), false);
        QCOMPARE(report["background"].toString(), QStringLiteral("#ffffff"));
        QCOMPARE(report["lang"].toString(), QStringLiteral("ja"));
        QCOMPARE(report["scale"].toDouble(), 1.2);
        QCOMPARE(report["title"].toString(), QStringLiteral("Mivora"));
        QCOMPARE(report["pictureCache"].toArray().toVariantList(), (QVariantList{500, 209715200.0}));
        // The splash first, then the sign-in page.
        QCOMPARE(report["shown"].toArray().toVariantList(), (QVariantList{"QzSplash", "AuthPage"}));

        // Nothing waits for the picture itself: it has to be on disk once the report exists.
        const QImage shot(dir_.filePath("start.png"));
        QVERIFY(!shot.isNull());
        // The offscreen screen is 800 px wide and the window keeps within it.
        QVERIFY2(shot.width() >= 760 && shot.width() <= 800 && shot.height() >= 500,
                 qPrintable(QStringLiteral("%1x%2").arg(shot.width()).arg(shot.height())));
        // Light theme: the page's corner is the white surface, not the dark splash.
        QCOMPARE(shot.pixelColor(4, shot.height() - 4), QColor(Qt::white));

        QProcess quit;
        quit.setProcessEnvironment(env(server.origin()));
        quit.start(binDir() + "/mivora", {"--quit"});
        QVERIFY(quit.waitForFinished(20000));
        // The end of the second process does not prove the end of the first, which gets its own
        // wait.
        QVERIFY(test::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QZ_TEST(StartProgramTest)
#include "start_program_test.moc"
