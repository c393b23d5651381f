// Self-update against the loopback backend: what a check makes of the version document, the
// 300 s rule and the 1800 s timer, and the install flow with its signature check.

#include <QDir>
#include <cmath>
#include <QTemporaryFile>
#include <QTest>

#include <nlohmann/json.hpp>

#include "accountviews/app_update_views.h"
#include "accountviews/account_views.h"
#include "clock.h"
#include "release_api.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "terms_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// A check that trusts every file (a platform with a verifier, for the path after the check).
class TrustingCheck : public InstallerCheck {
public:
    // The path is recorded before the approval, so a test can tell which file was checked and how
    // often. It suspends nowhere, so the flow gets its yes without waiting.
    QCoro::Task<bool> verify(QString path) override {
        seen.append(path);
        co_return true;
    }
    QStringList seen;
};

// Matches by name prefix, so other files in the bridge's downloads folder stay. A leftover
// installer from an earlier run would break the tests that expect installers() to be empty or to
// hold exactly one name.
void clearInstallers() {
    QDir dir(bridgeDownloadsDir());
    for (const QString& f : dir.entryList({QStringLiteral("Mivora-Setup-*")}, QDir::Files)) dir.remove(f);
}

// Gives bare file names without the folder, so comparing with a one-element list checks both the
// name and that no second installer was left.
QStringList installers() { return QDir(bridgeDownloadsDir()).entryList({QStringLiteral("Mivora-Setup-*")}, QDir::Files); }

