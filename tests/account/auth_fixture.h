#pragma once
// What the sign-in and account page tests share: the loopback backend with the app's endpoints on
// it, private stores, and a shown window holding the app navigator, driven with real clicks and
// keys.

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "../server/server_fixture.h"
#include "account_api.h"
#include "dev_fixture.h"
#include "qz_test.h"
#include "server/local_store.h"
#include "server/net_client.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "accountviews/auth_page.h"
#include "home/home_page.h"

namespace qz::test {

struct AuthBackend {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    std::unique_ptr<QWidget> window;
    QzNavigator* nav = nullptr;

    explicit AuthBackend(bool memorySecrets = true) : box(memorySecrets) {
        resetQzHttpForTesting();
        QzRail::instance().resetForTests();
        installHomePage();  // what start-up does: a sign-in leads to the home page
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        nav = new QzNavigator(window.get());
        box->addWidget(nav);
        QzRail::setNavigator(nav);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the test window was never shown");
    }
    ~AuthBackend() {
        window.reset();
        setHomePageMaker({});
        QzRail::instance().resetForTests();
        resetQzHttpForTesting();
    }

    // The newest code mailed to the address for the purpose.
    QString code(const QString& email, int usedFor) { return dev::lastMailedCode(srv.server(), email, usedFor); }
    // Another installation: a new device ID.
    void newDevice() { box.prefs().remove("mivora.device"); }
    // Lets the first sign-in of the account happen on another device, so this one is new to it.
    void trustOtherDevice(const QString& email, const QString& password) {
        const QString mine = LocalStore::deviceID();
        box.prefs().setString("mivora.device", QStringLiteral("1-other-device"));
        ChatApi api;
        qz::test::await(api.login(email, password));
        qz::test::await(LocalStore::dropSession(email));
        box.prefs().setString("mivora.device", mine);
    }

    // Shows page as the only route.
    template <typename P> P* show(P* page) {
        nav->replaceTop(page, QStringLiteral("/"));
        return page;
    }
    QWidget* top() const { return nav->top(); }
};

inline void click(QAbstractButton* b) {
    QVERIFY(b);
    QVERIFY2(b->isVisible(), qPrintable(b->objectName() + QStringLiteral(" is not visible")));
    QVERIFY2(b->isEnabled(), qPrintable(b->objectName() + QStringLiteral(" is not enabled")));
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

inline void type(QLineEdit* e, const QString& text) {
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    if (!e->text().isEmpty()) QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

// The open dialog of the kit with that object name inside the window, or null. A dialog already
// answered is not open: it stays visible while it fades out and is deleted when the fade ends, so
// taking it for the next sheet of the same name leaves a dangling pointer.
inline KxDialog* dialogNamed(QWidget* window, const QString& name) {
    for (KxDialog* d : window->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing() && (name.isEmpty() || d->objectName() == name)) return d;
    return nullptr;
}

inline QAbstractButton* buttonLabelled(QWidget* in, const QString& text) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == text) return b;
    return nullptr;
}

// Awaits task in the background; its result lands in *out when it ends.
template <typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T>* out) {
    T value = co_await std::move(task);
    *out = std::move(value);
}

// The UI languages the account pages are driven in: a "lang" column of zh and en.
inline void langColumn() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("zh") << QStringLiteral("zh");
    QTest::newRow("en") << QStringLiteral("en");
}

// Answers the terms question that every typed sign-in or registration asks first.
inline void answerTerms(QWidget* window, bool agree = true) {
    KxDialog* d = nullptr;
    QVERIFY(waitUntil([&] { return (d = dialogNamed(window, QStringLiteral("TermsConsentDialog"))) != nullptr; }));
    click(d->findChild<QAbstractButton*>(agree ? QStringLiteral("TermsConsentAction") : QStringLiteral("TermsConsentCancel")));
    QVERIFY(waitUntil([&] { return !dialogNamed(window, QStringLiteral("TermsConsentDialog")); }));
}

} // namespace qz::test
