// Sends that got no answer, between two whole apps (each on its own X server, one devserver run
// as a program of its own). A send cut short by the app's end: the backend is paused, Alice
// sends, her app is killed while the text is pending, the backend goes on (it had the frame and
// stores it), and Alice's app starts again. The text shows sent with the server's seq, not
// failed; the server holds it once, and nothing sends it a second time. A send whose answer comes
// after the app's wait settles by the server's copy, stored once. Skipped when no X server,
// xdotool or session bus is at hand.

#include <QScopeGuard>
#include <csignal>

#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

int copiesWith(const App& app, const QString& text) {
    int n = 0;
    for (const QJsonValue v : app.ask(QStringLiteral("messages"))["messages"].toArray())
        if (v["text"].toString() == text) ++n;
    return n;
}

// How many messages the devserver stores under that client ID (read from its own database).
int storedCopies(const QString& database, const QString& clientMsgID) {
    return countInServerData(database, QStringLiteral("SELECT COUNT(*) FROM im_messages WHERE client_msg_id = ?"), {clientMsgID});
}

} // namespace

class SendRestartTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    void killedWhilePendingShowsSentAfterTheRestart() {
        TwoPrograms apps;
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;
        const QString text = QStringLiteral("still there after the crash?");

        QVERIFY2(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey, 40000), qPrintable(bob.log()));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000), qPrintable(alice.log()));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part Composer")));

        // The backend stops answering; Alice's text waits for its acknowledgement.
        const qint64 server = apps.server.p.processId();
        QVERIFY(::kill(pid_t(server), SIGSTOP) == 0);
        auto resume = qScopeGuard([server] { ::kill(pid_t(server), SIGCONT); });
        QVERIFY(xdo(alice, {"type", "--delay", "15", text}));
        QVERIFY(xdo(alice, {"key", "Return"}));
        QVERIFY2(waitUntil([&] { return messageWith(alice, text)["status"].toString() == u"pending"; }, 10000),
                 qPrintable(shownMessages(alice)));
        const QString id = messageWith(alice, text)["id"].toString();
        QVERIFY(!id.isEmpty());
        // The pending entry is in the stored chats, as it would be at any crash a moment later.
        QVERIFY(alice.ask(QStringLiteral("flush"))["flushed"].toBool());
        alice.program->p.kill();
        QVERIFY(alice.program->p.waitForFinished(10000));

        // The backend goes on: it reads the frame it had and stores the text. Bob's link may have
        // been given up while it stood still: his copy comes once he is back (back-off, catch-up).
        resume.dismiss();
        QVERIFY(::kill(pid_t(server), SIGCONT) == 0);
        const QString database = dir_.filePath("server/devserver.sqlite");
        QVERIFY2(waitUntil([&] { return storedCopies(database, id) == 1; }, 20000),
                 qPrintable(QStringLiteral("stored: %1\n").arg(storedCopies(database, id)) + QString::fromUtf8(apps.server.err.right(2000))));
        QVERIFY2(waitUntil([&] { return messageWith(bob, text)["seq"].toInt() > 0; }, 45000), qPrintable(shownMessages(bob)));
        const int seq = messageWith(bob, text)["seq"].toInt();

        // Alice's app again, on the same profile.
        alice.program = std::make_unique<Child>(alice.name);
        auto env = alice.env(apps.origin);
        env.insert("DISPLAY", alice.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        QVERIFY(alice.program->start(twoAppsDir() + "/mivora", {}, env));
        QVERIFY2(waitUntil([&] { return alice.state()["online"].toBool(); }, 40000), qPrintable(alice.log()));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 20000), qPrintable(alice.log()));
        // The catch-up brings the server's copy (its seq); it settles the entry as sent.
        QVERIFY2(waitUntil([&] { return messageWith(alice, text)["seq"].toInt() == seq; }, 20000), qPrintable(shownMessages(alice)));
        const bool settled = waitUntil([&] { return messageWith(alice, text)["status"].toString().isEmpty(); }, 5000);
        alice.whenShown(QStringLiteral("part Composer"));
        alice.keepGrab(QStringLiteral("send-restart-alice"));
        QVERIFY2(settled, qPrintable(shownMessages(alice)));
        QCOMPARE(messageWith(alice, text)["id"].toString(), id);

        // Sent, so nothing offers to send it again; the server holds it once.
        QCOMPARE(copiesWith(alice, text), 1);
        QCOMPARE(copiesWith(bob, text), 1);
        QCOMPARE(storedCopies(database, id), 1);
        bob.keepGrab(QStringLiteral("send-restart-bob"));
    }

    // The gateway answers every send only 12 s after it stored it, past the 8 s the app waits. Alice's
    // text settles by the server's copy as sent; nothing writes it a second time, so the server
    // holds it once and Bob's app shows it once. A second text, sent after the first's late answer
    // came, marks the moment by which a second copy would have arrived.
    void answerPastTheWaitStoresOneCopy() {
        TwoPrograms apps;
        apps.serverArgs = QStringList{"--ack-delay", "12000"};
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;
        const QString text = QStringLiteral("answered late");
        const QString after = QStringLiteral("and one more");

        QVERIFY2(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey, 40000), qPrintable(bob.log()));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000), qPrintable(alice.log()));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part Composer")));
        QVERIFY(xdo(alice, {"type", "--delay", "15", text}));
        QVERIFY(xdo(alice, {"key", "Return"}));
        QVERIFY2(waitUntil([&] { return messageWith(alice, text)["status"].toString() == u"pending"; }, 10000),
                 qPrintable(shownMessages(alice)));
        const QString id = messageWith(alice, text)["id"].toString();
        QVERIFY(!id.isEmpty());
        alice.keepGrab(QStringLiteral("ack-wait-alice-pending"));
        QVERIFY2(waitUntil([&] { return messageWith(alice, text)["seq"].toInt() > 0 && messageWith(alice, text)["status"].toString().isEmpty(); },
                           40000),
                 qPrintable(shownMessages(alice)));

        // The composer keeps the focus after a send (a press at the same spot again would wait
        // for a pointer move that never comes).
        QVERIFY(xdo(alice, {"type", "--delay", "15", after}));
        QVERIFY(xdo(alice, {"key", "Return"}));
        QVERIFY2(waitUntil([&] { return messageWith(bob, after)["seq"].toInt() > 0; }, 60000), qPrintable(shownMessages(bob)));
        QVERIFY2(waitUntil([&] { return messageWith(alice, after)["status"].toString().isEmpty() && messageWith(alice, after)["seq"].toInt() > 0; },
                           40000),
                 qPrintable(shownMessages(alice)));
        alice.keepGrab(QStringLiteral("ack-wait-alice"));
        bob.keepGrab(QStringLiteral("ack-wait-bob"));

        const QString database = dir_.filePath("server/devserver.sqlite");
        QCOMPARE(storedCopies(database, id), 1);
        QCOMPARE(copiesWith(bob, text), 1);
        QCOMPARE(copiesWith(alice, text), 1);
        QCOMPARE(messageWith(bob, text)["seq"].toInt(), messageWith(alice, text)["seq"].toInt());
    }
};

QZ_TEST(SendRestartTest)
#include "send_restart_test.moc"
