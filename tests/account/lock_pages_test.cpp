// The passcode pages and the lock's settings flow on the app's navigator, with real keys and
// clicks.

#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "../server/server_fixture.h"
#include "account/app_lock.h"
#include "accountviews/lock_screen.h"
#include "clock.h"
#include "qz_test.h"
#include "shell/app_theme.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;

namespace {

// Drives the lock's pages as a user would: a small window holds a navigator, and the tests type
// into whichever page is on top or click its buttons. Pages that give an answer are pushed from
// small coroutines, which write the result and then a flag that the test polls for. Afterwards the
// test asks the process-wide lock what was really stored. A blank page lies at the bottom of the
// navigator, so a depth of 1 means that the flow has closed all its pages.
struct Nav {
    QWidget window;
    // Members are initialized in the order they are declared, so the window must stay above the
    // navigator that takes its address.
    QzNavigator* nav = new QzNavigator(&window);
    Nav() {
        window.resize(420, 760);
        // No layout manages the navigator here, so it is given the window's size by hand.
        nav->resize(window.size());
        QzRail::setNavigator(nav);
        nav->replaceTop(new QWidget, "/");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget* top() const { return nav->top(); }
    void type(const QString& digits) {
        QWidget* page = nav->top();
        // Test keys go straight to the widget named and do not follow a focus proxy, so a page
        // that hands its focus on has to be resolved here first.
        QWidget* target = page->focusProxy() ? page->focusProxy() : page;
        QTest::keyClicks(target, digits);
    }
    QString error() const {
        auto* l = nav->top()->findChild<QLabel*>("PadError");
        return l ? l->text() : QString("<none>");
    }
};

} // namespace

class LockPagesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, failed ones included. The
    // lock, the rail and the language outlive a test, so a passcode or the English texts of one
    // test would otherwise leak into the next.
    void cleanup() {
        AppLock::resetForTesting();
        QzRail::instance().resetForTests();
        qzLangResetForTests();
    }

