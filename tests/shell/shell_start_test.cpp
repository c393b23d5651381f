#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QVBoxLayout>

#include "account/app_update.h"
#include "account/terms_gate.h"
#include "clock.h"
#include "messenger.h"
#include "shell/kx_style.h"
#include "qz_test.h"
#include "shell/app_theme.h"
#include "shell/cover_rail.h"
#include "shell/fold_layout.h"
#include "shell/kx_style_menu.h"
#include "shell/kx_style_views.h"
#include "server/local_store.h"
#include "shell/l10n.h"
#include "account/app_lock.h"
#include "shell/later_standins.h"
#include "shell/main.h"
#include "shell/platform_bridge.h"
#include "shell/qz_logo.h"
#include "../server/server_fixture.h"

using namespace qz;
Q_DECLARE_METATYPE(qz::DisplayFeature)

namespace {
// Holds the forced update check open until release() so the splash can be seen.
struct HeldCheck {
    static inline bool released = false;
    static QCoro::Task<std::optional<UpdateInfo>> run() {
        while (!released) co_await Clock::sleep(5);
        co_return std::nullopt;
    }
};

QStringList layerChain(QWidget* from, QWidget* to) {
    // Object names from `from` outwards to `to`, crossing the density layer's scene.
    QStringList names;
    for (QWidget* w = from; w && w != to;) {
        if (!w->objectName().isEmpty()) names.prepend(w->objectName());
        if (w->parentWidget()) w = w->parentWidget();
        else if (w->graphicsProxyWidget()) w = w->graphicsProxyWidget()->scene()->views().value(0);
        else break;
    }
    return names;
}
} // namespace

class ShellStartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        appThemeMode().resetForTests();
        appDeskScale().resetForTests();
        qzLangResetForTests();
        QzRail::instance().resetForTests();
    }
    void cleanup() {
        AppUpdate::setCheckForTesting({});
        bindHostMessenger(nullptr);
        qzLangResetForTests();
    }
    void startsThroughTheEntryToTheSignInPlaceholder();
    void scaleLaysOutSmallerAndDrawsLarger();
};

void ShellStartTest::startsThroughTheEntryToTheSignInPlaceholder() {
    test::StoreSandbox store;
    LocalStore::saveTheme(QStringLiteral("light"));
    LocalStore::saveLang(QStringLiteral("ja"));
    LocalStore::saveDeskScale(1.2);
    HeldCheck::released = false;
    AppUpdate::setCheckForTesting(&HeldCheck::run);

    MessengerPair pair;
    QWidget view;
    view.resize(1000, 700);
    view.show();
    QVERIFY(mivoraStart(pair.app(), &view));
    QVERIFY(test::waitUntil([] { return mivoraRoot() != nullptr; }));
    MivoraApp* app = mivoraRoot();
    QVERIFY(view.isAncestorOf(app));
    QVERIFY(CallNative::listening());
    QVERIFY(AppLock::instance().loaded());
    QVERIFY(TermsGate::instance().started());
    QCOMPARE(appThemeMode().value(), ThemeMode::light);
    QCOMPARE(KxTheme::instance()->dark(), false);
    QCOMPARE(appDeskScale().value(), 1.2);
    QCOMPARE(qzLang(), QzLang::ja);
    QCOMPARE(app->palette().color(QPalette::Window), QColor(Qt::white));

    // The layers around every page, outside in.
    auto* start = app->findChild<QzStart*>();
    if (!start) start = qobject_cast<QzStart*>(app->navigator()->top());
    QVERIFY(start);
    QCOMPARE(layerChain(app->navigator(), app),
             (QStringList{"DesktopDensity", "AppLockLayer", "TermsLayer", "QzSafeFrame", "KeyboardDismisser", "QzNavigator"}));
    auto* frame = app->density()->child()->findChild<QzSafeFrame*>();
    QVERIFY(frame && !frame->railShown());

    // The splash stays while the forced check runs, then the sign-in page takes over.
    QVERIFY(qobject_cast<QzSplash*>(start->shown()));
    QVERIFY(!start->ready());
    app->grab().save(QDir::temp().filePath("mivora_shell_splash.png"));
    HeldCheck::released = true;
    QVERIFY(test::waitUntil([&] { return start->ready(); }));
    QCOMPARE(start->shown()->objectName(), QStringLiteral("AuthPage"));
    // The start screen's own splash is gone (the sign-in page keeps one of its own for a silent
    // sign-in).
    QVERIFY(!start->findChild<QzSplash*>(QString(), Qt::FindDirectChildrenOnly));
    app->grab().save(QDir::temp().filePath("mivora_shell_auth.png"));

    // A theme change rebuilds the look, routes stay.
    const int builds = app->builds();
    appThemeMode().set(ThemeMode::dark);
    QCOMPARE(app->builds(), builds + 1);
    QCOMPARE(app->palette().color(QPalette::Window), QColor::fromRgba(0xFF17212B));
    QCOMPARE(app->navigator()->top(), static_cast<QWidget*>(start));
    delete app;
}

