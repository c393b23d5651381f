#pragma once
// The menus of the chat header, of a chat row and of a friend row as plain entries, what a tapped
// entry or a swipe button does, the list's own changes (pin, mute, hide) and opening a friend's
// chat. The session owns one (chatMenus()).

#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include "front/menu_entry.h"
#include "chat/thread.h"

namespace qz {

class HomeCore;

class ChatMenus : public QObject {
public:
    explicit ChatMenus(HomeCore& session);

    // The entries of the open chat's header menu, of a chat row's menu and of a friend row's menu.
    QList<MenuEntry> chatMenu(const Thread& chat) const;
    QList<MenuEntry> threadMenu(const Thread& chat) const;
    static QList<MenuEntry> friendMenu(const Person& person);
    // A tapped entry of those menus (the menu is closed by then). The header's acts on the chat it
    // was opened for, and only while that chat is still the open one.
    void runChatEntry(const QString& key, const QString& id);
    QCoro::Task<void> runThreadEntry(QString key, QString id);
    void runFriendEntry(const Person& person, const QString& id);
    // A swipe button of a chat row: "pin", "mute", "hide" or "delete".
    QCoro::Task<void> threadAction(QString key, QString action);
    // Pin, mute or hide in the list (pins capped at ten listed chats); saved at once.
    void listChange(const QString& key, const QString& action);
    // Opens the direct chat with a person (made and listed when missing), titled as the friend.
    void openFriend(const Person& person);

private:
    HomeCore& session_;
};

} // namespace qz
