// One account signed in on two computers of the same kind: Bob's account in two whole apps (each on
// its own X server, one devserver). The IM server keeps one sign-in per platform, so the second
// computer's sign-in kicks the first's: the first app ends that session once, on the sign-in page
// for Bob's e-mail saying why, and sends nothing more with the kicked token (the devserver logs
// every refusal of a token); the second app stays online. Each app keeps its own sign-in in
// memory, so the second seeding (which replaces the remembered session in the shared credential
// store) does not reach the first. Started again, the first stays ended: the account waits for its
// user's own sign-in (no password sign-in, no link). Skipped when no X server, xdotool or session
// bus is at hand.

#include <QElapsedTimer>

#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

// Requests and gateway handshakes the devserver refused for a kicked token so far.
qsizetype kickedRefusals(const Child& server) { return server.err.count("token refused: 1506 "); }

// Password sign-ins the devserver has made for Bob so far (read from its own database).
int bobSignIns(const QString& database) {
    return countInServerData(database, QStringLiteral("SELECT COUNT(*) FROM account_sessions WHERE user_id = '1000000002'"));
}

} // namespace

class TwoDevicesTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    void secondSignInOnTheSamePlatformEndsTheFirst() { secondSignInEndsTheFirst(false); }

    // The ended computer started again stays ended: its sign-in page for Bob saying why, no
    // password sign-in, no link, nothing sent with any token; the second stays online.
    void endedComputerStaysEndedAfterARestart() { secondSignInEndsTheFirst(true); }

private:
    void secondSignInEndsTheFirst(bool restart) {
        QVERIFY(QFile::exists(twoAppsDir() + "/mivora"));
        Child server{QStringLiteral("devserver")};
        const QString data = dir_.filePath(restart ? "server-restart" : "server");
        QVERIFY(server.start(programsDir() + "/mivora-devserver", {"--port", "0", "--data", data},
                             QProcessEnvironment::systemEnvironment()));
        const QString origin = server.firstLine(15000);
        QVERIFY2(origin.startsWith("http://"), server.err.constData());
        // Dropped before the devserver (members go in reverse order).
        App first{.name = restart ? QStringLiteral("first-restart") : QStringLiteral("first")};
        App second{.name = restart ? QStringLiteral("second-restart") : QStringLiteral("second")};
        first.x = startXServer(&first.display);
        second.x = startXServer(&second.display);
        if (!first.x || !second.x) QSKIP("no X server could be started (Xvfb): the two apps need one each");
        const QStringList bob{"bob@mivora.test", "bob12345", "1000000001", "Alice"};
        const auto online = [](const App& app) { return app.state()["online"].toBool(); };

        startApp(first, dir_, origin, bob);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(waitUntil([&] { return online(first); }, 40000), qPrintable(first.log()));
        QCOMPARE(kickedRefusals(server), 0);
        // The second computer signs in afresh, with the code mailed for a new device: a token
        // of its own on the same platform, which kicks the first computer's.
        const QString code = askCode(server, origin, QStringLiteral("bob@mivora.test"));
        QVERIFY2(!code.isEmpty(), server.err.constData());
        qputenv("MIVORA_E2E_CODE", code.toUtf8());
        startApp(second, dir_, origin, bob);
        qunsetenv("MIVORA_E2E_CODE");
        if (QTest::currentTestFailed()) return;
        QVERIFY2(waitUntil([&] { return online(second); }, 40000), qPrintable(second.log()));

        // Within seconds the first shows the sign-in page for Bob, saying why.
        QVERIFY2(waitUntil([&] { return first.state()["signIn"].toBool(); }, 20000),
                 qPrintable(first.log() + QString::fromUtf8(server.err.right(2000))));
        const QJsonObject ended = first.state();
        QCOMPARE(ended["signInEmail"].toString(), QStringLiteral("bob@mivora.test"));
        QCOMPARE(ended["signInNotice"].toString(), QStringLiteral("这个账号已在其他设备登录"));
        const qsizetype refused = kickedRefusals(server);
        qInfo("dials and requests the devserver refused for the kicked token: %lld", qlonglong(refused));
        for (const QByteArray& line : server.err.split('\n'))
            if (line.contains("token refused")) qInfo("%s", line.constData());
        QVERIFY(refused >= 1);

        // Then nothing more from the first with the kicked token (its back-offs run up to 15 s, its
        // poll every 8 s), and the second stays online all along.
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 20000) {
            QVERIFY2(online(second), qPrintable(QStringLiteral("second offline after %1 ms\n%2").arg(watched.elapsed()).arg(second.log())));
            QTest::qWait(250);
        }
        QCOMPARE(kickedRefusals(server), refused);
        QVERIFY(first.state()["signIn"].toBool());
        first.keepGrab(QStringLiteral("two-devices-first"));
        second.keepGrab(QStringLiteral("two-devices-second"));
        if (!restart) return;

        const QString database = data + QStringLiteral("/devserver.sqlite");
        const int signIns = bobSignIns(database);
        QVERIFY(signIns >= 2);
        first.program->p.kill();
        QVERIFY(first.program->p.waitForFinished(10000));
        first.program = std::make_unique<Child>(first.name);
        auto env = first.env(origin);
        env.insert("DISPLAY", first.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        QVERIFY(first.program->start(twoAppsDir() + "/mivora", {}, env));
        QVERIFY2(waitUntil([&] { return first.state()["signIn"].toBool() || online(first); }, 40000), qPrintable(first.log()));
        QElapsedTimer again;
        again.start();
        while (again.elapsed() < 15000) {
            QVERIFY2(!online(first), qPrintable(first.log() + QString::fromUtf8(server.err.right(2000))));
            QVERIFY2(online(second), qPrintable(QStringLiteral("second offline after the restart\n") + second.log()));
            QTest::qWait(250);
        }
        const QJsonObject shown = first.state();
        QVERIFY2(shown["signIn"].toBool(), qPrintable(first.log()));
        QCOMPARE(shown["signInEmail"].toString(), QStringLiteral("bob@mivora.test"));
        QCOMPARE(shown["signInNotice"].toString(), QStringLiteral("这个账号已在其他设备登录"));
        QCOMPARE(bobSignIns(database), signIns);
        QCOMPARE(kickedRefusals(server), refused);
        first.keepGrab(QStringLiteral("two-devices-first-restarted"));
    }
};

QZ_TEST(TwoDevicesTest)
#include "two_devices_test.moc"
