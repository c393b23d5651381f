// Password reset, password change (the keyring entry follows) and the two-step e-mail change,
// driven with clicks and keys against the loopback backend; the security list's lock row.

#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

#include "account/app_lock.h"
#include "accountviews/auth_account_pages.h"
#include "accountviews/auth_page.h"
#include "accountviews/auth_verify_code.h"
#include "auth_fixture.h"
#include "chat/home_account.h"
#include "front/home_session.h"
#include "front/navigation.h"
#include "home/home_page.h"
#include "home/settings_pane.h"
#include "server/credential_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

Session signedIn(const QString& email, const QString& password, const QString& nickname = {}, qint64 unread = 0) {
    ChatApi api;
    const Session s = await(api.login(email, password));
    SavedAccount a;
    a.email = email;
    a.password = password;
    a.userID = s.userID;
    a.nickname = nickname;
    a.unread = unread;
    await(LocalStore::saveAccount(a));
    return s;
}

template <typename P> P* topAs(AuthBackend& b) { return qobject_cast<P*>(b.top()); }

} // namespace

class AuthAccountPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installAuthHooks(); }
    void cleanup() {
        qzApplyLang(QzLang::zh);
        AppLock::resetForTesting();
    }

    void resetPassword_data() { langColumn(); }
    void resetPassword() {
        QFETCH(QString, lang);
        qzApplyLang(qzLangFromName(lang));
        AuthBackend b;
        AuthPage* signIn = b.show(new AuthPage(false));
        QVERIFY(waitUntil([&] { return !signIn->booting(); }));
        click(signIn->forgotButton());
        auto* page = topAs<ResetPasswordPage>(b);
        QVERIFY(page);
        QCOMPARE(page->findChild<KxPageBar*>()->title(), L(QStringLiteral("找回密码")));

        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->error().has_value(); }));
        QCOMPARE(*page->error(), L(QStringLiteral("请填写邮箱")));
        QVERIFY(page->codeRow()->sendButton()->isEnabled());

        type(page->emailField(), demo::kCarol);
        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->info().has_value() && !page->error(); }));
        QCOMPARE(*page->info(), L(QStringLiteral("验证码已发到 %s"), QString::fromLatin1(demo::kCarol)));
        type(page->codeRow()->field(), b.code(demo::kCarol, 2));
        type(page->passwordField(), QStringLiteral("12345"));
        click(page->mainButton());
        QCOMPARE(page->noticeText(), L(QStringLiteral("新密码至少 6 位")));
        QVERIFY(b.srv->requestsTo("/chat/account/password/reset").isEmpty());

        type(page->passwordField(), QStringLiteral("carol-new1"));
        click(page->mainButton());
        QVERIFY(waitUntil([&] { return b.top() == signIn; }));
        QCOMPARE(centerToastText(), L(QStringLiteral("密码已重置，请用新密码登录")));
        type(signIn->emailField(), demo::kCarol);
        type(signIn->passwordField(), QStringLiteral("carol-new1"));
        click(signIn->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return b.top() && b.top()->objectName() == QLatin1String("HomePage"); }));
    }

    void wrongCodeKeepsTheForm() {
        AuthBackend b;
        auto* page = b.show(new ResetPasswordPage);
        type(page->emailField(), demo::kCarol);
        type(page->codeRow()->field(), QStringLiteral("000000"));
        type(page->passwordField(), QStringLiteral("carol-new1"));
        click(page->mainButton());
        QVERIFY(waitUntil([&] { return page->error().has_value() && !page->busy(); }));
        QCOMPARE(*page->error(), L(QStringLiteral("验证码不对")));
        QCOMPARE(page->passwordField()->text(), QStringLiteral("carol-new1"));
        QCOMPARE(b.top(), page);
    }

    // With the real keyring: the remembered password follows a change, and the next silent sign-in
    // uses it.
    void changePasswordUpdatesTheKeyring() {
        AuthBackend b(false);
        signedIn(demo::kBob, demo::kBobPassword);
        QCOMPARE(*await(CredentialStore::instance().read(QString::fromLatin1(demo::kBob))), QString::fromLatin1(demo::kBobPassword));
        const auto bobLogin = await(LocalStore::readLogin());
        b.show(new AuthPage(false));
        QVERIFY(waitUntil([&] { return topAs<HomePage>(b) != nullptr; }));
        // The home's remote start-up done: its first pulls would fail on the tokens the change voids.
        QVERIFY(waitUntil([&] { return topAs<HomePage>(b)->homeSession()->polling(); }, 15000));
        // What the home screen learns over time: the profile (the reload keeps the server's
        // nickname in the saved account) and the unread count.
        HomeSession* home = topAs<HomePage>(b)->homeSession();
        QVERIFY(waitUntil([&] { return !home->account().accounts().isEmpty(); }));
        await(home->social().updateProfile(QString(), QStringLiteral("Bobby")));
        await(LocalStore::rememberProfile(QString::fromLatin1(demo::kBob), QString(), QStringLiteral("Bobby"), QString::fromLatin1(demo::kBobID)));
        await(LocalStore::setUnread(QString::fromLatin1(demo::kBob), 4));
        // The account entries are on the settings tab.
        topAs<HomePage>(b)->homeSession()->nav().selectTab(2);
        QVERIFY(waitUntil([&] { return topAs<HomePage>(b)->settingsPane()->tile(Navigation::SettingsSection::security)->isVisible(); }));
        HomePage* homePage = topAs<HomePage>(b);
        click(homePage->settingsPane()->tile(Navigation::SettingsSection::security));
        // A wide window: the page opens in the home screen's right pane.
        AccountSecurityPage* security = nullptr;
        QVERIFY(waitUntil([&] {
            SettingsDetail* d = homePage->detail();
            security = d ? qobject_cast<AccountSecurityPage*>(d->child()) : nullptr;
            return security != nullptr;
        }));
        QCOMPARE(security->emailRow()->subtitle(), QString::fromLatin1(demo::kBob));
        click(security->passwordRow());
        // It opens in the same pane, on the pane's own navigator; the list stays beside it.
        SettingsDetail* detail = homePage->detail();
        auto* page = qobject_cast<ChangePasswordPage*>(detail->navigator()->top());
        QVERIFY(page);
        QVERIFY(topAs<HomePage>(b));
        QVERIFY(waitUntil([&] { return page->isVisible(); }));
        const QRect pane(detail->mapTo(homePage, QPoint(0, 0)), detail->size());
        QCOMPARE(QRect(page->mapTo(homePage, QPoint(0, 0)), page->size()), pane);
        QVERIFY(pane.left() > 0);
        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return !b.code(demo::kBob, 2).isEmpty(); }));
        type(page->codeRow()->field(), b.code(demo::kBob, 2));
        type(page->passwordField(), QStringLiteral("bob-new-99"));
        click(page->mainButton());
        QVERIFY(waitUntil([&] { return detail->navigator()->top() == security; }));
        QCOMPARE(b.top(), homePage);
        QCOMPARE(centerToastText(), L(QStringLiteral("密码已修改")));
        QCOMPARE(*await(CredentialStore::instance().read(QString::fromLatin1(demo::kBob))), QStringLiteral("bob-new-99"));
        const SavedAccount saved = *await(LocalStore::readActive());
        QCOMPARE(saved.nickname, QStringLiteral("Bobby"));
        QCOMPARE(saved.unread, 0);

        // The reset ended the old sessions: the next start signs in afresh with the new password.
        // The home still running may renew its voided session with the kept password meanwhile
        // (a slow machine gets its poll in), so the start may find that session fresh: at least
        // one sign-in, and the newest with the new password. A next start has no home running
        // beside it, so the old one ends first: its renewal, coming after the start's sign-in,
        // would end that session in turn (one sign-in per platform).
        const int logins = b.srv->requestsTo("/chat/account/login").size();
        const QPointer<HomePage> oldHome = homePage;
        b.show(new QWidget);
        QVERIFY(waitUntil([&] { return oldHome.isNull(); }));
        b.show(new AuthPage(false));
        QVERIFY(waitUntil([&] { return topAs<HomePage>(b) != nullptr; }));
        QVERIFY(b.srv->requestsTo("/chat/account/login").size() > logins);
        QCOMPARE(b.srv->requestsTo("/chat/account/login").last().json()["password"].get<std::string>(), std::string("bob-new-99"));
        Q_UNUSED(bobLogin);
        await(LocalStore::forgetEverything());
    }

    void changeEmailInTwoSteps_data() { langColumn(); }
    void changeEmailInTwoSteps() {
        QFETCH(QString, lang);
        qzApplyLang(qzLangFromName(lang));
        AuthBackend b;
        signedIn(demo::kCarol, demo::kCarolPassword);
        const Session alice = signedIn(demo::kAlice, demo::kAlicePassword, QStringLiteral("Al"), 3);
        // The security page opened over another page, as the home screen opens it.
        QWidget* opener = b.show(new QWidget);
        std::optional<std::optional<QString>> changed;
        auto running = collect(openAccountSecurity(alice), &changed);
        auto* security = topAs<AccountSecurityPage>(b);
        QVERIFY(security);
        click(security->emailRow());
        auto* page = topAs<ChangeEmailPage>(b);
        QVERIFY(page);
        QCOMPARE(page->mainButton()->text(), L(QStringLiteral("验证当前邮箱")));
        QVERIFY(!page->newEmailField()->isVisible());

        // Step one: the current address.
        type(page->currentCodeRow()->field(), QStringLiteral("111111"));
        click(page->mainButton());
        QVERIFY(waitUntil([&] { return page->error().has_value() && !page->busy(); }));
        QVERIFY(!page->currentOk());
        click(page->currentCodeRow()->sendButton());
        QVERIFY(waitUntil([&] { return !b.code(demo::kAlice, 2).isEmpty() && page->info().has_value(); }));
        type(page->currentCodeRow()->field(), b.code(demo::kAlice, 2));
        click(page->mainButton());
        QVERIFY(waitUntil([&] { return page->currentOk(); }));
        QCOMPARE(page->noticeText(), L(QStringLiteral("当前邮箱已验证，请验证新邮箱")));
        QCOMPARE(page->mainButton()->text(), L(QStringLiteral("绑定新邮箱")));
        QVERIFY(page->newEmailField()->isVisible());
        QVERIFY(!page->currentCodeRow()->isVisible());

        // Step two: the new address, with the page's own checks first. The code-send log spaces
        // requests 60 s apart on the whole device; let that pass for this test.
        b.box.prefs().remove("mivora.code.sends.device");
        QVERIFY(waitUntil([&] { return page->newCodeRow()->sendButton()->isEnabled(); }));
        type(page->newEmailField(), QStringLiteral("alice.mivora.test"));
        click(page->newCodeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->error() == L(QStringLiteral("请填写新邮箱")); }));
        type(page->newEmailField(), demo::kAlice);
        click(page->newCodeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->error() == L(QStringLiteral("新邮箱不能和当前邮箱相同")); }));
        const QString fresh = QStringLiteral("alice.new@mivora.test");
        type(page->newEmailField(), fresh);
        click(page->newCodeRow()->sendButton());
        QVERIFY(waitUntil([&] { return !b.code(fresh, 1).isEmpty() && page->info().has_value(); }));
        type(page->newCodeRow()->field(), b.code(fresh, 1));
        click(page->mainButton());
        // The new address comes back through the security page, which closes with it.
        QVERIFY(waitUntil([&] { return changed.has_value(); }));
        QCOMPARE(*changed, std::optional<QString>(fresh));
        QCOMPARE(b.top(), opener);

        const QList<SavedAccount> saved = await(LocalStore::readAccounts());
        QCOMPARE(saved.size(), 2);
        const SavedAccount moved = *await(LocalStore::readActive());
        QCOMPARE(moved.email, fresh);
        QCOMPARE(moved.password, QString::fromLatin1(demo::kAlicePassword));
        QCOMPARE(moved.nickname, QStringLiteral("Al"));
        QCOMPARE(moved.unread, 3);
        QCOMPARE(moved.userID, alice.userID);
        QVERIFY(!await(LocalStore::readSession(QString::fromLatin1(demo::kAlice))).has_value());
        // The server moved the account: it signs in under the new address.
        ChatApi api;
        QCOMPARE(await(api.login(fresh, QString::fromLatin1(demo::kAlicePassword))).userID, alice.userID);
    }

    void lockRowFollowsTheLock() {
        AuthBackend b;
        await(AppLock::instance().load());
        auto* page = b.show(new AccountSecurityPage(Session{"1", "t", "c", "x@mivora.test"}));
        QCOMPARE(page->lockRow()->subtitle(), L(QStringLiteral("打开 Mivora 时需要输入密码")));
        await(AppLock::instance().setPasscode(QStringLiteral("1357")));
        QCOMPARE(page->lockRow()->subtitle(), L(QStringLiteral("已开启 · %s"), L(QStringLiteral("离开 1 分钟后"))));
        await(AppLock::instance().turnOff());
        QCOMPARE(page->lockRow()->subtitle(), L(QStringLiteral("打开 Mivora 时需要输入密码")));
    }
};

QZ_TEST(AuthAccountPagesTest)

#include "auth_account_pages_test.moc"