void ShellStartTest::scaleLaysOutSmallerAndDrawsLarger() {
    auto* page = new QWidget;
    DesktopDensity density(page, 1.2);
    density.resize(1200, 800);
    density.show();
    QVERIFY(QTest::qWaitForWindowExposed(&density));
    QCOMPARE(page->width(), 1000);
    QCOMPARE(page->height(), 667); // 666.67 rounded by the widget's integer size
    QCOMPARE(density.transform().m11(), 1.2);
    // A run-time change touches only this layer.
    appDeskScale().set(1.0);
    density.setScale(1.0);
    QCOMPARE(page->width(), 1200);
    // A window of no size leaves the app unscaled.
    density.resize(0, 0);
    QCOMPARE(density.transform().m11(), 1.0);
}

class NavigatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QzRail::instance().resetForTests(); }
    void pushAnswersWhenPopped();
    void resultSurvivesTheRouteBeingDeleted();
    void pageAboveCountsOnlyOpaqueRoutes();
    void refreshesCoalesce();
    void paneDecision_data();
    void paneDecision();
    void chromeDecision();
    void railCounts();
    void railQuickActions();
};

void NavigatorTest::pushAnswersWhenPopped() {
    QzNavigator nav;
    QzRail::setNavigator(&nav);
    nav.replaceTop(new QWidget, QStringLiteral("/"));
    auto task = nav.pushFor<QString>(new QWidget, QStringLiteral("pick"));
    QCOMPARE(QzRail::instance().topRouteName().value_or(QString()), QStringLiteral("pick"));
    QCOMPARE(nav.depth(), 2);
    QVERIFY(nav.pop(Value("chosen")));
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<QString>(QStringLiteral("chosen")));
    QCOMPARE(QzRail::instance().topRouteName().value_or(QString()), QStringLiteral("/"));
    // The first route never pops; a page closed without a result answers none.
    QVERIFY(!nav.pop());
    auto second = nav.pushFor<QString>(new QWidget, QStringLiteral("other"));
    auto third = nav.push(new QWidget, QStringLiteral("deeper"));
    QzRail::instance().toRoot();
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(QZ_AWAIT(std::move(second)), std::optional<QString>());
    QVERIFY(QZ_AWAIT(std::move(third)).isNull());
}

namespace {
// Two pages one after the other, the second opened with the first one's answer.
QCoro::Task<QString> askTwice(QzNavigator* nav) {
    const auto first = co_await nav->pushFor<QString>(new QWidget, QStringLiteral("first"));
    if (!first) co_return QString();
    const auto second = co_await nav->pushFor<QString>(new QWidget, QStringLiteral("second"));
    co_return *first + QLatin1Char('/') + second.value_or(QStringLiteral("none"));
}
} // namespace

