// Push preferences (sent once per change, best-effort) and sign-out everywhere (at most 8 s for the
// server, then local forgetting whatever the server did).

#include <QDateTime>
#include <QTest>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "qz_test.h"
#include "server/local_store.h"
#include "server/prefs_store.h"
#include "server/push_sync.h"
#include "social_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

// Drives PushSync's static calls and checks the requests the backend logged, along with the
// signature PushSync remembers per user and the local data left after sign-out. Hooks stand in for
// what the platform supplies, such as the push device ID, the passcode state and the steps that
// stop running work.
class SocialPushTest : public QObject {
    Q_OBJECT
private slots:
    // The hooks and the sent signatures belong to PushSync and not to a test object, so they would
    // carry over from one test to the next.
    void init() { PushSync::resetForTesting(); }
    // Needed after the test too: some hooks hold references to local counters of the test that set
    // them, which are gone once it returns.
    void cleanup() { PushSync::resetForTesting(); }

    void prefsAreSentOncePerChange() {
        StoreSandbox store;
        SocialWorld w;
        const Session alice = w.session(demo::kAlice);
        QZ_AWAIT(PushSync::prefs(alice, true, {"u:2", "g:1"}, ""));
        // The same muted threads in another order are no change, since the list is sorted before
        // it is compared and sent. This call makes no request.
        QZ_AWAIT(PushSync::prefs(alice, true, {"g:1", "u:2"}, ""));
        auto sent = w.srv()->requestsTo("/svc/push/prefs");
        QCOMPARE(sent.size(), 1);
        const auto body = sent[0].json();
        // An empty sound is left out of the body and not sent as an empty text.
        QVERIFY(!body.contains("sound"));
        // Comparing the whole text pins the key order and the sorted list as well as the values.
        QCOMPARE(QString::fromStdString(body.dump()), QString(R"({"userID":"1000000001","muted":["g:1","u:2"],"alerts":true})"));
        QZ_AWAIT(PushSync::prefs(alice, false, {"g:1", "u:2"}, "bell"));
        sent = w.srv()->requestsTo("/svc/push/prefs");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(QString::fromStdString(sent[1].json()["sound"].get<std::string>()), QString("bell"));
        // The signature joins alerts, sound and the sorted muted threads with bars. With no sound
        // and nothing muted it shrinks to "true||", as further down.
        QCOMPARE(PushSync::sentPrefsSignature(demo::kAliceID), QString("false|bell|g:1,u:2"));

        // A refused call leaves the old signature, so the next one tries again.
        w.srv()->setFault("/svc/push/", dev::Fault::error(500).oneShot());
        QZ_AWAIT(PushSync::prefs(alice, true, {}, ""));
        QCOMPARE(PushSync::sentPrefsSignature(demo::kAliceID), QString("false|bell|g:1,u:2"));
        QZ_AWAIT(PushSync::prefs(alice, true, {}, ""));
        QCOMPARE(PushSync::sentPrefsSignature(demo::kAliceID), QString("true||"));
        // Two accepted calls, the refused one and its repeat make four; the refused request is in
        // the log as well.
        QCOMPARE(w.srv()->requestsTo("/svc/push/prefs").size(), 4);
    }

    // A change made while the one before is still on its way goes out after it, so the server ends
    // with the latest: here the values accepted before that change, which are sent again.
    void prefsChangedWhileSendingEndWithTheLatest() {
        StoreSandbox store;
        SocialWorld w;
        const Session alice = w.session(demo::kAlice);
        QZ_AWAIT(PushSync::prefs(alice, true, {}, ""));
        // QCoro tasks start running when they are created, so both changes are under way before
        // the first is awaited. The second equals the last accepted signature, "true||"; comparing
        // with that alone would skip it and leave the server at false.
        QCoro::Task<void> off = PushSync::prefs(alice, false, {}, "");
        QCoro::Task<void> on = PushSync::prefs(alice, true, {}, "");
        QZ_AWAIT(std::move(off));
        QZ_AWAIT(std::move(on));
        const auto sent = w.srv()->requestsTo("/svc/push/prefs");
        // The order counts as much as the number: true from the first call, then false, then true
        // again.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1].json()["alerts"].get<bool>(), false);
        QCOMPARE(sent[2].json()["alerts"].get<bool>(), true);
        QCOMPARE(PushSync::sentPrefsSignature(demo::kAliceID), QString("true||"));
    }

