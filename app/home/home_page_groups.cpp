// The pages the home session opens for group actions, invitations and links: the add-friend and
// create-group pages of this folder, and the pages of later folders by route name.

#include "chat/people.h"
#include "front/chat_menus.h"
#include "front/navigation.h"
#include "create_group_page.h"
#include "home_page.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "kit/report_dialog.h"

namespace qz {

namespace {

// Pushes the page registered under name on the app's navigator and waits for its result; null
// when there is no navigator or no such page.
QCoro::Task<Value> pushNamed(QString name, std::any args, bool opaque = true) {
    QzNavigator* nav = QzRail::navigator();
    // The page is made only once a navigator is there to take it, so without one nothing is built.
    QWidget* page = nav ? QzRoutes::make(name, args) : nullptr;
    if (!page) co_return Value();
    const Value result = co_await nav->push(page, name, opaque);
    co_return result;
}

} // namespace

// Builds the page without pushing it or giving it a parent, so the caller has to place it and take
// it over. Any kind other than these two gives null, which the caller must expect.
QWidget* HomePage::ownSidePage(Navigation::SidePage page) {
    switch (page) {
    case Navigation::SidePage::addFriend:
        return addFriendView(home_->nav().sideArg());
    case Navigation::SidePage::createGroup:
        return new CreateGroupPage(home_->socialApi(), home_->people().friends());
    default:
        return nullptr;
    }
}

QCoro::Task<std::optional<CreatedGroup>> HomePage::createGroupPage() {
    QzNavigator* nav = QzRail::navigator();
    // Checked before the page is built; a caller gets the same nullopt here as when there is no
    // group to report.
    if (!nav) co_return std::nullopt;
    auto* page = new CreateGroupPage(home_->socialApi(), home_->people().friends());
    const QString name = QStringLiteral("/home/create-group");
    const Value result = co_await nav->push(page, name);
    co_return CreatedGroup::fromValue(result);
}

// Shared by ownSidePage and addFriendPage, so the openChat signal is wired the same way whether
// the page is placed by a caller or pushed as a route.
AddFriendPage* HomePage::addFriendView(const QString& initialID) {
    auto* page = new AddFriendPage(home_->socialApi(), session_.userID, initialID);
    // The lambda may run long after this call, so it holds a QPointer and does nothing once the
    // session is gone.
    QPointer<HomeSession> home(home_);
    connect(page, &AddFriendPage::openChat, this, [home](const Person& friendFound) {
        if (home) home->chatMenus().openFriend(friendFound);
    });
    return page;
}

QCoro::Task<bool> HomePage::addFriendPage(QString initialID) {
    QzNavigator* nav = QzRail::navigator();
    // False covers a missing navigator too, so it does not prove that the page was shown.
    if (!nav) co_return false;
    AddFriendPage* page = addFriendView(initialID);
    const QString name = QStringLiteral("/home/add-friend");
    const Value result = co_await nav->push(page, name);
    co_return result.toBool();
}

QCoro::Task<std::optional<QString>> HomePage::peerPage(PeerPageArgs args) {
    // The route takes its arguments as std::any, so the page's maker has to cast back to exactly
    // PeerPageArgs; a changed type would still compile here and fail only at run time.
    const std::any held(args);
    const Value result = co_await pushNamed(routes::kPeer, held);
    // Only a string is an answer. The null Value that pushNamed gives when no page could be made
    // ends here as nullopt.
    if (!result.isString()) co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<void> HomePage::autoDeletePage(AutoDeleteArgs args) {
    const std::any held(args);
    // Awaited only so that this task ends when the page does; the result itself carries nothing
    // for the caller.
    const Value result = co_await pushNamed(routes::kAutoDelete, held);
    Q_UNUSED(result);
}

QCoro::Task<bool> HomePage::joinSheet(JoinSheetArgs args) {
    const std::any held(args);
    // The false is pushNamed's opaque flag; the other routes here keep its default of true.
    const Value result = co_await pushNamed(routes::kJoinSheet, held, false);
    co_return result.toBool();
}

QCoro::Task<std::optional<QString>> HomePage::scanPage(ScanArgs args) {
    const std::any held(args);
    const Value result = co_await pushNamed(routes::kScan, held);
    if (!result.isString()) co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<QString>> HomePage::reportDialog(QString title) {
    const std::optional<QString> text = co_await ReportDialog::open(this, title);
    co_return text;
}

// The strings come by value because the coroutine suspends, and references could outlive what the
// caller passed.
QCoro::Task<bool> HomePage::confirmTwice(QString body, QString title, QString action) {
    const bool sure = co_await qz::confirmTwice(this, body, title, action);
    co_return sure;
}

} // namespace qz