// A visible screen for the install question, as the app's navigator.
struct Screen {
    QzNavigator nav;
    // The rail is given the address of the nav member, so a Screen must stay in place and outlive
    // the flow that asks its question. The cast makes the call go to QWidget::show().
    Screen() {
        nav.resize(800, 600);
        nav.replaceTop(new QWidget, QStringLiteral("/"));
        static_cast<QWidget&>(nav).show();
        QzRail::setNavigator(&nav);
    }
    // The body runs before nav is destroyed, so the rail is reset while the navigator it was given
    // still exists.
    ~Screen() { QzRail::instance().resetForTests(); }
    // Waits for the install question and answers it.
    bool answer(bool install) {
        KxDialog* d = nullptr;
        // The question only appears once the download is done, hence the wait. The lambda stores
        // the dialog in d as a side effect, and a timeout returns false, which the caller has to
        // check with QVERIFY.
        if (!waitUntil([&] { return (d = nav.findChild<KxDialog*>()) && d->isVisible(); })) return false;
        const auto buttons = d->buttons();
        // The first button declines and the last one installs. With any other count that mapping
        // would not hold, so the answer is refused instead of clicking blindly.
        if (buttons.size() != 2) return false;
        QTest::mouseClick(install ? buttons.last() : buttons.first(), Qt::LeftButton);
        return true;
    }
};

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row. They are needed
// because the offer, the progress and the installer check live in static state that would
// otherwise carry over from one test to the next.
class AppUpdateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        AppUpdate::resetForTesting();
        InstallerCheck::setInstance(nullptr);
        clearInstallers();
        // The install question is the views', as the app's start-up installs it.
        installAccountViews();
    }
    // Runs after a failed test too, since a failing QVERIFY merely returns from the test function.
    // Without it a TrustingCheck could stay installed for the next test.
    void cleanup() {
        AppUpdate::resetForTesting();
        InstallerCheck::setInstance(nullptr);
        clearInstallers();
    }

    // The rows are measured against the running version 1.1.4. A higher last number alone is
    // optional, while a higher first or second number is required.
    void checkReadsTheDocument_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("min");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("must");
        QTest::newRow("patch: optional") << "1.1.5" << "" << true << false;
        QTest::newRow("minor: required") << "1.2.0" << "" << true << true;
        QTest::newRow("major: required") << "2.0" << "" << true << true;
        QTest::newRow("same: nothing") << "1.1.4" << "" << false << false;
        QTest::newRow("older: nothing") << "1.1.3" << "" << false << false;
        // On its own 1.1.5 would be an optional patch. The minimum of 1.1.5 lies above the running
        // 1.1.4, and that makes it required.
        QTest::newRow("required through min") << "1.1.5" << "1.1.5" << true << true;
        // The leading letter is dropped and the parts compare as numbers: 10 is above 4, whereas
        // as text "1.1.10" would sort before "1.1.4" and give no offer.
        QTest::newRow("letter and integers") << "Z1.1.10" << "" << true << false;
    }
    void checkReadsTheDocument() {
        QFETCH(QString, version);
        QFETCH(QString, min);
        QFETCH(bool, offer);
        QFETCH(bool, must);
        Backend b;
        b.setWindows(version, min);
        // A check returns the version the server lists even when it is no newer, so "1.1.3" comes
        // back here as well. Whether there is an offer shows only in info().
        const std::optional<QString> latest = QZ_AWAIT(AppUpdate::check(true));
        QVERIFY(latest);
        QCOMPARE(*latest, version.startsWith(u'Z') ? version.mid(1) : version);
        QCOMPARE(AppUpdate::info().has_value(), offer);
        // Without an offer info() is empty, and the lines below would dereference an empty
        // optional.
        if (!offer) return;
        QCOMPARE(AppUpdate::info()->mustDownload, must);
        QCOMPARE(AppUpdate::info()->current(), QStringLiteral("1.1.4"));
        // Without a URL the installer comes from the web site's download page.
        QCOMPARE(AppUpdate::info()->url, Endpoints::page(QStringLiteral("/download/Mivora-Setup.exe")));
        // The request asks past caches with the time.
        const auto reqs = b.srv.server().requestsTo(QStringLiteral("/qz-version.json"));
        QCOMPARE(reqs.size(), 1);
        QVERIFY(reqs.first().query.hasQueryItem(QStringLiteral("t")));
    }

    // An offer stays through failures and documents without a version, and goes once the server
    // lists no newer version.
    void laterChecksKeepOrClearTheOffer() {
        Backend b;
        // The blanks around the address are deliberate: the offer has to carry it trimmed.
        b.setWindows(QStringLiteral("1.1.5"), {}, QStringLiteral(" https://dl.example/setup.exe "));
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QCOMPARE(AppUpdate::info()->url, QStringLiteral("https://dl.example/setup.exe"));
        // A copy, because later checks may replace or clear the stored offer. Comparing whole
        // values also shows that no single field was changed by a failed check.
        const AppUpdateInfo offer = *AppUpdate::info();

        b.setWindows(QString());
        QVERIFY(!QZ_AWAIT(AppUpdate::check(true)));
        QCOMPARE(AppUpdate::info(), std::optional(offer));

        // Differs from the empty version above: here the whole "windows" entry is gone from the
        // document, and that too must read as no answer, not as "no update".
        dev::Json doc = b.srv->versionDocument();
        doc.erase("windows");
        b.srv->setVersionDocument(doc);
        QVERIFY(!QZ_AWAIT(AppUpdate::check(true)));
        QCOMPARE(AppUpdate::info(), std::optional(offer));

        // A one-shot fault spoils a single request, so each of the two failures is set up right
        // before its own check, and the check after them reaches the real document again.
        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::status(500, "down").oneShot());
        QVERIFY(!QZ_AWAIT(AppUpdate::check(true)));
        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::malformedBody().oneShot());
        QVERIFY(!QZ_AWAIT(AppUpdate::check(true)));
        QCOMPARE(AppUpdate::info(), std::optional(offer));

        // 1.1.3 is a valid answer that is older than 1.1.4, so unlike the failures above it
        // removes the offer.
        b.setWindows(QStringLiteral("1.1.3"));
        QCOMPARE(QZ_AWAIT(AppUpdate::check(true)), std::optional(QStringLiteral("1.1.3")));
        QVERIFY(!AppUpdate::info());
    }

    void throttleCountsFailedRequests() {
        FakeClock clock;
        Backend b;
        b.setWindows(QStringLiteral("1.1.5"));
        QCOMPARE(QZ_AWAIT(AppUpdate::check()), std::optional(QStringLiteral("1.1.5")));
        QCOMPARE(b.versionRequests(), 1);
        // The fake clock counts milliseconds, so this is 100 s. The server now lists 1.2.0, which
        // means that an answer of 1.1.5 can only come from the stored offer.
        clock.advance(100000);
        b.setWindows(QStringLiteral("1.2.0"));
        // Within 300 s: the known offer, no request; asked again, the offer is still known.
        QCOMPARE(QZ_AWAIT(AppUpdate::check()), std::optional(QStringLiteral("1.1.5")));
        QCOMPARE(QZ_AWAIT(AppUpdate::check()), std::optional(QStringLiteral("1.1.5")));
        QCOMPARE(AppUpdate::info()->latest, QStringLiteral("1.1.5"));
        QCOMPARE(b.versionRequests(), 1);
        // Forced: always asks.
        QCOMPARE(QZ_AWAIT(AppUpdate::check(true)), std::optional(QStringLiteral("1.2.0")));
        QCOMPARE(b.versionRequests(), 2);
        // A failed request counts too.
        clock.advance(300000);
        // Exactly 300 s after the forced check a request is allowed again. It fails, so this check
        // returns nothing, yet the offer of 1.2.0 stays.
        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::status(503).oneShot());
        QVERIFY(!QZ_AWAIT(AppUpdate::check()));
        QCOMPARE(b.versionRequests(), 3);
        // One millisecond short of 300 s after the failed request: the stored 1.2.0 answers and
        // the count stays at 3. The next millisecond completes the 300 s and lets request 4
        // through.
        clock.advance(299999);
        QCOMPARE(QZ_AWAIT(AppUpdate::check()), std::optional(QStringLiteral("1.2.0")));
        QCOMPARE(b.versionRequests(), 3);
        clock.advance(1);
        QVERIFY(QZ_AWAIT(AppUpdate::check()));
        QCOMPARE(b.versionRequests(), 4);
    }

    void startChecksPeriodicallyAndOnResume() {
        FakeClock clock;
        Backend b;
        b.setWindows(QStringLiteral("1.1.5"));
        AppUpdate::start();
        AppUpdate::start();  // effective once
        // The clock has not moved, so this first check comes from start() itself and not from the
        // timer.
        QVERIFY(waitUntil([&] { return AppUpdate::info().has_value(); }));
        QCOMPARE(b.versionRequests(), 1);
        // A return to the foreground soon after asks nothing.
        clock.advance(60000);
        AppUpdate::instance().resumed();
        // A request that must not happen cannot be waited for, so the loop runs for a moment to
        // let a wrong one arrive before the count is read.
        QTest::qWait(50);
        QCOMPARE(b.versionRequests(), 1);
        // 60 s and 240 s make 300 s since the first request, so this return to the foreground may
        // ask again.
        clock.advance(240000);
        AppUpdate::instance().resumed();
        QVERIFY(waitUntil([&] { return b.versionRequests() == 2; }));
        // The 1800 s timer.
        b.setWindows(QStringLiteral("1.2.0"));
        // 300 s have passed since start(), and 1500 s more make 1800 s. The timer thus runs from
        // the start and is not set back by the request made on resume.
        clock.advance(1800000 - 300000);
        QVERIFY(waitUntil([&] { return b.versionRequests() == 3; }));
        // Waited for separately, because the server counts the request before its answer has been
        // processed here. Going from 1.1.4 to 1.2.0 makes the update required.
        QVERIFY(waitUntil([&] { return AppUpdate::info() && AppUpdate::info()->mustDownload; }));
    }

    void failedDownloadOpensTheDownloadPage() {
        Backend b;
        UrlRecorder browser;
        dev::release::setInstaller(b.srv.server(), QByteArray());  // 404
        const QString url = b.srv.origin() + QStringLiteral("/download/Mivora-Setup-1.2.0.exe");
        b.setWindows(QStringLiteral("1.2.0"), {}, url);
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        // Awaited directly and without a Screen: the download fails before the install question,
        // so there is nothing to answer.
        QZ_AWAIT(AppUpdate::open());
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(url)});
        QVERIFY(!AppUpdate::desktopProgress());
        QVERIFY(installers().isEmpty());
    }

    void notAWebUrlIsNeverFetched() {
        Backend b;
        UrlRecorder browser;
        QTemporaryFile local;
        QVERIFY(local.open());
        local.write("not an installer");
        local.close();
        // The file exists and is readable, so an empty downloads folder shows that the address was
        // turned down and not that the file was missing. The check itself still makes an offer
        // from it.
        b.setWindows(QStringLiteral("1.2.0"), {}, QUrl::fromLocalFile(local.fileName()).toString());
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QZ_AWAIT(AppUpdate::open());
        QVERIFY(installers().isEmpty());
        QVERIFY(browser.urls.isEmpty());  // the bridge opens web and mail links only
    }

    // This desktop has no verifier: the downloaded file fails the check, is deleted and never
    // reaches the host; the download page opens instead.
    void unverifiedInstallerIsDeletedAndNeverStarted() {
        Backend b;
        HostDouble host;
        // The host would agree to start the installer, so the empty call list below proves that it
        // was never asked.
        host.answers.insert(QStringLiteral("runInstaller"), Value(true));
        UrlRecorder browser;
        Screen screen;
        const QString url = b.srv.origin() + QStringLiteral("/download/Mivora-Setup.exe");
        b.setWindows(QStringLiteral("1.2.0"), {}, url);
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        // The flow is kept in run and awaited only after the answer. Awaiting it here would block
        // on a question that the next line is meant to answer. The signature check follows the
        // user's yes, which is why the question appears even without a verifier.
        auto run = AppUpdate::open();
        QVERIFY(screen.answer(true));
        QZ_AWAIT(std::move(run));
        QVERIFY(host.callsOf(QStringLiteral("runInstaller")).isEmpty());
        QVERIFY(installers().isEmpty());
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(url)});
    }

    void verifiedInstallerGoesToTheHost_data() {
        QTest::addColumn<bool>("hostStarts");
        QTest::newRow("host starts it") << true;
        QTest::newRow("host cannot") << false;
    }
    void verifiedInstallerGoesToTheHost() {
        QFETCH(bool, hostStarts);
        Backend b;
        HostDouble host;
        host.answers.insert(QStringLiteral("runInstaller"), Value(hostStarts));
        UrlRecorder browser;
        Screen screen;
        auto check = std::make_unique<TrustingCheck>();
        // setInstance() takes over the ownership, so the raw pointer is fetched before the move.
        // It is good until cleanup() replaces the instance.
        TrustingCheck* trusting = check.get();
        InstallerCheck::setInstance(std::move(check));
        dev::release::setInstaller(b.srv.server(), QByteArray(200000, 'x'));
        const QString url = b.srv.origin() + QStringLiteral("/download/Mivora-Setup.exe");
        b.setWindows(QStringLiteral("1.2.0"), {}, url);
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));

        QList<std::optional<double>> progress;
        // Samples the progress at each signal. The lambda refers to the local list while the
        // connection belongs to the test object, which lives longer, so it is disconnected once
        // the flow is done.
        connect(&AppUpdate::instance(), &AppUpdate::progressChanged, this, [&] { progress.append(AppUpdate::desktopProgress()); });
        auto run = AppUpdate::open();
        QZ_AWAIT(AppUpdate::open());  // a second install while one runs does nothing
        QVERIFY(screen.answer(true));
        QZ_AWAIT(std::move(run));
        disconnect(&AppUpdate::instance(), &AppUpdate::progressChanged, this, nullptr);

        QCOMPARE(b.srv->requestsTo(QStringLiteral("/download/Mivora-Setup.exe")).size(), 1);
        QCOMPARE(progress.first(), std::optional(0.0));
        QVERIFY(!progress.last());
        // The reports run from 0.0 up to 1.0 and end with an empty value, so the full download is
        // the last but one entry.
        QCOMPARE(progress.value(progress.size() - 2), std::optional(1.0));
        // The saved name is built from the offered version, not from the address: Mivora-Setup.exe
        // is stored as Mivora-Setup-1.2.0.exe.
        const QString path = bridgeDownloadsDir() + QStringLiteral("/Mivora-Setup-1.2.0.exe");
        QCOMPARE(trusting->seen, QStringList{path});
        const auto calls = host.callsOf(QStringLiteral("runInstaller"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments[QStringLiteral("path")].toString(), path);
        QCOMPARE(QFile(path).size(), 200000);
        // The browser is the fallback: it stays unused exactly when the host started the
        // installer. The downloaded file is kept in both cases.
        QCOMPARE(browser.urls.isEmpty(), hostStarts);
    }

    // While the installer downloads, the bar shows the progress in whole percent, and a tap on it
    // starts nothing new; afterwards it offers the update again.
    void barShowsTheDownloadProgress() {
        Backend b;
        UrlRecorder browser;
        QzRail::instance().resetForTests();  // no screen: the flow ends after the download
        // 8 MiB, large enough for the download to report steps between start and end, which the
        // test needs at least one of.
        dev::release::setInstaller(b.srv.server(), QByteArray(8 << 20, 'x'));
        const QString path = QStringLiteral("/download/Mivora-Setup.exe");
        b.setWindows(QStringLiteral("1.1.9"), {}, b.srv.origin() + path);
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        QWidget window;
        auto* bar = new AppUpdateBar(QMargins(16, 8, 16, 12), &window);
        window.resize(420, 64);
        bar->resize(window.size());
        window.show();
        QCOMPARE(bar->text(), L(QStringLiteral("更新 Mivora")));

        // Texts are collected in the handler and compared after the download, because a failing
        // QCOMPARE inside the lambda would leave only the lambda.
        QStringList shown, expected;
        bool tapped = false;
        connect(&AppUpdate::instance(), &AppUpdate::progressChanged, this, [&] {
            const std::optional<double> p = AppUpdate::desktopProgress();
            // Skips the empty value and both ends. A progress of 0.374, for example, gives 37.4
            // and is expected as 37 percent.
            if (!p || *p <= 0 || *p >= 1) return;
            shown << bar->text();
            expected << L(QStringLiteral("正在下载新版本 %s%"), qint64(std::llround(*p * 100)));
            if (!tapped) {
                tapped = true;
                QTest::mouseClick(bar, Qt::LeftButton);
                // Saves a picture of the bar only when this variable names a folder; a normal run
                // writes nothing.
                const QString dir = qEnvironmentVariable("MIVORA_GRAB_DIR");
                if (!dir.isEmpty()) window.grab().save(dir + QStringLiteral("/update_bar_downloading.png"));
            }
        });
        QTest::mouseClick(bar, Qt::LeftButton);
        // The start has to be seen first. The progress is empty before the download as well, so
        // waiting for the end alone would succeed at once.
        QVERIFY(waitUntil([&] { return AppUpdate::desktopProgress().has_value(); }));
        QVERIFY(waitUntil([&] { return !AppUpdate::desktopProgress().has_value(); }, 20000));
        disconnect(&AppUpdate::instance(), &AppUpdate::progressChanged, this, nullptr);
        QVERIFY2(!shown.isEmpty(), "no report between 0 and 100 percent");
        QCOMPARE(shown, expected);
        QVERIFY(tapped);
        QCOMPARE(b.srv->requestsTo(path).size(), 1);
        QCOMPARE(bar->text(), L(QStringLiteral("更新 Mivora")));
        QVERIFY(browser.urls.isEmpty());
        QCOMPARE(installers(), QStringList{QStringLiteral("Mivora-Setup-1.1.9.exe")});
    }

    void laterKeepsTheDownload() {
        Backend b;
        HostDouble host;
        UrlRecorder browser;
        Screen screen;
        b.setWindows(QStringLiteral("1.1.9"), {}, b.srv.origin() + QStringLiteral("/download/Mivora-Setup.exe"));
        QVERIFY(QZ_AWAIT(AppUpdate::check(true)));
        auto run = AppUpdate::open();
        QVERIFY(screen.answer(false));
        QZ_AWAIT(std::move(run));
        // The file stays although this desktop has no verifier and would delete it after a yes:
        // declining ends the flow before the signature check.
        QCOMPARE(installers(), QStringList{QStringLiteral("Mivora-Setup-1.1.9.exe")});
        QVERIFY(host.callsOf(QStringLiteral("runInstaller")).isEmpty());
        QVERIFY(browser.urls.isEmpty());
    }
};

QZ_TEST(AppUpdateTest)
#include "app_update_test.moc"
