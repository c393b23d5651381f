#pragma once
// What the side rail asks of the home page attached to QzRail while it lives: its counts, its
// recent chats and its actions. The rail (a view of the shell) knows nothing of the chat model.

#include <QList>
#include <QString>

namespace qz {

struct SavedAccount;

// One recent chat for the rail's menu (built by the home page).
struct QzRailChat {
    QString key;
    QString title;
    QString face;
    int unread = 0;
    // An icon shown instead of the avatar: "saved" (the saved-messages chat) or any other name
    // (the announcements); empty otherwise.
    QString icon;
    bool active = false;
};

// What the rail asks of the attached home page (QzRail::home()).
class QzRailHome {
public:
    virtual ~QzRailHome() = default;
    virtual QList<SavedAccount> railAccounts() const = 0;
    virtual void railSwitchAccount(const SavedAccount& account) = 0;
    virtual void railBack() = 0;
    virtual QList<QzRailChat> railRecents() const = 0;
    virtual void railAllChats() = 0;
    virtual void railOpenChat(const QString& key) = 0;
    virtual void railMoments() = 0;
    virtual int railChatsUnread() const = 0;
    virtual int railMomentsUnread() const = 0;
    virtual bool railChatShownSinglePane() const = 0;
    virtual bool railGroupListOpen() const = 0;
};

} // namespace qz
