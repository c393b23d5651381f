// Unread counts in whole apps (Alice's and Bob's, each on its own X server, one devserver), with a
// sender at the test's own keyboard. Pushed messages are counted as they come: with the history
// pulls failing, Bob's Chats tab follows a burst all the same. Another saved account's count (the
// switcher's) is what its own home would show: a group it left counts nothing there. Skipped when
// no X server, xdotool or session bus is at hand.

#include "test_sender.h"
#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

qint64 chatsTab(const App& app) { return qint64(app.ask(QStringLiteral("counts"))["chats"].toDouble(-1)); }

} // namespace

class ReadCountsTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    // Carol (from the test) sends Bob a burst while every history pull fails: each pushed text
    // carries its seq, so Bob's tab counts all of them as they arrive, with no pull to number them.
    void pushedBurstIsCounted() {
        TwoPrograms p;
        p.serverArgs = QStringList{"--fail-route", "/api/msg/pull_msg_by_seq", "--fail-route", "/api/msg/newest_seq"};
        p.start(dir_);
        if (!p.ready) return;
        QVERIFY2(!p.bob.whenShown(QStringLiteral("chat ") + kAliceKey, 40000).isEmpty(), qPrintable(p.bob.log()));
        p.bob.keepGrab(QStringLiteral("pushed-burst-before"));
        const qint64 before = chatsTab(p.bob);
        QCOMPARE(before, 0);
        TestSender carol(p.origin);
        QVERIFY(carol.signIn(QStringLiteral("carol@mivora.test"), QStringLiteral("carol123")));
        constexpr int kBurst = 40;
        for (int i = 1; i <= kBurst; ++i) carol.says({.recvUserID = QStringLiteral("1000000002")}, QStringLiteral("burst %1").arg(i));
        QVERIFY2(waitUntil([&] { return chatsTab(p.bob) == kBurst; }, 20000),
                 qPrintable(QStringLiteral("Bob's tab shows %1 of %2").arg(chatsTab(p.bob)).arg(kBurst)));
        p.bob.keepGrab(QStringLiteral("pushed-burst-counted"));
    }

    // Carol, saved on Alice's computer beside her, left a group there. Bob writes in it and once to
    // Carol herself: her background count is 1, the direct text, as her home would show; the
    // group she left counts nothing.
    void backgroundCountSkipsALeftGroup() {
        Child server{QStringLiteral("devserver")};
        QVERIFY(server.start(programsDir() + "/mivora-devserver", {"--port", "0", "--data", dir_.filePath("server-left")},
                             QProcessEnvironment::systemEnvironment()));
        const QString origin = server.firstLine(15000);
        QVERIFY2(origin.startsWith("http://"), server.err.constData());
        TestSender bob(origin);
        QVERIFY(bob.signIn(QStringLiteral("bob@mivora.test"), QStringLiteral("bob12345")));
        const QString groupID =
            await(bob.api->createGroup({QStringLiteral("1000000001"), QStringLiteral("1000000003")}, QStringLiteral("Walkers"))).groupID;
        // A first text takes all three into the group's conversation, which the server keeps for
        // Carol after she leaves: what is said there later still comes in her pulls.
        bob.says({.groupID = groupID}, QStringLiteral("walk 0"));
        {
            TestSender carol(origin);
            QVERIFY(carol.signIn(QStringLiteral("carol@mivora.test"), QStringLiteral("carol123")));
            await(carol.api->quitGroup(groupID));
        }
        for (int i = 1; i <= 5; ++i) bob.says({.groupID = groupID}, QStringLiteral("walk %1").arg(i));
        bob.says({.recvUserID = QStringLiteral("1000000003")}, QStringLiteral("hello Carol"));

        App alice{.name = QStringLiteral("alice-left")};
        alice.x = startXServer(&alice.display);
        if (!alice.x) QSKIP("no X server could be started (Xvfb)");
        // Carol is seeded first, with the group she left here; Alice after her is the active one.
        alice.profile = dir_.filePath(alice.name);
        alice.hook = alice.profile + "/hook.sock";
        for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp"}) QVERIFY(QDir().mkpath(alice.profile + "/" + sub));
        QVERIFY(QFile::setPermissions(alice.profile + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess seeder;
        auto env = alice.env(origin);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MIVORA_E2E_LEFT_GROUPS", groupID);
        env.insert("MIVORA_E2E_CODE", askCode(server, origin, QStringLiteral("carol@mivora.test")));
        seeder.setProcessEnvironment(env);
        seeder.setProcessChannelMode(QProcess::MergedChannels);
        seeder.start(twoAppsDir() + "/e2e_seed_account", {"carol@mivora.test", "carol123", "1000000001", "Alice"});
        QVERIFY(seeder.waitForFinished(30000));
        QVERIFY2(seeder.exitCode() == 0, seeder.readAll().constData());
        startApp(alice, dir_, origin, {"alice@mivora.test", "alice123", "1000000002", "Bob"});
        if (QTest::currentTestFailed()) return;
        const auto carolCount = [&]() -> std::optional<qint64> {
            const QJsonObject accounts = alice.ask(QStringLiteral("counts"))["accounts"].toObject();
            if (!accounts.contains(QStringLiteral("carol@mivora.test"))) return std::nullopt;
            return qint64(accounts[QStringLiteral("carol@mivora.test")].toDouble());
        };
        QVERIFY2(waitUntil([&] { return carolCount().has_value(); }, 40000), qPrintable(alice.log()));
        QCOMPARE(*carolCount(), 1);
    }
};

QZ_TEST(ReadCountsTest)
#include "read_counts_test.moc"
