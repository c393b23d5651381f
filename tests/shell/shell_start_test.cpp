#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QVBoxLayout>

#include "accountviews/app_update_views.h"
#include "accountviews/terms_views.h"
#include "accountviews/terms_parts.h"
#include "clock.h"
#include "messenger.h"
#include "kit/kx_style.h"
#include "qz_test.h"
#include "shell/app_theme.h"
#include "shell/cover_rail.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "server/local_store.h"
#include "server/prefs_store.h"
#include "base/l10n.h"
#include "account/app_lock.h"
#include "bridge/call_native.h"
#include "shell/main.h"
#include "bridge/platform_bridge.h"
#include "kit/qz_logo.h"
#include "../server/server_fixture.h"
#include "shell_fixture.h"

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
    // Object names from `from` outwards to `to`.
    QStringList names;
    for (QWidget* w = from; w && w != to; w = w->parentWidget())
        if (!w->objectName().isEmpty()) names.prepend(w->objectName());
    return names;
}
} // namespace

class ShellStartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::resetShellState(); }
    void cleanup() { test::cleanupShellState(); }
    void startsThroughTheEntryToTheSignInPlaceholder();
    void failedStartIsToldNotHidden();
    void scaleLaysOutSmallerAndDrawsLarger();
    void startScreenChoosesItsPageAtEachRebuild();
    void systemThemeFollowsTheSystemColours();
    void pageTextsTakeTheNewTheme();
};

// The preferences cannot be opened: the entry answers failure (the host then ends with an error)
// and the window says why instead of staying empty.
void ShellStartTest::failedStartIsToldNotHidden() {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("plain");
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(notAFolder));
    PrefsStore::setInstance(nullptr);
    MessengerPair pair;
    QWidget view;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^mivora: start-up failed: "));
    const bool started = mivoraStart(pair.app(), &view);
    qputenv("XDG_DATA_HOME", before);
    PrefsStore::setInstance(nullptr);
    QVERIFY(!started);
    auto* told = view.findChild<QLabel*>(QStringLiteral("startFailure"));
    QVERIFY(told);
    // In the language the start chose (the system's here), with the reason after it.
    const QString lead = L(QStringLiteral("Mivora 没能启动：%s")).section(QStringLiteral("%s"), 0, 0);
    QVERIFY2(told->text().startsWith(lead) && told->text().size() > lead.size(), qPrintable(told->text()));
}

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
    // The design's family is the installed face, in the root and everywhere else (menus, dialogs,
    // and every field's first layout): no widget falls to another face, nor to the emoji font.
    QCOMPARE(QFontInfo(app->font()).family(), Kx::fontFamilies().constFirst());
    QCOMPARE(QFontInfo(QApplication::font()).family(), Kx::fontFamilies().constFirst());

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

    // A theme change rebuilds the look over 200 ms, routes stay: it starts from the light look,
    // the kit's palette turns dark half-way, and it ends on the dark look.
    FakeClock clock;
    const int builds = app->builds();
    appThemeMode().set(ThemeMode::dark);
    QCOMPARE(app->builds(), builds + 1);
    QVERIFY(app->themeAnimation()->running());
    QCOMPARE(app->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!KxTheme::instance()->dark());
    clock.advance(120);
    const QColor between = app->palette().color(QPalette::Window);
    QVERIFY(between.lightness() < 255 && between.lightness() > QColor::fromRgba(0xFF17212B).lightness());
    QCOMPARE(QApplication::palette().color(QPalette::Window), between);
    QVERIFY(KxTheme::instance()->dark());
    clock.advance(80);
    QVERIFY(!app->themeAnimation()->running());
    QCOMPARE(app->palette().color(QPalette::Window), QColor::fromRgba(0xFF17212B));
    QCOMPARE(app->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFF2F4F5));
    QCOMPARE(app->navigator()->top(), static_cast<QWidget*>(start));
    // A language change rebuilds without running the theme again.
    qzApplyLang(QzLang::en);
    QCOMPARE(app->builds(), builds + 2);
    QVERIFY(!app->themeAnimation()->running());
    // A scale change at run time reaches the density layer alone: no rebuild.
    appDeskScale().set(1.1);
    QCOMPARE(app->density()->scale(), 1.1);
    QCOMPARE(app->builds(), builds + 2);
    delete app;
}