// The route object is deleted as soon as it is popped; the waiting push must still answer, also
// when the deletion is handled before the push resumes and when the navigator itself goes away.
void NavigatorTest::resultSurvivesTheRouteBeingDeleted() {
    auto nav = std::make_unique<QzNavigator>();
    QzRail::setNavigator(nav.get());
    nav->replaceTop(new QWidget, QStringLiteral("/"));
    auto task = askTwice(nav.get());
    QCOMPARE(nav->depth(), 2);
    QVERIFY(nav->pop(Value("a")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(test::waitUntil([&] { return nav->depth() == 2 && nav->nameOf(nav->top()) == "second"; }));
    QVERIFY(nav->pop(Value("b")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QZ_AWAIT(std::move(task)), QStringLiteral("a/b"));

    auto pending = nav->pushFor<QString>(new QWidget, QStringLiteral("left open"));
    nav.reset();
    QCOMPARE(QZ_AWAIT(std::move(pending)), std::optional<QString>());
}

void NavigatorTest::pageAboveCountsOnlyOpaqueRoutes() {
    QzNavigator nav;
    QzRail::setNavigator(&nav);
    auto* home = new QWidget;
    nav.replaceTop(home, QStringLiteral("/"));
    auto dialog = nav.push(new QWidget, QStringLiteral("dialog"), false);
    QVERIFY(!QzRail::instance().pageAbove(home));
    QCOMPARE(nav.currentWidget(), home); // still visible under the dialog
    auto page = nav.push(new QWidget, QStringLiteral("page"));
    QVERIFY(QzRail::instance().pageAbove(home));
    QVERIFY(!QzRail::instance().pageAbove(new QWidget(&nav))); // never seen
    nav.popToFirst();
    QVERIFY(!QzRail::instance().pageAbove(home));
}

void NavigatorTest::refreshesCoalesce() {
    int heard = 0;
    auto c = connect(&QzRail::instance(), &QzRail::changed, this, [&] { ++heard; });
    for (int i = 0; i < 20; ++i) QzRail::instance().refresh();
    QVERIFY(test::waitUntil([&] { return heard > 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(heard, 1);
    disconnect(c);
}

void NavigatorTest::paneDecision_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QList<DisplayFeature>>("features");
    QTest::addColumn<bool>("split");
    QTest::addColumn<double>("list");
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("onFold");
    const auto hinge = [](double l, double r, double h) { return DisplayFeature{DisplayFeature::hinge, QRectF(l, 0, r - l, h)}; };
    QTest::newRow("1000x700") << QSizeF(1000, 700) << QList<DisplayFeature>{} << true << 400.0 << 1.0 << false;
    QTest::newRow("640x560 raised to 300") << QSizeF(640, 560) << QList<DisplayFeature>{} << true << 300.0 << 1.0 << false;
    QTest::newRow("small") << QSizeF(500, 800) << QList<DisplayFeature>{} << false << 500.0 << 1.0 << false;
    QTest::newRow("hinge 290-310") << QSizeF(600, 800) << QList<DisplayFeature>{hinge(290, 310, 800)} << true << 290.0 << 20.0 << true;
    QTest::newRow("hinge too wide") << QSizeF(600, 800) << QList<DisplayFeature>{hinge(250, 350, 800)} << false << 600.0 << 1.0 << false;
    QTest::newRow("narrower hinge wins") << QSizeF(700, 800) << QList<DisplayFeature>{hinge(300, 340, 800), hinge(320, 330, 800)}
                                         << true << 320.0 << 10.0 << true;
}

void NavigatorTest::paneDecision() {
    QFETCH(QSizeF, size);
    QFETCH(QList<DisplayFeature>, features);
    const QzPane p = QzPane::from(size, features);
    QTEST(p.split, "split");
    QTEST(p.listWidth, "list");
    QTEST(p.gap, "gap");
    QTEST(p.onFold, "onFold");
}

void NavigatorTest::chromeDecision() {
    const DisplayFeature cut{DisplayFeature::cutout, QRectF(350, 0, 50, 400)};
    QCOMPARE(QzChrome::from(QSizeF(400, 800), {}, {cut}).rail, 52.0);
    const DisplayFeature cut2{DisplayFeature::cutout, QRectF(600, 0, 100, 400)};
    QCOMPARE(QzChrome::from(QSizeF(700, 900), {}, {cut2}).rail, 0.0); // split instead
    const QzChrome desk = QzChrome::from(QSizeF(1280, 800));
    QCOMPARE(desk.rail + desk.left + desk.right, 0.0);
    // The frame passes a desktop page through, and shows the rail when the shape asks for it.
    auto* page = new QWidget;
    QzSafeFrame frame(page);
    frame.resize(1280, 800);
    frame.show();
    QCOMPARE(page->geometry(), QRect(0, 0, 1280, 800));
    QCOMPARE(frame.property(QzSafeFrame::kRailShownProperty).toBool(), false);
    frame.resize(400, 800);
    frame.setViewInsets(QMarginsF(0, 0, 60, 0));
    QVERIFY(frame.railShown());
    QCOMPARE(page->width(), 340);
}

void NavigatorTest::railCounts() {
    QCOMPARE(railCountText(99), QStringLiteral("99"));
    QCOMPARE(railCountText(100), QStringLiteral("99+"));
}

namespace {
// A home page as the rail sees it.
class FakeRailHome : public QObject, public QzRailHome {
public:
    QList<SavedAccount> accounts;
    QList<QzRailChat> recents;
    QStringList heard;
    QList<SavedAccount> railAccounts() const override { return accounts; }
    void railSwitchAccount(const SavedAccount& a) override { heard << "switch:" + a.email; }
    void railBack() override { heard << "back"; }
    QList<QzRailChat> railRecents() const override { return recents; }
    void railAllChats() override { heard << "all"; }
    void railOpenChat(const QString& key) override { heard << "open:" + key; }
    void railMoments() override { heard << "moments"; }
    int railChatsUnread() const override { return 100; }
    int railMomentsUnread() const override { return 99; }
    bool railChatShownSinglePane() const override { return true; }
    bool railGroupListOpen() const override { return false; }
};

GlassCircle* circleNamed(QWidget* in, const QString& label) {
    for (auto* c : in->findChildren<GlassCircle*>())
        if (c->accessibleName() == label) return c;
    return nullptr;
}
} // namespace

void NavigatorTest::railQuickActions() {
    qzLangResetForTests();
    qzApplyLang(QzLang::zh);
    QWidget window;
    window.resize(400, 800);
    auto* page = new QWidget;
    auto* frame = new QzSafeFrame(page, &window);
    frame->resize(400, 800);
    frame->setViewInsets(QMarginsF(0, 30, 60, 0));
    window.show();
    QVERIFY(frame->railShown());
    auto* rail = frame->findChild<CoverRail*>();
    QVERIFY(rail);
    QVERIFY(!rail->quickActions()); // no home page: only the back button
    QVERIFY(!rail->backButton()->isEnabled());

    FakeRailHome home;
    home.accounts = {SavedAccount{"b@x.test", {}, "2", "Bee", {}, 3}};
    QzRail::instance().attach(&home);
    QVERIFY(test::waitUntil([&] { return rail->quickActions() != nullptr; }));
    QVERIFY(rail->backButton()->isEnabled()); // a chat is shown in one pane
    QTest::mouseClick(rail->backButton(), Qt::LeftButton);
    QCOMPARE(home.heard, QStringList{"back"});
    auto* moments = circleNamed(rail, "朋友圈");
    QVERIFY(moments && moments->fields().flat);
    QCOMPARE(moments->fields().count, 99);
    QCOMPARE(circleNamed(rail, "最近会话")->fields().count, 100);
    QTest::mouseClick(moments, Qt::LeftButton);
    // One other account: its avatar, and a tap switches at once.
    auto* sw = circleNamed(rail, "切换账号");
    QVERIFY(sw && sw->findChild<KxAvatar*>());
    QCOMPARE(sw->fields().count, 3);
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(home.heard, (QStringList{"back", "moments", "switch:b@x.test"}));

    // Two: the accounts menu opens in the window.
    home.accounts.append(SavedAccount{"c@x.test", {}, "3", "  ", {}, 0});
    QzRail::instance().refresh();
    QVERIFY(test::waitUntil([&] { auto* c = circleNamed(rail, "切换账号"); return c && !c->findChild<KxAvatar*>(); }));
    QTest::mouseClick(circleNamed(rail, "切换账号"), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return window.findChild<QWidget*>("kxAnchoredMenu") != nullptr; }));
    auto rows = window.findChildren<KxMenuRow*>();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1]->action().label, QStringLiteral("c@x.test")); // a blank nickname shows the e-mail
    QVERIFY(test::waitUntil([&] { return rows[1]->isVisible(); })); // the card has opened
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return home.heard.size() == 4; }));
    QCOMPARE(home.heard.last(), QStringLiteral("switch:c@x.test"));
    QzRail::instance().detach(&home);
    QVERIFY(test::waitUntil([&] { return rail->quickActions() == nullptr; }));
}

QZ_TEST(ShellStartTest)
QZ_TEST(NavigatorTest)
#include "shell_start_test.moc"
