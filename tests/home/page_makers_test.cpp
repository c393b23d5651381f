// Every page the session can ask the home screen for is made: each page kind by its own maker and
// each settings section by its route as registered at start-up (or by the home screen itself). A
// kind or section without one is a fault that shows here, not a page in the app.

#include <QTest>

#include "accountviews/version_page.h"
#include "front/home_settings.h"
#include "front/navigation.h"
#include "home/home_page.h"
#include "home/prefs_pages.h"
#include "home_apps.h"
#include "kit/page_routes.h"
#include "pages/profile_pages.h"
#include "pages/social_pages.h"

using namespace qz;
using namespace qz::test;

namespace {

// The names a made page answers to: its class, its object name, the kind it was made for.
QStringList namesOfMadePage(const QWidget* page) {
    const QString cls = QString::fromLatin1(page->metaObject()->className());
    return {cls.mid(cls.lastIndexOf(u':') + 1), page->objectName(), page->property("pageKind").toString()};
}

} // namespace

class PageMakersTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QzRoutes::resetForTests(); }

    // pageKindName names every kind and nothing past the last: the loop meets each one.
    void everyPageKindHasItsPage() {
        NavApp app(1200);
        int kinds = 0;
        for (int k = 0; !pageKindName(PageKind(k)).isEmpty(); ++k, ++kinds) {
            PageChoice choice;
            choice.kind = PageKind(k);
            choice.myID = app.s->session().userID;
            const QString name = pageKindName(choice.kind);
            std::unique_ptr<QWidget> page(app.home->makePage(choice));
            QVERIFY2(page, qPrintable(name));
            const QStringList names = namesOfMadePage(page.get());
            QVERIFY2(names.contains(choice.kind == PageKind::none ? QStringLiteral("EmptyPage") : name),
                     qPrintable(name + QStringLiteral(" made ") + names.join(u'/')));
        }
        QVERIFY(kinds > 10);
    }

    // With the routes as the shell registers them at start, every section opens a page of its own.
    void everySettingsSectionHasItsPage() {
        installHomePage();
        installPeoplePages();
        installProfilePage();
        NavApp app(1200);
        using S = Navigation::SettingsSection;
        for (int i = 0; !HomeSettings::settingsRoute(S(i)).isEmpty(); ++i) {
            const HomeSettings::SettingsChoice c = app.s->homeSettings().settingsChild(S(i));
            std::unique_ptr<QWidget> page(app.home->makeSettingsPage(c));
            QVERIFY2(page, qPrintable(c.route));
        }
        // No route registered: no page, and nothing that pretends to be one.
        QzRoutes::resetForTests();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("no settings page")));
        const std::unique_ptr<QWidget> none(app.home->makeSettingsPage(app.s->homeSettings().settingsChild(S::appearance)));
        QVERIFY(!none);
    }
};

QZ_TEST(PageMakersTest)
#include "page_makers_test.moc"