void ShellStartTest::scaleLaysOutSmallerAndDrawsLarger() {
    // The window keeps its 1200 x 800 on screen; at 1.2 the page lays out in 1000 x 666.67 and
    // paints across all of the window's pixels, at a pixel ratio 1.2 times the window's.
    auto* page = new QWidget;
    auto* density = new DesktopDensity(page, 1.0);
    density->resize(1200, 800);
    density->show();
    QVERIFY(QTest::qWaitForWindowExposed(density));
    const qreal ratio = page->devicePixelRatioF();
    QCOMPARE(page->size(), QSize(1200, 800));
    QSignalSpy rebuilt(density, &DesktopDensity::rebuilt);
    density->setScale(1.2);
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(page->width(), 1000);
    QCOMPARE(page->height(), 667); // 666.67 rounded by the widget's integer size
    QVERIFY(qAbs(page->devicePixelRatioF() - (1.2 * ratio)) < 1e-3);
    QCOMPARE(density->grab().size(), QSize(1200, 800) * ratio);
    // Windows opened later (menus, dialogs, tooltips) get the same scale.
    QWidget later;
    later.resize(300, 200);
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QVERIFY(qAbs(later.devicePixelRatioF() - (1.2 * ratio)) < 1e-3);
    // A scale that is no number leaves the app unscaled; 1.0 is the platform's own.
    density->setScale(qQNaN());
    QCOMPARE(page->width(), 1200);
    density->setScale(1.3);
    QCOMPARE(page->width(), 923);
    density->setScale(1.0);
    QCOMPARE(page->size(), QSize(1200, 800));
    QVERIFY(qAbs(page->devicePixelRatioF() - (ratio)) < 1e-3);
    // The layer's end returns the screens to the platform's factor.
    density->setScale(1.3);
    delete density;
    QVERIFY(qAbs(later.devicePixelRatioF() - (ratio)) < 1e-3);
}

namespace {
QCoro::Task<std::optional<UpdateInfo>> requiredUpdate() { co_return UpdateInfo{QStringLiteral("99.0.0"), true, {}}; }

// What the platform does when the system's theme or colours change: it tells every window.
void systemThemeChanged() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        QEvent e(QEvent::ThemeChange);
        QCoreApplication::sendEvent(w, &e);
    }
}

QPalette windowOf(QColor c) {
    QPalette p;
    p.setColor(QPalette::Window, c);
    return p;
}
} // namespace

void ShellStartTest::startScreenChoosesItsPageAtEachRebuild() {
    test::StoreSandbox store;
    QWidget view;
    MivoraApp* app = test::startApp(view, QSize(800, 600));
    QVERIFY(app);
    QzStart* start = qobject_cast<QzStart*>(app->navigator()->top());
    QVERIFY(start);
    QVERIFY(test::waitUntil([&] { return start->ready(); }));
    QCOMPARE(start->shown()->objectName(), QStringLiteral("AuthPage"));
    // A later check finds a required update: the next rebuild (here a language change, then a
    // scale change) shows the update page in place of sign-in.
    AppUpdate::setCheckForTesting(&requiredUpdate);
    test::await(AppUpdate::check(true));
    QVERIFY(AppUpdate::info() && AppUpdate::info()->mustDownload);
    qzApplyLang(QzLang::en);
    QCOMPARE(start->shown()->objectName(), QStringLiteral("ForceUpdatePage"));
    QCOMPARE(start->history(), (QStringList{"QzSplash", "AuthPage", "ForceUpdatePage"}));
    // The same choice again keeps the page it has.
    appDeskScale().set(1.2);
    QCOMPARE(start->history().size(), 3);
}

