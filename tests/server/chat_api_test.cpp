/*
 * Runs the account client against an in-process backend, from registration and mailed codes to
 * password and email changes, saved sessions and resuming them. A test builds a Backend, calls
 * ChatApi and then looks at the returned session or error text, at what LocalStore kept and at the
 * requests the server logged. The session header value, the refusal marks and the unsaved-session
 * notice belong to the process and not to one ChatApi, so tests reset them where an earlier value
 * would matter. Where the age of a session counts, FakeClock is created before the Backend, so
 * both sides start on the fake time.
 */
#include <QTest>

#include "account_api.h"
#include "dev_fixture.h"
#include "dev_request.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "server/chat_api.h"
#include "server/token_refusals.h"
#include "server/friendly_error.h"
#include "server_fixture.h"
#include "svc_api.h"

using namespace qz;
namespace demo = qz::dev::demo;

namespace {

// Turns a refused call into its message so that it can be compared in one line. A call that
// succeeds gives a text no server message equals, so an unexpected success shows up in the
// comparison. Other exception types pass through and fail the test.
QString failure(QCoro::Task<Session>&& task) {
    try {
        qz::test::await(std::move(task));
    } catch (const ChatApiException& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The same for calls that return nothing; the task's result type is part of its C++ type, so each
// needs an overload.
QString failure(QCoro::Task<void>&& task) {
    try {
        qz::test::await(std::move(task));
    } catch (const ChatApiException& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// An unsigned token whose payload names a platform.
QString tokenWith(const QByteArray& payload) {
    // tokenPlatform needs just the middle part, so the first and last are fillers. The payload is
    // URL-safe Base64 without padding, as in a JWT, so the reader has to cope with the missing "="
    // signs.
    return "h." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s";
}

// Everything a test of the account API needs: a backend, the endpoints on it, private stores.
struct Backend {
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The stores are in place before the server starts, and origin reads the server's
    // address, so it has to come after srv.
    qz::test::StoreSandbox box;
    dev::TestServer srv;
    qz::test::OriginScope origin{srv.origin()};
    // The HTTP client is reset at both ends, so nothing it holds carries over between backends.
    // The destructor's body runs before the members are destroyed, so that reset happens while the
    // server still exists.
    Backend() { resetQzHttpForTesting(); }
    ~Backend() { resetQzHttpForTesting(); }
    // The number names the purpose of the code: the tests use 1 for codes sent with kCodeBind and
    // 2 for kCodeAccount.
    QString code(const QString& email, int usedFor) { return dev::lastMailedCode(srv.server(), email, usedFor); }
    // Counts sign-in requests, refused ones included. The resume tests rely on it to tell a reused
    // session from a new sign-in.
    int logins() { return srv->requestsTo("/chat/account/login").size(); }
    // Another installation: a new device ID.
    void newDevice() { box.prefs().remove("mivora.device"); }
};

} // namespace

// Covers the calls a user starts by hand. The tests compare exact Chinese messages, which is why
// the language is fixed before the first of them.
class AccountApiTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void registerWithCodeThenSignIn() {
        Backend b;
        ChatApi api;
        const QString email = "New.User@Mivora.test";
        // No code has been sent yet, so the made-up one is refused and the address stays free for
        // the real registration below.
        QCOMPARE(failure(api.registerAccount(email, "Nu", "pw12345", "000000")), QStringLiteral("验证码不对"));
        // The address goes out with spaces around it, and the code is then found under the plain
        // address, so the padding must be gone by then.
        QZ_AWAIT(api.sendVerifyCode(" " + email + " ", ChatApi::kCodeBind));
        const QString code = b.code(email, 1);
        QCOMPARE(code.size(), 6);
        const Session s = QZ_AWAIT(api.registerAccount(email, "Nu", "pw12345", code));
        QVERIFY(!s.userID.isEmpty() && !s.token.isEmpty() && !s.chatToken.isEmpty());
        QCOMPARE(s.email, email);
        QVERIFY(!LocalStore::sessionHeaderValue().isEmpty());
        // The session is found under the lower-case address although it was registered in mixed
        // case, so the storage key ignores case.
        const auto saved = QZ_AWAIT(LocalStore::readSession("new.user@mivora.test"));
        QCOMPARE(saved->imToken, s.token);
        QCOMPARE(ChatApi::tokenPlatform(s.token), std::optional<qint64>(5));
        // The code is spent, the address taken.
        QCOMPARE(failure(api.registerAccount(email, "Nu", "pw12345", code)), QStringLiteral("已经存在了"));

        // No code is needed here, because registering has already made this device known for the
        // account.
        const Session again = QZ_AWAIT(api.login(email, "pw12345"));
        QCOMPARE(again.userID, s.userID);
        // Without a code the key is absent from the request, not sent as empty text.
        QCOMPARE(b.srv->requestsTo("/chat/account/login").last().json().contains("verifyCode"), false);
        QCOMPARE(failure(api.login(email, "wrong-pw")), QStringLiteral("邮箱或密码不对"));
        QCOMPARE(failure(api.login("nobody@mivora.test", "pw12345")), QStringLiteral("这个邮箱还没注册"));
        // A bind code is for an address without an account, so a registered one is refused.
        // resetPassword shows the reverse for kCodeAccount.
        QCOMPARE(failure(api.sendVerifyCode(email, ChatApi::kCodeBind)), QStringLiteral("已经存在了"));
    }

    void newDeviceNeedsCode() {
        Backend b;
        ChatApi api;
        // This first sign-in passes without a code and makes the current device known, so the
        // refusal after newDevice comes from the changed device ID.
        QZ_AWAIT(api.login(demo::kAlice, demo::kAlicePassword));
        b.newDevice();
        // A code of blanks counts as none and is left out, so the server asks for a code instead
        // of calling this one wrong.
        const QString refused = failure(api.login(demo::kAlice, demo::kAlicePassword, "   "));
        QVERIFY2(isNewDeviceLogin(refused), qPrintable(refused));
        QVERIFY(!b.srv->requestsTo("/chat/account/login").last().json().contains("verifyCode"));
        QZ_AWAIT(api.sendVerifyCode(demo::kAlice, ChatApi::kCodeAccount));
        // A wrong code does not use up the mailed one, which is still accepted on the next line.
        QCOMPARE(failure(api.login(demo::kAlice, demo::kAlicePassword, "999999x")), QStringLiteral("验证码不对"));
        const Session s = QZ_AWAIT(api.login(demo::kAlice, demo::kAlicePassword, " " + b.code(demo::kAlice, 2) + " "));
        QCOMPARE(s.userID, QString(demo::kAliceID));
        // The code was typed with spaces around it, and the request has to carry it trimmed.
        QCOMPARE(b.srv->requestsTo("/chat/account/login").last().json()["verifyCode"], Json(b.code(demo::kAlice, 2).toStdString()));
        // The device is known from now on.
        QZ_AWAIT(api.login(demo::kAlice, demo::kAlicePassword));
    }

    void resetPassword() {
        Backend b;
        ChatApi api;
        // This session is kept so that its token can be checked after the reset.
        const Session before = QZ_AWAIT(api.login(demo::kBob, demo::kBobPassword));
        QCOMPARE(failure(api.sendVerifyCode("ghost@mivora.test", ChatApi::kCodeAccount)), QStringLiteral("这个邮箱还没注册"));
        QZ_AWAIT(api.sendVerifyCode(demo::kBob, ChatApi::kCodeAccount));
        const QString code = b.code(demo::kBob, 2);
        // Checking a code does not spend it: resetPassword uses the same one right afterwards, and
        // it is used up from then on.
        QZ_AWAIT(api.verifyCode(code, demo::kBob, ChatApi::kCodeAccount));
        QZ_AWAIT(api.resetPassword(" " + code + " ", " " + QString(demo::kBob), "fresh-pw"));
        QCOMPARE(failure(api.resetPassword(code, demo::kBob, "other-pw")), QStringLiteral("验证码已使用，请重新发送"));
        QCOMPARE(failure(api.login(demo::kBob, demo::kBobPassword)), QStringLiteral("邮箱或密码不对"));
        QZ_AWAIT(api.login(demo::kBob, "fresh-pw"));
        // The old sign-in's tokens were ended with the old password.
        QVERIFY(!b.srv->checkToken(before.token, dev::TokenKind::Im).ok());
        // A code went to this address moments ago, and having spent it does not shorten the wait
        // for the next.
        QCOMPARE(failure(api.sendVerifyCode(demo::kBob, ChatApi::kCodeAccount)), QStringLiteral("发送太频繁，稍后再试"));
    }

    void changeEmail() {
        Backend b;
        ChatApi api;
        const Session s = QZ_AWAIT(api.login(demo::kCarol, demo::kCarolPassword));
        const QString fresh = "carol.new@mivora.test";
        // Not proven yet: refused; another user's ID: refused.
        QCOMPARE(failure(api.updateAccount(s.chatToken, fresh, s.userID)), QStringLiteral("验证码不对"));
        // The signed-in user may change just their own account; naming another user's ID gives a
        // permission error and not a code error.
        QCOMPARE(failure(api.updateAccount(s.chatToken, fresh, demo::kAliceID)), QStringLiteral("没有这个权限"));
        // Account calls take the chat token. The IM token from the same sign-in is refused as if
        // the user were not signed in.
        QCOMPARE(failure(api.updateAccount(s.token, fresh, s.userID)), QStringLiteral("登录已失效，请重新登录"));
        // The change needs two proofs: a kCodeAccount code for the old address and a kCodeBind
        // code for the new one.
        QZ_AWAIT(api.sendVerifyCode(demo::kCarol, ChatApi::kCodeAccount));
        QZ_AWAIT(api.verifyCode(b.code(demo::kCarol, 2), demo::kCarol, ChatApi::kCodeAccount));
        QZ_AWAIT(api.sendVerifyCode(fresh, ChatApi::kCodeBind));
        // A wrong try leaves the mailed code usable, as the next check shows.
        QCOMPARE(failure(api.verifyCode("12", fresh, ChatApi::kCodeBind)), QStringLiteral("验证码不对"));
        QZ_AWAIT(api.verifyCode(b.code(fresh, 1), fresh, ChatApi::kCodeBind));
        // Proving again is allowed until the change spends the codes.
        QZ_AWAIT(api.verifyCode(b.code(fresh, 1), fresh, ChatApi::kCodeBind));
        // No code is passed here: the server goes by the two addresses proven just before, so
        // these checks have to come first.
        QZ_AWAIT(api.updateAccount(s.chatToken, " " + fresh, s.userID));
        QCOMPARE(QZ_AWAIT(api.login(fresh, demo::kCarolPassword)).userID, s.userID);
        // The account has moved, not been copied, so the old address is unknown from now on.
        QCOMPARE(failure(api.login(demo::kCarol, demo::kCarolPassword)), QStringLiteral("这个邮箱还没注册"));
        QCOMPARE(failure(api.verifyCode(b.code(fresh, 1), fresh, ChatApi::kCodeBind)), QStringLiteral("验证码已使用，请重新发送"));
    }

    void replyWithoutTokenSavesNothing() {
        Backend b;
        // This replaces the backend's sign-in handler with one that reports success but gives no
        // token.
        b.srv->route("POST", "/chat/account/login", dev::Auth::None, [](dev::Request&) { return dev::Reply::ok(Json::object({{"userID", "u1"}})); });
        QCOMPARE(failure(ChatApi().login("a@x.test", "pw")), QStringLiteral("服务器没有返回用户或令牌"));
        // The reply is checked before anything is stored, so a failed sign-in leaves no
        // half-filled session for resume to find.
        QVERIFY(!QZ_AWAIT(LocalStore::readSession("a@x.test")));
        // Here data is a list, not an object, which has its own message, apart from the one for
        // missing fields.
        b.srv->route("POST", "/chat/account/login", dev::Auth::None, [](dev::Request&) { return dev::Reply::ok(Json::array({1})); });
        QCOMPARE(failure(ChatApi().login("a@x.test", "pw")), QStringLiteral("服务器没有返回登录信息"));
        // Without qzSession the header value is emptied and an empty value saved.
        LocalStore::setSessionHeaderValue("stale");
        b.srv->route("POST", "/chat/account/login", dev::Auth::None,
                     [](dev::Request&) { return dev::Reply::ok(Json::object({{"userID", 7}, {"imToken", "t"}})); });
        // A numeric user ID is read as text, and the reply needs no chat token to be accepted. The
        // session keeps the email as typed, while the saved record is found under the trimmed,
        // lower-case form.
        const Session s = QZ_AWAIT(ChatApi().login(" A@x.test ", "pw"));
        QCOMPARE(s.userID, QStringLiteral("7"));
        QCOMPARE(s.email, QStringLiteral(" A@x.test "));
        // If "stale" were kept, later requests would carry a value that belongs to an earlier
        // sign-in.
        QVERIFY(LocalStore::sessionHeaderValue().isEmpty());
        QCOMPARE(QZ_AWAIT(LocalStore::readSession("a@x.test"))->qzSession, QString());
    }
};

namespace {
// A credential store that cannot write, as a locked or missing keyring.
class BrokenSecrets : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialError(QStringLiteral("no keyring"));
        // This line is not reached, but its co_return makes the function a coroutine. The
        // exception is therefore kept in the task and appears when it is awaited, not at the call.
        co_return;
    }
    QCoro::Task<void> remove(QString) override { co_return; }
};
} // namespace

class UnsavedSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    // The keyring fails: the sign-in still works for this run, and the user is told once.
    void signInKeptForThisRunAndToldOnce() {
        Backend b;
        // This comes after Backend, so the failing store is the one in use when login saves the
        // session.
        CredentialStore::setInstance(std::make_unique<BrokenSecrets>());
        // The notice is given once per process, so a sign-in in an earlier test could have used it
        // up already.
        ChatApi::resetUnsavedSessionNoticeForTesting();
        QStringList told;
        // The callback holds told by reference, so it must not be called after this test has
        // returned.
        ChatApi::setUnsavedSessionNotice([&told](const QString& text) { told << text; });
        for (int i = 0; i < 2; ++i) {
            // ignoreMessage covers a single message and fails the test if that message does not
            // come. Standing inside the loop, it demands a warning for each sign-in, although the
            // user is told once.
            QTest::ignoreMessage(QtWarningMsg, "mivora: the session was not saved: no keyring");
            const Session s = QZ_AWAIT(ChatApi().login(QString::fromLatin1(demo::kBob), QString::fromLatin1(demo::kBobPassword)));
            QVERIFY(!s.userID.isEmpty());
            QVERIFY(!s.token.isEmpty());
        }
        QCOMPARE(told, QStringList{QStringLiteral("登录信息没能保存在这台电脑上，下次启动需要重新登录")});
        ChatApi::resetUnsavedSessionNoticeForTesting();
    }
};

