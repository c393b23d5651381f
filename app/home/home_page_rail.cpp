// The side rail's answers while this page is attached to it: counts, the recent chats and the
// rail's actions, read from and run on the session.

#include "home_page.h"
#include "front/account_flows.h"

#include "base/detached_task.h"
#include "chat/home_account.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "server/local_store.h"

namespace qz {

QList<SavedAccount> HomePage::railAccounts() const { return home_->account().railAccounts(); }
void HomePage::railSwitchAccount(const SavedAccount& account) { home_->accountFlows().railSwitchAccount(account); }

void HomePage::railBack() { home_->nav().railBack(); }

QList<QzRailChat> HomePage::railRecents() const {
    QList<QzRailChat> out;
    for (const Navigation::RailChat& c : home_->nav().railRecents())
        out.append(QzRailChat{c.key, c.title, c.face, int(std::min<qint64>(c.unread, 1000000)), c.icon, c.active});
    return out;
}

void HomePage::railAllChats() {
    QzRail::instance().toRoot();
    home_->nav().railAllChats();
}

void HomePage::railOpenChat(const QString& key) {
    QzRail::instance().toRoot();
    home_->nav().railOpenChat(key);
}

void HomePage::railMoments() {
    // A second tap while the feed is on top would stack it twice.
    if (QzRail::instance().topRouteName() == QStringLiteral("moments")) return;
    QzRail::instance().toRoot();
    detachTask(home_->sidePages().openMoments());
}

int HomePage::railMomentsUnread() const { return int(std::min<qint64>(home_->moments().badge().unread, 1000000)); }

int HomePage::railChatsUnread() const { return home_->nav().railChatsUnread(); }

bool HomePage::railChatShownSinglePane() const { return home_->nav().chatShown() && !twoPanes(); }

bool HomePage::railGroupListOpen() const { return home_->nav().layerOpen(); }

} // namespace qz
