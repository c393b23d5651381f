// The other saved accounts and this account's devices: switching (guards, a live call, the
// credential kept for the account), adding up to three, alert keys of other accounts, the rail's
// list, this computer's device entry and its place lookup, new-device notices and the settings line.

#include <QTest>

#include "account/app_update.h"
#include "front/account_flows.h"
#include "account_fixture.h"
#include "base/l10n.h"
#include "chat/call_session.h"
#include "chat/home_account.h"
#include "clock.h"
#include "geo_api.h"
#include "home_fixture.h"
#include "chat/model_edit.h"
#include "chat/presence_tracker.h"
#include "server/device_label.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
struct Signed : SignedIn {
    explicit Signed(int saved = 3) : SignedIn(saved) { await(s->account().readAccounts()); }
    SavedAccount saved(const QString& email) const {
        for (const SavedAccount& a : s->account().accounts())
            if (a.email == email) return a;
        return {};
    }
    int placeLookups() { return w.requestsTo("/geo/ip"); }
};

} // namespace

class HomeAccountsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init() {
        HomeAccount::resetHooksForTesting();
        fakeThisComputer();
    }
    void cleanup() { setDeviceInfoProviderForTesting(nullptr); }

    // The rail lists the other accounts without their passwords, with the background count when
    // the inboxes know one; a switch resumes the account with the password kept for it and makes
    // it the active one.
    void switchesToTheOtherAccount() {
        Signed t;
        HomeAccount::setHooks({.inboxUnread = [](const QString& email) -> std::optional<qint64> {
            if (email == QLatin1String(demo::kCarol)) return 4;
            return std::nullopt;
        }});
        const QList<SavedAccount> rail = t.s->account().railAccounts();
        QCOMPARE(rail.size(), 2);
        QCOMPARE(rail[0].email, kBob);
        QCOMPARE(rail[1].unread, 4);
        for (const SavedAccount& a : rail) QVERIFY(a.password.isEmpty());
        t.s->accountFlows().railSwitchAccount(rail[0]);
        QCOMPARE(t.view.roots, 1);
        QVERIFY(waitUntil([&] { return !t.view.homes.isEmpty(); }));
        QCOMPARE(t.view.homes[0].userID, kBobID);
        QCOMPARE(t.view.homes[0].email, kBob);
        QCOMPARE(t.view.homeKeys[0], QString());
        QCOMPARE(t.view.homeFresh[0], false);
        QVERIFY(!t.s->account().switching());
        QCOMPARE(await(LocalStore::readActive())->email, kBob);
    }

    // A switch to the signed-in account or during another switch does nothing; a failed resume
    // is told and leaves this account signed in.
    void switchGuards() {
        Signed t;
        await(t.s->accountFlows().switchAccount(t.saved(kAlice)));
        t.s->account().setSwitchingForTest(true);
        await(t.s->accountFlows().switchAccount(t.saved(kBob)));
        t.s->account().setSwitchingForTest(false);
        QVERIFY(t.view.homes.isEmpty());
        t.w.srv->users().setPassword(kBobID, QStringLiteral("changed-elsewhere"));
        await(t.s->accountFlows().switchAccount(t.saved(kBob)));
        QVERIFY(t.view.homes.isEmpty());
        QCOMPARE(t.view.toasts.size(), 1);
        QVERIFY(!t.s->account().switching());
    }

    // During a call on this device a switch asks first; declining leaves the call and everything
    // as it was. A call only watched here (it runs on another device) asks nothing and is left.
    void switchDuringCallAsks_data() {
        QTest::addColumn<bool>("away");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("asked");
        QTest::newRow("declined") << false << false << true;
        QTest::newRow("confirmed") << false << true << true;
        QTest::newRow("watched elsewhere") << true << false << false;
    }
    void switchDuringCallAsks() {
        QFETCH(bool, away);
        QFETCH(bool, confirmed);
        QFETCH(bool, asked);
        Signed t;
        const QString me = t.s->session().userID;
        const QString peer = QStringLiteral("7000000009");
        CallSignal invite;
        invite.action = QStringLiteral("invite");
        invite.callID = invite.room = QStringLiteral("c1");
        invite.from = away ? me : peer;
        invite.to = away ? peer : me;
        CallSession& call = t.s->callSession();
        call.handle(invite, {}, QStringLiteral("Dan"));
        t.view.answer = confirmed;
        await(t.s->accountFlows().switchAccount(t.saved(kBob)));
        QCOMPARE(t.view.confirms, asked ? QStringList{QStringLiteral("切换账号|切换账号会切断当前通话，是否确认|确认")} : QStringList());
        const bool went = confirmed || !asked;
        QCOMPARE(call.phase(), went ? CallPhase::idle : CallPhase::incoming);
        QCOMPARE(t.view.homes.size(), went ? 1 : 0);
        QVERIFY(!t.s->account().switching());
    }

    // At most three accounts: a fourth is refused before the sign-in page opens.
    void addingAccounts_data() {
        QTest::addColumn<int>("saved");
        QTest::newRow("three saved") << 3;
        QTest::newRow("two saved") << 2;
    }
    void addingAccounts() {
        QFETCH(int, saved);
        Signed t(saved);
        t.view.added = t.w.sessionOf(demo::kCarol);
        await(t.s->accountFlows().addAccount());
        if (saved == 3) {
            QCOMPARE(t.view.toasts, QStringList{QStringLiteral("最多同时登录 3 个账号")});
            QCOMPARE(t.view.addPages, 0);
            QVERIFY(t.view.homes.isEmpty());
        } else {
            QCOMPARE(t.view.addPages, 1);
            QCOMPARE(t.view.homes.size(), 1);
            QCOMPARE(t.view.homes[0].userID, kCarolID);
            QCOMPARE(t.view.homeFresh[0], true);
        }
    }

    // Alert keys of the form "to:" and "account:": mine opens its target here, another saved
    // account's switches there with the target, one that names no saved account does nothing.
    void alertKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("openedHere");
        QTest::addColumn<QString>("switchedTo");
        QTest::addColumn<QString>("openKey");
        const QString carol = QStringLiteral("u:") + kCarolID;
        QTest::newRow("to: with my ID") << QStringLiteral("to:%1,%2|%3").arg(kBobID, kAliceID, carol) << carol << QString() << QString();
        QTest::newRow("to: another saved account") << QStringLiteral("to:%1|g:g1").arg(kBobID) << QString() << kBobID
                                                  << QStringLiteral("g:g1");
        QTest::newRow("to: nobody saved") << QStringLiteral("to:999|u:1") << QString() << QString() << QString();
        QTest::newRow("account: mine") << QStringLiteral("account:%1|%2").arg(kAlice, carol) << carol << QString() << QString();
        QTest::newRow("account: another, no bar") << QStringLiteral("account:") + kBob << QString() << kBobID << QString();
        QTest::newRow("account: unknown") << QStringLiteral("account:zed@mivora.test|u:1") << QString() << QString() << QString();
    }
    void alertKeys() {
        QFETCH(QString, key);
        QFETCH(QString, openedHere);
        QFETCH(QString, switchedTo);
        QFETCH(QString, openKey);
        Signed t;
        t.s->setState([&] {
            ModelEdit::model(*t.s).putThread(Thread(kCarolID, false, QStringLiteral("Carol")));
            // The local start-up has read the settings: keys of this account open at once.
            t.s->setPushReadyForTest(true);
        });
        await(t.s->accountFlows().openForAccount(key));
        QCOMPARE(t.s->model().activeKey().value_or(QString()), openedHere);
        if (switchedTo.isEmpty()) {
            QVERIFY(t.view.homes.isEmpty());
            return;
        }
        QCOMPARE(t.view.homes.size(), 1);
        QCOMPARE(t.view.homes[0].userID, switchedTo);
        QCOMPARE(t.view.homeKeys[0], openKey);
    }

    // The start of an account (a switch to it): the reload, the device entry, the catch-up and
    // the rest read the same people at once. Each person's entry and custom ID is asked for once;
    // my own entry once more, by the device entry's change of my profile, which reads it inside
    // the change. No lookup of my own ID as a typed one.
    void startAsksForEachPersonOnce() {
        SessionWorld w;
        Account& a = w.open(demo::kAlice);
        a.session->setState([&] {
            ModelEdit::model(*a.session).putThread(Thread(kBobID, false, QStringLiteral("Bob")));
            ModelEdit::model(*a.session).putThread(Thread(kCarolID, false, QStringLiteral("Carol")));
        });
        w.srv->clearLog();
        await(a.session->boot());
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/msg/newest_seq") > 0; }));
        QTest::qWait(100);
        const auto asked = [&](const char* path, const QString& user) {
            int n = 0;
            for (const dev::LoggedRequest& r : w.srv->requestsTo(QString::fromLatin1(path))) {
                const auto body = r.json();
                const auto ids = body.find("userIDs");
                if (ids == body.end() || !ids->is_array()) continue;
                for (const auto& id : *ids) n += id.is_string() && QString::fromStdString(id.get<std::string>()) == user;
            }
            return n;
        };
        for (const QString& user : {kBobID, kCarolID}) {
            QCOMPARE(asked("/api/user/get_users_info", user), 1);
            QCOMPARE(asked("/svc/alias/of", user), 1);
        }
        QCOMPARE(asked("/api/user/get_users_info", kAliceID), 2);
        QCOMPARE(asked("/svc/alias/of", kAliceID), 1);
        QCOMPARE(w.requestsTo("/svc/alias/lookup"), 0);
    }

    // This computer's entry: what the full report writes into the account's device list.
    void thisDeviceEntry() {
        Signed t(1);
        t.s->setDeviceIdForTest(kDevice);
        await(t.s->account().syncDevice());
        const QList<LoginDevice> list = await(t.s->social().myself()).devices;
        QCOMPARE(list.size(), 1);
        const LoginDevice& d = list[0];
        QCOMPARE(d.id, kDevice);
        QCOMPARE(d.name, QStringLiteral("Desk-7"));
        QCOMPARE(d.os, QStringLiteral("Debian GNU/Linux 12"));
        QCOMPARE(d.platform, 5);
        QCOMPARE(d.ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(d.country, QStringLiteral("Loopback"));
        QCOMPARE(d.code, deviceCodeOf(kDevice));
        QCOMPARE(d.ver, qzBuildVersion());
        QCOMPARE(d.at, Clock::now());
        QCOMPARE(d.first, Clock::now());
        QCOMPARE(LocalStore::deviceJoinedAt(kAliceID), Clock::now());
        QCOMPARE(t.s->account().devices(), list);
        QCOMPARE(t.s->account().deviceSettingsLine(), QStringLiteral("Desk-7"));
    }

    // In front, this device's entry is reported again once ten minutes passed since the last
    // report, by the presence tick that anything may run (not only the 5 s tick); behind, never.
    void deviceTouchedAfterTenMinutes() {
        Signed t(1);
        t.s->setDeviceIdForTest(kDevice);
        await(t.s->account().syncDevice());
        const qint64 reported = Clock::now();
        t.s->noteDeviceTouched();
        t.w.clock->advance(600000);
        t.s->presence().tickPresence(true);
        QCOMPARE(t.s->touchedAt(), reported);
        t.w.clock->advance(1);
        t.s->presence().tickPresence(false);
        QCOMPARE(t.s->touchedAt(), Clock::now());
        QVERIFY(waitUntil([&] { return !t.s->account().devices().isEmpty() && t.s->account().devices()[0].at == Clock::now(); }));
        const qint64 second = Clock::now();
        t.s->setForegroundForTest(false);
        t.w.clock->advance(600001);
        t.s->presence().tickPresence(false);
        QCOMPARE(t.s->touchedAt(), second);
    }

    // One lookup serves ten minutes of reports; a failed one, or one answering "success" false,
    // is asked again by the next report.
    void placeLookedUpOncePerTenMinutes() {
        Signed t(1);
        t.s->setDeviceIdForTest(kDevice);
        await(t.s->account().syncDevice());
        await(t.s->account().syncDevice());
        QCOMPARE(t.placeLookups(), 1);
        t.w.clock->advance(10 * 60 * 1000 + 1);
        await(t.s->account().syncDevice());
        QCOMPARE(t.placeLookups(), 2);
        t.w.clock->advance(10 * 60 * 1000 + 1);
        t.w.srv->setFault(QStringLiteral("/geo/ip"), dev::Fault::status(500, "{}").oneShot());
        await(t.s->account().syncDevice());
        await(t.s->account().syncDevice());
        QCOMPARE(t.placeLookups(), 4);
        t.w.clock->advance(10 * 60 * 1000 + 1);
        dev::setPlaceAnswer(t.w.srv.server(), R"({"success":false,"ip":"198.51.100.4","country":"X"})");
        const HomeAccount::Place refused = await(t.s->account().networkPlace());
        QCOMPARE(refused.ip, QString());
        await(t.s->account().networkPlace());
        QCOMPARE(t.placeLookups(), 6);
    }

    // The answer is outside input: only an address that parses and a short plain country enter
    // the device list; an oversized body is no answer.
    void placeAnswerIsChecked_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("country");
        QTest::newRow("plain") << QByteArray(R"({"success":true,"ip":"203.0.113.7","country":"Germany"})")
                               << QStringLiteral("203.0.113.7") << QStringLiteral("Germany");
        QTest::newRow("IPv6, no success key") << QByteArray(R"({"ip":"2001:db8::1","country":"中国"})") << QStringLiteral("2001:db8::1")
                                             << QStringLiteral("中国");
        QTest::newRow("markup in both") << QByteArray(R"({"success":true,"ip":"1.2.3.4<script>","country":"<b>x</b>"})") << QString()
                                        << QString();
        QTest::newRow("a long country") << QByteArray(R"({"ip":"1.2.3.4","country":")" + QByteArray(200, 'a') + R"("})")
                                        << QStringLiteral("1.2.3.4") << QString();
        QTest::newRow("control characters") << QByteArray(R"({"ip":"1.2.3.4","country":"A\u0007B"})") << QStringLiteral("1.2.3.4")
                                            << QString();
        QTest::newRow("not an object") << QByteArray(R"(["1.2.3.4"])") << QString() << QString();
        QTest::newRow("oversized body") << QByteArray(R"({"ip":"1.2.3.4","country":"DE","pad":")" + QByteArray(40000, 'x') + R"("})")
                                        << QString() << QString();
    }
    void placeAnswerIsChecked() {
        QFETCH(QByteArray, body);
        Signed t(1);
        dev::setPlaceAnswer(t.w.srv.server(), body);
        const HomeAccount::Place place = await(t.s->account().networkPlace());
        QTEST(place.ip, "ip");
        QTEST(place.country, "country");
        // Asked again within the reuse time: the one lookup answers both.
        const HomeAccount::Place again = await(t.s->account().networkPlace());
        QTEST(again.ip, "ip");
        QTEST(again.country, "country");
    }

    // Another device that signed in within the last two minutes is told once; the first list of a
    // session never is.
    void newDeviceNotice_data() {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<bool>("told");
        QTest::newRow("119 s ago") << qint64(119000) << true;
        QTest::newRow("121 s ago") << qint64(121000) << false;
    }
    void newDeviceNotice() {
        QFETCH(qint64, agoMs);
        QFETCH(bool, told);
        Signed t(1);
        t.s->setDeviceIdForTest(kDevice);
        const qint64 now = Clock::now();
        const LoginDevice mine = loginDevice(kDevice, now, 0, QStringLiteral("Desk-7"));
        t.s->account().noticeNewDevices({mine, loginDevice(QStringLiteral("old"), now - 1000, 0, QStringLiteral("Tablet"))});
        QVERIFY(t.view.toasts.isEmpty());
        const QList<LoginDevice> next{mine, loginDevice(QStringLiteral("new"), now - agoMs, 0, QStringLiteral("Laptop"))};
        t.s->account().noticeNewDevices(next);
        QCOMPARE(t.view.toasts, told ? QStringList{QStringLiteral("有一台 Laptop 刚刚登录")} : QStringList{});
        t.s->account().noticeNewDevices(next);
        QCOMPARE(t.view.toasts.size(), told ? 1 : 0);
    }

    void settingsLine_data() {
        QTest::addColumn<QList<LoginDevice>>("devices");
        QTest::addColumn<QString>("line");
        const LoginDevice mine = loginDevice(kDevice, 1, 0, QStringLiteral("Desk-7"));
        const LoginDevice a = loginDevice(QStringLiteral("a"), 2, 0, QStringLiteral("Laptop"));
        const LoginDevice b = loginDevice(QStringLiteral("b"), 3, 0, QStringLiteral("Tablet"));
        QTest::newRow("only this one") << QList<LoginDevice>{mine} << QStringLiteral("Desk-7");
        QTest::newRow("this one and another") << QList<LoginDevice>{mine, a} << QStringLiteral("Desk-7 · 另有 1 台");
        QTest::newRow("this one missing, two others") << QList<LoginDevice>{a, b} << QStringLiteral("2 台设备同时在线");
        QTest::newRow("none") << QList<LoginDevice>{} << QStringLiteral("当前这台设备");
    }
    void settingsLine() {
        QFETCH(QList<LoginDevice>, devices);
        Signed t(1);
        t.s->setDeviceIdForTest(kDevice);
        t.s->account().setDevicesForTest(devices);
        QTEST(t.s->account().deviceSettingsLine(), "line");
    }
};

QZ_TEST(HomeAccountsTest)
#include "home_accounts_test.moc"
