// Account and group standing probes against the in-process backend, their lenient records and the
// notices built from them.

#include <QTest>

#include <nlohmann/json.hpp>

#include "channel_fixture.h"
#include "clock.h"
#include "qz_test.h"
#include "server/account_guard.h"
#include "base/l10n.h"
#include "svc_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

// Drives the AccountGuard probes against an in-process backend and checks the records they return,
// what was sent, and the texts built from a standing. Most tests set a state on the server, or
// replace a reply with a fault, and then await one probe. A probe returns an optional: empty means
// the answer is unknown, which callers must keep apart from a standing of normal. The last two
// tests need no server and work on parsed records and notices alone.
class AccountStandingTest : public QObject {
    Q_OBJECT
private slots:
    // Each row runs standingsOfAccounts() once with a new world. Muted and gone are separate: a
    // muted account is not gone, while banned and deleted both are.
    void standingsOfAccounts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("gone");
        QTest::newRow("normal") << "normal" << false << false;
        QTest::newRow("muted") << "muted" << true << false;
        QTest::newRow("banned") << "banned" << false << true;
        QTest::newRow("deleted") << "deleted" << false << true;
    }
    void standingsOfAccounts() {
        QFETCH(QString, status);
        SocialWorld w;
        const QString bob = w.session(demo::kBob).userID;
        // The two times differ, so a record that swapped until and reset would fail below.
        dev::svc::setStanding(w.server(), bob, status, 1700000000000, 1600000000000);
        const auto byID = QZ_AWAIT(AccountGuard::ofUser(bob));
        // QVERIFY leaves the test when the optional is empty, which is what makes the dereferences
        // below valid.
        QVERIFY(byID);
        QCOMPARE(byID->status, status);
        // QTEST compares with the current row's column of that name.
        QTEST(byID->muted(), "muted");
        QTEST(byID->gone(), "gone");
        QCOMPARE(byID->until, 1700000000000);
        QCOMPARE(byID->reset, 1600000000000);
        // The address is trimmed and lower-cased before it is sent, as the logged query shows, and
        // must lead to the same standing as the user ID.
        const auto byMail = QZ_AWAIT(AccountGuard::ofEmail(QStringLiteral("  BOB@Mivora.Test ")));
        QCOMPARE(byMail, byID);
        QCOMPARE(w.srv()->requestsTo("/svc/account/state").last().query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("bob@mivora.test"));
        // The probes carry no token.
        QVERIFY(w.srv()->requestsTo("/svc/account/state").last().headers.value("token").isEmpty());

        // Four entries go in: Bob twice, an empty ID and Alice. Two are sent, because empty IDs
        // and repeats are dropped.
        const auto many = QZ_AWAIT(AccountGuard::restricted({bob, QString(), bob, w.session(demo::kAlice).userID}));
        QVERIFY(many);
        QCOMPARE(many->value(bob).status, status);
        // Alice has no standing set. value() gives a default record for a missing key, so this
        // holds whether the map leaves her out or lists her as normal.
        QCOMPARE(many->value(w.session(demo::kAlice).userID), AccountStanding());
        const Json sent = lastBody(w.srv(), "/svc/account/states");
        QCOMPARE(sent["userIDs"].size(), 2u);
    }

    void probesGiveNothingOnFailure() {
        SocialWorld w;
        // The reply carries a readable banned status, but a non-zero errCode overrides it. This, a
        // body that isn't JSON and a cut connection all give an empty optional, never a guessed
        // standing.
        w.srv()->setFault("/svc/account/state", dev::Fault::status(200, R"({"errCode":1,"data":{"status":"banned"}})"));
        QVERIFY(!QZ_AWAIT(AccountGuard::ofUser(QStringLiteral("1"))));
        w.srv()->setFault("/svc/account/state", dev::Fault::status(200, "not json"));
        QVERIFY(!QZ_AWAIT(AccountGuard::ofUser(QStringLiteral("1"))));
        w.srv()->setFault("/svc/account/state", dev::Fault::cutReply());
        QVERIFY(!QZ_AWAIT(AccountGuard::ofUser(QStringLiteral("1"))));
        // The list probes don't look at errCode, only at data.states.
        w.srv()->setFault("/svc/account/states", dev::Fault::status(200, R"({"data":{"states":{"7":{"status":"muted","until":"99"},"8":3}}})"));
        const auto states = QZ_AWAIT(AccountGuard::restricted({QStringLiteral("7")}));
        QVERIFY(states);
        QCOMPARE(states->value(QStringLiteral("7")).until, 99);
        QCOMPARE(states->value(QStringLiteral("8")).status, QStringLiteral("normal"));
        // Leniency stops at the container: states as an array instead of an object fails the whole
        // probe.
        w.srv()->setFault("/svc/account/states", dev::Fault::status(200, R"({"data":{"states":[]}})"));
        QVERIFY(!QZ_AWAIT(AccountGuard::restricted({QStringLiteral("7")})));
        // No IDs: an empty map, and nothing is sent.
        w.srv()->clearLog();
        const auto empty = QZ_AWAIT(AccountGuard::restricted({QString(), QString()}));
        QVERIFY(empty && empty->isEmpty());
        QVERIFY(w.srv()->requestsTo("/svc/account/states").isEmpty());
    }

    void groupHolds() {
        SocialWorld w;
        const QString alice = w.session(demo::kAlice).userID;
        const QString bob = w.session(demo::kBob).userID;
        makeGroup(w.server(), QStringLiteral("g1"), alice, {bob});
        // Mutes Bob until ten minutes from now (600,000 ms). The row is matched by user alone, so
        // it would touch every group he is in.
        w.server().db().exec("UPDATE im_group_members SET mute_end = ? WHERE user_id = ?", {Clock::now() + 600000, bob});
        dev::svc::setGroupHold(w.server(), QStringLiteral("g1"), QStringLiteral("frozen"));
        const auto holds = QZ_AWAIT(AccountGuard::groupHolds({QStringLiteral("g1")}));
        QVERIFY(holds);
        QCOMPARE(holds->value(QStringLiteral("g1")).hold, QStringLiteral("frozen"));
        QCOMPARE(holds->value(QStringLiteral("g1")).adminMuted, QSet<QString>{bob});
        // A wrongly typed field only empties that field, so g1 stays with no muted members; an
        // entry that isn't an object is left out of the map.
        w.srv()->setFault("/svc/group/states",
                          dev::Fault::status(200, R"({"data":{"states":{"g1":{"adminMuted":"x"},"g2":"skip"}}})"));
        const auto odd = QZ_AWAIT(AccountGuard::groupHolds({QStringLiteral("g1")}));
        QVERIFY(odd->value(QStringLiteral("g1")).adminMuted.isEmpty());
        QVERIFY(!odd->contains(QStringLiteral("g2")));
    }

    void recordsReadLeniently() {
        QCOMPARE(AccountStanding::from(Json("text")), AccountStanding());
        QCOMPARE(AccountStanding::from(Json::array()), AccountStanding());
        QCOMPARE(AccountStanding::from(Json()), AccountStanding());
        QCOMPARE(AccountStanding::from(Json::object()), AccountStanding());
        // Digits in a string are read as a number, while text that isn't a number becomes 0.
        const auto m = AccountStanding::from(Json::parse(R"({"status":"muted","until":"1767225600000","reset":"x"})"));
        QVERIFY(m.muted() && !m.gone());
        QCOMPARE(m.until, 1767225600000);
        QCOMPARE(m.reset, 0);
        // A status word the client doesn't know does not count as gone.
        QVERIFY(!AccountStanding::from(Json::parse(R"({"status":"odd"})")).gone());
    }

    void notices() {
        // The expected texts below are Chinese, so the language is forced here and the forced
        // choice dropped at the end.
        qzApplyLang(QzLang::zh);
        // Fixes the current year at 2026, which decides whether the muted note prints a year.
        FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).toMSecsSinceEpoch());
        AccountStanding s;
        s.status = QStringLiteral("banned");
        QCOMPARE(AccountGuard::goneNotice(s).title, QStringLiteral("账号异常"));
        QVERIFY(AccountGuard::goneNotice(s).body.endsWith(AccountGuard::support()));
        s.status = QStringLiteral("deleted");
        QCOMPARE(AccountGuard::goneNotice(s).title, QStringLiteral("账号已注销"));
        QVERIFY(AccountGuard::support().contains(AccountGuard::supportEmail()));
        // The notices name the one support address the rest of the app names.
        qputenv("MIVORA_SUPPORT_EMAIL", "help@example.org");
        QVERIFY(AccountGuard::support().contains(QStringLiteral("help@example.org")));
        // The default address is back on the very next call, so the variable is read each time and
        // not cached.
        qunsetenv("MIVORA_SUPPORT_EMAIL");
        QVERIFY(AccountGuard::support().contains(QStringLiteral("support@mivora.app")));

        s.status = QStringLiteral("muted");
        // Same year as the clock: day and zero-padded time, 09:07, without the year. The 2027 date
        // below falls in another year and must show it.
        s.until = QDateTime(QDate(2026, 3, 5), QTime(9, 7)).toMSecsSinceEpoch();
        const QString thisYear = AccountGuard::mutedNote(s);
        QVERIFY2(thisYear.contains(qzDate(QDateTime(QDate(2026, 3, 5), QTime(9, 7)), false) + QStringLiteral(" 09:07")),
                 qPrintable(thisYear));
        QVERIFY(!thisYear.contains(QStringLiteral("2026")));
        s.until = QDateTime(QDate(2027, 3, 5), QTime(21, 30)).toMSecsSinceEpoch();
        QVERIFY(AccountGuard::mutedNote(s).contains(QStringLiteral("2027")));
        // Zero means no known end, so the note drops the date and keeps only the sentence and the
        // support line.
        s.until = 0;
        QCOMPARE(AccountGuard::mutedNote(s), QStringLiteral("账号异常，暂时不能发消息。") + AccountGuard::support());
        qzApplyLang(std::nullopt);
    }
};

QZ_TEST(AccountStandingTest)
#include "standing_test.moc"