    void pushDeviceRequests() {
        StoreSandbox store;
        SocialWorld w;
        const Session alice = w.session(demo::kAlice);
        QZ_AWAIT(PushSync::read(alice, "u:1000000002"));
        QZ_AWAIT(PushSync::desk(alice, true));
        // The rid is empty because no hook supplies a push device ID yet; the read mark is sent
        // all the same.
        QCOMPARE(QString::fromStdString(w.srv()->requestsTo("/svc/push/read")[0].json().dump()),
                 QString(R"({"thread":"u:1000000002","rid":"","userID":"1000000001"})"));
        QCOMPARE(w.requestsTo("/svc/push/desk"), 1);
        // No push device on the desktop: nothing about devices is sent.
        QZ_AWAIT(PushSync::registerDevice(alice));
        QZ_AWAIT(PushSync::keepOnly({demo::kAliceID}));
        QZ_AWAIT(PushSync::drop(alice));
        QCOMPARE(w.requestsTo("/svc/push/device"), 0);
        QCOMPARE(w.requestsTo("/svc/push/device/keep"), 0);

        // From here on there is a push device, so the same calls that stayed silent above now
        // reach the server.
        PushSync::hooks().pushDeviceID = [] { return QStringLiteral("rid-1"); };
        PushSync::hooks().passcodeSet = [] { return true; };
        // Blank user IDs are removed first, and when none remain no request goes out, even though
        // a push device is present.
        QZ_AWAIT(PushSync::keepOnly({"", ""}));
        QCOMPARE(w.requestsTo("/svc/push/device/keep"), 0);
        QZ_AWAIT(PushSync::registerDevice(alice));
        // The hide flag follows the passcodeSet hook, which answers true here.
        QCOMPARE(w.srv()->requestsTo("/svc/push/device")[0].json()["hide"].get<bool>(), true);
        // Blanks and repeats are dropped and the first order is kept, so four entries become a and
        // b.
        QZ_AWAIT(PushSync::keepOnly({"a", "", "a", "b"}));
        const auto keep = w.srv()->requestsTo("/svc/push/device/keep");
        QCOMPARE(keep.size(), 1);
        // The keep list names several users at once, and the request goes out without a token
        // header.
        QVERIFY(!keep[0].headers.contains("token"));
        QCOMPARE(QString::fromStdString(keep[0].json()["userIDs"].dump()), QString(R"(["a","b"])"));
        // Failures never escape.
        w.srv()->setFault("/svc/push/", dev::Fault::dropConnection());
        // The fault covers the whole push path and stays on, so both calls lose their connection.
        // An exception leaving either task would fail the test here.
        QZ_AWAIT(PushSync::drop(alice));
        QZ_AWAIT(PushSync::desk(alice, false));
    }

    void signOutEverywhereGivesUpAfter8s() {
        SocialWorld w;
        StoreSandbox store;
        // Alice and Bob have saved sessions; Carol's session was already dropped.
        for (const char* email : {demo::kAlice, demo::kBob, demo::kCarol}) {
            SavedAccount a;
            a.email = email;
            a.password = "pw";
            a.userID = w.srv().userID(email);
            QVERIFY(!QZ_AWAIT(LocalStore::saveAccount(a)));
        }
        // Only accounts with a saved session can be signed out on the server. Carol keeps an
        // account entry without one, which the log check at the end relies on.
        for (const char* email : {demo::kAlice, demo::kBob})
            QZ_AWAIT(LocalStore::saveSession(email, "chat", w.srv().signInToken(email), "", w.srv().userID(email)));
        // The language and the device ID belong to the device and not to an account, so both must
        // outlast the sign-out.
        store.prefs().setString("mivora.lang", "en");
        const QString device = LocalStore::deviceID();

        // This device is in Alice's device list.
        SocialApi alice(w.session(demo::kAlice));
        LoginDevice me;
        me.id = device;
        me.name = "PC";
        QZ_AWAIT(alice.noteDevice(me, true));

        int stopped = 0, inboxes = 0;
        PushSync::hooks().stopAlive = [&] { ++stopped; };
        PushSync::hooks().stopInboxes = [&inboxes]() -> QCoro::Task<void> {
            ++inboxes;
            co_return;
        };
        // Without a co_ keyword this lambda is a plain function, so it throws during the call
        // itself, before there is a task to await. Sign-out has to get past that as well.
        PushSync::hooks().clearMediaCache = []() -> QCoro::Task<void> { throw std::runtime_error("disk gone"); };

        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        // The answer is held back for 60 s, far beyond the 8 s limit, so only the time limit can
        // end the wait.
        w.srv()->setFault("/api/user/update_user_info", dev::Fault::delay(60000));
        // Setup has sent requests of its own; without clearing, the wait for exactly two profile
        // writes could count them.
        w.srv()->clearLog();
        bool done = false;
        // The flag comes in as a pointer argument, which the coroutine keeps in its own frame
        // while it is suspended.
        auto run = [](bool* flag) -> QCoro::Task<void> {
            co_await PushSync::signOutEverywhere();
            *flag = true;
        };
        auto task = run(&done);
        // Both leaves hang on their profile write.
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/user/update_user_info") == 2; }));
        QVERIFY(!waitUntil([&] { return done; }, 200));
        // Checks the limit to the millisecond: at 7999 the run must still be waiting, and one more
        // makes 8000 and ends it. The clock is moved only after both writes are seen, so the limit
        // is already running.
        clock.advance(7999);
        QVERIFY(!waitUntil([&] { return done; }, 200));
        clock.advance(1);
        QVERIFY(waitUntil([&] { return done; }));

        QCOMPARE(stopped, 1);
        QCOMPARE(inboxes, 1);
        for (const auto& r : w.srv()->requestLog()) QVERIFY(r.userID != demo::kCarolID);
        // The server never answered the profile writes in time, yet the accounts and both sessions
        // are gone.
        QVERIFY(QZ_AWAIT(LocalStore::readAccounts()).isEmpty());
        QVERIFY(!QZ_AWAIT(LocalStore::readSession(demo::kAlice)));
        QVERIFY(!QZ_AWAIT(LocalStore::readSession(demo::kBob)));
        QCOMPARE(LocalStore::deviceID(), device);
        QCOMPARE(store.prefs().getString("mivora.lang").value_or(""), QString("en"));
    }

    void signOutWithoutAnyAccount() {
        StoreSandbox store;
        // No backend is set up here: with nothing saved, sign-out must simply finish.
        QZ_AWAIT(PushSync::signOutEverywhere());
        QVERIFY(QZ_AWAIT(LocalStore::readAccounts()).isEmpty());
    }
};

QZ_TEST(SocialPushTest)
#include "social_push_test.moc"