void ShellStartTest::systemThemeFollowsTheSystemColours() {
    test::StoreSandbox store; // no stored theme: the system's
    appThemeMode().setSystemPaletteForTests(windowOf(Qt::white));
    systemThemeChanged();
    QWidget view;
    MivoraApp* app = test::startApp(view, QSize(800, 600));
    QVERIFY(app);
    QCOMPARE(appThemeMode().value(), ThemeMode::system);
    QVERIFY(!KxTheme::instance()->dark());
    const int builds = app->builds();
    // The system turns dark while the app runs: the platform's notice rebuilds the look.
    FakeClock clock;
    appThemeMode().setSystemPaletteForTests(windowOf(QColor(0x20, 0x22, 0x26)));
    systemThemeChanged();
    QCOMPARE(app->builds(), builds + 1);
    clock.advance(200);
    QVERIFY(KxTheme::instance()->dark());
    QCOMPARE(app->palette().color(QPalette::Window), QColor::fromRgba(0xFF17212B));
    // A notice that changes nothing rebuilds nothing; a chosen mode ignores the system.
    systemThemeChanged();
    QCOMPARE(app->builds(), builds + 1);
    appThemeMode().set(ThemeMode::dark);
    appThemeMode().setSystemPaletteForTests(windowOf(Qt::white));
    systemThemeChanged();
    QCOMPARE(app->builds(), builds + 2);
    QVERIFY(appThemeMode().dark());
}

// A text that sets its own colour when the theme changes keeps the new one: the style sheet of
// the new brightness, set in the same step, must not put back the colour saved when it was last
// polished (a page title stayed black on dark, then white on white).
void ShellStartTest::pageTextsTakeTheNewTheme() {
    test::StoreSandbox store;
    QWidget view;
    MivoraApp* app = test::startApp(view, QSize(800, 600));
    QVERIFY(app);
    auto* page = new QWidget;
    auto* title = new ToneLabel(QStringLiteral("外观"), 18, 600, [](const QWidget* w) { return Kx::ink(w); }, Qt::AlignLeft, 0, page);
    app->navigator()->push(page, QStringLiteral("/look"));
    QVERIFY(test::waitUntil([&] { return title->isVisible(); }));
    FakeClock clock;
    for (bool dark : {true, false, true}) {
        appThemeMode().set(dark ? ThemeMode::dark : ThemeMode::light);
        clock.advance(200);
        QCOMPARE(KxTheme::instance()->dark(), dark);
        QCOMPARE(title->palette().color(QPalette::WindowText), Kx::ink(title));
    }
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
    const QString firstName = QStringLiteral("first");
    const auto first = co_await nav->pushFor<QString>(new QWidget, firstName);
    if (!first) co_return QString();
    const QString secondName = QStringLiteral("second");
    const auto second = co_await nav->pushFor<QString>(new QWidget, secondName);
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

class ThemeAnimationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lerpRunsEveryColour_data();
    void lerpRunsEveryColour();
    void runsOverItsDurationOnTheClock();
    void turningBackStartsFromWhatIsShown();
    void themeReachesStandardWidgets();
};

void ThemeAnimationTest::lerpRunsEveryColour_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("surface");
    // From light (white) to dark (0xFF17212B).
    QTest::newRow("start") << 0.0 << false << QColor(Qt::white);
    QTest::newRow("just before half-way") << 0.49 << false << QColor::fromRgbF(1 - 0.49 * (1 - 0x17 / 255.0), 1 - 0.49 * (1 - 0x21 / 255.0), 1 - 0.49 * (1 - 0x2B / 255.0));
    QTest::newRow("half-way") << 0.5 << true << QColor::fromRgbF(1 - 0.5 * (1 - 0x17 / 255.0), 1 - 0.5 * (1 - 0x21 / 255.0), 1 - 0.5 * (1 - 0x2B / 255.0));
    QTest::newRow("end") << 1.0 << true << QColor::fromRgba(0xFF17212B);
    QTest::newRow("beyond the end") << 1.5 << true << QColor::fromRgba(0xFF17212B);
}

