// The mivora-devserver program as ./dev run starts it.

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

#include "http_client.h"
#include "qz_test.h"

// Starts real processes and judges them by their output, exit code and what they leave behind. Two
// tests run the server program itself, once on a port the system picks and once on an impossible
// one. The third runs the dev script in a temporary build folder filled with small bash scripts,
// driven by data rows that set or leave out the port and site variables. Its scripts report
// through standard output and a pid file, which the test reads after the command has ended.
class DevServerProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsItsOriginFirst();
    void badPortIsRefused();
    void devRunPointsTheAppAtItsServer_data();
    void devRunPointsTheAppAtItsServer();
};

void DevServerProgramTest::printsItsOriginFirst() {
    QTemporaryDir dir;
    QProcess proc;
    // Port 0 lets the system choose a free port, so the test can run beside another server; the
    // real number is known only from the printed line.
    proc.start(QStringLiteral(MIVORA_DEVSERVER_EXE), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
    QVERIFY(proc.waitForStarted(10000));
    // The wait also ends when the process exits, so a failed start shows up at once as an empty
    // line in the check below instead of using up the timeout.
    QVERIFY(qz::test::waitUntil([&] { return proc.canReadLine() || proc.state() == QProcess::NotRunning; }));
    const QString line = QString::fromUtf8(proc.readLine()).trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$")).match(line).hasMatch(), qPrintable(line));

    QNetworkAccessManager nam;
    // The printed line is used as the base of a request, which shows that the server already
    // answers at the origin it announced.
    const auto version = qz::test::get(nam, line + "/qz-version.json");
    QCOMPARE(version.status, 200);
    QVERIFY(version.json.contains("terms"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("devserver.sqlite"))));

    // The process is stopped before the temporary folder goes, since its database lies in there.
    proc.kill();
    proc.waitForFinished(5000);
}

void DevServerProgramTest::badPortIsRefused() {
    QProcess proc;
    proc.start(QStringLiteral(MIVORA_DEVSERVER_EXE), {QStringLiteral("--port"), QStringLiteral("70000")});
    // 70000 is above 65535, the highest port. The program must end by itself with code 2 and leave
    // standard output empty, so a caller that reads the first line as the origin gets nothing.
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitCode(), 2);
    QVERIFY(proc.readAllStandardOutput().isEmpty());
}

namespace {

// Puts a bash first line before the body and makes the file executable for its owner, without
// which it could not be started by name. Returns false when the file can't be opened or its
// permissions can't be set.
bool writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("#!/usr/bin/env bash\n" + body);
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

void DevServerProgramTest::devRunPointsTheAppAtItsServer_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("expected");
    QTest::newRow("another port") << "8797" << "" << "api=http://127.0.0.1:8797 site=http://127.0.0.1:8797";
    QTest::newRow("the default port") << "" << "" << "api=http://127.0.0.1:8790 site=http://127.0.0.1:8790";
    QTest::newRow("a site origin of one's own stays") << "8797" << "https://site.test"
                                                      << "api=http://127.0.0.1:8797 site=https://site.test";
}

// ./dev run against stand-ins: a build folder whose server prints its origin and whose app prints
// the origins it was given; cmake and the package query answer at once. Both of the app's
// origins, the API's and the web site's, are the server's that the command started, and the
// server is stopped when the app ends.
void DevServerProgramTest::devRunPointsTheAppAtItsServer() {
    QFETCH(QString, port);
    QFETCH(QString, site);
    QFETCH(QString, expected);
    const QString source = qEnvironmentVariable("MIVORA_SOURCE_DIR");
    if (source.isEmpty()) QSKIP("MIVORA_SOURCE_DIR is not set");
    QTemporaryDir dir;
    const QString build = dir.filePath(QStringLiteral("build"));
    const QString tools = dir.filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(build + QStringLiteral("/bin")) && QDir().mkpath(tools));
    // An empty build.ninja is enough here, because the cmake found first on the PATH is the script
    // below and never reads it.
    QFile ninja(build + QStringLiteral("/build.ninja"));
    QVERIFY(ninja.open(QIODevice::WriteOnly));
    ninja.close();
    QVERIFY(writeScript(tools + QStringLiteral("/cmake"), "exit 0\n"));
    // Drops the first two arguments and reports each remaining name as an installed package, with
    // "ii" in front as dpkg-query prints it.
    QVERIFY(writeScript(tools + QStringLiteral("/dpkg-query"), "shift 2; for n; do echo \"ii  $n\"; done\n"));
    // The shell writes its own pid and then becomes sleep through exec, which keeps that pid, so
    // the file names the very process that has to be stopped. $2 is the second argument, expected
    // to be the port.
    QVERIFY(writeScript(build + QStringLiteral("/bin/mivora-devserver"), "echo $$ > \"$(dirname \"$0\")/server.pid\"\necho \"http://127.0.0.1:$2\"\nexec sleep 30\n"));
    QVERIFY(writeScript(build + QStringLiteral("/bin/mivora"), "echo \"api=$MIVORA_API_ORIGIN site=$MIVORA_SITE_ORIGIN\"\n"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tools folder comes first, so its cmake and dpkg-query win over installed ones, while
    // bash and the rest are still found.
    env.insert(QStringLiteral("PATH"), tools + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("MIVORA_BUILD_DIR"), build);
    // Values inherited from the shell that runs the tests would change the expected origins, so
    // all three are cleared before the row's own are set.
    env.remove(QStringLiteral("MIVORA_API_ORIGIN"));
    env.remove(QStringLiteral("MIVORA_SITE_ORIGIN"));
    env.remove(QStringLiteral("MIVORA_DEV_PORT"));
    if (!port.isEmpty()) env.insert(QStringLiteral("MIVORA_DEV_PORT"), port);
    if (!site.isEmpty()) env.insert(QStringLiteral("MIVORA_SITE_ORIGIN"), site);
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.start(source + QStringLiteral("/dev"), {QStringLiteral("run")});
    QVERIFY(proc.waitForFinished(30000));
    QCOMPARE(proc.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), proc.readAllStandardError().constData());
    // The app's line must be the last one printed; lines before it are not compared.
    QCOMPARE(lines.last(), expected);
    // The server goes with the command.
    QFile pidFile(build + QStringLiteral("/bin/server.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    // Text that is no number parses as 0, and kill(0, 0) would address the test's own process
    // group instead of the server.
    QVERIFY(pid > 0);
    // Signal 0 delivers nothing and only asks whether the process can be signalled; the call fails
    // once the pid is gone.
    QVERIFY(qz::test::waitUntil([&] { return ::kill(pid, 0) != 0; }));
}

QZ_TEST(DevServerProgramTest)
#include "devserver_program_test.moc"
