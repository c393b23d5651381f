/*
 * Checks the language report sent for an e-mail address and the guarded sending of verification
 * codes. Each test starts its own DevServer, points the app at it through an OriginScope, and
 * judges the code by its result and by the requests the server recorded. Language, HTTP state and
 * the standing lookup outlive a single test, so init and cleanup reset them.
 */
#include "clock.h"
#include "dev_server.h"
#include "qz_test.h"
#include "server/chat_api.h"
#include "base/l10n.h"
#include "account/mail_lang.h"
#include "../server/server_fixture.h"

using namespace qz;

namespace {
QCoro::Task<void> sendOk() { co_return; }
// The co_return after the throw is never reached, but it makes this a coroutine: the exception is
// kept in the task and comes out where the task is awaited.
QCoro::Task<void> sendFails() {
    throw ChatApiException(QStringLiteral("send failed"));
    co_return;
}
QCoro::Task<std::optional<QString>> deletedStanding(QString) { co_return QStringLiteral("deleted"); }
} // namespace

class MailLangTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qzLangResetForTests();
        resetQzHttpForTesting();
    }
    // Qt Test runs this after a failed check too, so a lookup set by a test that stopped early
    // does not reach the next one.
    void cleanup() {
        setStandingLookup({});
        qzLangResetForTests();
    }
    void reportsTrimmedLowerCase();
    void noAtSendsNothing();
    void refusalRetriesAtOnce_data();
    void refusalRetriesAtOnce();
    void limitsAndRestrictedAddress();
};

// The report as the service takes it: a content type and no other header.
void MailLangTest::reportsTrimmedLowerCase() {
    dev::DevServer server;
    QVERIFY(server.start());
    test::OriginScope origin(server.origin());
    qzApplyLang(QzLang::zhHant);
    QVERIFY(QZ_AWAIT(syncMailLang("  Ann@Example.COM ")));
    const auto reqs = server.requestsTo("/svc/user-lang");
    QCOMPARE(reqs.size(), 1);
    // Compared byte for byte, so the order of the keys and the lack of blanks count as well.
    QCOMPARE(reqs[0].body, QByteArray(R"({"email":"ann@example.com","lang":"zhHant"})"));
    QCOMPARE(reqs[0].headers.value("content-type"), QByteArray("application/json"));
}

void MailLangTest::noAtSendsNothing() {
    dev::DevServer server;
    QVERIFY(server.start());
    test::OriginScope origin(server.origin());
    // A false result could also come from a failed request; the empty request list shows the
    // address was turned down before sending.
    QVERIFY(!QZ_AWAIT(syncMailLang("not-an-address")));
    QVERIFY(server.requestsTo("/svc/user-lang").isEmpty());
}

// A refusal is an answer: the second try follows at once, and neither counts as taken. The
// service refuses in its envelope with an HTTP status of 200 as well.
void MailLangTest::refusalRetriesAtOnce_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("errCode");
    // A nonzero status selects the HTTP fault and leaves errCode unused; a status of 0 selects the
    // envelope error, here 1001.
    QTest::newRow("status 500") << 500 << 0;
    QTest::newRow("envelope refusal") << 0 << 1001;
}

void MailLangTest::refusalRetriesAtOnce() {
    QFETCH(int, status);
    QFETCH(int, errCode);
    dev::DevServer server;
    QVERIFY(server.start());
    test::OriginScope origin(server.origin());
    server.setFault("/svc/user-lang", status ? dev::Fault::status(status) : dev::Fault::error(errCode, QStringLiteral("ArgsError")));
    FakeClock clock; // a wait between the tries would never end
    QVERIFY(!QZ_AWAIT(syncMailLang("a@b.c")));
    QCOMPARE(server.requestsTo("/svc/user-lang").size(), 2);
}

void MailLangTest::limitsAndRestrictedAddress() {
    test::StoreSandbox store;
    dev::DevServer server;
    QVERIFY(server.start());
    test::OriginScope origin(server.origin());
    qzApplyLang(QzLang::zh);
    FakeClock clock;
    // A deleted account's address is refused before any report or record.
    setStandingLookup(&deletedStanding);
    try {
        QZ_AWAIT(sendVerifyCodeGuarded("gone@b.c", &sendOk));
        // Without this, a call that throws nothing would skip the catch block and go on.
        QFAIL("not refused");
    } catch (const ChatApiException& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("这个邮箱已被限制使用。如有疑问，请联系官方客服：")));
    }
    QVERIFY(server.requestsTo("/svc/user-lang").isEmpty());
    QCOMPARE(LocalStore::codeHourCount(), 0);
    // With the lookup still set, the next address would be answered "deleted" too.
    setStandingLookup({});
    // A failing send still counts.
    try {
        QZ_AWAIT(sendVerifyCodeGuarded("a@b.c", &sendFails));
        QFAIL("send failure lost");
    } catch (const ChatApiException& e) {
        QCOMPARE(e.message(), QStringLiteral("send failed"));
    }
    QCOMPARE(LocalStore::codeHourCount(), 1);
    clock.advance(20000);
    try {
        // sendOk cannot fail, so a refusal here comes from the limit. The failed send was 20 s ago
        // and 40 s remain, which makes the wait 60 s.
        QZ_AWAIT(sendVerifyCodeGuarded("a@b.c", &sendOk));
        QFAIL("not limited");
    } catch (const CodeSendRefused& e) {
        QCOMPARE(e.message(), QStringLiteral("请 40 秒后再获取验证码"));
    }
    // The refused attempt is not counted itself: the count stays at 1.
    QCOMPARE(LocalStore::codeHourCount(), 1);
}

QZ_TEST(MailLangTest)
#include "mail_lang_test.moc"