void ThemeAnimationTest::lerpRunsEveryColour() {
    QFETCH(double, t);
    QFETCH(bool, dark);
    QFETCH(QColor, surface);
    const QzThemeData m = lerpTheme(themeFor(false), themeFor(true), t);
    QCOMPARE(m.dark, dark);
    QCOMPARE(m.surface.rgba(), surface.rgba());
    // The palette and the style sheet are made from the in-between colours.
    QCOMPARE(m.palette().color(QPalette::Window).rgba(), surface.rgba());
    QCOMPARE(m.fontFamily, QStringLiteral("NotoSansSC"));
}

void ThemeAnimationTest::runsOverItsDurationOnTheClock() {
    FakeClock clock;
    ThemeAnimation run;
    QList<QzThemeData> frames;
    connect(&run, &ThemeAnimation::frame, this, [&](const QzThemeData& t) { frames << t; });
    // The first theme shows at once.
    run.to(true);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].surface, QColor::fromRgba(0xFF17212B));
    QVERIFY(!run.running());
    run.to(true); // already there
    QCOMPARE(frames.size(), 1);

    run.to(false);
    QVERIFY(run.running());
    QCOMPARE(frames.last().surface, QColor::fromRgba(0xFF17212B)); // starts where it stood
    clock.advance(199);
    QVERIFY(run.running());
    QVERIFY(frames.last().surface != QColor(Qt::white));
    clock.advance(1);
    QVERIFY(!run.running());
    QCOMPARE(frames.last().surface, QColor(Qt::white));
    QCOMPARE(frames.last().ink, QColor::fromRgba(0xFF222222));
    QCOMPARE(run.current().dark, false);
    // The surface only ever grows lighter on the way.
    for (int i = 1; i < frames.size(); ++i) QVERIFY(frames[i].surface.lightness() >= frames[i - 1].surface.lightness());
    const qsizetype settled = frames.size();
    clock.advance(500);
    QCOMPARE(frames.size(), settled);
}

void ThemeAnimationTest::turningBackStartsFromWhatIsShown() {
    FakeClock clock;
    ThemeAnimation run;
    run.to(false);
    run.to(true);
    clock.advance(64);
    const QColor shown = run.current().surface;
    QVERIFY(shown != QColor(Qt::white) && shown != QColor::fromRgba(0xFF17212B));
    // Back to light half-way: no jump, the run starts from the colour on show.
    QzThemeData first;
    bool heard = false;
    connect(&run, &ThemeAnimation::frame, this, [&](const QzThemeData& t) {
        if (!heard) first = t;
        heard = true;
    });
    run.to(false);
    QVERIFY(heard);
    QCOMPARE(first.surface, shown);
    clock.advance(200);
    QCOMPARE(run.current().surface, QColor(Qt::white));
}

void ThemeAnimationTest::themeReachesStandardWidgets() {
    // The theme's palette and style sheet on a page with an input field, in both looks: the page
    // on the surface colour, the field filled and rounded (radius 20).
    for (const bool dark : {true, false}) {
        const QzThemeData t = themeFor(dark);
        QWidget page;
        page.setStyleSheet(t.styleSheet());
        page.setPalette(t.palette());
        page.setAutoFillBackground(true);
        page.resize(300, 90);
        auto* field = new QLineEdit(&page);
        field->setGeometry(20, 20, 260, 44);
        page.show();
        const QImage img = page.grab().toImage();
        QCOMPARE(img.pixelColor(4, 4), t.surface);
        QCOMPARE(img.pixelColor(150, 42), t.fieldFill);
        QCOMPARE(img.pixelColor(21, 21), t.surface); // the rounded corner
        QCOMPARE(field->palette().color(QPalette::Text), t.ink);
    }
}

QZ_TEST(ShellStartTest)
QZ_TEST(NavigatorTest)
QZ_TEST(ThemeAnimationTest)
#include "shell_start_test.moc"
