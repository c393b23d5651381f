// The alert settings' changes on the session: each is applied at once, stored under its key, and
// passed on (the backend's push preferences, the host's ringtone); the stored ringtone reaches
// the host at start-up; sound labels.

#include <QTest>

#include <nlohmann/json.hpp>

#include "chat/alert_prefs.h"
#include "../bridge/bridge_fixture.h"
#include "chat/alert_center.h"
#include "front/home_settings.h"
#include "bridge/call_native.h"
#include "bridge/sounds.h"
#include "server/prefs_store.h"
#include "server/push_sync.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

// Drives alert setting changes through a live session against a fake backend and a fake host, then
// reads the result back from each place it should reach. A change enters through the notify page's
// callbacks or directly through alertPrefs(), and is checked in the session's own values, in
// PrefsStore, in the requests the fake server logged and in the ringtones CallChannel recorded.
// Push and native call state is static and outlives a session, so it is reset around the tests.
// The last tests need no session and pin the sound lists and the labels made from sound keys.
class HomePrefsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every data row as well as every plain test, so a ringtone or a
    // sent push signature left by one row can't satisfy the next one's checks.
    void init() {
        PushSync::resetForTesting();
        CallNative::resetForTests();
    }
    void cleanup() { PushSync::resetForTesting(); }

    // The change shows in the session at once; the store holds it under its key; the push service
    // hears of the alerts switch and the message sound, the host of the ringtone.
    void changesApplyStoreAndPassOn_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<QString>("ringtone");
        QTest::newRow("alerts off") << "alerts" << "false" << "mivora.alerts" << "false" << true << "";
        QTest::newRow("banners off") << "banners" << "false" << "mivora.alert.banner" << "false" << false << "";
        QTest::newRow("message sound") << "sound" << "msg_io" << "mivora.alert.sound" << "msg_io" << true << "";
        // An unknown key is replaced before it is stored: "msg_../x" ends up as "msg_ceres", the
        // first message sound, and that replacement is also what the push must carry.
        QTest::newRow("unknown message sound") << "sound" << "msg_../x" << "mivora.alert.sound" << "msg_ceres" << true << "";
        QTest::newRow("ringtone") << "ring" << "ring_luna" << "mivora.ring.sound" << "ring_luna" << false << "ring_luna";
        QTest::newRow("unknown ringtone") << "ring" << "ring_nope" << "mivora.ring.sound" << "ring_atria" << false << "ring_atria";
    }
    void changesApplyStoreAndPassOn() {
        QFETCH(QString, change);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, pushed);
        QFETCH(QString, ringtone);
        SessionWorld w;
        FakeHost host;
        CallChannel call(host);
        HomeSession& s = *w.open(demo::kAlice).session;
        s.setState([&] { s.setPushReadyForTest(true); });
        int changes = 0;
        connect(&s, &HomeSession::changed, &s, [&] { ++changes; });

        const NotifyPageArgs args = s.homeSettings().notifyArgs();
        if (change == u"alerts") args.onAlerts(value == u"true");
        else if (change == u"banners") args.onBanners(value == u"true");
        else if (change == u"sound") args.onMsgSound(value);
        else args.onRingSound(value);

        // Read afresh, because args was taken before the change.
        const NotifyPageArgs now = s.homeSettings().notifyArgs();
        // The switch rows only turn things off, so false is fixed here; a row that turns a switch
        // on would need its own expected value.
        if (change == u"alerts") QCOMPARE(now.alerts, false);
        if (change == u"banners") QCOMPARE(now.banners, false);
        if (change == u"sound") QCOMPARE(now.msgSound, stored);
        if (change == u"ring") QCOMPARE(now.ringSound, stored);
        PrefsStore& prefs = PrefsStore::instance();
        // Switches are kept as booleans and sounds as strings, so the boolean is tried first:
        // "mivora.alerts" gives "false", while "mivora.alert.sound" falls through to "msg_io". A
        // key never written yields an empty string, which matches no row.
        const QString kept = prefs.getBool(key) ? (*prefs.getBool(key) ? QStringLiteral("true") : QStringLiteral("false"))
                                                : prefs.getString(key).value_or(QString());
        QCOMPARE(kept, stored);
        QVERIFY(waitUntil([&] { return changes > 0; }));

        if (pushed) {
            QVERIFY(waitUntil([&] { return w.requestsTo("/svc/push/prefs") == 1; }));
            const Json body = w.srv->requestsTo(QStringLiteral("/svc/push/prefs")).first().json();
            // The body carries both settings whichever one changed. The "alerts off" row expects
            // false with "msg_ceres", the "message sound" row true with "msg_io".
            QCOMPARE(body["alerts"].get<bool>(), change != u"alerts");
            QCOMPARE(QString::fromStdString(body["sound"].get<std::string>()), change == u"sound" ? stored : QStringLiteral("msg_ceres"));
        }
        if (!ringtone.isEmpty()) {
            QVERIFY(waitUntil([&] { return !call.ringtones().isEmpty(); }));
            // Comparing the whole list also catches a ringtone handed over twice.
            QCOMPARE(call.ringtones(), QStringList{ringtone});
            QCOMPARE(CallNative::ringtone(), ringtone);
        }
        // Nothing else goes out: settled requests are counted once the backend answered them.
        QTest::qWait(50);
        // After the pause the count must still be exact, so a late duplicate fails a pushed row
        // and a stray push fails the others.
        QCOMPARE(w.requestsTo("/svc/push/prefs"), pushed ? 1 : 0);
        if (ringtone.isEmpty()) QVERIFY(call.ringtones().isEmpty());
    }

    // The alerts switch back on is sent again (the push service keeps only the latest).
    void alertsOffThenOnAgain() {
        SessionWorld w;
        FakeHost host;
        HomeSession& s = *w.open(demo::kAlice).session;
        s.setState([&] { s.setPushReadyForTest(true); });
        s.alertPrefs().changeAlerts(false);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/push/prefs") == 1; }));
        // The server logs a request before the client has dealt with the answer. Waiting for this
        // user's signature makes sure the first push is recorded as sent before the switch flips
        // back.
        QVERIFY(waitUntil([&] { return !PushSync::sentPrefsSignature(s.session().userID).isEmpty(); }));
        s.alertPrefs().changeAlerts(true);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/push/prefs") == 2; }));
        QCOMPARE(w.srv->requestsTo(QStringLiteral("/svc/push/prefs")).last().json()["alerts"].get<bool>(), true);
        QCOMPARE(PrefsStore::instance().getBool(QStringLiteral("mivora.alerts")), std::optional<bool>(true));
    }

    // Start-up reads the stored ringtone (an unknown one as the first) and hands it to the host.
    void startUpHandsTheRingtoneToTheHost_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("ringtone");
        QTest::newRow("luna") << "ring_luna" << "ring_luna";
        QTest::newRow("never stored") << "" << "ring_atria";
        QTest::newRow("unknown") << "ring_gone" << "ring_atria";
    }
    void startUpHandsTheRingtoneToTheHost() {
        QFETCH(QString, stored);
        QFETCH(QString, ringtone);
        SessionWorld w;
        FakeHost host;
        CallChannel call(host);
        // Must come before boot(), which reads the value. The "never stored" row skips the write,
        // so the key is absent and not merely empty.
        if (!stored.isEmpty()) LocalStore::saveRingSound(stored);
        Account& a = w.open(demo::kAlice, false);
        await(a.session->boot());
        QCOMPARE(a.session->alertPrefs().ringSound(), ringtone);
        QVERIFY(waitUntil([&] { return !call.ringtones().isEmpty(); }));
        QCOMPARE(call.ringtones(), QStringList{ringtone});
    }

    void soundNames_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("ringtone") << "ring_luna" << "Luna";
        QTest::newRow("message sound") << "msg_io" << "Io";
        // The label is what follows the first underscore with its first letter raised, so
        // "msg_a_b" gives "a_b" and then "A_b".
        QTest::newRow("only the first cut") << "msg_a_b" << "A_b";
        // With nothing left after the underscore the key comes back whole and its case is
        // untouched.
        QTest::newRow("nothing after the cut") << "ring_" << "ring_";
        QTest::newRow("no cut") << "default" << "Default";
    }
    void soundNames() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(qzSoundName(key), name);
    }

    void soundLists() {
        QCOMPARE(qzMessageSounds().size(), 20);
        QCOMPARE(qzRingSounds().size(), 20);
        QCOMPARE(qzMessageSounds().first(), QStringLiteral("msg_ceres"));
        QCOMPARE(qzMessageSounds().last(), QStringLiteral("msg_xenon"));
        // Positions count from zero, so this is the eighth ringtone; adding or removing one ahead
        // of it shifts the number.
        QCOMPARE(qzRingSounds().indexOf(QStringLiteral("ring_luna")), 7);
        QCOMPARE(qzRingSounds().last(), QStringLiteral("ring_zeta"));
        // Each lookup accepts only its own list: a valid ringtone key is unknown as a message
        // sound and falls back to the first entry, and the reverse holds below.
        QCOMPARE(qzMessageSound(QStringLiteral("ring_luna")), QStringLiteral("msg_ceres"));
        QCOMPARE(qzRingSound(QStringLiteral("msg_io")), QStringLiteral("ring_atria"));
    }
};

QZ_TEST(HomePrefsTest)
#include "home_prefs_test.moc"
