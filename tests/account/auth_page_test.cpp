// The sign-in page driven with clicks and keys against the loopback backend: registration with a
// mailed code, the new-device code sheet, failures and their texts, the account limit, the silent
// sign-in of the remembered account and the language menu.

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

#include <nlohmann/json.hpp>

#include "accountviews/app_update_views.h"
#include "accountviews/auth_page.h"
#include "accountviews/auth_parts.h"
#include "accountviews/auth_verify_code.h"
#include "account/terms_gate.h"
#include "auth_fixture.h"
#include "front/navigation.h"
#include "clock.h"
#include "home/home_page.h"
#include "home/settings_pane.h"
#include "shell/main.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "kit/qz_logo.h"
#include "terms_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

bool hasChinese(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

void applyLang(const QString& name) { qzApplyLang(qzLangFromName(name)); }

bool homeShown(AuthBackend& b) { return b.top() && b.top()->objectName() == QLatin1String("HomePage"); }

AuthPage* shownForm(AuthBackend& b, bool addAccount = false) {
    auto* page = b.show(new AuthPage(addAccount));
    if (!waitUntil([&] { return !page->booting(); })) return nullptr;
    return page;
}

// Saves an account as an earlier sign-in would have.
void remember(const QString& email, const QString& password, const QString& userID = {}) {
    SavedAccount a;
    a.email = email;
    a.password = password;
    a.userID = userID;
    QCOMPARE(await(LocalStore::saveAccount(a)), std::optional<QString>());
}

// The start's update check, held open until released; it then answers `required`.
struct HeldStartCheck {
    static inline bool released = false;
    static inline bool required = false;
    static inline int polls = 0;
    static QCoro::Task<std::optional<AppUpdateInfo>> run() {
        while (!released) {
            ++polls;
            co_await Clock::sleep(5);
        }
        if (!required) co_return std::nullopt;
        co_return AppUpdateInfo{QStringLiteral("9.0.0"), true, QString()};
    }
    // The start-up's check for one test, held until released; the guard takes it out again.
    [[nodiscard]] static auto install(bool requiredUpdate) {
        released = false;
        required = requiredUpdate;
        polls = 0;
        AppUpdate::setCheckForTesting(&run);
        return qScopeGuard([] {
            AppUpdate::setCheckForTesting({});
            AppUpdate::resetForTesting();
        });
    }
};

// The app started in a shown view, as the host starts it.
MivoraApp* startIn(QWidget& view) {
    view.resize(900, 700);
    view.show();
    return await(mivoraMain(&view));
}

} // namespace

class AuthPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installAuthHooks(); }
    void cleanup() { qzApplyLang(QzLang::zh); }

    void registerWithMailedCode_data() { langColumn(); }
    void registerWithMailedCode() {
        QFETCH(QString, lang);
        applyLang(lang);
        AuthBackend b;
        b.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.window.get()));
        AuthPage* page = shownForm(b);
        QVERIFY(page);
        QCOMPARE(page->mainButton()->text(), L(QStringLiteral("登录")));
        click(page->modeSwitch());
        QVERIFY(page->registerMode());
        QCOMPARE(page->mainButton()->text(), L(QStringLiteral("创建账号")));
        QVERIFY(page->nicknameField()->isVisible());
        QVERIFY(!page->forgotButton()->isVisible());

        // Without a code the page refuses before asking the server.
        const QString email = QStringLiteral("new.person@mivora.test");
        type(page->emailField(), QStringLiteral(" new.person @mivora.test"));  // blanks are filtered out
        QCOMPARE(page->emailField()->text(), email);
        type(page->passwordField(), QStringLiteral("secret12"));
        type(page->nicknameField(), QStringLiteral("Newt"));
        click(page->mainButton());
        QCOMPARE(page->noticeText(), L(QStringLiteral("请先获取邮箱里的验证码")));

        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->info().has_value(); }));
        QCOMPARE(*page->info(), L(QStringLiteral("验证码已发到 %s"), email));
        QVERIFY(page->codeRow()->left() > 0);
        QVERIFY(!page->codeRow()->sendButton()->isEnabled());
        const QString code = b.code(email, 1);
        QCOMPARE(code.size(), 6);
        // The keys are in the code field after the send, and Enter there creates the account.
        QCOMPARE(QApplication::focusWidget(), page->codeRow()->field());
        QTest::keyClicks(QApplication::focusWidget(), code);
        QCOMPARE(page->codeRow()->code(), code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return homeShown(b); }));
        auto* home = qobject_cast<HomePage*>(b.top());
        QVERIFY(home->freshSignIn());
        QCOMPARE(home->session().email, email);

        const auto sent = b.srv->requestsTo("/chat/account/register").last().json();
        QCOMPARE(sent["user"]["nickname"].get<std::string>(), std::string("Newt"));
        const QList<SavedAccount> saved = await(LocalStore::readAccounts());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].email, email);
        QCOMPARE(saved[0].password, QStringLiteral("secret12"));
        QCOMPARE(saved[0].nickname, QStringLiteral("Newt"));
        QCOMPARE(saved[0].userID, home->session().userID);
        QCOMPARE(b.box.secrets()->entries().value(email), QStringLiteral("secret12"));
    }

    void emptyNicknameRegistersTheAddress() {
        AuthBackend b;
        // The home page is a bare widget here: a real one starts a session that soon stores the
        // server's profile, whose nickname is the address, over what the sign-in page saved.
        setHomePageMaker([](const Session&, bool, QWidget* parent) -> QWidget* {
            auto* home = new QWidget(parent);
            home->setObjectName(QStringLiteral("HomePage"));
            return home;
        });
        AuthPage* page = shownForm(b);
        click(page->modeSwitch());
        const QString email = QStringLiteral("quiet@mivora.test");
        type(page->emailField(), email);
        type(page->passwordField(), QStringLiteral("      "));  // six spaces: never trimmed
        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return !b.code(email, 1).isEmpty(); }));
        type(page->codeRow()->field(), b.code(email, 1));
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return homeShown(b); }));
        QCOMPARE(b.srv->requestsTo("/chat/account/register").last().json()["user"]["nickname"].get<std::string>(), email.toStdString());
        QCOMPARE(await(LocalStore::readAccounts()).value(0).nickname, QString());
    }

    void formChecks_data() {
        QTest::addColumn<bool>("reg");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << false << "" << "secret12" << "请填写邮箱和密码";
        QTest::newRow("no at") << false << "alice.mivora.test" << "secret12" << "请填写正确的邮箱";
        QTest::newRow("short password, registration") << true << "x@y" << "12345" << "PW";
    }
    void formChecks() {
        QFETCH(bool, reg);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, notice);
        AuthBackend b;
        AuthPage* page = shownForm(b);
        if (reg) click(page->modeSwitch());
        type(page->emailField(), email);
        type(page->passwordField(), password);
        click(page->mainButton());
        const QString expected = notice == QLatin1String("PW") ? *passwordProblem(password) : L(notice);
        QCOMPARE(page->noticeText(), expected);
        QVERIFY(b.srv->requestsTo("/chat/account/").isEmpty());
        // The mode switch clears the notice and keeps what was typed.
        click(page->modeSwitch());
        QCOMPARE(page->noticeText(), QString());
        QCOMPARE(page->emailField()->text(), email);
    }

    void newDeviceSheetCancelledThenAnswered_data() { langColumn(); }
    void newDeviceSheetCancelledThenAnswered() {
        QFETCH(QString, lang);
        applyLang(lang);
        AuthBackend b;
        b.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.window.get()));
        b.trustOtherDevice(demo::kAlice, demo::kAlicePassword);
        AuthPage* page = shownForm(b);
        type(page->emailField(), demo::kAlice);
        type(page->passwordField(), demo::kAlicePassword);
        // Time stands still after the sheet has faded in: the cancelled sheet is still fading out,
        // under the same name, when the next one opens (as on a slow machine), and the steps after
        // that must reach the new one.
        auto clock = std::make_unique<FakeClock>();
        QTest::keyClick(page->passwordField(), Qt::Key_Return);  // Enter signs in
        answerTerms(b.window.get());
        KxDialog* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = dialogNamed(b.window.get(), "NewDeviceCodeSheet")) != nullptr; }));
        clock->advance(1000);
        QVERIFY(!page->busy());  // the spinner makes way for the sheet
        // A click beside the sheet leaves it open.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(sheet->isVisible());
        const QPointer<KxDialog> cancelled = sheet;
        click(buttonLabelled(sheet, L(QStringLiteral("取消"))));
        QVERIFY(waitUntil([&] { return page->error().has_value() && !page->busy(); }));
        QCOMPARE(*page->error(), L(QStringLiteral("这台设备第一次登录这个账号，需要邮箱验证码。")));

        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return (sheet = dialogNamed(b.window.get(), "NewDeviceCodeSheet")) != nullptr; }));
        QVERIFY(cancelled && cancelled->isVisible());
        QVERIFY(sheet != cancelled);
        clock.reset();
        auto* row = sheet->findChild<VerifyCodeRow*>();
        QVERIFY(row);
        // Fewer than 4 digits are refused in the sheet.
        type(row->field(), QStringLiteral("123"));
        click(buttonLabelled(sheet, L(QStringLiteral("确认"))));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("NewDeviceSheetLine"))->text(), L(QStringLiteral("请先获取邮箱里的验证码")));
        click(row->sendButton());
        QVERIFY(waitUntil([&] { return !b.code(demo::kAlice, 2).isEmpty(); }));
        // The keys are in the code field once the code is on its way.
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == row->field(); }));
        QVERIFY(waitUntil([&] {
            return sheet->findChild<QLabel*>(QStringLiteral("NewDeviceSheetLine"))->text() ==
                   L(QStringLiteral("验证码已发到 %s"), QString::fromLatin1(demo::kAlice));
        }));
        {
            // The sheet grows for the line: the row keeps its height, the field's hint stays
            // under the field, and the line under the row.
            QLabel* line = sheet->findChild<QLabel*>(QStringLiteral("NewDeviceSheetLine"));
            QWidget* card = sheet->card();
            QVERIFY(waitUntil([&] {
                const int need = card->layout()->hasHeightForWidth() ? card->layout()->totalHeightForWidth(card->width()) : card->sizeHint().height();
                return line->isVisible() && card->height() >= need;
            }));
            QVERIFY(row->height() >= row->sizeHint().height());
            QVERIFY(row->geometry().bottom() < line->geometry().top());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), b.code(demo::kAlice, 2));
        QCOMPARE(row->code(), b.code(demo::kAlice, 2));
        // Enter in the code field confirms, as the button does.
        QTest::keyClick(row->field(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return homeShown(b); }));
        QCOMPARE(b.srv->requestsTo("/chat/account/login").last().json()["verifyCode"].get<std::string>(),
                 b.code(demo::kAlice, 2).toStdString());
        QCOMPARE(await(LocalStore::readActive())->email, QString::fromLatin1(demo::kAlice));
    }

    void wrongPassword_data() { langColumn(); }
    void wrongPassword() {
        QFETCH(QString, lang);
        applyLang(lang);
        AuthBackend b;
        AuthPage* page = shownForm(b);
        type(page->emailField(), demo::kBob);
        type(page->passwordField(), QStringLiteral("not-bobs"));
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return page->error().has_value() && !page->busy(); }));
        QCOMPARE(*page->error(), L(QStringLiteral("邮箱或密码不对，请再试一次")));
        QCOMPARE(page->passwordField()->text(), QStringLiteral("not-bobs"));
        QVERIFY(await(LocalStore::readAccounts()).isEmpty());
        // An unknown address reads as "sign up first".
        type(page->emailField(), QStringLiteral("nobody@mivora.test"));
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return page->error() == L(QStringLiteral("没有这个账号，要先注册")); }));
    }

    void fourthAccountRefused_data() { langColumn(); }
    void fourthAccountRefused() {
        QFETCH(QString, lang);
        applyLang(lang);
        AuthBackend b;
        remember(QStringLiteral("one@mivora.test"), QStringLiteral("pw-one1"));
        remember(QStringLiteral("two@mivora.test"), QStringLiteral("pw-two2"));
        remember(QStringLiteral("three@mivora.test"), QStringLiteral("pw-three3"));
        AuthPage* page = shownForm(b, true);
        QVERIFY(page && page->addAccount());
        QCOMPARE(page->mainButton()->text(), L(QStringLiteral("添加")));
        type(page->emailField(), demo::kBob);
        type(page->passwordField(), demo::kBobPassword);
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return page->error().has_value() && !page->busy(); }));
        QCOMPARE(*page->error(), L(QStringLiteral("最多同时登录 %s 个账号"), 3));
        QCOMPARE(b.top(), static_cast<QWidget*>(page));
        QCOMPARE(await(LocalStore::readAccounts()).size(), 3);
    }

    // "…agree to the Terms and Privacy": one word space between the line and its link, in
    // every language (no wide gap from the link's padding).
    void agreementLineReadsOn_data() { langColumn(); }
    void agreementLineReadsOn() {
        QFETCH(QString, lang);
        applyLang(lang);
        AuthBackend b;
        AuthPage* page = shownForm(b);
        QVERIFY(page);
        QWidget* link = page->termsLink();
        const QList<QLabel*> line = link->parentWidget()->findChildren<QLabel*>();
        QLabel* agree = nullptr;
        for (QLabel* l : line)
            if (l->text() == L(QStringLiteral("登录即表示同意"))) agree = l;
        QVERIFY(agree);
        const QImage img = link->window()->grab().toImage();
        const qreal dpr = img.devicePixelRatio();
        const QColor ground = img.pixelColor(0, 0);
        const auto inkAt = [&](QWidget* w, bool last) {
            const QPoint o = w->mapTo(w->window(), QPoint(0, 0));
            for (int i = 0; i < w->width(); ++i) {
                const int x = last ? w->width() - 1 - i : i;
                for (int y = 0; y < w->height(); ++y) {
                    const QColor c = img.pixelColor(int((o.x() + x) * dpr), int((o.y() + y) * dpr));
                    if (std::abs(c.lightness() - ground.lightness()) > 60) return o.x() + x;
                }
            }
            return -1;
        };
        const int lineEnd = inkAt(agree, true), linkStart = inkAt(link, false);
        QVERIFY(lineEnd > 0 && linkStart > lineEnd);
        const int space = QFontMetrics(Kx::font(13, 400)).horizontalAdvance(u' ');
        QVERIFY2(linkStart - lineEnd <= space + 4, qPrintable(QStringLiteral("%1 px for a %2 px space").arg(linkStart - lineEnd).arg(space)));
    }

    // The add-account page's bar shows whole: back arrow, title and language button, 56 high.
    void addAccountBarIsWhole() {
        AuthBackend b;
        AuthPage* page = shownForm(b, true);
        QVERIFY(page);
        auto* bar = page->findChild<KxPageBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->height(), 56);
        QCOMPARE(bar->visibleRegion().boundingRect(), bar->rect());
        auto* back = page->findChild<QAbstractButton*>(QStringLiteral("PageBack"));
        QVERIFY(back);
        for (const QRect part : {QRect(back->mapTo(bar, QPoint(0, 0)), back->size()), bar->titleRect()}) {
            QVERIFY(bar->rect().contains(part));
            QVERIFY(part.height() >= 24);
        }
        QCOMPARE(bar->title(), L(QStringLiteral("添加账号")));
        // The form starts below the bar, not under it.
        auto* scroll = page->findChild<QWidget*>(QStringLiteral("AuthScroll"));
        QVERIFY(scroll->mapTo(page, QPoint(0, 0)).y() >= bar->mapTo(page, QPoint(0, bar->height())).y());
        // The form's title says what it does, signing in or signing up, and follows the switch.
        auto* title = page->findChild<QLabel*>(QStringLiteral("AuthTitle"));
        QCOMPARE(title->text(), L(QStringLiteral("再登录一个账号")));
        click(page->modeSwitch());
        QCOMPARE(title->text(), L(QStringLiteral("再注册一个账号")));
        click(page->modeSwitch());
        QCOMPARE(title->text(), L(QStringLiteral("再登录一个账号")));
    }

    // Add-account mode is a page over the one that opened it: leaving it yields nothing, a
    // sign-in yields the new session, and the home page then moves to the added account.
    void addAccountReturnsItsSession() {
        AuthBackend b;
        ChatApi api;
        const Session alice = await(api.login(demo::kAlice, demo::kAlicePassword));
        remember(demo::kAlice, demo::kAlicePassword, alice.userID);
        auto* home = b.show(new HomePage(alice, &openAddAccount, QString(), false));

        std::optional<std::optional<Session>> added;
        auto leaving = collect(openAddAccount(), &added);
        auto* page = qobject_cast<AuthPage*>(b.top());
        QVERIFY(page && page->addAccount());
        QVERIFY(waitUntil([&] { return !page->booting(); }));
        click(page->findChild<QAbstractButton*>(QStringLiteral("PageBack")));
        QVERIFY(waitUntil([&] { return added.has_value(); }));
        QVERIFY(!added->has_value());
        QCOMPARE(b.top(), static_cast<QWidget*>(home));

        added.reset();
        auto signingIn = collect(openAddAccount(), &added);
        page = qobject_cast<AuthPage*>(b.top());
        QVERIFY(page && page->addAccount());
        type(page->emailField(), demo::kBob);
        type(page->passwordField(), demo::kBobPassword);
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return added.has_value(); }));
        QVERIFY(added->has_value());
        QCOMPARE((*added)->email, QString::fromLatin1(demo::kBob));
        QCOMPARE((*added)->userID, QString::fromLatin1(demo::kBobID));
        QCOMPARE(b.top(), static_cast<QWidget*>(home));
        QCOMPARE(await(LocalStore::readAccounts()).size(), 2);

        // The home page's own button (on the settings tab): the home page follows the added account.
        home->homeSession()->nav().selectTab(2);
        QVERIFY(waitUntil([&] { return home->settingsPane()->addAccountRow()->isVisible(); }));
        click(home->settingsPane()->addAccountRow());
        QVERIFY(waitUntil([&] { return (page = qobject_cast<AuthPage*>(b.top())) != nullptr; }));
        type(page->emailField(), demo::kCarol);
        type(page->passwordField(), demo::kCarolPassword);
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] {
            auto* shown = qobject_cast<HomePage*>(b.top());
            return shown && shown->session().email == QLatin1String(demo::kCarol);
        }));
        QCOMPARE(b.nav->depth(), 1);
        QVERIFY(qobject_cast<HomePage*>(b.top())->freshSignIn());
    }

    void silentResumeAtStart() {
        AuthBackend b;
        {
            ChatApi api;
            const Session s = await(api.login(demo::kAlice, demo::kAlicePassword));
            remember(demo::kAlice, demo::kAlicePassword, s.userID);
        }
        const int logins = b.srv->requestsTo("/chat/account/login").size();
        auto* page = b.show(new AuthPage(false));
        QVERIFY(page->booting());
        QVERIFY(waitUntil([&] { return homeShown(b); }));
        auto* home = qobject_cast<HomePage*>(b.top());
        QVERIFY(!home->freshSignIn());
        QCOMPARE(home->session().userID, QString::fromLatin1(demo::kAliceID));
        // The saved session was still good: no new sign-in.
        QCOMPARE(b.srv->requestsTo("/chat/account/login").size(), logins);
    }

    // A failed silent sign-in leaves the remembered password in its field for a retry, but it can
    // never be shown: the eye goes away until the field has been emptied.
    void failedSilentSignInKeepsPasswordHidden() {
        AuthBackend b;
        remember(demo::kAlice, QStringLiteral("stale-pw"));
        auto* page = b.show(new AuthPage(false));
        QVERIFY(waitUntil([&] { return !page->booting(); }));
        QCOMPARE(page->noticeText(), L(QStringLiteral("登录已过期，请重新输入邮箱和密码")));
        QCOMPARE(page->emailField()->text(), QString::fromLatin1(demo::kAlice));
        QCOMPARE(page->passwordField()->text(), QStringLiteral("stale-pw"));
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
        QVERIFY(!page->eyeButton()->isVisible());
        // Retyping the password brings the eye back.
        page->passwordField()->setFocus();
        page->passwordField()->selectAll();
        QTest::keyClick(page->passwordField(), Qt::Key_Backspace);
        QVERIFY(page->eyeButton()->isVisible());
        QTest::keyClicks(page->passwordField(), demo::kAlicePassword);
        click(page->eyeButton());
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Normal);
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return homeShown(b); }));
        QVERIFY(qobject_cast<HomePage*>(b.top())->freshSignIn());
    }

    // The remembered account started while its server can't be reached (nothing listens on the
    // port): the page says the network is down, not that the sign-in expired, keeps the account,
    // and signs it in by itself once the server answers there, without a key pressed.
    void rememberedAccountWaitsForTheServer() {
        FakeClock clock;
        AuthBackend b;
        remember(demo::kAlice, demo::kAlicePassword);
        quint16 port = 0;
        {
            QTcpServer taken;
            QVERIFY(taken.listen(QHostAddress::LocalHost));
            port = taken.serverPort();
        }
        OriginScope down(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QPointer<AuthPage> page = b.show(new AuthPage(false));
        const auto settled = [&] { return page && !page->booting() && !page->busy(); };
        QVERIFY(waitUntil(settled));
        const QString network = L(QStringLiteral("网络异常，请检查"));
        QCOMPARE(page->noticeText(), network);
        QCOMPARE(page->emailField()->text(), QString::fromLatin1(demo::kAlice));
        QCOMPARE(page->passwordField()->text(), QString::fromLatin1(demo::kAlicePassword));

        // Tried again by itself: still down, still the network, still remembered.
        clock.advance(1000);
        QVERIFY(waitUntil([&] { return page && page->busy(); }));
        QVERIFY(waitUntil(settled));
        QCOMPARE(page->noticeText(), network);

        dev::DevServerOptions options;
        options.port = port;
        dev::TestServer up(options);
        for (int i = 0; i < 40 && !homeShown(b); ++i) {
            if (page && page->busy()) waitUntil([&] { return !page || !page->busy(); });
            else clock.advance(1000);
        }
        QVERIFY(homeShown(b));
        auto* home = qobject_cast<HomePage*>(b.top());
        QCOMPARE(home->session().email, QString::fromLatin1(demo::kAlice));
        QVERIFY(!home->freshSignIn());
        QCOMPARE(up->requestsTo("/chat/account/login").size(), 1);
    }

    void silentSignInOnNewDeviceCancelled() {
        AuthBackend b;
        b.trustOtherDevice(demo::kBob, demo::kBobPassword);
        remember(demo::kBob, demo::kBobPassword);
        auto* page = b.show(new AuthPage(false));
        KxDialog* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = dialogNamed(b.window.get(), "NewDeviceCodeSheet")) != nullptr; }));
        QVERIFY(page->booting());  // the sheet opens over the splash
        click(buttonLabelled(sheet, L(QStringLiteral("取消"))));
        QVERIFY(waitUntil([&] { return !page->booting(); }));
        QCOMPARE(page->noticeText(), L(QStringLiteral("登录已过期，请重新输入邮箱和密码")));
    }

    void deletedAddressCannotRegister() {
        AuthBackend b;
        b.srv->db().exec(QStringLiteral("INSERT OR REPLACE INTO svc_standing (user_id, status, until, reset) VALUES (?, 'deleted', 0, 0)"),
                         {b.srv.userID(demo::kCarol)});
        AuthPage* page = shownForm(b);
        click(page->modeSwitch());
        type(page->emailField(), demo::kCarol);
        type(page->passwordField(), QStringLiteral("secret12"));
        // The guarded sender refuses the code for a deleted address.
        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->error().has_value(); }));
        QVERIFY(page->error()->startsWith(L(QStringLiteral("这个邮箱已被限制使用。"))));
        QVERIFY(page->codeRow()->sendButton()->isEnabled());
        type(page->codeRow()->field(), QStringLiteral("123456"));
        click(page->mainButton());
        answerTerms(b.window.get());
        KxDialog* notice = nullptr;
        QVERIFY(waitUntil([&] { return (notice = dialogNamed(b.window.get(), QString())) != nullptr; }));
        QVERIFY(page->busy());  // the busy state ends with the dialog
        auto* title = notice->findChild<KxRichLabel*>(QStringLiteral("kxDialogTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), L(QStringLiteral("不能注册")));
        click(buttonLabelled(notice, L(QStringLiteral("知道了"))));
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QVERIFY(page->error()->startsWith(L(QStringLiteral("这个邮箱已被限制使用。"))));
    }

    // The start screen makes its sign-in page while the update check runs, but the remembered
    // account is signed in only once the check has answered, and not at all when the answer is
    // that an update is required first.
    void startUpSignsInOnlyAfterTheUpdateCheck_data() {
        QTest::addColumn<bool>("required");
        QTest::newRow("no update") << false;
        QTest::newRow("update required") << true;
    }
    void startUpSignsInOnlyAfterTheUpdateCheck() {
        QFETCH(bool, required);
        AuthBackend b;
        b.box.prefs().setString("mivora.env", QStringLiteral("prod"));
        {
            ChatApi api;
            const Session s = await(api.login(demo::kAlice, demo::kAlicePassword));
            remember(demo::kAlice, demo::kAlicePassword, s.userID);
        }
        const auto restore = HeldStartCheck::install(required);
        QWidget view;
        MivoraApp* app = startIn(view);
        QVERIFY(app);
        // The start screen goes as soon as the remembered account is in, which can be within the
        // same turn that made it ready: hold it weakly.
        QPointer<QzStart> start = app->findChild<QzStart*>();
        if (!start) start = qobject_cast<QzStart*>(app->navigator()->top());
        QVERIFY(start);
        // Made while the check runs (the check has asked a few times since), out of sight, and
        // still holding the remembered account back.
        QPointer<AuthPage> ahead;
        QVERIFY(waitUntil([&] { return (ahead = start->findChild<AuthPage*>()) && HeldStartCheck::polls >= 5; }));
        QVERIFY(!start->ready());
        QVERIFY(!ahead->isVisible());
        QVERIFY(ahead->booting());
        QVERIFY(!ahead->busy());
        QVERIFY(ahead->emailField()->text().isEmpty());

        HeldStartCheck::released = true;
        QPointer<QWidget> shownWhenReady;
        QVERIFY(waitUntil([&] {
            if (start && start->ready()) shownWhenReady = start->shown();
            return !start || start->ready();
        }));
        if (required) {
            QVERIFY(start);
            QCOMPARE(start->shown()->objectName(), QStringLiteral("ForceUpdatePage"));
            QVERIFY(!ahead);  // gone, and the sign-in it held back with it
            return;
        }
        // The page made ahead is the one shown (seen before the start screen went, if it went).
        if (start) QCOMPARE(shownWhenReady.data(), static_cast<QWidget*>(ahead.data()));
        QVERIFY(waitUntil([&] {
            QzNavigator* nav = QzRail::navigator();
            return nav && nav->top() && nav->top()->objectName() == QLatin1String("HomePage");
        }));
    }

    // With nothing remembered, the turn that makes the start screen ready already shows the whole
    // form: the page made ahead in place, its own splash gone, and the start screen's splash no
    // longer drawn over it (taken out of its stack, it used to stay up until deleted).
    void readyStartScreenShowsTheFormAtOnce() {
        // An earlier case's signed-in account would put the terms screen over everything.
        TermsGate::resetForTesting();
        AuthBackend b;
        b.box.prefs().setString("mivora.env", QStringLiteral("prod"));
        const auto restore = HeldStartCheck::install(false);
        QWidget view;
        MivoraApp* app = startIn(view);
        QVERIFY(app);
        QPointer<QzStart> start = qobject_cast<QzStart*>(app->navigator()->top());
        QVERIFY(start);
        QVERIFY(waitUntil([&] { return start->findChild<AuthPage*>() != nullptr; }));
        bool checked = false;
        connect(start, &QzStart::becameReady, this, [&] {
            checked = true;
            auto* page = qobject_cast<AuthPage*>(start->shown());
            QVERIFY(page);
            QVERIFY(page->isVisible());
            QVERIFY(!page->booting());
            QCOMPARE(page->geometry(), start->rect());
            for (QzSplash* splash : start->findChildren<QzSplash*>(Qt::FindDirectChildrenOnly))
                QVERIFY(!splash->isVisible());
        });
        HeldStartCheck::released = true;
        QVERIFY(waitUntil([&] { return checked; }));
    }

    // A check answered while the app starts (a refused connection is) makes the start screen ready
    // before the host can show the window, so its first frame is the form and no splash comes
    // before it.
    void checkAnsweredDuringTheStartSkipsTheSplash() {
        TermsGate::resetForTesting();
        AuthBackend b;
        b.box.prefs().setString("mivora.env", QStringLiteral("prod"));
        const auto restore = HeldStartCheck::install(false);
        HeldStartCheck::released = true;
        QWidget view;
        view.resize(900, 700);
        view.show();
        // No turn of the event loop between the start and the look at the start screen.
        QCoro::Task<MivoraApp*> started = mivoraMain(&view);
        QVERIFY(mivoraRoot());
        QzStart* start = mivoraRoot()->startScreen();
        QVERIFY(start && start->ready());
        QCOMPARE(start->shown()->objectName(), QStringLiteral("AuthPage"));
        QVERIFY(!static_cast<AuthPage*>(start->shown())->booting());
        QVERIFY(waitUntil([&] { return started.isReady(); }));
    }

    // The real start-up: the start screen's sign-in page resumes the remembered account.
    void startUpResumesTheRememberedAccount() {
        AuthBackend b;
        b.box.prefs().setString("mivora.env", QStringLiteral("prod"));
        {
            ChatApi api;
            const Session s = await(api.login(demo::kAlice, demo::kAlicePassword));
            remember(demo::kAlice, demo::kAlicePassword, s.userID);
        }
        QWidget view;
        MivoraApp* app = startIn(view);
        QVERIFY(app);
        QVERIFY(waitUntil([&] {
            QzNavigator* nav = QzRail::navigator();
            return nav && nav->top() && nav->top()->objectName() == QLatin1String("HomePage");
        }));
        QCOMPARE(qobject_cast<HomePage*>(QzRail::navigator()->top())->session().email, QString::fromLatin1(demo::kAlice));
        QCOMPARE(QzRail::navigator()->depth(), 1);
    }

    // A typed sign-in asks for agreement first: declining stops without a notice or a request,
    // agreeing records the published terms version. The page also shows the built-in version,
    // opens the terms page and carries the update bar along its bottom edge.
    void termsVersionAndUpdateBar() {
        AuthBackend b;
        TermsGate::resetForTesting();
        AppUpdate::resetForTesting();
        dev::Json doc = b.srv->versionDocument();
        doc["terms"] = dev::Json::object({{"version", "7"}});
        doc["windows"] = dev::Json::object({{"version", "1.1.5"}, {"url", ""}});
        b.srv->setVersionDocument(doc);
        AuthPage* page = shownForm(b);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("AuthVersion"))->text(), L(QStringLiteral("版本 %s"), qzBuiltInVersion()));
        auto* bar = page->findChild<AppUpdateBar*>();
        QVERIFY(bar && !bar->isVisible());
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->text(), L(QStringLiteral("更新 Mivora")));
        QCOMPARE(bar->geometry().bottom(), page->height() - 1);
        QCOMPARE(bar->height(), 8 + 44 + 12);

        UrlRecorder browser;
        click(page->termsLink());
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(legalPageUrl(QStringLiteral("terms")))});

        type(page->emailField(), demo::kAlice);
        type(page->passwordField(), demo::kAlicePassword);
        click(page->mainButton());
        answerTerms(b.window.get(), false);
        QCOMPARE(page->noticeText(), QString());
        QVERIFY(!page->busy());
        QVERIFY(b.srv->requestsTo("/chat/account/login").isEmpty());
        QCOMPARE(TermsGate::instance().accepted(), QString());

        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return homeShown(b); }));
        QVERIFY(waitUntil([&] { return TermsGate::instance().accepted() == QLatin1String("7"); }));
        QCOMPARE(LocalStore::readTermsAccepted().version, QStringLiteral("7"));
        TermsGate::resetForTesting();
        AppUpdate::resetForTesting();
    }

    // In the real window a click on a field and keys typed at the window reach the field, as they
    // do for a person at the keyboard.
    void typingReachesTheFieldsOfTheWindow() {
        AuthBackend b;
        b.box.prefs().setString("mivora.env", QStringLiteral("prod"));
        QWidget view;
        view.resize(900, 700);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(await(mivoraMain(&view)));
        auto* density = view.findChild<DesktopDensity*>();
        QVERIFY(density && density->child());
        AuthPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = density->child()->findChild<AuthPage*>();
            return page && !page->booting() && page->emailField()->isVisible();
        }));
        const auto centreOf = [&](QWidget* w) { return w->mapTo(&view, w->rect().center()); };
        QWindow* window = view.windowHandle();
        const auto typeAtWindow = [&](const char* text) {
            for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
        };
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(page->emailField()));
        typeAtWindow(demo::kAlice);
        QCOMPARE(page->emailField()->text(), QString::fromLatin1(demo::kAlice));
        QTest::keyClick(window, Qt::Key_Return);  // Enter moves on to the password
        typeAtWindow(demo::kAlicePassword);
        QCOMPARE(page->passwordField()->text(), QString::fromLatin1(demo::kAlicePassword));
    }

    void languageMenu() {
        AuthBackend b;
        AuthPage* page = shownForm(b);
        QCOMPARE(page->mainButton()->text(), QStringLiteral("登录"));
        click(page->langButton());
        KxMenuRow* english = nullptr;
        QVERIFY(waitUntil([&] {
            for (KxMenuRow* r : b.window->findChildren<KxMenuRow*>())
                if (r->isVisible() && r->action().label == QLatin1String("English")) english = r;
            return english != nullptr;
        }));
        QStringList labels;
        for (KxMenuRow* r : b.window->findChildren<KxMenuRow*>()) {
            if (!r->isVisible()) continue;
            labels << r->action().label;
            QCOMPARE(r->height(), 48);
        }
        QCOMPARE(labels, (QStringList{"English", "简体中文", "繁體中文", "日本語"}));
        click(english);
        QVERIFY(waitUntil([&] { return qzLang() == QzLang::en; }));
        QCOMPARE(LocalStore::readLang(), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(page->mainButton()->text(), L(QStringLiteral("登录")));
        QVERIFY(page->mainButton()->text() != QStringLiteral("登录"));
    }

    // A window too short for the form scrolls it with the kit's thin bar, which a drag and a click
    // on its track move as a platform bar would.
    void shortWindowScrollsWithTheKitBar() {
        AuthBackend b;
        b.window->resize(900, 320);
        AuthPage* page = shownForm(b);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("AuthScroll"));
        QVERIFY(scroll);
        auto* bar = qobject_cast<KxScrollBar*>(scroll->verticalScrollBar());
        QVERIFY(bar);
        QVERIFY(waitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }));
        QVERIFY(bar->width() <= KxScrollBar::kThickness);
        saveGrab(b.window.get(), QStringLiteral("auth-short-window"));
        QCOMPARE(bar->value(), 0);
        const QPoint grip(bar->width() / 2, 10);
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, grip + QPoint(0, 40));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, 40));
        QVERIFY(bar->value() > 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
        QCOMPARE(bar->value(), bar->maximum());
    }

    // At the main window's first size the whole registration form fits, with the notice of a sent
    // code: nothing is left below the window to scroll to, down to the mode switch.
    void registrationFitsTheFirstWindow_data() { langColumn(); }
    void registrationFitsTheFirstWindow() {
        QFETCH(QString, lang);
        applyLang(lang);
        AuthBackend b;
        b.window->resize(1100, 760);
        AuthPage* page = shownForm(b);
        QVERIFY(page);
        click(page->modeSwitch());
        type(page->emailField(), QStringLiteral("fits@mivora.test"));
        click(page->codeRow()->sendButton());
        QVERIFY(waitUntil([&] { return page->info().has_value(); }));
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("AuthScroll"));
        QVERIFY(scroll);
        QAbstractButton* sw = page->modeSwitch();
        QCOMPARE(sw->text(), L(QStringLiteral("已有账号，去登录")));
        const auto shownWhole = [&] {
            const QRect r(sw->mapTo(scroll->viewport(), QPoint(0, 0)), sw->size());
            return scroll->viewport()->rect().contains(r);
        };
        QVERIFY2(waitUntil([&] { return sw->isVisible() && shownWhole(); }, 2000),
                 qPrintable(QStringLiteral("the switch ends at %1 of %2")
                                .arg(sw->mapTo(scroll->viewport(), QPoint(0, sw->height())).y())
                                .arg(scroll->viewport()->height())));
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        saveGrab(b.window.get(), QStringLiteral("auth-register-first-window-") + lang);
    }

    void authFailTexts_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << "PasswordError" << false << "邮箱或密码不对，请再试一次";
        QTest::newRow("unregistered, sign-in") << "AccountNotFound" << false << "没有这个账号，要先注册";
        QTest::newRow("unregistered, registration") << "AccountNotFound" << true << "这个邮箱已经注册过了";
        QTest::newRow("finished text kept") << "验证码不对" << true << "验证码不对";
        QTest::newRow("generic: password keyword") << "bad password given" << false << "邮箱或密码不对，请再试一次";
        QTest::newRow("generic: duplicate") << "duplicate entry" << true << "这个邮箱已经注册过了";
        QTest::newRow("generic: not found") << "user not found" << false << "没有这个账号，要先注册";
        QTest::newRow("generic: network") << "network down" << false << "现在连不上服务器，过一会再试";
        QTest::newRow("generic: no row") << "something odd" << false << "操作没有完成";
        QTest::newRow("finished sentence of this app") << "这台设备第一次登录这个账号，需要邮箱验证码。" << false << "这台设备第一次登录这个账号，需要邮箱验证码。";
    }
    void authFailTexts() {
        QFETCH(QString, message);
        QFETCH(bool, reg);
        QFETCH(QString, expected);
        for (const QzLang lang : {QzLang::zh, QzLang::en}) {
            qzApplyLang(lang);
            // Finished texts arrive in the current language.
            const QString m = hasChinese(message) ? L(message) : message;
            QCOMPARE(AuthPage::authFailText(m, reg), L(expected));
        }
    }
    // While it waits, the veil repaints only its turning ring, not the page under it.
    void spinnerRepaintsOnlyItsRing() {
        struct Paints : QObject {
            QList<QRect> rects;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(e)->rect();
                return false;
            }
        } paints;
        QWidget page;
        page.resize(600, 500);
        auto* spinner = new LoginSpinner(&page);
        spinner->setText(QStringLiteral("正在登录"));
        spinner->installEventFilter(&paints);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(waitUntil([&] { return paints.rects.size() >= 4; }));
        QCOMPARE(paints.rects.first(), spinner->rect());
        const QRect ring = spinner->ringRect().toAlignedRect().adjusted(-3, -3, 3, 3);
        QVERIFY(ring.width() < 60);
        for (const QRect& r : paints.rects.mid(1)) QVERIFY2(ring.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // What a turn repaints looks as a whole repaint does there.
        QImage part(spinner->size(), QImage::Format_ARGB32_Premultiplied), whole(part.size(), part.format());
        part.fill(Qt::transparent);
        whole.fill(Qt::transparent);
        spinner->render(&part, ring.topLeft(), QRegion(ring));
        spinner->render(&whole);
        QCOMPARE(part.copy(ring), whole.copy(ring));
    }

};

QZ_TEST(AuthPageTest)

#include "auth_page_test.moc"