    void awayLabels_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("source");
        QTest::newRow("0") << 0 << "立即";
        QTest::newRow("60") << 60 << "离开 1 分钟后";
        QTest::newRow("300") << 300 << "离开 5 分钟后";
        QTest::newRow("1800") << 1800 << "离开 30 分钟后";
        // 120 is none of the four delays above; it shows that such a value gets the 30-minute
        // label instead of an empty text.
        QTest::newRow("120") << 120 << "离开 30 分钟后";
    }
    void awayLabels() {
        QFETCH(int, seconds);
        QFETCH(QString, source);
        // The label comes in the language in force, so the source text goes through the same
        // translation before the two are compared.
        QCOMPARE(awayLabel(seconds), L(source));
    }

    void setPageTwoRoundsThenStores() {
        StoreSandbox store;
        QZ_AWAIT(AppLock::instance().load());
        Nav n;
        auto* page = new PasscodeSetPage;
        std::optional<bool> result;
        bool done = false;
        // The coroutine captures nothing and takes pointers: parameters are copied into its frame,
        // while captures would stay in the lambda object and have to outlive each suspension.
        auto run = [](QzNavigator* nav, QWidget* p, std::optional<bool>* out, bool* flag) -> QCoro::Task<void> {
            const QString name = "/set";
            *out = co_await nav->pushFor<bool>(p, name);
            *flag = true;
        };
        // A QCoro task starts running when it is called, so the page is already pushed when the
        // typing below begins. The locals behind the pointers must live until the coroutine has
        // written to them.
        auto task = run(n.nav, page, &result, &done);
        // Choosing 6 digits empties a half-typed entry.
        n.type("12");
        page->chooseDigits(6);
        QCOMPARE(page->findChild<PasscodeDots*>()->filled(), 0);
        QCOMPARE(page->findChild<PasscodeDots*>()->count(), 6);
        // The second round hides the selector but keeps its room: the dots and the keys stay put.
        const auto placeOf = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        QWidget* dots = page->findChild<PasscodeDots*>();
        QWidget* pad = page->findChild<PasscodePad*>();
        // Layout changes are posted, not done at once. Delivering them here makes the rectangles
        // below those of the six-dot page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect dotsAt = placeOf(dots), padAt = placeOf(pad);
        n.type("123456");
        QVERIFY(waitUntil([&] { return page->secondRound(); }));
        QVERIFY(page->findChild<QWidget*>("DigitsSelector")->isHidden());
        // Without this second delivery the old geometry would still stand, and the comparison
        // would pass even if hiding the selector moved the dots.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(placeOf(dots), dotsAt);
        QCOMPARE(placeOf(pad), padAt);
        // A mismatch: back to the first round, selector back, length kept.
        n.type("654321");
        QVERIFY(waitUntil([&] { return !page->error().isEmpty(); }));
        QCOMPARE(page->error(), L("两次输入的密码不一致，请重新设置"));
        QVERIFY(!page->secondRound());
        QVERIFY(!page->findChild<QWidget*>("DigitsSelector")->isHidden());
        QCOMPARE(page->digitsChosen(), 6);
        // After the mismatch the first code counts for nothing: 135790 is a new first entry and
        // has to be repeated in full.
        n.type("135790");
        QVERIFY(waitUntil([&] { return page->secondRound(); }));
        // Through the keypad this time.
        for (QChar c : QString("135790")) QTest::mouseClick(page->findChild<PasscodePad*>()->key(QString(c)), Qt::LeftButton);
        // The flag is set after the pushed page has handed back its result, so the checks below
        // see the finished state and not a half-stored passcode.
        QVERIFY(waitUntil([&] { return done; }, 15000));
        QCOMPARE(result, std::optional<bool>(true));
        QVERIFY(AppLock::instance().enabled());
        QCOMPARE(AppLock::instance().digits(), 6);
        QVERIFY(!AppLock::instance().locked());
        // Asks the lock itself, which shows that 135790 was stored and not the abandoned 123456.
        QVERIFY(QZ_AWAIT(AppLock::instance().matches("135790")));
    }

    void checkPage() {
        StoreSandbox store;
        // Four digits make a four-digit lock, so the fourth key of an entry submits it; no confirm
        // key is pressed below.
        QZ_AWAIT(AppLock::instance().setPasscode("2468"));
        Nav n;
        auto* page = new PasscodeCheckPage;
        std::optional<bool> result;
        bool done = false;
        auto run = [](QzNavigator* nav, QWidget* p, std::optional<bool>* out, bool* flag) -> QCoro::Task<void> {
            const QString name = "/check";
            *out = co_await nav->pushFor<bool>(p, name);
            *flag = true;
        };
        auto task = run(n.nav, page, &result, &done);
        // No biometric button without a kind.
        QVERIFY(!page->findChild<QWidget*>("BioButton"));
        // The wrong code goes first because the right one closes the page. The next entry is typed
        // without deleting anything, so it also shows that the rejected digits were cleared.
        n.type("1111");
        QVERIFY(waitUntil([&] { return !page->error().isEmpty(); }, 15000));
        QCOMPARE(page->error(), L("密码不对"));
        QCOMPARE(AppLock::instance().failures(), 0); // counts nothing
        n.type("2468");
        QVERIFY(waitUntil([&] { return done; }, 15000));
        QCOMPARE(result, std::optional<bool>(true));
    }

    void settingsFlowFromOffToOnToOff() {
        StoreSandbox store;
        QZ_AWAIT(AppLock::instance().load());
        Nav n;
        bool closed = false;
        auto run = [](QWidget* ctx, bool* flag) -> QCoro::Task<void> {
            co_await openAppLockSettings(ctx);
            *flag = true;
        };
        auto task = run(&n.window, &closed);
        QVERIFY(waitUntil([&] { return n.top()->objectName() == "AppLockIntroPage"; }));
        QTest::mouseClick(n.top()->findChild<QAbstractButton*>("IntroSetPasscode"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return n.top()->objectName() == "PasscodeSetPage"; }));
        n.type("1357");
        // The cast relies on the object name checked above; the first entry moves this page to its
        // second round and does not replace it.
        QVERIFY(waitUntil([&] { return static_cast<PasscodeSetPage*>(n.top())->secondRound(); }));
        n.type("1357");
        // The settings page takes the introduction's place.
        QVERIFY(waitUntil([&] { return n.top()->objectName() == "AppLockSettingsPage"; }, 15000));
        // The blank page and the settings page. Had the introduction stayed underneath, the depth
        // would be 3.
        QCOMPARE(n.nav->depth(), 2);
        QVERIFY(AppLock::instance().enabled());
        // No delay has been chosen yet, so 60 is what a new passcode starts with.
        QCOMPARE(AppLock::instance().after(), 60);
        QVERIFY(!n.top()->findChild<QWidget*>("BioSwitch")); // no kind, no section
        // The flow lasts until the settings page closes, not until the introduction gives way.
        QCoreApplication::processEvents();
        // The events handled just before give a flow that ended too early the chance to set the
        // flag.
        QVERIFY(!closed);

        // A delay row stores at once.
        auto* instant = n.top()->findChild<QAbstractButton*>("Delay0");
        QVERIFY(instant);
        QTest::mouseClick(instant, Qt::LeftButton);
        QVERIFY(waitUntil([] { return AppLock::instance().after() == 0; }));

        // Turning off asks first; declining changes nothing.
        QTest::mouseClick(n.top()->findChild<QAbstractButton*>("TurnOffPasscode"), Qt::LeftButton);
        KxDialog* d = nullptr;
        const auto dialog = [&] {
            // Cleared on each poll, so a dialog found earlier and since deleted is not kept. One
            // that is fading out after its answer is skipped.
            d = nullptr;
            for (KxDialog* x : n.window.findChildren<KxDialog*>())
                if (x->isVisible() && !x->closing()) d = x;
            return d != nullptr;
        };
        QVERIFY(waitUntil(dialog));
        // The button is found by its text, and the sense picks the "turn off" meaning of a word
        // that can also mean "close". If no button matches, nothing is clicked and the wait below
        // fails.
        for (auto* b : d->buttons())
            if (b->text() == L(QStringLiteral("关闭"), LSense::turnOff)) QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(waitUntil([] { return !AppLock::instance().enabled(); }));
        QVERIFY(waitUntil([&] { return n.nav->depth() == 1; }));
        QVERIFY(waitUntil([&] { return closed; }));
    }

    void settingsNeedTheCheckFirst() {
        StoreSandbox store;
        QZ_AWAIT(AppLock::instance().setPasscode("2468"));
        Nav n;
        bool closed = false;
        auto run = [](QWidget* ctx, bool* flag) -> QCoro::Task<void> {
            co_await openAppLockSettings(ctx);
            *flag = true;
        };
        auto task = run(&n.window, &closed);
        QVERIFY(waitUntil([&] { return n.top()->objectName() == "PasscodeCheckPage"; }));
        // Leaving the check page opens nothing.
        QTest::mouseClick(n.top()->findChild<QAbstractButton*>("PageBack"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return closed; }));
        // Read after the flow has ended; earlier, a settings page could still have been on its
        // way.
        QCOMPARE(n.nav->depth(), 1);
    }

    // Each change of the lock rebuilds the settings list; nothing of the old list stays behind,
    // also not the header's texts that sit in a nested layout.
    void rebuildLeavesNoOldTexts() {
        StoreSandbox store;
        QZ_AWAIT(AppLock::instance().setPasscode("2468"));
        Nav n;
        auto* page = new AppLockSettingsPage;
        // Pushed directly, which skips the passcode check that the settings flow puts first.
        n.nav->push(page, "/lock/settings");
        QVERIFY(waitUntil([&] { return n.top() == page; }));
        const auto shown = [&](const QString& t) {
            int count = 0;
            // Counts labels that are not hidden within the page, whether or not the window itself
            // is on screen. A leftover label with the same text raises the count.
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->text() == t && l->isVisibleTo(page)) ++count;
            return count;
        };
        const QString on = L(QStringLiteral("锁屏密码已开启"));
        QCOMPARE(shown(on), 1);
        // Sending the signal by hand leaves the lock as it is, so the texts stay the same. If each
        // rebuild left its old header behind, the count would reach 4 instead of 1.
        for (int i = 0; i < 3; ++i) emit AppLock::instance().changed();
        // Handling events alone may leave objects given to deleteLater alive, so their deletion is
        // requested by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(); // the layout shows the new rows on the next turn
        QCOMPARE(shown(on), 1);
        QCOMPARE(shown(L(QStringLiteral("%s 位数字密码"), 4)), 1);
    }

    // The settings page (and the introduction) as the app shows them, in both themes.
    // The introduction says what is true on this computer: without a verifier from the host the
    // passcode alone unlocks; once the host offers one, face and fingerprint too. Nothing speaks
    // of phones.
    void introSaysWhatUnlocksHere() {
        StoreSandbox store;
        FakeHost host;
        // Set before the page is built, since the words and sentences checked below are English.
        qzApplyLang(QzLang::en);
        QZ_AWAIT(AppLock::instance().refreshBio());
        Nav n;
        n.nav->push(new AppLockIntroPage, "/lock/intro");
        QVERIFY(waitUntil([&] { return n.top()->objectName() == "AppLockIntroPage"; }));
        for (const QLabel* l : n.top()->findChildren<QLabel*>()) {
            // Words match as parts of longer ones, whatever their case: a text with "interface"
            // would fail too.
            for (const char* word : {"phone", "face", "fingerprint"})
                QVERIFY2(!l->text().contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(l->text()));
        }
        auto* lead = n.top()->findChild<QLabel*>("IntroLead");
        QVERIFY(lead);
        QCOMPARE(lead->text(), QString("When on, after leaving Mivora for a while you need the passcode to unlock it."));
        // The new answer takes effect with the refresh that follows. The label pointer from before
        // is read again, so the open page has to change its text in place.
        host.answer("bioKind", Value("bio"));
        QZ_AWAIT(AppLock::instance().refreshBio());
        QCOMPARE(lead->text(), QString("When on, after leaving Mivora for a while you need the passcode, face or fingerprint to unlock it."));
    }

    // Checks that both pages open and that their pictures can be saved, not how they look; that is
    // left to whoever opens the files.
    void pictures() {
        StoreSandbox store;
        QZ_AWAIT(AppLock::instance().setPasscode("2468"));
        for (bool dark : {true, false}) {
            // The theme is set before the pages are built. Light comes second, so the test leaves
            // the light theme behind.
            KxTheme::instance()->setDark(dark);
            const QzThemeData t = themeFor(dark);
            Nav n;
            n.window.setPalette(t.palette());
            n.window.setFont(t.font());
            n.window.setStyleSheet(t.styleSheet());
            n.window.setAutoFillBackground(true);
            n.nav->push(new AppLockIntroPage, "/lock/intro");
            QVERIFY(waitUntil([&] { return n.top()->objectName() == "AppLockIntroPage"; }));
            // Lets the event loop run for a moment so that pending layout and painting can settle
            // before the window is grabbed.
            QTest::qWait(50);
            const QString mode = dark ? "dark" : "light";
            QVERIFY(n.window.grab().save(QDir::temp().filePath(QString("applock_intro_%1.png").arg(mode))));
            n.nav->push(new AppLockSettingsPage, "/lock/settings");
            QVERIFY(waitUntil([&] { return n.top()->objectName() == "AppLockSettingsPage"; }));
            QTest::qWait(50);
            // Writes applock_settings_dark.png and then applock_settings_light.png to the
            // temporary folder; the fixed names mean that a later run replaces them.
            QVERIFY(n.window.grab().save(QDir::temp().filePath(QString("applock_settings_%1.png").arg(mode))));
        }
    }
};

QZ_TEST(LockPagesTest)
#include "lock_pages_test.moc"
