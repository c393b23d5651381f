// The update views against the loopback backend: the start screen's choice between the
// required-update page and sign-in, the update bar, and the version page.
// With MIVORA_GRAB_DIR set, the screens are also saved there as PNG files to look at.

#include <QDir>
#include <QVBoxLayout>
#include <QTest>

#include <nlohmann/json.hpp>

#include "accountviews/app_update_views.h"
#include "accountviews/terms_views.h"
#include "accountviews/terms_parts.h"
#include "accountviews/version_page.h"
#include "clock.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "shell/main.h"
#include "terms_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {
void grab(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("MIVORA_GRAB_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // The application palette the app sets for its theme (scroll bars and the like take it).
    const QPalette before = QApplication::palette();
    QApplication::setPalette(MivoraApp::theme(KxTheme::instance()->dark()).palette());
    // Lets the widgets handle the palette change before they are drawn.
    QCoreApplication::processEvents();
    w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    // The palette belongs to the whole application, so it is put back for the widgets and tests
    // that follow.
    QApplication::setPalette(before);
}

// The page must hold a ListRow of this object name, since the result of the search is used
// unchecked.
QString rowTitle(QWidget* page, const char* name) { return page->findChild<ListRow*>(QString::fromLatin1(name))->title(); }
} // namespace

// Each test sets up a Backend, publishes a version document and then looks at the views that
// follow AppUpdate or TermsGate. Answers arrive through the event loop, hence the many waitUntil
// calls. Expected texts go through L(), so they follow the language in force.
class UpdateViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        AppUpdate::resetForTesting();
        TermsGate::resetForTesting();
    }
    // Some tests end in light mode and one switches to English. Going back to dark keeps later
    // grabs named "_dark" true to their name, and nullopt drops the language choice.
    void cleanup() {
        AppUpdate::resetForTesting();
        TermsGate::resetForTesting();
        KxTheme::instance()->setDark(true);
        qzApplyLang(std::nullopt);
    }

    void startScreenAndBar_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("bar");  // 0 none, 1 blue, 2 red
        // The running version is 1.1.4 and no row sets a minimum. 1.2.0 is then expected to be
        // required and 1.1.5 only offered, so the size of the step decides.
        QTest::newRow("required") << "1.2.0" << "ForceUpdatePage" << 2;
        QTest::newRow("optional") << "1.1.5" << "AuthPage" << 1;
        QTest::newRow("same version") << "1.1.4" << "AuthPage" << 0;
    }
    void startScreenAndBar() {
        QFETCH(QString, version);
        QFETCH(QString, page);
        QFETCH(int, bar);
        Backend b;
        b.setWindows(version);
        QWidget host;
        auto* box = new QVBoxLayout(&host);
        auto* start = new QzStart;
        // QMargins takes left, top, right, bottom. The 8 and 12 are the vertical margins in the
        // expected height 8 + 44 + 12 = 64.
        auto* updateBar = new AppUpdateBar(QMargins(16, 8, 16, 12));
        box->addWidget(start, 1);
        box->addWidget(updateBar);
        host.resize(800, 640);
        host.show();
        // Which page is shown depends on the answer to the check, so the page is read only once
        // the start screen is ready.
        QVERIFY(waitUntil([&] { return start->ready(); }));
        QCOMPARE(start->shown()->objectName(), page);
        QCOMPARE(updateBar->isVisible(), bar != 0);
        // The sign-in page carries its own bar along its bottom edge; the required-update page
        // has none (its button is the way on).
        auto* pageBar = start->shown()->findChild<AppUpdateBar*>();
        QCOMPARE(pageBar != nullptr, page == QLatin1String("AuthPage"));
        if (pageBar) {
            // The page learns of the check's answer on a later turn than the start screen.
            QVERIFY(waitUntil([&] { return pageBar->isVisible() == (bar != 0); }));
            // QRect::bottom() is top + height - 1, so a bar touching the lower edge of its parent
            // ends at the parent's height minus 1. The layout may need further turns of the event
            // loop to get there.
            if (bar) QVERIFY(waitUntil([&] { return pageBar->geometry().bottom() == pageBar->parentWidget()->height() - 1; }));
            if (bar) {
                QCOMPARE(pageBar->text(), L(QStringLiteral("更新 Mivora")));
                QCOMPARE(pageBar->geometry().bottom(), pageBar->parentWidget()->height() - 1);
                QCOMPARE(pageBar->height(), 8 + 44 + 12);
                grab(&host, QStringLiteral("sign_in_update_bar_dark"));
            }
        }
        if (bar) {
            // Polled instead of read once, so a colour that arrives some turns later still passes.
            QVERIFY(waitUntil([&] { return updateBar->color() == (bar == 2 ? Kx::danger() : Kx::accent()); }, 2000));
            QCOMPARE(updateBar->text(), bar == 2 ? L(QStringLiteral("版本过旧，请更新 Mivora")) : L(QStringLiteral("更新 Mivora")));
            QCOMPARE(updateBar->height(), 8 + 44 + 12);
        }
        if (bar == 2) {
            const auto rows = start->shown()->findChildren<VersionRow*>();
            // The rows are told apart by their order alone: the running version first, the
            // published one second. Swapping them on the page breaks the next two checks.
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows[0]->value(), QStringLiteral("1.1.4"));
            QCOMPARE(rows[1]->value(), QStringLiteral("1.2.0"));
            grab(&host, QStringLiteral("force_update_dark"));
            KxTheme::instance()->setDark(false);
            grab(&host, QStringLiteral("force_update_light"));
        }
    }

    // The bar turns red when a later check makes the update required, and goes with the offer.
    void barFollowsLaterChecks() {
        Backend b;
        b.setWindows(QStringLiteral("1.1.5"));
        AppUpdateBar barView(QMargins(10, 6, 10, 6));
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        // isHidden() reads the bar's own hidden state; the bar stands alone here, and the test
        // never calls show() on it.
        QVERIFY(!barView.isHidden());
        QCOMPARE(barView.color(), Kx::accent());
        // The offered version stays 1.1.5; only the minimum is new. As 1.1.5 is above the running
        // 1.1.4, the same offer becomes required.
        b.setWindows(QStringLiteral("1.1.5"), QStringLiteral("1.1.5"));
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QVERIFY(waitUntil([&] { return barView.color() == Kx::danger(); }, 2000));
        // setWindows builds the "windows" entry anew, so leaving out the minimum also removes the
        // one set before. 1.1.4 equals the running version and nothing is left to offer.
        b.setWindows(QStringLiteral("1.1.4"));
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QVERIFY(barView.isHidden());
    }

    void versionPageBlocks() {
        Backend b;
        b.setWindows(QStringLiteral("1.1.4"));
        b.setTerms("");
        // One page serves the whole test. The row and block pointers taken below are read again
        // after each change, which shows that the page updates itself without being rebuilt.
        VersionPage page(QStringLiteral("42"), QStringLiteral("Ann"));
        page.resize(520, 900);
        page.show();
        auto* block = page.findChild<QWidget*>(QStringLiteral("VersionUpdateBlock"));
        QVERIFY(block->isHidden());
        auto* terms = page.findChild<ListRow*>(QStringLiteral("VersionRowTerms"));
        // With an empty published version and no stored agreement, the row shows a dash and says
        // that nothing was agreed to.
        QCOMPARE(terms->trailText(), QStringLiteral("—"));
        QCOMPARE(terms->subtitle(), L(QStringLiteral("这台设备还没有确认过协议")));
        QCOMPARE(page.findChild<ToneLabel*>(QStringLiteral("VersionBuild"))->plain(), QStringLiteral("Z1.1.4"));
        // The text ends with the bare host, without scheme or port.
        QCOMPARE(page.findChild<ToneLabel*>(QStringLiteral("VersionService"))->plain(),
                 L(QStringLiteral("正式服务")) + QStringLiteral(" · 127.0.0.1"));

        // An agreement made on 5 January 2025 to version 3.
        LocalStore::saveTermsAccepted(QStringLiteral("3"), QDateTime(QDate(2025, 1, 5), QTime(12, 0)).toMSecsSinceEpoch());
        b.setTerms("4");
        QZ_AWAIT(TermsGate::instance().start());
        QCOMPARE(terms->trailText(), QStringLiteral("4"));
        // The two versions differ on purpose: the trailing text is the published 4, the subtitle
        // the accepted 3. The stored time is local noon on that day, so the date has to be shown
        // in local time.
        QCOMPARE(terms->subtitle(), L(QStringLiteral("%s 已同意 %s 版"), QStringLiteral("2025-01-05"), QStringLiteral("3")));

        b.setWindows(QStringLiteral("1.1.6"));
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QVERIFY(!block->isHidden());
        QCOMPARE(page.findChild<ToneLabel*>(QStringLiteral("VersionLatest"))->plain(), L(QStringLiteral("最新版本：%s"), QStringLiteral("1.1.6")));
        grab(&page, QStringLiteral("version_page_dark"));
        KxTheme::instance()->setDark(false);
        grab(&page, QStringLiteral("version_page_light"));
    }

    // The manual check, in English: the toast texts pass through exactly as made.
    void manualCheck() {
        qzApplyLang(QzLang::en);
        Backend b;
        b.setWindows(QStringLiteral("1.1.4"));
        QWidget window;
        window.resize(520, 800);
        // The window owns the page, and the dialog is later searched for in the window, not in the
        // page.
        auto* page = new VersionPage(QStringLiteral("42"), QStringLiteral("Ann"), &window);
        page->resize(window.size());
        window.show();
        // The delay holds the first request open, so the second call and the busy state below fall
        // within a running check.
        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::delay(200));
        auto* row = page->findChild<ListRow*>(QStringLiteral("VersionRowCheck"));
        QTest::mouseClick(row, Qt::LeftButton);
        page->check();  // a second tap while checking runs nothing
        QVERIFY(page->checking());
        QCOMPARE(row->title(), L(QStringLiteral("正在检查")));
        QVERIFY(row->busy());
        QVERIFY(waitUntil([&] { return !page->checking(); }));
        // One request for two calls shows that the second was dropped, not queued.
        QCOMPARE(b.versionRequests(), 1);
        QCOMPARE(rowTitle(page, "VersionRowCheck"), L(QStringLiteral("检查更新")));
        QCOMPARE(centerToastText(), L(QStringLiteral("已经是最新版了")));
        QVERIFY(centerToastText() != QStringLiteral("已经是最新版了"));  // really in English

        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::status(500));
        page->check();
        // The count has to reach 2 as well, so the wait cannot end before the second request was
        // made. A request answered with 500 is counted too.
        QVERIFY(waitUntil([&] { return b.versionRequests() == 2 && !page->checking(); }));
        QCOMPARE(centerToastText(), L(QStringLiteral("没连上，过一会再试")));

        // A newer version asks before it installs; "Cancel" leaves it at that.
        b.srv->clearFaults();
        b.setWindows(QStringLiteral("1.1.6"));
        page->check();
        KxDialog* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = window.findChild<KxDialog*>()) && d->isVisible(); }));
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("kxDialogTitle")));
        QStringList texts;
        // Collects the text of each rich label, so the question is found wherever it stands in the
        // dialog; the joined list is printed if it is missing.
        for (KxRichLabel* l : d->findChildren<KxRichLabel*>()) texts << l->text();
        QVERIFY2(texts.contains(L(QStringLiteral("最新版本是 %s，现在去更新吗？"), QStringLiteral("1.1.6"))), qPrintable(texts.join(u'|')));
        QCOMPARE(d->buttons().last()->text(), L(QStringLiteral("去更新")));
        // The first button cancels and the last one, checked above, goes on to the update.
        QTest::mouseClick(d->buttons().first(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !window.findChild<KxDialog*>(); }));
        QVERIFY(!AppUpdate::desktopProgress());
        // The dialog is gone by now, so an empty list for the installer's path, together with the
        // missing progress, shows that cancelling started no download.
        QVERIFY(b.srv->requestsTo(QStringLiteral("/download/Mivora-Setup.exe")).isEmpty());
    }

    // The support address is a setting: MIVORA_SUPPORT_EMAIL, else the built-in one. The row
    // shows it and opens a mail to it with the user in the subject.
    void supportAddressIsASetting() {
        const QByteArray saved = qgetenv("MIVORA_SUPPORT_EMAIL");
        qunsetenv("MIVORA_SUPPORT_EMAIL");
        QCOMPARE(VersionPage::supportAddress(), QStringLiteral("support@mivora.app"));
        qputenv("MIVORA_SUPPORT_EMAIL", "help@mivora.test");
        UrlRecorder browser;
        {
            // The page is built after the variable is set and destroyed before it is restored, so
            // it lives entirely under the test address.
            VersionPage page(QStringLiteral("42"), QStringLiteral("Ann"));
            page.resize(520, 900);
            page.show();
            auto* row = page.findChild<ListRow*>(QStringLiteral("VersionRowSupportMail"));
            QCOMPARE(row->subtitle(), QStringLiteral("help@mivora.test"));
            QTest::mouseClick(row, Qt::LeftButton);
        }
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Testing isNull() keeps the two apart when restoring.
        if (saved.isNull()) qunsetenv("MIVORA_SUPPORT_EMAIL");
        else qputenv("MIVORA_SUPPORT_EMAIL", saved);
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:help@mivora.test?subject=Ann%20(42)"))});
    }

    void supportMail_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        // Blanks around the name are cut, and a blank id, as in "neither", counts as none. With
        // both missing the query is left out altogether.
        QTest::newRow("both") << "42" << " Ann " << "?subject=Ann%20(42)";
        QTest::newRow("only id") << "42" << "" << "?subject=42";
        // The & must become %26, or it would end the subject and begin another field of the query.
        QTest::newRow("only name") << "" << "Ann & Bo" << "?subject=Ann%20%26%20Bo";
        QTest::newRow("neither") << " " << "" << "";
        // The character is three bytes in UTF-8, E5 AE 89, and each is percent-encoded.
        QTest::newRow("non-ASCII") << "7" << "安" << "?subject=%E5%AE%89%20(7)";
    }
    void supportMail() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, query);
        // Takes the address from supportAddress() instead of a fixed text, so the rows hold
        // whatever the environment sets.
        QCOMPARE(VersionPage::supportMail(id, name), QStringLiteral("mailto:") + VersionPage::supportAddress() + query);
    }

    void changeLogLeavesOutTestBuildLines() {
        // The built-in log has to pass the filter unchanged, so a test-build line added to it
        // fails here. The size check below must follow when an entry is added or removed.
        QCOMPARE(VersionPage::shownChangeLog(VersionPage::changeLog()), VersionPage::changeLog());
        QCOMPARE(VersionPage::changeLog().size(), 5);
        // Covers both outcomes: 2.0 loses its second line and stays with "a", while 1.9 loses its
        // only line and disappears as an entry. One of two remains.
        const QList<ChangeLogEntry> log = {{QStringLiteral("2.0"), {QStringLiteral("a"), QStringLiteral("b mivora-test")}},
                                           {QStringLiteral("1.9"), {QStringLiteral("only mivora-test")}}};
        const QList<ChangeLogEntry> shown = VersionPage::shownChangeLog(log);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().lines, QStringList{QStringLiteral("a")});
    }

    void termsScreenGrab() {
        Backend b;
        // The update screen shows only while an account is saved, so this must come before
        // start().
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(SavedAccount{QStringLiteral("a@x.test"), QStringLiteral("pw")})), std::nullopt);
        b.setTerms("2026-12-01");
        TermsLayer layer(new QWidget);
        layer.resize(900, 680);
        layer.show();
        QZ_AWAIT(TermsGate::instance().start());
        QVERIFY(layer.updateScreen());
        grab(&layer, QStringLiteral("terms_update_dark"));
        KxTheme::instance()->setDark(false);
        grab(&layer, QStringLiteral("terms_update_light"));
        QWidget window;
        window.resize(700, 560);
        window.show();
        // The task is kept and not awaited yet, because its answer comes from the click further
        // down; awaiting it here would wait for a click that never comes.
        auto asked = confirmTerms(&window, true);
        QVERIFY(waitUntil([&] { return window.findChild<QWidget*>(QStringLiteral("TermsConsentDialog")) != nullptr; }));
        // Gives the dialog time to settle before the picture is taken; the checks do not depend on
        // it.
        QTest::qWait(300);
        grab(&window, QStringLiteral("terms_consent_light"));
        QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("TermsConsentCancel")), Qt::LeftButton);
        // Besides checking that cancelling answers false, this lets the task finish while the
        // window still exists.
        QVERIFY(!QZ_AWAIT(std::move(asked)));
    }
};

QZ_TEST(UpdateViewsTest)
#include "update_views_test.moc"
