// The terms gate against the loopback backend: when the update screen shows, agreeing, declining,
// the consent dialog before sign-in, the legal pages, and the lock screen lying over it all.

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include "account/app_lock.h"
#include "accountviews/lock_screen.h"
#include "accountviews/terms_views.h"
#include "accountviews/terms_parts.h"
#include "clock.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "terms_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

SavedAccount alice() {
    SavedAccount a;
    a.email = QStringLiteral("alice@mivora.test");
    a.password = QStringLiteral("alice123");
    a.userID = QStringLiteral("1000000001");
    return a;
}

void saveAlice() { QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(alice())), std::nullopt); }

// What the user sees at the middle of a layer: the top-most widget there.
QWidget* frontAt(QWidget* layer) { return layer->childAt(layer->rect().center()); }

bool inside(QWidget* w, QWidget* ancestor) { return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w)); }

// Answers the consent dialog over window.
bool answerConsent(QWidget* window, bool agree) {
    QWidget* d = nullptr;
    if (!waitUntil([&] { return (d = window->findChild<QWidget*>(QStringLiteral("TermsConsentDialog"))) && d->isVisible(); }))
        return false;
    auto* button = d->findChild<QAbstractButton*>(agree ? QStringLiteral("TermsConsentAction") : QStringLiteral("TermsConsentCancel"));
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace

class TermsGateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TermsGate::resetForTesting(); }
    void cleanup() {
        TermsGate::resetForTesting();
        AppLock::resetForTesting();
        qzApplyLang(std::nullopt);
    }

    void versionOfDocument_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("version");
        QTest::newRow("text with blanks") << R"({"terms":{"version":" 5 "}})" << "5";
        QTest::newRow("number") << R"({"terms":{"version":5}})" << "5";
        QTest::newRow("null") << R"({"terms":{"version":null}})" << "";
        QTest::newRow("missing") << R"({"terms":{}})" << "";
        QTest::newRow("terms not an object") << R"({"terms":"5"})" << "";
        QTest::newRow("no object at all") << R"([1,2])" << "";
    }
    void versionOfDocument() {
        QFETCH(QString, doc);
        QFETCH(QString, version);
        QCOMPARE(TermsGate::termsVersionOf(*parseJson(doc)), version);
    }

    // Without a saved account the update screen never shows; the consent dialog before sign-in
    // records the version the server publishes.
    void firstStartAsksOnlyAtSignIn() {
        Backend b;
        b.setTerms(4);
        TermsLayer layer(new QWidget);
        QZ_AWAIT(TermsGate::instance().start());
        QCOMPARE(TermsGate::instance().current(), QStringLiteral("4"));
        QVERIFY(!TermsGate::instance().needed());
        QVERIFY(!layer.updateScreen());

        QWidget window;
        window.resize(600, 500);
        window.show();
        auto asked = confirmTerms(&window, false);
        QVERIFY(answerConsent(&window, true));
        QVERIFY(QZ_AWAIT(std::move(asked)));
        QVERIFY(waitUntil([] { return LocalStore::readTermsAccepted().version == QStringLiteral("4"); }));
        QCOMPARE(TermsGate::instance().accepted(), QStringLiteral("4"));

        // Cancelling answers false and records nothing new.
        b.setTerms(5);
        QZ_AWAIT(TermsGate::instance().refresh(true));
        auto again = confirmTerms(&window, true);
        QVERIFY(answerConsent(&window, false));
        QVERIFY(!QZ_AWAIT(std::move(again)));
        QTest::qWait(50);
        QCOMPARE(LocalStore::readTermsAccepted().version, QStringLiteral("4"));

        // The keyboard answers too: Enter on the focused action agrees.
        auto typed = confirmTerms(&window, false);
        QWidget* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = window.findChild<QWidget*>(QStringLiteral("TermsConsentDialog"))) && d->isVisible(); }));
        auto* action = d->findChild<QAbstractButton*>(QStringLiteral("TermsConsentAction"));
        action->setFocus(Qt::TabFocusReason);
        QTest::keyClick(action, Qt::Key_Return);
        QVERIFY(QZ_AWAIT(std::move(typed)));
        QVERIFY(waitUntil([] { return LocalStore::readTermsAccepted().version == QStringLiteral("5"); }));
    }

    // The server raises the version while an account is saved: the next refresh lays the update
    // screen over the app; agreeing needs the box ticked and ends it.
    void raisedVersionShowsTheUpdateScreen() {
        FakeClock clock;
        Backend b;
        saveAlice();
        LocalStore::saveTermsAccepted(QStringLiteral("3"), 1000);
        b.setTerms("3");
        auto* button = new QPushButton(QStringLiteral("under"));
        TermsLayer layer(button);
        layer.resize(700, 600);
        layer.show();
        QZ_AWAIT(TermsGate::instance().start());
        QVERIFY(TermsGate::instance().active());
        QVERIFY(!layer.updateScreen());

        b.setTerms("4");
        clock.advance(TermsGate::kRefreshMs);
        TermsGate::instance().resumed();
        QVERIFY(waitUntil([&] { return layer.updateScreen() != nullptr; }));
        auto* screen = qobject_cast<TermsUpdateScreen*>(layer.updateScreen());
        QVERIFY(screen);
        QVERIFY(screen->isVisible());
        QVERIFY(inside(frontAt(&layer), screen));
        // The app underneath takes no input and is hidden from assistive tools.
        QVERIFY(!button->isEnabled());
        QVERIFY(!button->isVisible());
        QVERIFY(screen->findChild<ToneLabel*>(QStringLiteral("TermsUpdateText"))->plain().contains(u'4'));

        QVERIFY(!screen->agreeButton()->isEnabled());
        QTest::mouseClick(screen->agreeButton(), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(TermsGate::instance().needed());
        QTest::mouseClick(screen->consentRow(), Qt::LeftButton);
        QVERIFY(screen->checked());
        QVERIFY(screen->agreeButton()->isEnabled());
        QTest::mouseClick(screen->consentRow(), Qt::LeftButton);
        QVERIFY(!screen->agreeButton()->isEnabled());
        QTest::mouseClick(screen->consentRow(), Qt::LeftButton);
        QTest::mouseClick(screen->agreeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !layer.updateScreen(); }));
        QVERIFY(!TermsGate::instance().needed());
        const TermsAccepted stored = LocalStore::readTermsAccepted();
        QCOMPARE(stored.version, QStringLiteral("4"));
        QCOMPARE(stored.at, clock.now());
        QVERIFY(button->isEnabled());
        QVERIFY(button->isVisible());
    }

    // A return to the foreground within 300 s of the last request asks nothing, yet re-reads
    // whether an account is saved and notifies.
    void returnsWithin300sAskNothing() {
        FakeClock clock;
        Backend b;
        b.setTerms("3");
        QZ_AWAIT(TermsGate::instance().start());
        QCOMPARE(b.versionRequests(), 1);
        QVERIFY(!TermsGate::instance().active());
        saveAlice();
        QSignalSpy changed(&TermsGate::instance(), &TermsGate::changed);
        clock.advance(299000);
        QZ_AWAIT(TermsGate::instance().refresh());
        QCOMPARE(b.versionRequests(), 1);
        QCOMPARE(changed.size(), 1);
        QVERIFY(TermsGate::instance().active());
        QVERIFY(TermsGate::instance().needed());  // never agreed on this device
        clock.advance(1000);
        QZ_AWAIT(TermsGate::instance().refresh());
        QCOMPARE(b.versionRequests(), 2);
    }

    // Agreeing while the version is unknown and the request fails records nothing; the update
    // screen asks once the version is known.
    void unknownVersionRecordsNothing() {
        Backend b;
        b.setTerms("7");
        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::status(502, "bad gateway"));
        QZ_AWAIT(TermsGate::instance().start());
        QCOMPARE(TermsGate::instance().current(), QString());
        QZ_AWAIT(TermsGate::instance().acceptCurrent());
        QCOMPARE(LocalStore::readTermsAccepted().version, QString());
        QVERIFY(!TermsGate::instance().needed());

        b.srv->clearFaults();
        saveAlice();
        QZ_AWAIT(TermsGate::instance().refresh(true));
        QVERIFY(TermsGate::instance().needed());
        // A failed request later keeps the known version.
        b.srv->setFault(QStringLiteral("/qz-version.json"), dev::Fault::cutReply());
        QZ_AWAIT(TermsGate::instance().refresh(true));
        QCOMPARE(TermsGate::instance().current(), QStringLiteral("7"));
        // A document without a terms version ends the need.
        b.srv->clearFaults();
        b.srv->setVersionDocument(dev::Json::object());
        QZ_AWAIT(TermsGate::instance().refresh(true));
        QVERIFY(!TermsGate::instance().needed());
    }

    // As in the app: the lock layer around the terms layer, dialogs opened in the window beside
    // them. The update screen lies over every dialog, one open before it came and one opened while
    // it shows; they take no input until the user agrees, and then are back in front.
    void updateScreenCoversTheAppsDialogs() {
        Backend b;
        saveAlice();
        b.setTerms("3");
        QZ_AWAIT(AppLock::instance().load());
        auto* app = new QWidget;
        auto* terms = new TermsLayer(app);
        AppLockLayer lock(terms);
        lock.resize(700, 600);
        lock.show();
        QZ_AWAIT(TermsGate::instance().start());
        QVERIFY(TermsGate::instance().needed());
        QZ_AWAIT(TermsGate::instance().accept());
        QVERIFY(!terms->updateScreen());

        auto before = showKxConfirm(app, QStringLiteral("before"), QStringLiteral("OK"), QString());
        QList<KxDialog*> dialogs;
        QVERIFY(waitUntil([&] { return (dialogs = lock.findChildren<KxDialog*>()).size() == 1; }));
        QVERIFY(inside(frontAt(&lock), dialogs[0]));

        b.setTerms("4");
        QZ_AWAIT(TermsGate::instance().refresh(true));
        QWidget* screen = terms->updateScreen();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] { return inside(frontAt(&lock), screen); }));
        QVERIFY(!dialogs[0]->isEnabled() && dialogs[0]->isHidden());

        auto during = showKxConfirm(app, QStringLiteral("during"), QStringLiteral("OK"), QString());
        QVERIFY(waitUntil([&] { return (dialogs = lock.findChildren<KxDialog*>()).size() == 2; }));
        QVERIFY(waitUntil([&] { return inside(frontAt(&lock), screen) && dialogs[0]->isHidden() && dialogs[1]->isHidden(); }));
        QVERIFY(!dialogs[0]->isEnabled() && !dialogs[1]->isEnabled());
        QTest::keyClick(&lock, Qt::Key_Return);  // reaches no dialog
        QCOMPARE(lock.findChildren<KxDialog*>().size(), 2);

        auto* updateScreen = qobject_cast<TermsUpdateScreen*>(screen);
        QTest::mouseClick(updateScreen->consentRow(), Qt::LeftButton);
        QTest::mouseClick(updateScreen->agreeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !terms->updateScreen(); }));
        QVERIFY(dialogs[0]->isEnabled() && dialogs[1]->isEnabled());
        QVERIFY(dialogs[0]->isVisible() && dialogs[1]->isVisible());
        QVERIFY(waitUntil([&] { return inside(frontAt(&lock), dialogs[0]) || inside(frontAt(&lock), dialogs[1]); }));
        for (KxDialog* d : dialogs) QTest::mouseClick(d->buttons().first(), Qt::LeftButton);
        QVERIFY(!QZ_AWAIT(std::move(before)));
        QVERIFY(!QZ_AWAIT(std::move(during)));
    }

    void declineQuitsThroughTheHost() {
        Backend b;
        HostDouble host;
        host.answers.insert(QStringLiteral("quitApp"), Value());
        saveAlice();
        b.setTerms("2");
        TermsLayer layer(new QWidget);
        layer.resize(700, 600);
        layer.show();
        QZ_AWAIT(TermsGate::instance().start());
        auto* screen = qobject_cast<TermsUpdateScreen*>(layer.updateScreen());
        QVERIFY(screen);
        QTest::mouseClick(screen->declineButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !host.callsOf(QStringLiteral("quitApp")).isEmpty(); }));
        QCOMPARE(LocalStore::readTermsAccepted().version, QString());
    }

    void legalPages_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("query");
        QTest::newRow("English terms") << int(QzLang::en) << "terms" << "/terms?lang=en";
        QTest::newRow("Simplified privacy") << int(QzLang::zh) << "privacy" << "/privacy?lang=zh";
        QTest::newRow("Traditional privacy") << int(QzLang::zhHant) << "privacy" << "/privacy?lang=zh-Hant";
        QTest::newRow("Japanese terms") << int(QzLang::ja) << "terms" << "/terms?lang=ja";
    }
    void legalPages() {
        QFETCH(int, lang);
        QFETCH(QString, kind);
        QFETCH(QString, query);
        OriginScope origin(QStringLiteral("https://api.mivora.test"));
        UrlRecorder browser;
        qzApplyLang(QzLang(lang));
        QCOMPARE(legalPageUrl(kind), QStringLiteral("https://mivora.test") + query);
        openLegalPage(kind);
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(QStringLiteral("https://mivora.test") + query)});
    }

    // The lock layer lies outside the terms layer: a locked app shows the lock screen over the
    // update screen; after unlocking the update screen is in front.
    void lockScreenCoversTheUpdateScreen() {
        Backend b;
        saveAlice();
        b.setTerms("9");
        QZ_AWAIT(AppLock::instance().load());
        QZ_AWAIT(AppLock::instance().setPasscode(QStringLiteral("1357")));
        auto* terms = new TermsLayer(new QWidget);
        AppLockLayer lock(terms);
        lock.resize(700, 600);
        lock.show();
        QZ_AWAIT(TermsGate::instance().start());
        QVERIFY(terms->updateScreen());
        AppLock::instance().lockNow();
        QVERIFY(waitUntil([&] { return lock.lockScreen() != nullptr; }));
        QVERIFY(inside(frontAt(&lock), lock.lockScreen()));
        QVERIFY(!inside(frontAt(&lock), terms->updateScreen()));
        QVERIFY(QZ_AWAIT(AppLock::instance().tryPasscode(QStringLiteral("1357"))));
        QVERIFY(waitUntil([&] { return lock.lockScreen() == nullptr; }));
        QVERIFY(inside(frontAt(&lock), terms->updateScreen()));
    }
};

QZ_TEST(TermsGateTest)
#include "terms_gate_test.moc"
