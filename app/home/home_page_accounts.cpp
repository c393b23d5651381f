// The home page's side of the account switcher: the page changes the session asks for when an
// account is switched to, added or signed out.

#include "home_page.h"

#include "accountviews/auth_page.h"
#include "kit/fold_layout.h"

namespace qz {

void HomePage::openHome(const Session& session, const QString& openKey, bool freshSignIn) {
    // Later: the session asking is still inside its step, and goes with this page.
    const AddAccount add = onAddAccount_;
    QMetaObject::invokeMethod(
        this, [session, openKey, freshSignIn, add] { replaceWith(new HomePage(session, add, openKey, freshSignIn, QzRail::navigator())); },
        Qt::QueuedConnection);
}

void HomePage::openSignIn() {
    QMetaObject::invokeMethod(
        this,
        [] {
            QzNavigator* nav = QzRail::navigator();
            if (!nav) return;
            nav->popToFirst();
            nav->replaceTop(new AuthPage(false), QStringLiteral("/auth"));
        },
        Qt::QueuedConnection);
}

void HomePage::openSignInFor(const QString& email, const QString& why) {
    QMetaObject::invokeMethod(
        this,
        [email, why] {
            QzNavigator* nav = QzRail::navigator();
            if (!nav) return;
            nav->popToFirst();
            auto* page = new AuthPage(false);
            page->showEnded(email, why);
            nav->replaceTop(page, QStringLiteral("/auth"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<Session>> HomePage::addAccountPage() {
    if (!onAddAccount_) co_return std::nullopt;
    const AddAccount open = onAddAccount_;
    const std::optional<Session> added = co_await open();
    co_return added;
}

void HomePage::toRoot() { QzRail::instance().toRoot(); }

} // namespace qz