// Covers resume, which can reuse the saved session, sign in again with the password, or stop and
// wait for the user. Most tests tell these apart by the login count and by whether the token
// changed.
class ResumeTest : public QObject {
    Q_OBJECT
private:
    // The probe's IM route, when the IM module is not part of this build.
    static void ensureProbe(dev::TestServer& srv) {
        // A route that already exists is left alone, so the real handler is tested wherever there
        // is one.
        if (srv->hasRoute("POST", "/api/user/get_users_info")) return;
        srv->route("POST", "/api/user/get_users_info", dev::Auth::Im, [](dev::Request&) { return dev::Reply::ok(Json::object({{"usersInfo", Json::array()}})); });
    }

private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void reusesAFreshSessionForSevenDays() {
        // The clock is created before the backend, so the saved session is dated in fake time and
        // can be aged without waiting.
        FakeClock clock;
        Backend b;
        ensureProbe(b.srv);
        ChatApi api;
        const Session first = QZ_AWAIT(api.login(demo::kAlice, demo::kAlicePassword));
        const QString header = LocalStore::sessionHeaderValue();
        // The value is cleared as it would be in a new process, so the check below shows that
        // resume puts the saved one back.
        LocalStore::setSessionHeaderValue({});
        clock.advance(7LL * 24 * 3600 * 1000 - 3600 * 1000);  // 6 days 23 hours
        const Session resumed = QZ_AWAIT(api.resume(demo::kAlice, demo::kAlicePassword));
        QCOMPARE(resumed, first);
        QCOMPARE(b.logins(), 1);
        QCOMPARE(LocalStore::sessionHeaderValue(), header);
        QCOMPARE(b.srv->requestsTo("/api/user/get_users_info").last().headers.value("x-qz-session"), header.toUtf8());
        // The limit is exclusive: at 6 days 23 hours the session was reused, and at exactly 7 days
        // it is not. The successful resume an hour earlier did not restart the count.
        clock.advance(3600 * 1000);  // 7 days: signs in again
        const Session renewed = QZ_AWAIT(api.resume(demo::kAlice, demo::kAlicePassword));
        QCOMPARE(b.logins(), 2);
        QVERIFY(renewed.token != first.token);
        QCOMPARE(renewed.email, QString(demo::kAlice));
    }

