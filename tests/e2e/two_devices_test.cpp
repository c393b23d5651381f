// One account signed in on two computers at once: Bob's account in two whole apps (each on its own
// X server, one devserver), the second signed in with a sign-in of its own while the first is
// online. Both are devices of the account online at the same time: both stay online, neither
// drops the other. Each app keeps its own sign-in in memory, so the second seeding (which
// replaces the remembered session in the shared credential store) does not reach the first.
// Skipped when no X server, xdotool or session bus is at hand.

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

// Asks the devserver to mail Bob a sign-in code and reads it from its log.
QString mailedCode(Child& server, const QString& origin) {
    const QString bob = QStringLiteral("bob@mivora.test");
    const qsizetype seen = codesMailed(server, bob);
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(origin + QStringLiteral("/chat/account/code/send")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("operationID", "e2e-code");
    QNetworkReply* reply = nam.post(req, QByteArrayLiteral(R"({"email":"bob@mivora.test","usedFor":2,"platform":5})"));
    waitUntil([&] { return reply->isFinished(); }, 10000);
    reply->deleteLater();
    return two_apps::mailedCode(server, bob, seen);
}

} // namespace

class TwoDevicesTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    void oneAccountOnTwoComputersStaysOnlineOnBoth() {
        QVERIFY(QFile::exists(twoAppsDir() + "/mivora"));
        Child server{QStringLiteral("devserver")};
        QVERIFY(server.start(programsDir() + "/mivora-devserver", {"--port", "0", "--data", dir_.filePath("server")},
                             QProcessEnvironment::systemEnvironment()));
        const QString origin = server.firstLine(15000);
        QVERIFY2(origin.startsWith("http://"), server.err.constData());
        // Dropped before the devserver (members go in reverse order).
        App first{.name = QStringLiteral("first")};
        App second{.name = QStringLiteral("second")};
        first.x = startXServer(&first.display);
        second.x = startXServer(&second.display);
        if (!first.x || !second.x) QSKIP("no X server could be started (Xvfb): the two apps need one each");
        const QStringList bob{"bob@mivora.test", "bob12345", "1000000001", "Alice"};
        const auto online = [](const App& app) { return app.state()["online"].toBool(); };

        startApp(first, dir_, origin, bob);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(waitUntil([&] { return online(first); }, 40000), qPrintable(first.log()));
        // The second computer signs in afresh, with the code mailed for a new device: a token
        // of its own on the same platform.
        const QString code = mailedCode(server, origin);
        QVERIFY2(!code.isEmpty(), server.err.constData());
        qputenv("MIVORA_E2E_CODE", code.toUtf8());
        startApp(second, dir_, origin, bob);
        qunsetenv("MIVORA_E2E_CODE");
        if (QTest::currentTestFailed()) return;
        QVERIFY2(waitUntil([&] { return online(first) && online(second); }, 40000),
                 qPrintable(first.log() + second.log()));

        // Both stay online: watched for longer than several rounds of a drop and a redial
        // (a dropped link shows "connecting" within a second and redials within a few).
        QElapsedTimer watched;
        watched.start();
        int samples = 0;
        while (watched.elapsed() < 20000) {
            const bool firstOnline = online(first);
            const bool secondOnline = online(second);
            QVERIFY2(firstOnline && secondOnline,
                     qPrintable(QStringLiteral("after %1 ms: first %2, second %3\n%4\n%5")
                                    .arg(watched.elapsed())
                                    .arg(firstOnline ? "online" : "offline", secondOnline ? "online" : "offline",
                                         first.log(), second.log())));
            ++samples;
            QTest::qWait(200);
        }
        QVERIFY(samples > 20);
        first.keepGrab(QStringLiteral("two-devices-first"));
        second.keepGrab(QStringLiteral("two-devices-second"));
    }
};

QZ_TEST(TwoDevicesTest)
#include "two_devices_test.moc"
