// Two whole apps call each other: alice's and bob's programs, each with its own home and runtime
// folders and its own X server, against one devserver process, with generated camera and
// microphone. Every press is real input through the X server (xdotool); the test build of the app
// library only answers where things are and grabs the window (app_hook.cc). Alice opens bob's
// chat and starts a video call from the header menu; bob's window rings and he answers; both go
// live and each shows the other's video big and its own in the tile; alice swaps the pictures with
// a tap on her tile, mutes (bob's screen says so), folds the call into its small window and taps it
// open again; bob hangs up and each chat shows one call record. Skipped when no X server, xdotool
// or session bus is at hand.

#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

class CallTwoAppsTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    void videoCallAnsweredAndEnded() {
        TwoPrograms apps;
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;

        // Alice opens bob's chat from her list and starts a video call from the header menu.
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000),
                 qPrintable(QJsonDocument(alice.state()).toJson() + alice.log()));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part MoreButton")));
        QVERIFY(alice.clickWhenShown(QStringLiteral("menu 视频通话")));

        // Bob's window rings; he answers.
        QVERIFY2(waitUntil([&] { return bob.phase() == u"incoming"; }, 20000),
                 qPrintable(QJsonDocument(alice.state()).toJson() + alice.log() + bob.log()));
        QCOMPARE(alice.phase(), QStringLiteral("outgoing"));
        QVERIFY(bob.clickWhenShown(QStringLiteral("button accept")));
        QVERIFY2(waitUntil([&] { return alice.phase() == u"live" && bob.phase() == u"live"; }, 20000),
                 qPrintable(alice.log() + bob.log()));

        // Each shows the other's camera big and its own in the tile: alice's big picture is bob's
        // tile, and the other way round (the generated cameras differ in colour; a light bar moves
        // across each, so a sample it covers is taken again from the next picture).
        QString seen;
        const bool crossed = waitUntil([&] {
            const QRect aw = alice.rect("window"), bw = bob.rect("window");
            const QRect at = alice.rect("tile"), bt = bob.rect("tile");
            if (aw.isEmpty() || bw.isEmpty() || at.isEmpty() || bt.isEmpty()) return false;
            const QImage as = alice.grab(dir_.filePath("alice.png")), bs = bob.grab(dir_.filePath("bob.png"));
            if (as.isNull() || bs.isNull()) return false;
            // The big picture away from the controls, the title and the tile.
            const QPoint aBigAt = aw.topLeft() + QPoint(aw.width() / 4, aw.height() * 2 / 5);
            const QPoint bBigAt = bw.topLeft() + QPoint(bw.width() / 4, bw.height() * 2 / 5);
            const QColor aBig = sampleAt(as, aw, aBigAt), aTile = sampleAt(as, aw, at.center());
            const QColor bBig = sampleAt(bs, bw, bBigAt), bTile = sampleAt(bs, bw, bt.center());
            seen = QStringLiteral("alice big %1 tile %2, bob big %3 tile %4")
                       .arg(aBig.name(), aTile.name(), bBig.name(), bTile.name());
            return aBig.isValid() && bBig.isValid() && !near(aBig, aTile, 90) && near(aBig, bTile) && near(bBig, aTile);
        }, 20000);
        QVERIFY2(crossed, qPrintable(seen));
        qInfo("%s", qPrintable(seen));
        alice.keepGrab(QStringLiteral("two-apps-live-video-alice"));
        bob.keepGrab(QStringLiteral("two-apps-live-video-bob"));

        // Alice taps her tile: her own camera goes big.
        QVERIFY(alice.pressUntil(QStringLiteral("tile"), [&] { return alice.state()["swapped"].toBool(); }));
        // She mutes: bob's screen says so.
        QVERIFY(alice.pressUntil(QStringLiteral("button mic"), [&] { return !alice.state()["mic"].toBool(); }));
        QVERIFY2(waitUntil([&] { return bob.state()["hints"].toString() == u"对方关闭了麦克风"; }, 10000),
                 qPrintable(QJsonDocument(bob.state()).toJson()));
        // She folds the call into its small window at the top right and opens it again with a tap.
        QVERIFY(alice.pressUntil(QStringLiteral("fold"), [&] { return alice.state()["fold"].toDouble() == 1.0; }));
        const QRect aw = alice.rect("window");
        QRect small;
        QVERIFY(waitUntil([&] { return !(small = alice.rect("box")).isEmpty() && small.width() < aw.width() / 4; }, 5000));
        QVERIFY2(small.right() > aw.center().x() && small.top() < aw.center().y(),
                 qPrintable(QStringLiteral("%1,%2").arg(small.x()).arg(small.y())));
        QVERIFY(alice.click(small.adjusted(small.width() / 4, small.height() / 4, -small.width() / 4, -small.height() / 3)));
        QVERIFY(waitUntil([&] { return alice.state()["fold"].toDouble() == 0.0; }, 5000));

        // Bob hangs up.
        QVERIFY(bob.pressUntil(QStringLiteral("button hangup"), [&] { return bob.phase() == u"none"; }));
        QVERIFY2(waitUntil([&] { return alice.phase() == u"none"; }, 20000), qPrintable(QJsonDocument(alice.state()).toJson()));

        // One call record in each chat.
        QVERIFY2(waitUntil([&] { return alice.state()["records"].toInt() == 1; }, 15000),
                 qPrintable(QJsonDocument(alice.state()).toJson()));
        QVERIFY(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey));
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = bob.state();
            return s["chat"].toString() == kAliceKey && s["records"].toInt() == 1;
        }, 15000), qPrintable(QJsonDocument(bob.state()).toJson()));
        // It stays one: no late signal adds a second.
        QCOMPARE(alice.state()["records"].toInt(), 1);
    }

    // Bob's room cannot be reached (his app is pointed at a closed port). Alice calls and bob
    // answers: alice, alone in her room, shows the call connecting (no clock, no signal) until
    // bob's three joins have failed; then the call ends in both chats as dropped before it
    // connected, not as cancelled by alice.
    void peerWhoseRoomCannotBeReached() {
        // A backend and profiles of its own: no record of another call in the chats.
        QTemporaryDir dir;
        TwoPrograms apps;
        apps.bob.extraEnv.insert(QStringLiteral("MIVORA_LIVEKIT_ORIGIN"), QStringLiteral("ws://127.0.0.1:1/room"));
        apps.start(dir);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;

        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part MoreButton")));
        QVERIFY(alice.clickWhenShown(QStringLiteral("menu 语音通话")));
        QVERIFY2(waitUntil([&] { return bob.phase() == u"incoming"; }, 20000), qPrintable(alice.log() + bob.log()));
        QVERIFY(bob.clickWhenShown(QStringLiteral("button accept")));

        // Followed until both screens are gone: alice never shows the call connected.
        QStringList alicePhases;
        QString aliceSaw;
        const bool ended = waitUntil([&] {
            const QJsonObject a = alice.state();
            const QString phase = a["phase"].toString();
            if (alicePhases.isEmpty() || alicePhases.last() != phase) {
                alicePhases << phase;
                if (phase == u"connecting") {
                    aliceSaw = a["status"].toString();
                    alice.keepGrab(QStringLiteral("two-apps-unreachable-alice-waiting"));
                    bob.keepGrab(QStringLiteral("two-apps-unreachable-bob-joining"));
                }
            }
            return phase == u"none" && bob.phase() == u"none";
        }, 60000);
        QVERIFY2(ended, qPrintable(alicePhases.join(u',') + alice.log() + bob.log()));
        qInfo("alice's call screen went %s, showing \"%s\" while bob tried to join", qPrintable(alicePhases.join(u" > ")),
              qPrintable(aliceSaw));
        QVERIFY2(alicePhases.contains(QStringLiteral("connecting")), qPrintable(alicePhases.join(u',')));
        QVERIFY2(!alicePhases.contains(QStringLiteral("live")), qPrintable(alicePhases.join(u',')));

        // One record in each chat: a drop of no seconds, not a cancel.
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = alice.state();
            return s["records"].toInt() == 1 && s["lastAction"].toString() == u"drop:0";
        }, 15000), qPrintable(QJsonDocument(alice.state()).toJson()));
        QVERIFY(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey));
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = bob.state();
            return s["chat"].toString() == kAliceKey && s["records"].toInt() == 1 && s["lastAction"].toString() == u"drop:0";
        }, 15000), qPrintable(QJsonDocument(bob.state()).toJson()));
        qInfo("records: alice \"%s\", bob \"%s\"", qPrintable(alice.state()["lastRecord"].toString()),
              qPrintable(bob.state()["lastRecord"].toString()));
        alice.keepGrab(QStringLiteral("two-apps-unreachable-alice"));
        bob.keepGrab(QStringLiteral("two-apps-unreachable-bob"));
    }

    // Bob's app is killed the moment the call goes live: his room closes within the first
    // seconds and no signal ever comes from him. Alice's call must not stay live with nobody
    // there: it ends as dropped after a few seconds, and her chat records a short dropped call.
    void calleeKilledRightAfterLive() {
        QTemporaryDir dir;
        TwoPrograms apps;
        apps.start(dir);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;

        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part MoreButton")));
        QVERIFY(alice.clickWhenShown(QStringLiteral("menu 语音通话")));
        QVERIFY2(waitUntil([&] { return bob.phase() == u"incoming"; }, 20000), qPrintable(alice.log() + bob.log()));
        QVERIFY(bob.clickWhenShown(QStringLiteral("button accept")));
        QVERIFY2(waitUntil([&] { return alice.phase() == u"live"; }, 20000), qPrintable(alice.log() + bob.log()));
        bob.program->p.kill();
        QVERIFY(bob.program->p.waitForFinished(5000));

        QString status;
        const bool ended = waitUntil([&] {
            const QJsonObject a = alice.state();
            if (a["phase"].toString() == u"live") status = a["status"].toString();
            return a["phase"].toString() == u"none";
        }, 20000);
        alice.keepGrab(QStringLiteral("two-apps-callee-killed-alice"));
        QVERIFY2(ended, qPrintable(QStringLiteral("still live, showing \"%1\"").arg(status) + alice.log()));
        QString last;
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = alice.state();
            last = s["lastAction"].toString();
            return s["records"].toInt() == 1 && last.startsWith(u"drop:");
        }, 15000), qPrintable(QJsonDocument(alice.state()).toJson()));
        QVERIFY2(last.section(u':', 1).toInt() <= 5, qPrintable(last));
        qInfo("alice's record: \"%s\" (%s)", qPrintable(alice.state()["lastRecord"].toString()), qPrintable(last));
    }
};

QZ_TEST(CallTwoAppsTest)
#include "call_two_apps_test.moc"
