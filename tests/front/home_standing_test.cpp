// How a session ends: the standing check (account gone, a password reset after the session
// began, or one made on this computer), the peers it asks about, this device signed out by the
// device limit or from elsewhere, and the user's sign-out to the next account or the sign-in page.

#include <QTest>
#include <nlohmann/json.hpp>

#include "account/password_change.h"
#include "front/account_flows.h"
#include "chat/alert_center.h"
#include "account_fixture.h"
#include "base/l10n.h"
#include "chat/home_account.h"
#include "chat/people.h"
#include "clock.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "server/account_guard.h"
#include "server/device_label.h"
#include "svc_api.h"
#include "base/detached_task.h"
#include "server/token_refusals.h"
#include <QWebSocket>

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

class HomeStandingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init() {
        HomeAccount::resetHooksForTesting();
        TokenRefusals::resetForTesting();
        PasswordChangeLog::instance().resetForTesting();
        fakeThisComputer();
    }
    void cleanup() {
        setDeviceInfoProviderForTesting(nullptr);
        qzApplyLang(QzLang::zh);
    }

    // The server's kick (2002) asks for my own standing once, not the peers'.
    void kickAsksTheStandingOnce() {
        SignedIn t(1);
        QVERIFY(t.w.connect(*t.alice));
        const int mine = t.w.requestsTo("/svc/account/state");
        const int peers = t.w.requestsTo("/svc/account/states");
        QCOMPARE(dev::ImGatewayHub::of(t.w.srv.server()).kick(kAliceID), 1);
        QVERIFY(waitUntil([&] { return t.w.requestsTo("/svc/account/state") == mine + 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(t.w.requestsTo("/svc/account/state"), mine + 1);
        QCOMPARE(t.w.requestsTo("/svc/account/states"), peers);
    }

    // The server refuses the session's token as kicked: the account signed in on another computer
    // of this platform (refused at the gateway's handshake, on a request, or at the redial after
    // the kick frame). The session ends once and the account stays saved, marked as waiting for its
    // user's sign-in (kept with the saved account). With another account still signed in, its
    // notice and then that account's home, made the active one; alone, its sign-in page saying
    // why. Nothing more is sent with the token.
    void kickedSessionEndsOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("saved");
        for (const char* how : {"handshake", "request", "frame"}) {
            QTest::addRow("%s, another account signed in", how) << QString::fromLatin1(how) << 2;
            QTest::addRow("%s, the only account", how) << QString::fromLatin1(how) << 1;
        }
    }
    void kickedSessionEndsOnce() {
        QFETCH(QString, how);
        QFETCH(int, saved);
        SignedIn t(saved);
        const QString token = t.s->session().token;
        ImGateway& gate = t.s->gateway();
        if (how == u"frame") QVERIFY(t.w.connect(*t.alice));
        QWebSocket otherComputer;
        const QString fresh = t.w.srv.newSignInToken(demo::kAlice);
        // The other computer's link opens: the older link of the platform is kicked.
        if (how == u"frame")
            otherComputer.open(QUrl(t.w.srv.wsOrigin() +
                                    QStringLiteral("/ws?sendID=%1&token=%2&platformID=5&operationID=o&sdkType=js&isBackground=false")
                                        .arg(kAliceID, fresh)));
        if (how == u"handshake") detachTask(gate.connect());
        if (how == u"request") QVERIFY_THROWS_EXCEPTION(ChatApiException, await(t.s->socialApi()->findUser(kBobID)));
        const QString kicked = QStringLiteral("这个账号已在其他设备登录");
        QVERIFY(driveUntil(*t.w.clock, [&] { return !t.view.endedSignIns.isEmpty() || !t.view.homes.isEmpty(); }));
        QVERIFY(t.s->ended());
        QVERIFY(gate.isClosed());
        QCOMPARE(savedEmails(), saved == 2 ? (QStringList{kAlice, kBob}) : QStringList{kAlice});
        QVERIFY(LocalStore::signInNeeded(kAlice));
        QCOMPARE(TokenRefusals::signInNeeded(kAlice), TokenEnd::kicked);
        if (saved == 2) {
            QCOMPARE(t.view.notices, QStringList{QStringLiteral("已退出登录|") + kicked});
            QCOMPARE(t.view.homes.size(), 1);
            QCOMPARE(t.view.homes[0].userID, kBobID);
            QCOMPARE(t.view.homeFresh, QList<bool>{false});
            QVERIFY(t.view.endedSignIns.isEmpty());
            QCOMPARE(await(LocalStore::readActive())->email, kBob);
            QVERIFY(!LocalStore::signInNeeded(kBob));
        } else {
            QCOMPARE(t.view.endedSignIns, QStringList{kAlice + u'|' + kicked});
            QVERIFY(t.view.notices.isEmpty());
            QVERIFY(t.view.homes.isEmpty());
        }

        // Nothing more goes out with the token, whatever asks: a wake, a request, a minute of
        // back-offs and polls.
        const int sent = sentWithToken(t.w, token);
        gate.wake();
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(t.s->socialApi()->findUser(kBobID)));
        driveUntil(*t.w.clock, [] { return false; }, 1000, 60);
        QCOMPARE(sentWithToken(t.w, token), sent);
        QCOMPARE(t.view.endedSignIns.size() + t.view.homes.size(), 1);
        QCOMPARE(t.view.signIns, 0);
    }

    // A kick asks for my standing once: the gateway's kick and the refused token each check it,
    // and the second waits for the first one's answer.
    void kickReadsTheStandingOnce() {
        SignedIn t(2);
        QVERIFY(t.w.connect(*t.alice));
        const auto mine = [&t] {
            int n = 0;
            for (const dev::LoggedRequest& r : t.w.srv->requestsTo(QStringLiteral("/svc/account/state")))
                n += r.query.queryItemValue(QStringLiteral("userID")) == kAliceID;
            return n;
        };
        const int before = mine();
        QWebSocket otherComputer;
        const QString fresh = t.w.srv.newSignInToken(demo::kAlice);
        otherComputer.open(QUrl(t.w.srv.wsOrigin() +
                                QStringLiteral("/ws?sendID=%1&token=%2&platformID=5&operationID=o&sdkType=js&isBackground=false")
                                    .arg(kAliceID, fresh)));
        QVERIFY(driveUntil(*t.w.clock, [&] { return !t.view.homes.isEmpty(); }));
        QCOMPARE(mine() - before, 1);
    }

    // After the kick frame, one dial finds out why; the requests the session makes meanwhile (its
    // poll, a send) wait for that answer instead of each asking the server with the dead token.
    void kickFrameIsAskedAboutOnce() {
        SignedIn t(1);
        const QString token = t.s->session().token;
        ImGateway& gate = t.s->gateway();
        QVERIFY(t.w.connect(*t.alice));
        int failed = 0;
        const auto ask = [&t, &failed]() -> QCoro::Task<void> {
            try {
                co_await t.s->socialApi()->findUser(kBobID);
            } catch (const ChatApiException&) {
                ++failed;
            }
        };
        QObject::connect(&gate, &ImGateway::kicked, &gate, [&] {
            for (int i = 0; i < 5; ++i) detachTask(ask());
        });
        const int before = sentWithToken(t.w, token);
        QWebSocket otherComputer;
        const QString fresh = t.w.srv.newSignInToken(demo::kAlice);
        otherComputer.open(QUrl(t.w.srv.wsOrigin() +
                                QStringLiteral("/ws?sendID=%1&token=%2&platformID=5&operationID=o&sdkType=js&isBackground=false")
                                    .arg(kAliceID, fresh)));
        QVERIFY(driveUntil(*t.w.clock, [&] { return !t.view.endedSignIns.isEmpty() && failed == 5; }));
        QCOMPARE(sentWithToken(t.w, token) - before, 1);
    }

    // An expired token took nobody's place: mid-run it is renewed with the saved password, as the
    // start renews it, and the account goes on; no sign-in page, no mark. So too when it expires
    // within the session's first minute (a start's or a switch's saved session, as old as it is).
    // Only a renewal whose own token expires within the minute is not renewed again.
    void expiredTokenIsRenewed_data() {
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<bool>("renewedJustBefore");
        QTest::newRow("a minute in") << qint64(60000) << false;
        QTest::newRow("within the first minute") << qint64(20000) << false;
        QTest::newRow("within a minute of a renewal") << qint64(20000) << true;
    }
    void expiredTokenIsRenewed() {
        QFETCH(qint64, lifetime);
        QFETCH(bool, renewedJustBefore);
        SignedIn t(2, lifetime);
        const QString token = t.s->session().token;
        const int logins = t.w.requestsTo("/chat/account/login");
        if (renewedJustBefore) TokenRefusals::noteRenewal(kAlice);
        t.w.clock->advance(lifetime + 1000);
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(t.s->socialApi()->findUser(kBobID)));
        QVERIFY(driveUntil(*t.w.clock, [&] { return !t.view.homes.isEmpty() || !t.view.endedSignIns.isEmpty(); }));
        if (renewedJustBefore) {
            QCOMPARE(t.view.endedSignIns, QStringList{kAlice + u'|' + TokenRefusals::text(TokenEnd::expired)});
            QVERIFY(t.view.homes.isEmpty());
            QCOMPARE(t.w.requestsTo("/chat/account/login"), logins);
            return;
        }
        QVERIFY(t.view.endedSignIns.isEmpty());
        QCOMPARE(t.view.homes.size(), 1);
        QCOMPARE(t.view.homes[0].userID, kAliceID);
        QVERIFY(t.view.homes[0].token != token);
        QCOMPARE(t.w.requestsTo("/chat/account/login"), logins + 1);
        QVERIFY(t.view.notices.isEmpty());
        QCOMPARE(TokenRefusals::signInNeeded(kAlice), TokenEnd::none);
        QVERIFY(!LocalStore::signInNeeded(kAlice));
        QCOMPARE(savedEmails(), (QStringList{kAlice, kBob}));
    }

    // A password reset elsewhere kicks every token too: the refusal that follows shows the
    // password notice, not the other-device one.
    void refusedTokenAfterAResetTellsOfThePassword() {
        SignedIn t(1);
        t.w.clock->advance(1000);
        dev::svc::noteReset(t.w.srv.server(), kAliceID, Clock::now());
        t.w.srv->revokeTokens(kAliceID);
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(t.s->socialApi()->findUser(kBobID)));
        QVERIFY(waitUntil([&] { return t.view.signIns == 1; }));
        QCOMPARE(t.view.notices, QStringList{QStringLiteral("密码已修改|这个账号的密码已被修改，请用新密码重新登录。")});
        QVERIFY(t.view.endedSignIns.isEmpty());
    }

    // My standing as the service reports it: a gone account or a reset after the session began
    // shows its notice, then the next saved account's home; a reset not after it does nothing.
    void standingEndsTheSession_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("resetAfterStart");   // -1: no reset
        QTest::addColumn<QString>("title");
        QTest::newRow("deleted, with a new reset too") << QStringLiteral("deleted") << qint64(5) << QStringLiteral("账号已注销");
        QTest::newRow("banned") << QStringLiteral("banned") << qint64(-1) << QStringLiteral("账号异常");
        QTest::newRow("reset at the session's start") << QStringLiteral("normal") << qint64(0) << QString();
        QTest::newRow("reset a second later") << QStringLiteral("normal") << qint64(1000) << QStringLiteral("密码已修改");
        QTest::newRow("muted") << QStringLiteral("muted") << qint64(-1) << QString();
    }
    void standingEndsTheSession() {
        QFETCH(QString, status);
        QFETCH(qint64, resetAfterStart);
        QFETCH(QString, title);
        SignedIn t(2);
        const qint64 reset = resetAfterStart < 0 ? 0 : t.s->account().sessionAt() + resetAfterStart;
        dev::svc::setStanding(t.w.srv.server(), kAliceID, status, 0, reset);
        await(t.s->account().checkStanding(false));
        if (title.isEmpty()) {
            QVERIFY(t.view.notices.isEmpty());
            QVERIFY(t.view.homes.isEmpty());
            QVERIFY(!t.s->ended());
            QCOMPARE(t.s->account().standing().status, status);
            QCOMPARE(savedEmails(), (QStringList{kAlice, kBob}));
            return;
        }
        QCOMPARE(t.view.notices.size(), 1);
        QCOMPARE(t.view.notices[0].section(u'|', 0, 0), title);
        QVERIFY(t.s->ended() && t.s->evicted());
        QVERIFY(!t.s->polling());
        // The check tells of the end; the teardown after the notice runs on from there.
        QVERIFY(waitUntil([&] { return !t.view.homes.isEmpty(); }));
        QCOMPARE(t.view.homes.size(), 1);
        QCOMPARE(t.view.homes[0].userID, kBobID);
        QCOMPARE(t.view.homeFresh[0], false);
        QCOMPARE(savedEmails(), QStringList{kBob});
        // Ended: later checks do nothing.
        await(t.s->account().checkStanding(false));
        QCOMPARE(t.view.notices.size(), 1);
    }

    // The reset time is the server's: it is set against the session's start on the server's clock,
    // however far this computer's clock is off. A reset before the start ends nothing; one after
    // it ends the session. The start's server time is known from a reply before it (as after a
    // sign-in), or else read from the offset the standing's own reply tells; known, it holds when
    // this computer's clock is set right during the session.
    void resetIsReadOnTheServersClock_data() {
        QTest::addColumn<qint64>("serverAhead");       // the server's clock minus this computer's
        QTest::addColumn<qint64>("resetAfterStart");   // on the server's clock
        QTest::addColumn<bool>("heardBefore");
        QTest::addColumn<bool>("setRight");
        for (const bool heard : {true, false}) {
            const char* how = heard ? "clock heard before the start" : "clock heard after it";
            QTest::addRow("computer 10 min behind, reset before the start, %s", how)
                << qint64(600000) << qint64(-5000) << heard << false;
            QTest::addRow("computer 10 min ahead, reset after the start, %s", how)
                << qint64(-600000) << qint64(5000) << heard << false;
        }
        QTest::newRow("computer 10 min behind set right during the session, reset before the start")
            << qint64(600000) << qint64(-5000) << true << true;
    }
    void resetIsReadOnTheServersClock() {
        QFETCH(qint64, serverAhead);
        QFETCH(qint64, resetAfterStart);
        QFETCH(bool, heardBefore);
        QFETCH(bool, setRight);
        SignedIn t(2);
        t.w.srv->setClockOffset(serverAhead);
        if (heardBefore) {
            // A reply tells the server's clock; then the session starts, as after a sign-in.
            QVERIFY(await(AccountGuard::ofUser(kBobID)));
            t.w.closeSession(*t.alice);
            t.alice = &t.w.open(demo::kAlice);
            t.s = t.alice->session.get();
            t.s->setView(&t.view);
        }
        const qint64 startOnServer = t.w.srv->now();
        if (setRight) {
            t.w.clock->setNow(Clock::now() + serverAhead);
            t.w.srv->setClockOffset(0);
        }
        if (resetAfterStart > 0) t.w.clock->advance(resetAfterStart);
        dev::svc::setStanding(t.w.srv.server(), kAliceID, QStringLiteral("normal"), 0, startOnServer + resetAfterStart);
        await(t.s->account().checkStanding(false));
        if (resetAfterStart < 0) {
            QVERIFY(t.view.notices.isEmpty());
            QVERIFY(!t.s->ended());
            return;
        }
        QCOMPARE(t.view.notices.size(), 1);
        QCOMPARE(t.view.notices[0].section(u'|', 0, 0), QStringLiteral("密码已修改"));
        QVERIFY(t.s->ended());
    }

    // The server voids every session of an account whose password changes. Changed on this
    // computer (the new password kept), the home comes back signed in; reset elsewhere, the
    // notice and the teardown.
    void passwordChangeHereOrElsewhere_data() {
        QTest::addColumn<bool>("here");
        QTest::newRow("changed on this computer") << true;
        QTest::newRow("reset elsewhere") << false;
    }
    void passwordChangeHereOrElsewhere() {
        QFETCH(bool, here);
        SignedIn t(1);
        t.w.clock->advance(1000);
        const QString fresh = QStringLiteral("fresh-pass-9");
        if (here) PasswordChangeLog::instance().begin(kAlice);
        t.w.srv->users().setPassword(kAliceID, fresh);
        dev::svc::noteReset(t.w.srv.server(), kAliceID, Clock::now());
        t.w.srv->revokeTokens(kAliceID);
        if (here) {
            SavedAccount a{.email = kAlice, .password = fresh, .userID = kAliceID};
            const std::optional<QString> refused = await(LocalStore::saveAccount(a));
            QVERIFY(!refused);
            PasswordChangeLog::instance().end(kAlice, true);
        }
        await(t.s->account().checkStanding(false));
        QVERIFY(waitUntil([&] { return !t.view.homes.isEmpty() || t.view.signIns > 0; }));
        if (here) {
            QVERIFY(t.view.notices.isEmpty());
            QCOMPARE(t.view.homes.size(), 1);
            QCOMPARE(t.view.homes[0].userID, kAliceID);
            QVERIFY(t.view.homes[0].token != t.s->session().token);
            QCOMPARE(savedEmails(), QStringList{kAlice});
            QCOMPARE(t.view.signIns, 0);
        } else {
            QCOMPARE(t.view.notices,
                     QStringList{QStringLiteral("密码已修改|这个账号的密码已被修改，请用新密码重新登录。")});
            QVERIFY(t.view.homes.isEmpty());
            QVERIFY(savedEmails().isEmpty());
            QCOMPARE(t.view.signIns, 1);
        }
    }

    // Friends, direct chats and members, without me and without repeats: the first 500 asked.
    void peersAskedAtMost500() {
        SignedIn t(1);
        t.s->setState([&] {
            for (int i = 0; i < 600; ++i) t.s->people().setFriendsForTest(t.s->people().friends() + QList<Person>{Person{.userID = QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'))}});
            t.s->people().setFriendsForTest(t.s->people().friends() + QList<Person>{Person{.userID = kAliceID}});
        });
        await(t.s->account().checkStanding(true));
        const QList<dev::LoggedRequest> asked = t.w.srv->requestsTo(QStringLiteral("/svc/account/states"));
        QCOMPARE(asked.size(), 1);
        const auto ids = asked[0].json()["userIDs"];
        QCOMPARE(int(ids.size()), 500);
        QCOMPARE(QString::fromStdString(ids[0].get<std::string>()), QStringLiteral("p000"));
        QCOMPARE(QString::fromStdString(ids[499].get<std::string>()), QStringLiteral("p499"));
    }

    // This device gone from the list: the limit notice when five later devices pushed it out,
    // else the general one; the last saved account then leaves only the sign-in page.
    void kickedNotices_data() {
        QTest::addColumn<QList<LoginDevice>>("list");
        QTest::addColumn<bool>("limit");
        QList<LoginDevice> five;
        for (int i = 0; i < 5; ++i) five << loginDevice(QStringLiteral("d%1").arg(i), 2000 + i);
        QTest::newRow("five later devices") << five << true;
        QTest::newRow("four later devices") << five.mid(0, 4) << false;
        QList<LoginDevice> earlier = five;
        earlier[2] = loginDevice(QStringLiteral("old"), 0, 500);
        QTest::newRow("one joined earlier by its at time") << earlier << false;
        QList<LoginDevice> later = five;
        later[2] = loginDevice(QStringLiteral("late"), 0, 3000);
        QTest::newRow("one without first, later by its at time") << later << true;
    }
    void kickedNotices() {
        QFETCH(QList<LoginDevice>, list);
        QFETCH(bool, limit);
        SignedIn t(1);
        t.s->account().setDeviceJoinedAtForTest(1000);
        await(t.s->accountFlows().kicked(list));
        const QString body = limit ? L(QStringLiteral("这个账号最多同时登录 %s 台设备。有新设备登录，这台最早登录的设备已退出。"), 5)
                                   : QStringLiteral("这个设备已在其他设备上被结束会话。");
        QCOMPARE(t.view.notices, QStringList{QStringLiteral("已退出登录|") + body});
        QVERIFY(t.s->evicted());
        QVERIFY(!t.s->ended());
        QCOMPARE(t.view.signIns, 1);
        QVERIFY(savedEmails().isEmpty());
        // A second kick does nothing.
        await(t.s->accountFlows().kicked(list));
        QCOMPARE(t.view.notices.size(), 1);
    }

    // Another device removed this one from the list: the next refresh signs this one out.
    void deviceRemovedElsewhereSignsOut() {
        SignedIn t(1);
        t.s->setDeviceIdForTest(kDevice);
        await(t.s->account().syncDevice());
        QVERIFY(t.s->account().deviceSynced());
        QCOMPARE(t.s->account().devices().size(), 1);
        SocialApi other(t.w.sessionOf(demo::kAlice));
        const std::optional<QString> only = kDevice;
        const QList<LoginDevice> left = await(other.dropDevices(kDevice, only));
        QVERIFY(left.isEmpty());
        // Past the first 90 s a missing entry is not written back.
        t.w.clock->advance(91000);
        await(t.s->account().refreshDevice());
        QVERIFY(waitUntil([&] { return t.view.signIns == 1; }));
        QCOMPARE(t.view.notices, QStringList{QStringLiteral("已退出登录|这个设备已在其他设备上被结束会话。")});
    }

    // The user's sign-out: asked first; to the other saved account, or to the sign-in page with
    // this device's entry and the saved account gone.
    void signOut_data() {
        QTest::addColumn<bool>("withBob");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("declined") << true << false;
        QTest::newRow("one of two") << true << true;
        QTest::newRow("the last one") << false << true;
    }
    void signOut() {
        QFETCH(bool, withBob);
        QFETCH(bool, confirmed);
        SignedIn t(withBob ? 2 : 1);
        t.view.answer = confirmed;
        t.s->setDeviceIdForTest(kDevice);
        await(t.s->account().syncDevice());
        t.s->account().setMyNameForTest(QStringLiteral(" Alice "));
        // Someone is at this computer: the push service counts it as the account's active desk.
        const auto desk = [&] {
            QList<bool> out;
            for (const auto& r : t.w.srv->requestsTo(QStringLiteral("/svc/push/desk"))) out << (r.json()["active"] == true);
            return out;
        };
        t.s->alertCenter().noteInput();
        QVERIFY(waitUntil([&] { return desk() == QList<bool>{true}; }));
        await(t.s->accountFlows().logout());
        const QString message = withBob ? QStringLiteral("退出「Alice」后，会切到另一个已登录的账号。") : QStringLiteral("退出「Alice」后，会回到登录页。");
        QCOMPARE(t.view.confirms, QStringList{QStringLiteral("退出登录|") + message + QStringLiteral("|退出")});
        const QList<LoginDevice> devices = await(t.s->social().myself()).devices;
        if (!confirmed) {
            QVERIFY(t.view.homes.isEmpty());
            QCOMPARE(t.view.signIns, 0);
            QCOMPARE(savedEmails(), (QStringList{kAlice, kBob}));
            QCOMPARE(devices.size(), 1);
            QCOMPARE(desk(), QList<bool>{true});
            return;
        }
        // The teardown itself (the page is not replaced here) tells the service the desk is idle.
        QVERIFY(waitUntil([&] { return desk() == (QList<bool>{true, false}); }));
        QVERIFY(t.view.notices.isEmpty());
        QVERIFY(devices.isEmpty());
        QCOMPARE(LocalStore::deviceJoinedAt(kAliceID), 0);
        if (withBob) {
            QCOMPARE(t.view.homes.size(), 1);
            QCOMPARE(t.view.homes[0].userID, kBobID);
            QCOMPARE(savedEmails(), QStringList{kBob});
        } else {
            QCOMPARE(t.view.signIns, 1);
            QVERIFY(savedEmails().isEmpty());
        }
    }

    // Signing out when the other saved account waits for its user's sign-in: the question says
    // the sign-in page comes, and that account's sign-in page comes, saying why; it is not signed
    // in with its saved password.
    void signOutPastAnEndedAccount() {
        SignedIn t(2);
        await(LocalStore::markSignInNeeded(kBob));
        t.view.answer = true;
        t.s->account().setMyNameForTest(QStringLiteral("Alice"));
        const int logins = t.w.requestsTo("/chat/account/login");
        await(t.s->accountFlows().logout());
        QCOMPARE(t.view.confirms, QStringList{QStringLiteral("退出登录|退出「Alice」后，会回到登录页。|退出")});
        QVERIFY(t.view.homes.isEmpty());
        QCOMPARE(t.view.endedSignIns, QStringList{kBob + QStringLiteral("|这个账号已在其他设备登录")});
        QCOMPARE(t.w.requestsTo("/chat/account/login"), logins);
        QCOMPARE(savedEmails(), QStringList{kBob});
        QVERIFY(LocalStore::signInNeeded(kBob));
    }

    // Switching to an account that another computer signed in: only after the user says so,
    // knowing the other computer is then signed out; that sign-in clears the mark.
    void switchToAnEndedAccountAsksFirst_data() {
        QTest::addColumn<bool>("agreed");
        QTest::newRow("declined") << false;
        QTest::newRow("agreed") << true;
    }
    void switchToAnEndedAccountAsksFirst() {
        QFETCH(bool, agreed);
        SignedIn t(2);
        await(LocalStore::markSignInNeeded(kBob));
        t.view.answer = agreed;
        const int logins = t.w.requestsTo("/chat/account/login");
        SavedAccount bob;
        for (const SavedAccount& a : await(LocalStore::readAccounts()))
            if (a.email == kBob) bob = a;
        QVERIFY(bob.signInNeeded);
        await(t.s->accountFlows().switchAccount(bob));
        QCOMPARE(t.view.confirms.size(), 1);
        QVERIFY(t.view.confirms[0].startsWith(QStringLiteral("在这里重新登录|")));
        QVERIFY(t.view.confirms[0].endsWith(QStringLiteral("那台设备会退出登录。|重新登录")));
        if (!agreed) {
            QVERIFY(t.view.homes.isEmpty());
            QCOMPARE(t.w.requestsTo("/chat/account/login"), logins);
            QVERIFY(LocalStore::signInNeeded(kBob));
            return;
        }
        QCOMPARE(t.view.homes.size(), 1);
        QCOMPARE(t.view.homes[0].userID, kBobID);
        QCOMPARE(t.w.requestsTo("/chat/account/login"), logins + 1);
        QVERIFY(!LocalStore::signInNeeded(kBob));
        QCOMPARE(TokenRefusals::signInNeeded(kBob), TokenEnd::none);
    }

    // The sign-out dialog's button says what it does: the same "退出" that leaves a group reads
    // "Sign out" here.
    void signOutButtonSaysSignOut() {
        qzApplyLang(QzLang::en);
        SignedIn t(1);
        t.view.answer = false;
        await(t.s->accountFlows().logout());
        QCOMPARE(t.view.confirms.size(), 1);
        const QStringList parts = t.view.confirms[0].split(u'|');
        QCOMPARE(parts.first(), QStringLiteral("Sign out"));
        QCOMPARE(parts.last(), QStringLiteral("Sign out"));
    }

    // Decided: the next account's resume failing opens the sign-in page; that account stays saved.
    void nextAccountFailingOpensSignIn() {
        SignedIn t(2);
        t.w.srv->users().setPassword(kBobID, QStringLiteral("changed-elsewhere"));
        t.view.answer = true;
        await(t.s->accountFlows().logout());
        QCOMPARE(t.view.signIns, 1);
        QVERIFY(t.view.homes.isEmpty());
        QCOMPARE(savedEmails(), QStringList{kBob});
    }
};

QZ_TEST(HomeStandingTest)
#include "home_standing_test.moc"
