// The lock layer and lock screen driven with real clicks and keys on the offscreen platform:
// unlocking, the tries-left and countdown lines, shortcuts under the layer, the forgotten-passcode
// flow against the loopback backend, and pictures of the screen in both themes.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QWindow>
#include <QTest>
#include <nlohmann/json.hpp>

#include "../server/server_fixture.h"
#include "account/app_lock.h"
#include "accountviews/lock_screen.h"
#include "clock.h"
#include "dev_fixture.h"
#include "qz_test.h"
#include "server/push_sync.h"
#include "shell/app_theme.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "accountviews/auth_page.h"
#include "accountviews/terms_views.h"
#include "shell/main.h"
#include "bridge/platform_bridge.h"
#include "messenger.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

const QString kLockSalt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");

void storeLockRecord(const QString& code, int failures = 0, int digits = 4) {
    nlohmann::ordered_json j;
    j["digits"] = digits;
    j["salt"] = kLockSalt.toStdString();
    j["hash"] = pbkdf2Sha256(code, kLockSalt, 1).toStdString();
    j["iter"] = 1;
    j["after"] = 60;
    j["bio"] = false;
    j["failures"] = failures;
    j["waitUntil"] = 0;
    PrefsStore::instance().setString("mivora.lock", QString::fromStdString(j.dump()));
}

// A window with the lock layer around a page (in place of the terms layer and the app).
struct World {
    QWidget window;
    QWidget* terms = new TermsLayer(new QWidget);
    AppLockLayer* layer;
    explicit World() {
        layer = new AppLockLayer(terms, &window);
        window.resize(420, 760);
        layer->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    PasscodePad* pad() const { return layer->lockScreen() ? layer->lockScreen()->findChild<PasscodePad*>() : nullptr; }
    QString status() const {
        auto* l = layer->lockScreen()->findChild<QLabel*>("LockStatus");
        return l ? l->text() : QString("<none>");
    }
    void click(const QString& digits) {
        for (QChar c : digits) QTest::mouseClick(pad()->key(QString(c)), Qt::LeftButton);
    }
};

// The dialog on show (the last one opened), or null. One that has answered is fading out and will
// be deleted: it is no longer on show.
KxDialog* shownDialog(QWidget* w) {
    KxDialog* found = nullptr;
    for (KxDialog* d : w->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing()) found = d;
    return found;
}

} // namespace

class LockScreenTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        AppLock::resetForTesting();
        QzRail::instance().resetForTests();
        PushSync::resetForTesting();
    }

    void keypadAndKeyboardUnlock() {
        StoreSandbox store;
        storeLockRecord("2580");
        QZ_AWAIT(AppLock::instance().load());
        World w;
        QVERIFY(w.layer->lockScreen());
        QVERIFY(w.pad());
        // Covers the whole layer, the terms layer included.
        QCOMPARE(w.layer->lockScreen()->geometry(), w.layer->rect());
        QVERIFY(w.layer->lockScreen()->isAncestorOf(w.layer->childAt(w.layer->rect().center())) ||
                w.layer->childAt(w.layer->rect().center()) == w.layer->lockScreen());
        QVERIFY(!w.terms->isEnabled());
        // The app under the lock is left out of what assistive tools can read.
        QVERIFY(QAccessible::queryAccessibleInterface(w.terms)->state().invisible);

        // Four wrong passcodes from the keyboard: tries left 4, 3, 2, 1.
        QWidget* screen = w.layer->lockScreen();
        QVERIFY(waitUntil([&] { return screen->hasFocus(); }));
        for (int left = 4; left >= 1; --left) {
            QTest::keyClicks(screen, "1111");
            QVERIFY(waitUntil([&] {
                return w.status() == countL(left, QStringLiteral("密码不对，还可以试 1 次"), QStringLiteral("密码不对，还可以试 %s 次"));
            }));
        }
        // Other keys pass by; backspace deletes.
        QTest::keyClick(screen, Qt::Key_A);
        QTest::keyClicks(screen, "25");
        QCOMPARE(screen->findChild<PasscodeDots*>()->filled(), 2);
        QTest::keyClick(screen, Qt::Key_Backspace);
        QCOMPARE(screen->findChild<PasscodeDots*>()->filled(), 1);
        QTest::keyClick(screen, Qt::Key_Backspace);
        QVERIFY(w.status().isEmpty());

        // The right one on the keypad.
        w.click("2580");
        QVERIFY(waitUntil([&] { return !AppLock::instance().locked(); }));
        QVERIFY(waitUntil([&] { return !w.layer->lockScreen(); }));
        QVERIFY(w.terms->isEnabled());
        QVERIFY(!QAccessible::queryAccessibleInterface(w.terms)->state().invisible);
        QCOMPARE(AppLock::instance().failures(), 0);
    }

    // The keypad by keyboard alone: Tab walks its keys as they read, with the ring on the key
    // reached, and Enter or Space presses it.
    void keypadByTab() {
        StoreSandbox store;
        storeLockRecord("2580");
        QZ_AWAIT(AppLock::instance().load());
        World w;
        QWidget* screen = w.layer->lockScreen();
        QVERIFY(screen);
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QVERIFY(waitUntil([&] { return screen->hasFocus(); }));
        const auto tab = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        // From the screen round the keys: 1 to 9, then 0.
        QStringList chain;
        for (int i = 0; i < 30 && chain.size() < 10; ++i) {
            tab(Qt::Key_Tab);
            auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if (!b || !w.pad()->isAncestorOf(b)) continue;
            QVERIFY2(kxKeyboardFocus() == b && kxFocusRing() && kxFocusRing()->isVisible(), qPrintable(b->objectName()));
            if (!chain.isEmpty() && b->text() == chain.first()) break;
            chain << b->text();
        }
        QCOMPARE(chain, QString("1234567890").split(QString(), Qt::SkipEmptyParts));
        // Under the pad the forgotten-passcode link, a stop of its own.
        auto* forgot = screen->findChild<QAbstractButton*>("LockForgot");
        QVERIFY(forgot);
        for (int i = 0; i < 30 && QApplication::focusWidget() != forgot; ++i) tab(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(forgot));
        QVERIFY(kxKeyboardFocus() == forgot && kxFocusRing() && kxFocusRing()->isVisible());
        // Each digit of the passcode pressed where Tab took the keyboard.
        int n = 0;
        for (QChar d : QStringLiteral("2580")) {
            for (int i = 0; i < 30 && QApplication::focusWidget() != w.pad()->key(QString(d)); ++i) tab(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.pad()->key(QString(d))));
            if (n == 0) saveGrab(&w.window, "lock-keypad-keyboard");
            tab(++n % 2 ? Qt::Key_Space : Qt::Key_Return);
            if (n < 4) QCOMPARE(screen->findChild<PasscodeDots*>()->filled(), n);
        }
        QVERIFY(waitUntil([&] { return !AppLock::instance().locked(); }));
    }

    void countdownAfterTheFifthWrongPasscode() {
        StoreSandbox store;
        FakeClock clock;
        storeLockRecord("2580", 4);
        QZ_AWAIT(AppLock::instance().load());
        World w;
        w.click("1111");
        const auto wait = [](const char* t) { return L("输错次数太多，请 %s 后再试", QString::fromLatin1(t)); };
        QVERIFY(waitUntil([&] { return w.status() == wait("0:30"); }));
        clock.advance(1000);
        QCOMPARE(w.status(), wait("0:29"));
        // Digits only shake the dots while the wait runs.
        w.click("2580");
        QCOMPARE(w.layer->lockScreen()->findChild<PasscodeDots*>()->filled(), 0);
        QVERIFY(AppLock::instance().locked());
        clock.advance(29000);
        QVERIFY(w.status().isEmpty());
        w.click("2580");
        QVERIFY(waitUntil([&] { return !AppLock::instance().locked(); }));
    }

    void restartDuringAWaitShowsTheRestAtOnce() {
        StoreSandbox store;
        FakeClock clock;
        storeLockRecord("2580", 10);
        auto rec = nlohmann::ordered_json::parse(store.prefs().getString("mivora.lock").value_or("").toStdString());
        rec["waitUntil"] = clock.now() + 90000;
        store.prefs().setString("mivora.lock", QString::fromStdString(rec.dump()));
        QZ_AWAIT(AppLock::instance().load());
        World w;
        QCOMPARE(w.status(), L("输错次数太多，请 %s 后再试", QString("1:30")));
    }

    // Through the app's real entry: the record locks the root view before its first frame; the
    // lock screen lies over the terms layer and every page; a desktop shortcut of a page under
    // it does nothing until the passcode typed on the keyboard opens the app.
    void theRootViewIsLockedFromTheFirstFrame() {
        StoreSandbox store;
        storeLockRecord("2580");
        appThemeMode().resetForTests();
        MessengerPair pair;
        QWidget view;
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(mivoraStart(pair.app(), &view));
        QVERIFY(waitUntil([] { return mivoraRoot() != nullptr; }));
        MivoraApp* app = mivoraRoot();
        auto* layer = qobject_cast<AppLockLayer*>(app->density()->child());
        QVERIFY(layer);
        QVERIFY(AppLock::instance().locked());
        QWidget* screen = layer->lockScreen();
        QVERIFY(screen);
        QCOMPARE(screen->geometry(), layer->rect());
        auto* terms = qobject_cast<TermsLayer*>(layer->child());
        QVERIFY(terms);
        QVERIFY(layer->children().indexOf(screen) > layer->children().indexOf(terms));
        QCOMPARE(layer->childAt(layer->rect().center())->window(), layer->window());
        QVERIFY(screen == layer->childAt(layer->rect().center()) || screen->isAncestorOf(layer->childAt(layer->rect().center())));

        auto* page = new QWidget;
        int fired = 0;
        auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), page);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
        app->navigator()->push(page, "/page");
        QWindow* win = view.windowHandle();
        QTest::keyClick(win, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 0);

        // Digits typed on the window reach the lock screen.
        QVERIFY(waitUntil([&] { return screen->hasFocus(); }));
        for (Qt::Key k : {Qt::Key_2, Qt::Key_5, Qt::Key_8, Qt::Key_0}) QTest::keyClick(win, k);
        QVERIFY(waitUntil([] { return !AppLock::instance().locked(); }));
        QVERIFY(waitUntil([&] { return !layer->lockScreen(); }));
        QTest::keyClick(win, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 1);

        // Locked again (time away ran out): the shortcut is dead once more.
        AppLock::instance().lockNow();
        QVERIFY(layer->lockScreen());
        QTest::keyClick(win, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 1);
        delete app;
        bindHostMessenger(nullptr);
    }

    void forgottenPasscodeSignsEveryAccountOut() {
        dev::TestServer srv;
        OriginScope origin(srv.origin());
        StoreSandbox store;
        for (const char* email : {demo::kAlice, demo::kBob}) {
            SavedAccount a;
            a.email = email;
            a.password = "pw";
            a.userID = srv.userID(email);
            QVERIFY(!QZ_AWAIT(LocalStore::saveAccount(a)));
            QZ_AWAIT(LocalStore::saveSession(email, "chat", srv.signInToken(email), "", srv.userID(email)));
        }
        storeLockRecord("2580");
        QZ_AWAIT(AppLock::instance().load());

        World w;
        auto* nav = new QzNavigator(w.terms);
        nav->resize(w.terms->size());
        QzRail::setNavigator(nav);
        nav->replaceTop(new QWidget, "/");
        QPointer<QWidget> deep = new QWidget;
        nav->push(deep, "/deep");
        PushSync::hooks().pushDeviceID = [] { return QStringLiteral("rid-this-pc"); };
        srv->clearLog();

        QTest::mouseClick(w.layer->lockScreen()->findChild<QAbstractButton*>("LockForgot"), Qt::LeftButton);
        KxDialog* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = shownDialog(&w.window)) != nullptr; }));
        KxTextButton* action = nullptr;
        for (auto* b : d->buttons())
            if (b->text() == L("全部退出")) action = b;
        QVERIFY(action);
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(waitUntil([] { return !AppLock::instance().enabled(); }, 20000));
        QVERIFY(waitUntil([&] { return !w.layer->lockScreen(); }));

        // Both accounts took this device off their push registration on the server, and
        // everything local is forgotten.
        QSet<QString> signedOut;
        for (const auto& r : srv->requestsTo("/svc/push/device")) {
            const auto body = r.json();
            if (body.is_object() && body.value("remove", false) && body.value("rid", "") == "rid-this-pc") signedOut.insert(r.userID);
        }
        QCOMPARE(signedOut, (QSet<QString>{srv.userID(demo::kAlice), srv.userID(demo::kBob)}));
        QVERIFY(QZ_AWAIT(LocalStore::readAccounts()).isEmpty());
        QVERIFY(!QZ_AWAIT(LocalStore::readSession(demo::kAlice)));
        QVERIFY(!store.prefs().contains("mivora.lock"));
        // The sign-in page in place of every route, in front once the lock screen went.
        QCOMPARE(nav->depth(), 1);
        QVERIFY(qobject_cast<AuthPage*>(nav->top()));
        QVERIFY(!deep);
    }

    // The question counts the accounts it signs out; one is one account, not "all 1 accounts".
    void forgetCountsTheAccounts_data() {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("says");
        QTest::newRow("one") << 1 << "signs out the 1 account on this device";
        QTest::newRow("two") << 2 << "signs out all 2 accounts on this device";
    }
    void forgetCountsTheAccounts() {
        QFETCH(int, accounts);
        QFETCH(QString, says);
        StoreSandbox store;
        const char* emails[] = {demo::kAlice, demo::kBob};
        for (int i = 0; i < accounts; ++i) {
            SavedAccount a;
            a.email = emails[i];
            a.password = "pw";
            a.userID = QStringLiteral("u%1").arg(i);
            QVERIFY(!QZ_AWAIT(LocalStore::saveAccount(a)));
        }
        storeLockRecord("2580");
        QZ_AWAIT(AppLock::instance().load());
        const QzLang before = qzLang();
        qzApplyLang(QzLang::en);
        World w;
        QTest::mouseClick(w.layer->lockScreen()->findChild<QAbstractButton*>("LockForgot"), Qt::LeftButton);
        KxDialog* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = shownDialog(&w.window)) != nullptr; }));
        QString body;
        for (auto* l : d->findChildren<KxRichLabel*>()) body += l->text() + u'\n';
        for (auto* b : d->buttons())
            if (b->text() == u"Cancel") QTest::mouseClick(b, Qt::LeftButton);
        qzApplyLang(before);
        QVERIFY2(body.contains(says), qPrintable(body));
    }

    void forgetWithNoAccountsAsksTheShortQuestion() {
        StoreSandbox store;
        storeLockRecord("2580");
        QZ_AWAIT(AppLock::instance().load());
        World w;
        QTest::mouseClick(w.layer->lockScreen()->findChild<QAbstractButton*>("LockForgot"), Qt::LeftButton);
        KxDialog* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = shownDialog(&w.window)) != nullptr; }));
        QStringList labels;
        for (auto* b : d->buttons()) labels << b->text();
        QVERIFY(labels.contains(L("继续")));
        // Cancelling leaves the lock as it was.
        for (auto* b : d->buttons())
            if (b->text() != L("继续")) QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !shownDialog(&w.window); }));
        QVERIFY(AppLock::instance().locked());
        QVERIFY(AppLock::instance().enabled());
    }

    void pictures() {
        StoreSandbox store;
        storeLockRecord("2580", 2);
        QZ_AWAIT(AppLock::instance().load());
        FakeClock clock;
        for (bool dark : {true, false}) {
            KxTheme::instance()->setDark(dark);
            World w;
            w.click("12");
            clock.advance(500);
            const QString path = QDir::temp().filePath(QString("applock_lock_%1.png").arg(dark ? "dark" : "light"));
            QVERIFY(w.window.grab().save(path));
        }
    }
};

QZ_TEST(LockScreenTest)
#include "lock_screen_test.moc"
