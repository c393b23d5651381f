// The mivora-devserver program as ./dev run starts it.

#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "http_client.h"
#include "qz_test.h"

class DevServerProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsItsOriginFirst();
    void badPortIsRefused();
};

void DevServerProgramTest::printsItsOriginFirst() {
    QTemporaryDir dir;
    QProcess proc;
    proc.start(QStringLiteral(MIVORA_DEVSERVER_EXE), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
    QVERIFY(proc.waitForStarted(10000));
    QVERIFY(qz::test::waitUntil([&] { return proc.canReadLine() || proc.state() == QProcess::NotRunning; }));
    const QString line = QString::fromUtf8(proc.readLine()).trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$")).match(line).hasMatch(), qPrintable(line));

    QNetworkAccessManager nam;
    const auto version = qz::test::get(nam, line + "/qz-version.json");
    QCOMPARE(version.status, 200);
    QVERIFY(version.json.contains("terms"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("devserver.sqlite"))));

    proc.kill();
    proc.waitForFinished(5000);
}

void DevServerProgramTest::badPortIsRefused() {
    QProcess proc;
    proc.start(QStringLiteral(MIVORA_DEVSERVER_EXE), {QStringLiteral("--port"), QStringLiteral("70000")});
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitCode(), 2);
    QVERIFY(proc.readAllStandardOutput().isEmpty());
}

QZ_TEST(DevServerProgramTest)
#include "devserver_program_test.moc"