    // Two signed-in accounts: the requests of each carry the session value of its own sign-in,
    // whichever signed in last; a dropped session's tokens fall back to the process-wide value.
    void sessionHeaderFollowsTheAccount() {
        Backend b;
        ensureProbe(b.srv);
        ChatApi api;
        const Session alice = QZ_AWAIT(api.login(demo::kAlice, demo::kAlicePassword));
        const QByteArray aliceValue = LocalStore::sessionHeaderValue().toUtf8();
        // Bob signs in second, so the process-wide value is now his. Alice's requests can be right
        // just by looking the value up by her token.
        const Session bob = QZ_AWAIT(api.login(demo::kBob, demo::kBobPassword));
        const QByteArray bobValue = LocalStore::sessionHeaderValue().toUtf8();
        QVERIFY(!aliceValue.isEmpty() && !bobValue.isEmpty() && aliceValue != bobValue);

        // The value the request with this token carried.
        auto sent = [&b](const Session& s) {
            qz::Json body = qz::Json::object();
            body["userIDs"] = qz::Json::array({s.userID.toStdString()});
            qz::test::await(ChatApi::post(Endpoints::im("/user/get_users_info"), std::move(body), s.token));
            const auto last = b.srv->requestsTo("/api/user/get_users_info").last();
            // A missing header is reported as "(none)", so it cannot be mistaken for one sent
            // empty.
            return last.headers.contains("x-qz-session") ? last.headers.value("x-qz-session") : QByteArray("(none)");
        };
        QCOMPARE(sent(alice), aliceValue);
        QCOMPARE(sent(bob), bobValue);
        QZ_AWAIT(LocalStore::dropSession(demo::kBob));
        // Bob's token no longer leads to a saved session, and the fallback has no value either, so
        // no header is sent. Alice's is unaffected.
        QCOMPARE(sent(bob), QByteArray("(none)"));
        QCOMPARE(sent(alice), aliceValue);
    }

