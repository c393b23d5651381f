// The home page's side of the account switcher: the other saved accounts' rows, and the page
// changes the session asks for when an account is switched to, added or signed out.

#include "home_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include "account/auth_page.h"
#include "account/auth_parts.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"

namespace qz {

void HomePage::openHome(const Session& session, const QString& openKey, bool freshSignIn) {
    // Later: the session asking is still inside its step, and goes with this page.
    const AddAccount add = onAddAccount_;
    QMetaObject::invokeMethod(
        this, [session, openKey, freshSignIn, add] { replaceWith(new HomePage(session, add, openKey, freshSignIn)); },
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

QCoro::Task<std::optional<Session>> HomePage::addAccountPage() {
    if (!onAddAccount_) co_return std::nullopt;
    const AddAccount open = onAddAccount_;
    const std::optional<Session> added = co_await open();
    co_return added;
}

void HomePage::toRoot() { QzRail::instance().toRoot(); }

void HomePage::refreshAccountRows() {
    // One row per other saved account: its name and, when it has any, its unread count.
    QStringList shown;
    const QList<SavedAccount> others = home_->railAccounts();
    for (const SavedAccount& a : others) shown << a.email << a.title() << QString::number(a.unread);
    if (shown == listedAccounts_) return;
    listedAccounts_ = shown;
    while (QLayoutItem* item = accountRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SavedAccount& a : others) {
        auto* b = new FlatTextButton(15, 500, accountRows_->parentWidget());
        b->setObjectName(QStringLiteral("HomeAccountRow"));
        b->setProperty("email", a.email);
        const QString name = a.title();
        b->setText(a.unread > 0 ? QStringLiteral("%1 (%2)").arg(name, a.unread > 99 ? QStringLiteral("99+") : QString::number(a.unread))
                                : name);
        const SavedAccount target = a;
        connect(b, &QAbstractButton::clicked, this, [this, target] { HomeSession::detach(home_->switchAccount(target)); });
        accountRows_->addWidget(b, 0, Qt::AlignHCenter);
    }
}

} // namespace qz
