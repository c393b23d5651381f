// The notifications page, the sound picker and the alerts-off bar of a signed-in app against the
// loopback backend and a recording host, driven by clicks: the switches store and pass on at once,
// the hint row and the bar follow the system's status (read again back in the front), the picker
// plays on every tap and moves the check; a closed bar stays closed for every account.

#include <QTest>

#include "chat/alert_prefs.h"
#include "../bridge/bridge_fixture.h"
#include "../server/server_fixture.h"
#include "accountviews/terms_parts.h"
#include "base/l10n.h"
#include "chat/call_session.h"
#include "front/home_session.h"
#include "front/navigation.h"
#include "dev_fixture.h"
#include "home/home_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home/prefs_pages.h"
#include "home/settings_pane.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "prefs_fixture.h"
#include "qz_test.h"
#include "server/prefs_store.h"
#include "server/push_sync.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

class PrefsPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installPrefsPages(); }
    void init() {
        qzApplyLang(QzLang::zh);
        PushSync::resetForTesting();
        AlertsOffBar::resetForTests();
    }
    void cleanup() {
        PushSync::resetForTesting();
        AlertsOffBar::resetForTests();
    }

    // "提示声音" off: the switch shows off at once, false is stored under "mivora.alerts" and the
    // backend's push preferences follow; on again, without leaving the page.
    void alertsSwitchStoresAndSyncs() {
        PrefsApp a;
        QVERIFY(a.start());
        NotificationsPage* page = a.openNotifications();
        QVERIFY(page->alertsRow()->on());
        QTest::mouseClick(page->alertsRow(), Qt::LeftButton);
        QVERIFY(!page->alertsRow()->on());
        QCOMPARE(PrefsStore::instance().getBool(QStringLiteral("mivora.alerts")), std::optional<bool>(false));
        QVERIFY(!a.home()->alertPrefs().alerts());
        QVERIFY(waitUntil([&] { return a.pushPrefs().size() == 1; }));
        QCOMPARE(a.pushPrefs().last()["alerts"].get<bool>(), false);
        // On again while the change may still be on its way: the backend ends with the latest.
        QTest::mouseClick(page->alertsRow(), Qt::LeftButton);
        QVERIFY(page->alertsRow()->on());
        QCOMPARE(PrefsStore::instance().getBool(QStringLiteral("mivora.alerts")), std::optional<bool>(true));
        QVERIFY(waitUntil([&] { return a.pushPrefs().size() == 2; }));
        QCOMPARE(a.pushPrefs().last()["alerts"].get<bool>(), true);
    }

    // Only "denied" and "default" ask the user to act, and only while banners are on: the page's
    // hint row and the chat list's bar, each with its own words for the two.
    void hintAndBarFollowTheStatus_data() {
        QTest::addColumn<QString>("status");   // "" = the host gives no answer
        QTest::addColumn<bool>("banners");
        QTest::addColumn<QString>("action");   // the hint's and the bar's button, "" = neither shows
        QTest::newRow("denied") << "denied" << true << "去设置";
        QTest::newRow("default") << "default" << true << "开启";
        QTest::newRow("granted") << "granted" << true << "";
        QTest::newRow("unsupported") << "" << true << "";
        QTest::newRow("denied, banners off") << "denied" << false << "";
        QTest::newRow("default, banners off") << "default" << false << "";
    }
    void hintAndBarFollowTheStatus() {
        QFETCH(QString, status);
        QFETCH(bool, banners);
        QFETCH(QString, action);
        PrefsApp a;
        if (!status.isEmpty()) a.host.answer(QStringLiteral("notifyState"), Value(status));
        LocalStore::saveBanners(banners);
        QVERIFY(a.start());
        AlertsOffBar* bar = a.bar();
        QVERIFY(bar);
        QVERIFY(waitUntil([&] { return bar->status() == (status.isEmpty() ? QStringLiteral("unsupported") : status); }));
        NotificationsPage* page = a.openNotifications();
        QVERIFY(waitUntil([&] { return !page->status().isEmpty(); }));
        QCOMPARE(page->bannersRow()->on(), banners);
        QCOMPARE(page->hintRow()->isVisible(), !action.isEmpty());
        QCOMPARE(bar->isVisible(), !action.isEmpty());
        if (!action.isEmpty()) {
            QCOMPARE(page->hintButton()->text(), action);
            QCOMPARE(bar->actionButton()->text(), action);
            saveGrab(page->window(), "notifications-hint-" + status);
        }
    }

    // The bar keeps its note to two lines in any list: beside the button in a wide list, with the
    // button under it in a narrow one (the list of a 700 px window), never a column of words.
    void barNoteKeepsToTwoLines_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("under");
        QTest::newRow("700 px, English") << 700 << true << true;
        QTest::newRow("1100 px, English") << 1100 << true << false;
        QTest::newRow("700 px, Chinese") << 700 << false << false;
    }
    void barNoteKeepsToTwoLines() {
        QFETCH(int, width);
        QFETCH(bool, english);
        QFETCH(bool, under);
        if (english) qzApplyLang(QzLang::en);
        PrefsApp a;
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("denied")));
        QVERIFY(a.start());
        a.page->resize(width, 760);
        AlertsOffBar* bar = nullptr;
        QVERIFY(waitUntil([&] { return (bar = a.bar()) && bar->isVisible() && bar->width() < width / 2 + 40; }));
        QCoreApplication::processEvents();
        QWidget* note = bar->note();
        const int line = note->fontMetrics().lineSpacing();
        QVERIFY2(note->height() <= 2 * line + line / 2, qPrintable(QStringLiteral("%1 px for lines of %2").arg(note->height()).arg(line)));
        QCOMPARE(bar->buttonUnder(), under);
        // Nothing overlaps, and all of it lies inside the bar.
        const QRect button = bar->actionButton()->geometry();
        const QRect close = bar->closeButton()->geometry();
        QVERIFY(!note->geometry().intersects(button) && !note->geometry().intersects(close) && !button.intersects(close));
        QVERIFY(bar->rect().contains(button) && bar->rect().contains(close) && bar->rect().contains(note->geometry()));
        if (english) saveGrab(bar, QStringLiteral("alerts-off-bar-%1").arg(width));
    }

    // Switching banners off on the page hides the hint at once, and the bar of the chat list
    // shown next.
    void bannersOffHidesHintAndBar() {
        PrefsApp a;
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("denied")));
        QVERIFY(a.start());
        QVERIFY(waitUntil([&] { return a.bar()->isVisible(); }));
        NotificationsPage* page = a.openNotifications();
        QVERIFY(waitUntil([&] { return page->hintRow()->isVisible(); }));
        QTest::mouseClick(page->bannersRow(), Qt::LeftButton);
        QVERIFY(!page->hintRow()->isVisible());
        QCOMPARE(PrefsStore::instance().getBool(QStringLiteral("mivora.alert.banner")), std::optional<bool>(false));
        QVERIFY(!a.home()->alertPrefs().banners());
        // The settings tab and back: the chat list comes on screen with a fresh bar.
        a.home()->nav().selectTab(2);
        QVERIFY(waitUntil([&] { return !a.chatList()->isVisible(); }));
        a.home()->nav().selectTab(0);
        QVERIFY(waitUntil([&] { return a.chatList()->isVisible(); }));
        AlertsOffBar* fresh = a.bar();
        QVERIFY(waitUntil([&] { return fresh->status() == u"denied"; }));
        QVERIFY(!fresh->isVisible());
    }

    // The user allowed notifications in the system's settings: back in the front, the hint row
    // and the bar are gone without a tap.
    void backInFrontAfterAllowing() {
        PrefsApp a;
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("default")));
        QVERIFY(a.start());
        NotificationsPage* page = a.openNotifications();
        QVERIFY(waitUntil([&] { return page->hintRow()->isVisible() && a.bar()->isVisible(); }));
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("granted")));
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(waitUntil([&] { return !page->hintRow()->isVisible() && !a.bar()->isVisible(); }));
        QCOMPARE(page->status(), QStringLiteral("granted"));
    }

    // "开启" asks the host; a refusal opens the system's settings, and the status is read again.
    // "去设置" only opens the settings. Both from the page's hint and from the bar; where the
    // desktop has no such page, a toast says so.
    void actionsReachTheHost_data() {
        QTest::addColumn<bool>("onBar");
        QTest::addColumn<bool>("available");
        QTest::newRow("hint row") << false << true;
        QTest::newRow("alerts-off bar") << true << true;
        QTest::newRow("hint row, no settings page") << false << false;
        QTest::newRow("alerts-off bar, no settings page") << true << false;
    }
    void actionsReachTheHost() {
        QFETCH(bool, onBar);
        QFETCH(bool, available);
        PrefsApp a;
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("default")));
        a.host.answer(QStringLiteral("requestNotify"), Value(QStringLiteral("denied")));
        if (available) a.host.answer(QStringLiteral("openNotifySettings"), Value());
        else a.host.fail(QStringLiteral("openNotifySettings"), QStringLiteral("unavailable"));
        QVERIFY(a.start());
        NotificationsPage* page = onBar ? nullptr : a.openNotifications();
        const auto button = [&] { return onBar ? a.bar()->actionButton() : page->hintButton(); };
        QVERIFY(waitUntil([&] { return button()->isVisible(); }));
        const int asked = a.host.count(QStringLiteral("notifyState"));
        // The system refuses now: the answer after the settings opened says so.
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("denied")));
        QTest::mouseClick(button(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return a.host.count(QStringLiteral("notifyState")) > asked; }));
        QCOMPARE(a.host.count(QStringLiteral("requestNotify")), 1);
        QCOMPARE(a.host.count(QStringLiteral("openNotifySettings")), 1);
        QVERIFY(waitUntil([&] { return button()->text() == u"去设置"; }));

        const QString none = QStringLiteral("这台设备没有系统的通知设置");
        QVERIFY(centerToastText() != none);
        QTest::mouseClick(button(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return a.host.count(QStringLiteral("openNotifySettings")) == 2; }));
        QCOMPARE(a.host.count(QStringLiteral("requestNotify")), 1);
        if (available) QVERIFY(centerToastText() != none);
        else QVERIFY(waitUntil([&] { return centerToastText() == none; }));
    }

    // The picker plays every tapped sound (the checked one too, and nothing else then); another
    // sound moves the check and changes the setting at once; closing it stops the sound, and the
    // page's row shows the new name. Luna is stored as "ring_luna" and the host hears it.
    void pickerPlaysMovesTheCheckAndStores() {
        PrefsApp a;
        QVERIFY(a.start());
        NotificationsPage* page = a.openNotifications();
        QCOMPARE(page->ringRow()->value(), QStringLiteral("Atria"));
        QTest::mouseClick(page->ringRow(), Qt::LeftButton);
        SoundPickerPage* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = qobject_cast<SoundPickerPage*>(a.detail->navigator()->top())); }));
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QCOMPARE(picker->selected(), QStringLiteral("ring_atria"));
        saveGrab(picker->window(), QStringLiteral("sound-picker"));

        QTest::mouseClick(picker->rowOf(QStringLiteral("ring_atria")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return a.pings() == QStringList{"ring_atria"}; }));
        QCOMPARE(picker->selected(), QStringLiteral("ring_atria"));

        PrefRow* luna = picker->rowOf(QStringLiteral("ring_luna"));
        QTest::mouseClick(luna, Qt::LeftButton);
        QVERIFY(luna->on());
        QVERIFY(!picker->rowOf(QStringLiteral("ring_atria"))->on());
        QCOMPARE(PrefsStore::instance().getString(QStringLiteral("mivora.ring.sound")), std::optional<QString>("ring_luna"));
        QCOMPARE(a.home()->alertPrefs().ringSound(), QStringLiteral("ring_luna"));
        QVERIFY(waitUntil([&] { return a.pings() == QStringList({"ring_atria", "ring_luna"}); }));
        QVERIFY(waitUntil([&] { return a.ringtones().endsWith(QStringLiteral("ring_luna")); }));
        QCOMPARE(a.ringtones().count(QStringLiteral("ring_luna")), 1);
        QVERIFY(a.pushPrefs().isEmpty());

        auto* back = picker->findChild<PageTopBar*>()->backButton();
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return a.detail->navigator()->top() == page; }));
        QVERIFY(waitUntil([&] { return a.pings().endsWith(QStringLiteral("none")); }));
        QCOMPARE(page->ringRow()->value(), QStringLiteral("Luna"));

        // The message sound goes to the push service with the preferences.
        QTest::mouseClick(page->soundRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return (picker = qobject_cast<SoundPickerPage*>(a.detail->navigator()->top())); }));
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QTest::mouseClick(picker->rowOf(QStringLiteral("msg_io")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !a.pushPrefs().isEmpty(); }));
        QCOMPARE(QString::fromStdString(a.pushPrefs().last()["sound"].get<std::string>()), QStringLiteral("msg_io"));
        QCOMPARE(page->soundRow()->value(), QStringLiteral("Io"));
    }

    // Reached from the settings tab (Ctrl+comma, the "通知和声音" entry): the page lies in the right
    // pane on a wide window and is pushed on a narrow one, and its sound picker opens where the
    // page lies, over it.
    void pickerOpensWhereThePageLies_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void pickerOpensWhereThePageLies() {
        QFETCH(int, width);
        PrefsApp a;
        QzNavigator nav;
        QzRail::setNavigator(&nav);
        auto* page = new HomePage(Session{a.srv.userID(demo::kAlice), a.srv.signInToken(demo::kAlice), {}, demo::kAlice},
                                  HomePage::AddAccount{}, QString(), false);
        nav.replaceTop(page, QStringLiteral("/home"));
        nav.resize(width, 760);
        static_cast<QWidget&>(nav).show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QVERIFY(linkUp(*page));
        const bool wide = width > 600;
        QCOMPARE(page->twoPanes(), wide);
        QTest::keyClick(page, Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return page->settingsPane() && page->settingsPane()->isVisible(); }));
        SettingsTile* tile = page->settingsPane()->tile(Navigation::SettingsSection::notifications);
        QTest::mouseClick(tile, Qt::LeftButton);
        // The navigator the page lies in: the right pane's own, or the app's.
        const auto holder = [&]() -> QzNavigator* { return wide ? (page->detail() ? page->detail()->navigator() : nullptr) : &nav; };
        NotificationsPage* shown = nullptr;
        QVERIFY(waitUntil([&] { return holder() && (shown = qobject_cast<NotificationsPage*>(holder()->top())) && shown->isVisible(); }));
        QCOMPARE(tile->selected(), wide);
        QCOMPARE(nav.depth(), wide ? 1 : 2);

        QTest::mouseClick(shown->ringRow(), Qt::LeftButton);
        SoundPickerPage* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = qobject_cast<SoundPickerPage*>(holder()->top())) && picker->isVisible(); }));
        QCOMPARE(nav.depth(), wide ? 1 : 3);
        QTest::mouseClick(picker->rowOf(QStringLiteral("ring_luna")), Qt::LeftButton);
        QCOMPARE(page->homeSession()->alertPrefs().ringSound(), QStringLiteral("ring_luna"));
        QTest::mouseClick(picker->findChild<PageTopBar*>()->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return holder()->top() == shown; }));
        QCOMPARE(shown->ringRow()->value(), QStringLiteral("Luna"));
        QVERIFY(waitUntil([&] { return a.pings().endsWith(QStringLiteral("none")); }));
        if (wide) QVERIFY(tile->selected());
        nav.popToFirst();
        QzRail::instance().resetForTests();
    }

    // Closing the bar hides it in every chat list, this account's and the others', until the app
    // starts again.
    void closedBarStaysClosedForEveryAccount() {
        PrefsApp a;
        a.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("denied")));
        QVERIFY(a.start());
        std::unique_ptr<HomePage> bob = signedIn(a.srv, demo::kBob);
        const auto barOf = [](HomePage& p) {
            const auto bars = p.chatPane()->chatList()->findChildren<AlertsOffBar*>();
            return bars.isEmpty() ? nullptr : bars.last();
        };
        QVERIFY(waitUntil([&] { return a.bar()->isVisible() && barOf(*bob) && barOf(*bob)->isVisible(); }));
        saveGrab(a.page.get(), QStringLiteral("alerts-off-bar"));
        QTest::mouseClick(a.bar()->closeButton(), Qt::LeftButton);
        QVERIFY(!a.bar()->isVisible());
        QVERIFY(!barOf(*bob)->isVisible());
        // Another account's home page (a switch) makes its list anew: still closed.
        bob.reset();
        std::unique_ptr<HomePage> carol = signedIn(a.srv, demo::kCarol);
        QVERIFY(waitUntil([&] { return barOf(*carol) && barOf(*carol)->status() == u"denied"; }));
        QVERIFY(!barOf(*carol)->isVisible());
        QVERIFY(AlertsOffBar::closedForProcess());
    }
};

QZ_TEST(PrefsPagesTest)
#include "prefs_pages_test.moc"