    // The rows give different reasons why the saved session cannot be used; each must end in one
    // new sign-in and the same user.
    void signsInAgain_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("no saved session") << "none";
        QTest::newRow("token of another platform") << "platform";
        QTest::newRow("rejected probe") << "refused";
        QTest::newRow("expired token") << "expired";
        QTest::newRow("probe slower than 8 s") << "slow";
    }
    void signsInAgain() {
        QFETCH(QString, why);
        FakeClock clock;
        Backend b;
        ensureProbe(b.srv);
        ChatApi api;
        const Session first = QZ_AWAIT(api.login(demo::kBob, demo::kBobPassword));
        if (why == "none") QZ_AWAIT(LocalStore::dropSession(demo::kBob));
        // The saved token is replaced by one for platform 3, where the client's own tokens carry
        // 5.
        if (why == "platform")
            QZ_AWAIT(LocalStore::saveSession(demo::kBob, first.chatToken, b.srv.signInToken(demo::kBob, 3), "", first.userID));
        // A server error says nothing about another device, so it leads to a new sign-in and not
        // to the waiting state in kickedSessionWaitsForItsUser.
        if (why == "refused") b.srv->setFault("/api/user/get_users_info", dev::Fault::error(500));
        // The replacement token lives for 1000 ms and the clock then moves 2000 ms, so it has
        // expired while the session itself is still fresh.
        if (why == "expired")
            QZ_AWAIT(LocalStore::saveSession(demo::kBob, first.chatToken, b.srv.signInToken(demo::kBob, 5, 1000), "", first.userID));
        if (why == "expired") clock.advance(2000);
        if (why == "slow") b.srv->setFault("/api/user/get_users_info", dev::Fault::delay(60000));
        bool done = false;
        std::optional<Session> got;
        // The lambda captures nothing and takes pointers instead: captures live in the lambda
        // object, not in the coroutine, whereas parameters are copied into its frame. The
        // variables pointed to stay alive until the end of the test.
        auto run = [](ChatApi* a, std::optional<Session>* out, bool* flag) -> QCoro::Task<void> {
            const QString email = QString::fromLatin1(demo::kBob);
            const QString password = QString::fromLatin1(demo::kBobPassword);
            *out = co_await a->resume(email, password);
            *flag = true;
        };
        auto task = run(&api, &got, &done);
        if (why == "slow") {
            // The probe has to reach the server before the clock moves; otherwise the 8 seconds
            // could be skipped before the wait has begun.
            QVERIFY(qz::test::waitUntil([&] { return !b.srv->requestsTo("/api/user/get_users_info").isEmpty(); }));
            // At 7999 ms the resume must still be waiting, with one login so far. One more
            // millisecond reaches 8000 and lets it sign in.
            clock.advance(7999);
            QCoreApplication::processEvents();
            QCOMPARE(b.logins(), 1);
            clock.advance(1);
        }
        QVERIFY(qz::test::waitUntil([&] { return done; }));
        // One login is from the start of the test and one from the resume, so the fallback happens
        // once and is not repeated.
        QCOMPARE(b.logins(), 2);
        QCOMPARE(got->userID, first.userID);
        QVERIFY(got->token != first.token);
    }

    // A saved session whose token the server refuses as kicked: another computer of this kind
    // signed in since. The resume signs nothing in (that would end the other computer's sign-in)
    // and marks the saved account as waiting for its user, a mark that outlives the process; only
    // the user's own sign-in, saved again, clears it.
    void kickedSessionWaitsForItsUser_data() {
        QTest::addColumn<bool>("old");
        QTest::newRow("a fresh session") << false;
        QTest::newRow("a session 8 days old") << true;
    }
    void kickedSessionWaitsForItsUser() {
        QFETCH(bool, old);
        FakeClock clock;
        Backend b;
        ensureProbe(b.srv);
        // Refusal marks are held for the whole process, so one left by an earlier row for the same
        // account would decide the outcome here.
        TokenRefusals::resetForTesting();
        ChatApi api;
        const QString email = QString::fromLatin1(demo::kBob);
        const QString password = QString::fromLatin1(demo::kBobPassword);
        const Session first = QZ_AWAIT(api.login(email, password));
        // An empty result means the account was saved without an error.
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(SavedAccount{.email = email, .password = password, .userID = first.userID})), std::nullopt);
        // Just the IM tokens of platform 5 are ended, as a sign-in on another computer of this
        // kind would do.
        b.srv->revokeTokens(first.userID, 5, dev::TokenKind::Im);
        // Past 7 days a session is normally replaced by a new sign-in. This row shows that age
        // alone must not lead to that when the token was kicked.
        if (old) clock.advance(8LL * 24 * 3600 * 1000);
        // True just for the kicked code together with its message; a resume that succeeds gives
        // false, so both mistakes fail the check.
        const auto resumeFails = [&] {
            try {
                QZ_AWAIT(api.resume(email, password));
            } catch (const ChatApiException& e) {
                return e.serverCode() == TokenRefusals::kKickedCode && e.message() == QStringLiteral("这个账号已在其他设备登录");
            }
            return false;
        };
        QVERIFY(resumeFails());
        QCOMPARE(b.logins(), 1);
        // The mark may be stored a little after resume has failed, so the test waits for it
        // instead of reading it at once.
        QVERIFY(qz::test::waitUntil([&] { return LocalStore::signInNeeded(email); }));

        // A new process: the mark is read back with the saved account; nothing is sent at all.
        LocalStore::resetForTesting();
        TokenRefusals::resetForTesting();
        // The whole log is counted, not just the logins, so even a probe would be noticed.
        const qsizetype sent = b.srv->requestLog().size();
        QVERIFY(resumeFails());
        QCOMPARE(b.srv->requestLog().size(), sent);
        // The address is given in upper case to show that the mark is found without regard to
        // case.
        QCOMPARE(TokenRefusals::signInNeeded(email.toUpper()), TokenEnd::kicked);
        const QList<SavedAccount> saved = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved[0].signInNeeded);
        // The password stays saved: the account is waiting, not forgotten.
        QCOMPARE(saved[0].password, password);

        // The user signs in: saved again, the account is live.
        const Session again = QZ_AWAIT(api.login(email, password));
        // Saving the account after the user's own sign-in clears the mark in both LocalStore and
        // TokenRefusals, as the next two checks show.
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(SavedAccount{.email = email, .password = password, .userID = again.userID})), std::nullopt);
        QVERIFY(!LocalStore::signInNeeded(email));
        QCOMPARE(TokenRefusals::signInNeeded(email), TokenEnd::none);
        // The session is reused unchanged, so the count stays at 2: the first sign-in and the
        // user's own.
        QCOMPARE(QZ_AWAIT(api.resume(email, password)), again);
        QCOMPARE(b.logins(), 2);
    }

    // A password reset ends the tokens the same way: the saved password (the new one, when the
    // change was made here) signs in, and nothing waits for the user.
    void resetSessionSignsInAgain() {
        FakeClock clock;
        Backend b;
        ensureProbe(b.srv);
        TokenRefusals::resetForTesting();
        ChatApi api;
        const QString email = QString::fromLatin1(demo::kBob);
        const QString password = QString::fromLatin1(demo::kBobPassword);
        const Session first = QZ_AWAIT(api.login(email, password));
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(SavedAccount{.email = email, .password = password, .userID = first.userID})), std::nullopt);
        // The second in between puts the reset clearly after the sign-in, which is what sets it
        // apart from a kick.
        clock.advance(1000);
        dev::svc::noteReset(b.srv.server(), first.userID, qz::Clock::now());
        // With no platform given, the revocation is wider than in the kicked test. Together with
        // the reset noted above, it tells the client that the saved password may be tried.
        b.srv->revokeTokens(first.userID);
        const Session again = QZ_AWAIT(api.resume(email, password));
        QVERIFY(again.token != first.token);
        QCOMPARE(b.logins(), 2);
        QCOMPARE(TokenRefusals::signInNeeded(email), TokenEnd::none);
        QVERIFY(!LocalStore::signInNeeded(email));
    }

    // The reset time is the server's: it is set against the sign-in's time on the server's clock,
    // whichever way this computer's clock is off. Ahead, a reset after the sign-in still signs in
    // with the saved password; behind, a kick after a reset that came before the sign-in still
    // waits for the user (a sign-in would take the account back from the other computer).
    void resetIsReadOnTheServersClock_data() {
        QTest::addColumn<qint64>("serverAhead");   // the server's clock minus this computer's
        QTest::addColumn<bool>("resetAfter");      // else: a reset before the sign-in, then a kick
        QTest::addColumn<bool>("oldRecord");       // the record has no server time of its own
        QTest::newRow("computer 10 min ahead, reset after") << qint64(-600000) << true << false;
        QTest::newRow("computer 10 min behind, kicked") << qint64(600000) << false << false;
        QTest::newRow("computer ahead, reset after, older record") << qint64(-600000) << true << true;
        QTest::newRow("computer behind, kicked, older record") << qint64(600000) << false << true;
    }
    void resetIsReadOnTheServersClock() {
        QFETCH(qint64, serverAhead);
        QFETCH(bool, resetAfter);
        QFETCH(bool, oldRecord);
        FakeClock clock;
        Backend b;
        ensureProbe(b.srv);
        TokenRefusals::resetForTesting();
        // The offset is set before the sign-in, so the saved session already records a server time
        // that differs from the local one.
        b.srv->setClockOffset(serverAhead);
        ChatApi api;
        const QString email = QString::fromLatin1(demo::kBob);
        const QString password = QString::fromLatin1(demo::kBobPassword);
        const QString uid = b.srv.userID(email);
        if (!resetAfter) {
            // Say the computer is 600 s behind and it is T there: the reset is noted at T+600 on
            // the server, and the sign-in follows at T+5 locally, T+605 on the server. Against the
            // local time the reset would seem 595 s later than the sign-in; on the server's clock
            // it is 5 s earlier, so the refusal is a kick.
            dev::svc::noteReset(b.srv.server(), uid, b.srv->now());
            clock.advance(5000);
        }
        const Session first = QZ_AWAIT(api.login(email, password));
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(SavedAccount{.email = email, .password = password, .userID = first.userID})), std::nullopt);
        if (oldRecord) {
            // As an earlier version wrote it, and a new process that has heard no reply yet.
            const QString key = LocalStore::sessionKey(email);
            Json o = *parseJson(*b.box.prefs().getString(key));
            // This makes sure the field was there, since erasing a missing key would pass
            // unnoticed and the row would test nothing.
            QVERIFY(o.contains("serverAt"));
            o.erase("serverAt");
            b.box.prefs().setString(key, toJsonText(o));
            // This drops what is held in memory, so resume has to read the record just rewritten.
            LocalStore::resetForTesting();
        }
        clock.advance(5000);
        if (resetAfter) {
            // The opposite case, with the computer 600 s ahead: sign-in at T locally is T-600 on
            // the server, and the reset comes at T-595. Set against T it would look older than the
            // sign-in and be taken for a kick; on the server's clock it is 5 s newer, so the
            // password is used.
            dev::svc::noteReset(b.srv.server(), uid, b.srv->now());
            b.srv->revokeTokens(uid);
        } else {
            b.srv->revokeTokens(uid, 5, dev::TokenKind::Im);
        }
        // Exactly one of these two is filled: the session when resume succeeds, the code when it
        // is refused.
        std::optional<Session> again;
        std::optional<int> code;
        try {
            again = QZ_AWAIT(api.resume(email, password));
        } catch (const ChatApiException& e) {
            code = e.serverCode();
        }
        if (resetAfter) {
            QVERIFY(again && again->token != first.token);
            QCOMPARE(b.logins(), 2);
            QCOMPARE(TokenRefusals::signInNeeded(email), TokenEnd::none);
        } else {
            QCOMPARE(code, std::optional<int>(TokenRefusals::kKickedCode));
            // The refused resume sent no sign-in of its own, so the other computer keeps its
            // session.
            QCOMPARE(b.logins(), 1);
            QCOMPARE(TokenRefusals::signInNeeded(email), TokenEnd::kicked);
        }
    }

    void tokenPlatform_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expected");  // -1: none
        QTest::newRow("PlatformID") << tokenWith(R"({"UserID":"1","PlatformID":5})") << 5LL;
        QTest::newRow("platformID") << tokenWith(R"({"platformID":3})") << 3LL;
        QTest::newRow("as text") << tokenWith(R"({"PlatformID":"7"})") << 7LL;
        // 5.5 is not cut to 5 here, unlike the numbers in channel posts, because a wrong platform
        // would change whether a session is reused.
        QTest::newRow("real is no whole number") << tokenWith(R"({"PlatformID":5.5})") << -1LL;
        // This payload is 17 bytes, which makes 23 Base64 characters, so one "=" has to be put
        // back before decoding.
        QTest::newRow("padding added") << tokenWith(R"({"PlatformID":10})") << 10LL;
        // A token needs three parts; this row and the next two fail at the splitting, decoding and
        // parsing steps in turn.
        QTest::newRow("two parts") << "a.b" << -1LL;
        QTest::newRow("not base64") << "a.%%%.c" << -1LL;
        QTest::newRow("not json") << tokenWith("hello") << -1LL;
        QTest::newRow("missing") << tokenWith("{}") << -1LL;
    }
    void tokenPlatform() {
        QFETCH(QString, token);
        QFETCH(qint64, expected);
        // An unreadable token gives an empty result rather than an exception, and -1 stands for
        // that in the table.
        QCOMPARE(ChatApi::tokenPlatform(token).value_or(-1), expected);
    }
};

QZ_TEST(AccountApiTest)
QZ_TEST(UnsavedSessionTest)
QZ_TEST(ResumeTest)
#include "chat_api_test.moc"
