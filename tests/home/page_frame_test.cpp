// Settings and side pages in the right pane of a wide window share the kit's page frame: the same
// app bar, and their content in one centred column no wider than the kit's page column, measured
// on the laid-out widgets. Pages opened from a page in the pane stay in that pane.

#include <QScrollBar>
#include <QTest>

#include "accountviews/auth_account_pages.h"
#include "accountviews/lock_screen.h"
#include "base/detached_task.h"
#include "front/group_joins.h"
#include "chat/groups.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "home/settings_pane.h"
#include "kit/kx_page.h"
#include "prefs_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// The bounds of what a page shows below its bar: every shown widget without shown children,
// scroll bars left out, in the page's coordinates.
QRect frameContentBounds(QWidget* page) {
    QRect bounds;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page) || w->size().isEmpty()) continue;
        bool skip = false;
        for (QWidget* up = w; up && up != page; up = up->parentWidget())
            if (qobject_cast<KxPageBar*>(up) || qobject_cast<QScrollBar*>(up)) skip = true;
        if (skip) continue;
        bool leaf = true;
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(page)) leaf = false;
        if (leaf) bounds |= QRect(w->mapTo(page, QPoint(0, 0)), w->size());
    }
    return bounds;
}

QWidget* paneTop(HomePage* home) {
    SettingsDetail* d = home->detail();
    return d ? d->navigator()->top() : nullptr;
}

// The page keeps the frame: one bar 56 high at its top, its content centred within the column.
QString frameFault(QWidget* page) {
    const QList<KxPageBar*> bars = page->findChildren<KxPageBar*>();
    if (bars.size() != 1) return QStringLiteral("%1 bars").arg(bars.size());
    if (bars.first()->height() != KxPageBar::kHeight || bars.first()->mapTo(page, QPoint(0, 0)) != QPoint(0, 0))
        return QStringLiteral("bar at %1 high %2").arg(bars.first()->mapTo(page, QPoint(0, 0)).y()).arg(bars.first()->height());
    const QRect b = frameContentBounds(page);
    if (b.isEmpty()) return QStringLiteral("nothing shown");
    if (b.width() > kKxPageColumn) return QStringLiteral("content %1 wide in a page of %2").arg(b.width()).arg(page->width());
    if (std::abs(b.center().x() - page->width() / 2) > 12)
        return QStringLiteral("content from %1 to %2 in a page of %3").arg(b.left()).arg(b.right()).arg(page->width());
    return QString();
}

} // namespace

class PageFrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installPrefsPages(); }
    void init() { resetShellState(); }
    void cleanup() { cleanupRootApp(); }

    void settingsPagesKeepToTheColumn_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("page");
        using S = Navigation::SettingsSection;
        QTest::newRow("notifications") << int(S::notifications) << "NotificationsPage";
        QTest::newRow("security") << int(S::security) << "AccountSecurityPage";
        QTest::newRow("privacy") << int(S::privacy) << "PrivacyPage";
        QTest::newRow("appearance") << int(S::appearance) << "AppearancePage";
        QTest::newRow("language") << int(S::language) << "LanguagePage";
        QTest::newRow("version") << int(S::version) << "VersionPage";
    }
    void settingsPagesKeepToTheColumn() {
        QFETCH(int, section);
        QFETCH(QString, page);
        RootApp r;
        QVERIFY(r.start(QSize(1400, 900), QStringLiteral("en")));
        r.home->homeSession()->nav().selectTab(2);
        QVERIFY(waitUntil([&] { return r.home->settingsPane() && r.home->settingsPane()->isVisible(); }));
        QTest::mouseClick(r.home->settingsPane()->tile(Navigation::SettingsSection(section)), Qt::LeftButton);
        QWidget* shown = nullptr;
        QVERIFY(waitUntil([&] {
            shown = paneTop(r.home);
            return shown && shown->isVisible() && shown->objectName().contains(page);
        }));
        QVERIFY(shown->width() > kKxPageColumn + 100);
        const QString fault = frameFault(shown);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void sidePagesKeepToTheColumn_data() {
        QTest::addColumn<bool>("group");
        QTest::newRow("add friend") << false;
        QTest::newRow("create group") << true;
    }
    void sidePagesKeepToTheColumn() {
        QFETCH(bool, group);
        RootApp r;
        QVERIFY(r.start(QSize(1400, 900), QStringLiteral("en")));
        HomeSession* s = r.home->homeSession();
        detachTask(group ? s->sidePages().createGroup() : s->joins().addFriend());
        QWidget* shown = nullptr;
        QVERIFY(waitUntil([&] {
            shown = paneTop(r.home);
            return shown && shown->isVisible();
        }));
        QVERIFY(shown->width() > kKxPageColumn + 100);
        const QString fault = frameFault(shown);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Narrower than the column, a page's column takes its whole width: the band between the
    // notifications page's groups runs from edge to edge.
    void narrowColumnReachesTheEdges() {
        RootApp r;
        QVERIFY(r.start(QSize(420, 800), QStringLiteral("en")));
        auto* page = qobject_cast<NotificationsPage*>(QzRoutes::make(routes::kSettingsNotifications, std::any(static_cast<HomeCore*>(r.home->homeSession()))));
        QVERIFY(r.push(page));
        const QRect b = frameContentBounds(page);
        QCOMPARE(b.left(), 0);
        QCOMPARE(b.right(), page->width() - 1);
    }

    // The passcode pages open from the security page in the right pane stay in it, in the frame.
    void passcodePagesStayInThePane() {
        RootApp r;
        QVERIFY(r.start(QSize(1400, 900), QStringLiteral("en")));
        r.home->homeSession()->nav().selectTab(2);
        QVERIFY(waitUntil([&] { return r.home->settingsPane() && r.home->settingsPane()->isVisible(); }));
        QTest::mouseClick(r.home->settingsPane()->tile(Navigation::SettingsSection::security), Qt::LeftButton);
        AccountSecurityPage* security = nullptr;
        QVERIFY(waitUntil([&] {
            security = qobject_cast<AccountSecurityPage*>(paneTop(r.home));
            return security && security->isVisible();
        }));
        QTest::mouseClick(security->lockRow(), Qt::LeftButton);
        QWidget* intro = nullptr;
        QVERIFY(waitUntil([&] {
            intro = qobject_cast<AppLockIntroPage*>(paneTop(r.home));
            return intro && intro->isVisible();
        }));
        QCOMPARE(r.app->navigator()->top(), r.home);
        const QString fault = frameFault(intro);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QTest::mouseClick(intro->findChild<QAbstractButton*>(QStringLiteral("IntroSetPasscode")), Qt::LeftButton);
        QWidget* set = nullptr;
        QVERIFY(waitUntil([&] {
            set = qobject_cast<PasscodeSetPage*>(paneTop(r.home));
            return set && set->isVisible();
        }));
        QCOMPARE(r.app->navigator()->top(), r.home);
        QCOMPARE(set->findChildren<KxPageBar*>().size(), 1);
        // Its back arrow closes it in the pane.
        QTest::mouseClick(set->findChild<KxPageBar*>()->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return paneTop(r.home) == intro; }));
    }
};

QZ_TEST(PageFrameTest)
#include "page_frame_test.moc"
