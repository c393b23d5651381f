// A voice message between two whole apps (each on its own X server, one devserver, the generated
// microphone): Alice holds the microphone button for about three seconds and sends the clip; Bob
// sees the voice bubble with its length, plays it to its end, and finds it on the voice tab of the
// chat's shared media. Every press is real input through the X server; the test build of the app
// library only answers where things are and what they show (app_hook.cc). Skipped when no X
// server, xdotool or session bus is at hand.

#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

class VoiceTwoAppsTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    void voiceMessageRecordedSentAndPlayed() {
        TwoPrograms apps;
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;
        const auto shown = [](const App& app) { return QJsonDocument(app.state()).toJson() + app.log(); };

        // Alice opens Bob's chat and holds the microphone button for about three seconds.
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000), qPrintable(shown(alice)));
        const QRect mic = alice.whenShown(QStringLiteral("part MicButton"));
        QVERIFY(alice.hold(mic, 3200));
        // The recorded clip waits in the composer's bar; its send button sends it.
        QVERIFY2(alice.clickWhenShown(QStringLiteral("draft send")), qPrintable(shown(alice)));
        // The clip counts from when capture really started, not from the press: on a loaded machine
        // a three-second hold records less. What Bob sees must be what Alice recorded.
        int seconds = 0;
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = alice.state();
            seconds = s["voiceSeconds"].toInt();
            return s["voices"].toInt() == 1 && seconds >= 1;
        }, 30000), qPrintable(shown(alice)));
        QVERIFY2(seconds <= 4, qPrintable(shown(alice)));

        // Bob opens Alice's chat: the voice bubble with its length.
        QVERIFY2(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey, 20000), qPrintable(bob.log()));
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = bob.state();
            return s["chat"].toString() == kAliceKey && s["voices"].toInt() == 1 && s["voiceSeconds"].toInt() == seconds;
        }, 30000), qPrintable(shown(bob)));
        bob.keepGrab(QStringLiteral("two-apps-voice-bubble-bob"));

        // He plays it: the player runs to the end of the clip and stops back at its start.
        QVERIFY(bob.clickWhenShown(QStringLiteral("voice")));
        QVERIFY2(waitUntil([&] { return bob.state()["voiceEnded"].toInt() == 1; }, 20000), qPrintable(shown(bob)));

        // The chat's shared media list it on the voice tab.
        QVERIFY(bob.clickWhenShown(QStringLiteral("part TitleBlock")));
        QVERIFY2(bob.clickWhenShown(QStringLiteral("tab voice"), 20000), qPrintable(shown(bob)));
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = bob.state();
            return s["shelf"].toString() == u"语音" && s["shelfItems"].toInt() == 1 && s["shelfSeconds"].toInt() == seconds;
        }, 10000), qPrintable(shown(bob)));
        bob.keepGrab(QStringLiteral("two-apps-voice-shared-bob"));
    }
};

QZ_TEST(VoiceTwoAppsTest)
#include "voice_two_apps_test.moc"
