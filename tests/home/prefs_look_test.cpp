// The language and appearance pages in a signed-in app, driven by clicks: a language re-renders
// what is on screen at once, is stored and kept by the next start, and is reported as the mail
// language of each saved account in turn (the signed-in one's home page reports its own as well);
// a theme applies to the whole app and is stored; a desktop scale rescales the running app without
// rebuilding it, the open chat keeping its draft and its place, and turns it to one pane with the
// chat in view when two no longer fit.

#include <QTest>
#include <QLineEdit>
#include <QWheelEvent>

#include "../front/account_fixture.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "conversation/timeline.h"
#include "home/settings_pane.h"
#include "im_store.h"
#include "prefs_fixture.h"
#include "server/prefs_store.h"
#include "timeline_probe.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

const QString kLookBobKey = QStringLiteral("u:") + QString::fromLatin1(demo::kBobID);

PrefRow* rowWith(QWidget* page, const char* property, const QVariant& value) {
    for (PrefRow* r : page->findChildren<PrefRow*>())
        if (r->property(property) == value) return r;
    return nullptr;
}

QString titleOf(QWidget* page) { return page->findChild<PageTopBar*>()->title(); }

// Alice's messages to Bob in the backend, seqs 1..n, so her chat with him opens with a history.
void seedToBob(dev::TestServer& srv, int n) {
    dev::ImStore& store = dev::ImStore::of(srv.server());
    for (int i = 1; i <= n; ++i) {
        dev::MsgData m;
        m.sendID = QString::fromLatin1(demo::kAliceID);
        m.recvID = QString::fromLatin1(demo::kBobID);
        m.clientMsgID = QStringLiteral("seed-%1").arg(i);
        m.senderPlatformID = 5;
        m.sessionType = 1;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = QStringLiteral("{\"content\":\"message number %1 of the seeded history\"}").arg(i).toUtf8();
        m.sendTime = 1700000000000LL + i * 1000;
        store.send(m);
    }
}

} // namespace

class PrefsLookTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installPrefsPages(); }
    void init() { resetShellState(); }
    void cleanup() { cleanupRootApp(); }

    // 日本語: every text on screen changes at once (this page, another settings page, the chat
    // list), "ja" is stored, the backend hears one "/user-lang" per saved account in their stored
    // order, and the next start comes up in Japanese whatever the system's language.
    void languageAppliesStoresAndReports() {
        PrefsApp a;
        saveAccounts(a.srv, {{demo::kAlice, demo::kAlicePassword}, {demo::kBob, demo::kBobPassword}, {demo::kCarol, demo::kCarolPassword}});
        qzApplyLang(QzLang::zh);
        QVERIFY(a.start());
        auto* notifications = qobject_cast<NotificationsPage*>(QzRoutes::make(routes::kSettingsNotifications, std::any(static_cast<HomeCore*>(a.home()))));
        SettingsDetail beside(notifications, QStringLiteral("beside"), [](std::any) {});
        beside.resize(600, 700);
        beside.show();
        QWidget* page = a.openRoute(routes::kSettingsLanguage, std::any());
        QVERIFY(page);
        QVERIFY(rowWith(page, "lang", "zh")->on());
        QCOMPARE(titleOf(page), QStringLiteral("语言"));
        saveGrab(page, QStringLiteral("language-zh"));

        QTest::mouseClick(rowWith(page, "lang", "ja"), Qt::LeftButton);
        QCOMPARE(qzLang(), QzLang::ja);
        QCOMPARE(titleOf(page), QStringLiteral("言語"));
        QVERIFY(rowWith(page, "lang", "ja")->on());
        QVERIFY(!rowWith(page, "lang", "zh")->on());
        QCOMPARE(rowWith(page, "lang", "zh")->title(), QStringLiteral("简体中文"));
        QCOMPARE(titleOf(notifications), L(QStringLiteral("通知和声音")));
        QCOMPARE(notifications->alertsRow()->title(), QStringLiteral("通知音"));
        QCOMPARE(a.chatList()->search()->placeholderText(), QStringLiteral("検索"));
        QCOMPARE(PrefsStore::instance().getString(QStringLiteral("mivora.lang")), std::optional<QString>("ja"));
        saveGrab(page, QStringLiteral("language-ja"));

        QStringList stored;
        for (const SavedAccount& s : await(LocalStore::readAccounts())) stored << s.email;
        QCOMPARE(stored.size(), 3);
        // The home page tells its own account too, at the change itself: one report more,
        // anywhere among the page's.
        QVERIFY(waitUntil([&] { return a.srv->requestsTo(QStringLiteral("/svc/user-lang")).size() == 4; }));
        QStringList reported;
        for (const auto& r : a.srv->requestsTo(QStringLiteral("/svc/user-lang"))) {
            QCOMPARE(QString::fromStdString(r.json()["lang"].get<std::string>()), QStringLiteral("ja"));
            reported << QString::fromStdString(r.json()["email"].get<std::string>());
        }
        const QString own = a.home()->session().email;
        QCOMPARE(reported.count(own), 2);
        bool inStoredOrder = false;
        for (qsizetype i = 0; i < reported.size() && !inStoredOrder; ++i) {
            if (reported[i] != own) continue;
            QStringList pages = reported;
            pages.removeAt(i);
            inStoredOrder = pages == stored;
        }
        QVERIFY2(inStoredOrder, qPrintable(reported.join(u' ')));

        // The next start: the language follows the system until the stored choice is read.
        qzLangResetForTests();
        QLocale::setDefault(QLocale(QLocale::English));
        QWidget view;
        QVERIFY(startApp(view, QSize(600, 500)));
        QCOMPARE(qzLang(), QzLang::ja);
    }

    // "深色" switches the whole app to the dark theme at once and stores "dark"; "跟随系统" stores
    // "system". The selection follows the process-wide mode.
    void themeAppliesAndIsStored() {
        RootApp r;
        QVERIFY(r.start(QSize(900, 640)));
        auto* page = r.push<AppearancePage>();
        QVERIFY(page);
        QVERIFY(page->modeRow(1)->on());
        saveGrab(r.app, QStringLiteral("appearance-light-100"));
        const int builds = r.app->builds();

        QTest::mouseClick(page->modeRow(2), Qt::LeftButton);
        QCOMPARE(appThemeMode().value(), ThemeMode::dark);
        QVERIFY(page->modeRow(2)->on() && !page->modeRow(1)->on());
        QCOMPARE(PrefsStore::instance().getString(QStringLiteral("mivora.theme")), std::optional<QString>("dark"));
        QVERIFY(waitUntil([&] { return Kx::darkOf(r.home) && Kx::darkOf(page); }));
        QVERIFY(r.app->builds() > builds);
        QVERIFY(waitUntil([&] { return !r.app->themeAnimation()->running(); }));
        saveGrab(r.app, QStringLiteral("appearance-dark-100"));

        QTest::mouseClick(page->modeRow(0), Qt::LeftButton);
        QCOMPARE(appThemeMode().value(), ThemeMode::system);
        QVERIFY(page->modeRow(0)->on());
        QCOMPARE(PrefsStore::instance().getString(QStringLiteral("mivora.theme")), std::optional<QString>("system"));
        QCOMPARE(page->scalePicker()->rowOf(1.05)->title(), QStringLiteral("105%（默认）"));
        QCOMPARE(page->scalePicker()->rowOf(1.3)->title(), QStringLiteral("130%"));
    }

    // A scale chosen while a chat is open, scrolled up and with a draft: stored, the whole app
    // drawn at the new scale at once, nothing rebuilt, and back on the home screen the chat is the
    // same with its draft and its rows in view. A scale that leaves too little room for two panes
    // turns the home screen to one, with the chat in view.
    void scaleRescalesTheRunningApp_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("twoPanes");
        // From the settings tab's entry in the right pane, or from the page pushed over the home
        // screen.
        QTest::addColumn<bool>("viaPane");
        QTest::newRow("120% on a wide window") << QSize(1100, 760) << 1.2 << true << true;
        QTest::newRow("130% leaves no room for two panes") << QSize(700, 600) << 1.3 << false << false;
    }
    void scaleRescalesTheRunningApp() {
        QFETCH(QSize, window);
        QFETCH(double, scale);
        QFETCH(bool, twoPanes);
        QFETCH(bool, viaPane);
        RootApp r;
        LocalStore::saveDeskScale(1.0);
        seedToBob(r.base.srv, 60);
        QVERIFY(r.start(window));
        QCOMPARE(appDeskScale().value(), 1.0);
        HomeSession* s = r.home->homeSession();
        // Bob as a friend: his chat has the composer.
        s->setState([&] {
            Person bob;
            bob.userID = QString::fromLatin1(demo::kBobID);
            bob.nickname = QStringLiteral("Bob");
            s->people().setFriendsForTest(s->people().friends() + QList<Person>{bob});
        });
        QVERIFY(waitUntil([&] {
            const Thread* t = s->model().thread(kLookBobKey);
            return t && t->messages().size() >= 50 && !r.home->chatPane()->chatList()->view()->rowRect(kLookBobKey).isEmpty();
        }));
        QVERIFY(r.home->twoPanes());
        ChatListView* list = r.home->chatPane()->chatList()->view();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(kLookBobKey).center());
        QVERIFY(waitUntil([&] { return r.home->chatOpen(); }));
        OpenChat* chat = r.home->openChatView();
        ComposerField* composer = chat->view()->composer();
        Timeline* t = chat->timeline();
        QVERIFY2(waitUntil([&] { return composer->isVisible() && t->maxExtent() > t->height(); }),
                 qPrintable(QStringLiteral("composer %1 extent %2 height %3").arg(composer->isVisible()).arg(t->maxExtent()).arg(t->height())));
        QTest::mouseClick(composer, Qt::LeftButton);
        QTest::keyClicks(composer, QStringLiteral("half-written"));
        for (int i = 0; i < 6; ++i) {
            const QPointF at(t->width() / 2.0, t->height() / 2.0);
            QWheelEvent e(at, t->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(t, &e);
        }
        QVERIFY(waitUntil([&] { return t->scrolledUp(); }));
        const QString anchor = middleRow(*t);
        QVERIFY(!anchor.isEmpty());
        const qreal ratio = r.home->devicePixelRatioF();

        AppearancePage* page = nullptr;
        if (viaPane) {
            QTest::keyClick(r.home, Qt::Key_Comma, Qt::ControlModifier);
            QVERIFY(waitUntil([&] { return r.home->settingsPane() && r.home->settingsPane()->isVisible(); }));
            QTest::mouseClick(r.home->settingsPane()->tile(Navigation::SettingsSection::appearance), Qt::LeftButton);
            QVERIFY(waitUntil([&] {
                page = r.home->detail() ? qobject_cast<AppearancePage*>(r.home->detail()->child()) : nullptr;
                return page && page->isVisible();
            }));
        } else {
            page = r.push<AppearancePage>();
        }
        QVERIFY(page);
        const int builds = r.app->builds();
        PrefRow* row = page->scalePicker()->rowOf(scale);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(appDeskScale().value(), scale);
        QVERIFY(row->on());
        QVERIFY(!page->scalePicker()->rowOf(1.0)->on());
        QCOMPARE(PrefsStore::instance().getDouble(QStringLiteral("mivora.desk.scale")), std::optional<double>(scale));
        QCOMPARE(r.app->density()->scale(), scale);
        QVERIFY(qAbs(r.home->devicePixelRatioF() - ratio * scale) < 1e-3);
        saveGrab(r.app, QStringLiteral("appearance-scale-%1").arg(std::lround(scale * 100)));

        if (viaPane) {
            // Back to the chats tab: the chat takes the right pane again.
            TabBar* tabs = r.home->chatPane()->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            QVERIFY(waitUntil([&] { return s->nav().tab() == 0; }));
        } else {
            page->findChild<PageTopBar*>()->backButton()->click();
        }
        QVERIFY(waitUntil([&] { return r.app->navigator()->top() == r.home; }));
        QCOMPARE(r.app->builds(), builds);
        QVERIFY(waitUntil([&] { return r.home->twoPanes() == twoPanes; }));
        QCOMPARE(r.home->openChatView(), chat);
        QVERIFY(r.home->chatOpen());
        QVERIFY(waitUntil([&] { return chat->isVisible() && !chat->visibleRegion().isEmpty(); }));
        QVERIFY(s->nav().chatOnScreen(twoPanes));
        QCOMPARE(composer->toPlainText(), QStringLiteral("half-written"));
        QVERIFY(t->scrolledUp());
        QVERIFY(t->rowRect(anchor).has_value());
        saveGrab(r.app, QStringLiteral("home-scaled-%1").arg(std::lround(scale * 100)));
    }
};

QZ_TEST(PrefsLookTest)
#include "prefs_look_test.moc"
