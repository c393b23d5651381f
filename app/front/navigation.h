#pragma once
// Moving between chats and panes: opening and leaving chats, the close order of Esc and back, the
// list's tab, the right pane's pages, the one-pane layers and the side rail's answers, and the
// chat list's view state (the composer's state is the Composer's). The session owns one (nav());
// every change goes through the session's setState, but for what the chat list and the layout tell
// as they settle.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <any>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"
#include "chat/thread.h"

namespace qz {

class HomeCore;

class Navigation : public QObject {
public:
    explicit Navigation(HomeCore& session);

    // The pages the right pane shows beside the list, and the settings pages.
    enum class SidePage { applies, groups, channels, addFriend, createGroup, info, downloads, moments };
    enum class SettingsSection { profile, notifications, security, devices, privacy, blacklist, appearance, language, downloads, version };
    static QString sideName(SidePage page);
    static QString sectionName(SettingsSection section);
    // One recent chat as the side rail shows it.
    struct RailChat {
        QString key;
        QString title;
        QString face;
        qint64 unread = 0;
        QString icon; // "saved", "announce" or ""
        bool active = false;
    };
    // Makes the chat open (drafts swapped, read marks, alerts, background loads). A chat not yet
    // listed is added; a listed one is opened as it is kept.
    void openThread(const Thread& chat, bool keepTab = false);
    // A group's chat (titled as the room), loading its past.
    void openGroup(const GroupRoom& room, bool keepTab = false);
    // The same from a notification, with two history follow-ups 2 s and 6 s later.
    void openAlertThread(const Thread& chat);
    // One pane: the next chat opened from inside the shown one slides in over it.
    void pushNext(const QString& key);
    // Closes the innermost open thing (Esc, the mouse back button); false when nothing was open.
    bool escape();
    // One pane: back from the chat to the list (or to the groups layer or page it came from).
    void leaveChat();
    // Two panes: closes the open chat.
    void closeChat();
    // A chat went away (inside a state change): when it was the open one it stops being so, and
    // the open chat's state goes with it (shown, the edit, the picked messages, the reply); a
    // blocked peer's page closes too.
    void leaveChat(const QString& key, ChatGone why);
    // The right pane's page closed, with its result (none when Esc closed it).
    void closeSide(const std::any& result = {});
    void pickGroupInLayer(const GroupRoom& group);
    void closeGroupsLayer();
    // The screen has two panes now (or none is shown).
    bool wideNow() const;
    // The group (or channel) list: the right pane on a wide window, the layer over the list on a
    // narrow one.
    void openGroupLayer(bool channels);
    // Opens the chat steps places after (1) or before (-1) the open one in list order, wrapping.
    void stepChat(int step);
    // One pane: the chat swiped away; the open chat and the tab stay.
    void swipeBack();
    void selectTab(int tab);
    // Esc in the chat-list search: true when it emptied the text, false when the field should
    // give up the focus.
    bool listSearchEscape();
    // A side or settings page covers the right pane.
    bool rightPaneBusy(bool twoPanes) const;
    // The open chat is visible.
    bool chatOnScreen(bool twoPanes);
    // The side rail's answers.
    void railBack();
    int railChatsUnread() const;
    QList<RailChat> railRecents();
    void railAllChats();
    void railOpenChat(const QString& key);
    // A group whose hold state is "locked": it never opens.
    bool groupLocked(const QString& groupID) const;
    // Asks the open conversation to scroll to a kept message (a pin, a picked message).
    void askJump(const QString& id);

    // ---- the panes' state, read by the views: the list's tab (0 chats, 1 friends, 2 settings),
    // the right pane's pages, the one-pane layers and where back returns to.
    int tab() const { return tab_; }
    std::optional<SettingsSection> section() const { return section_; }
    std::optional<SidePage> side() const { return side_; }
    const QString& sideArg() const { return sideArg_; }
    const QString& infoKey() const { return infoKey_; }
    bool layerOpen() const { return layerOpen_; }
    bool layerChannels() const { return layerChannels_; }
    const QString& layerFrom() const { return layerFrom_; }
    int pushCount() const { return pushCount_; }
    // The open chat is shown (one pane: over the list).
    bool chatShown() const { return chatShown_; }

    // The changes below go through the session's setState themselves.
    // The tab comes up with the right pane's side page closed (a settings page stays for its tab).
    void showTab(int next);
    // The chat about to open comes up on the chats tab (an alert, a link, a channel or group
    // joined); where back returns and the side page stay as they are.
    void openOnChatsTab();
    // Where the chat about to open was picked, so that back returns there: the chats tab, the
    // friends tab, or the group or channel list (which lies on the friends tab).
    void openFromChats();
    void openFromFriends();
    void openFromGroups();
    // The right pane shows a side page; the friend search takes its prefilled text and the info
    // page its chat's key along.
    void openSide(SidePage page, const QString& arg = {});
    // The side page goes without a result: nothing follows its closing (closeSide hands one on).
    void dropSide();
    // The settings tab's page in the right pane, which takes the place of a side page.
    void openSection(SettingsSection next);
    void closeSection();
    void showChat(bool shown);

    // ---- the open conversation's asks for its search and for a jump (each asked again whenever
    // its count changes)
    int searchAsk() const { return searchAsk_; }
    const QString& jumpId() const { return jumpId_; }
    int jumpAsk() const { return jumpAsk_; }

    // Asks the open conversation's search to come up (through the session's setState).
    void askSearch();

    // ---- the chat list's state: the search text it filters with, the width picked with the grip
    // (kept across starts) and the width the last layout gave it.
    const QString& listQuery() const { return listQuery_; }
    std::optional<double> listWidthPick() const { return listWidthPick_; }
    double listWidth() const { return listWidth_; }
    // Told by the list and the layout as they settle, so without a state change: announcing
    // what they already show would only lay them out again.
    void setListQuery(const QString& text);
    void pickListWidth(std::optional<double> width);
    void noteListWidth(double width);

private:
    QCoro::Task<void> alertFollowUp(QString key);

    int tab_ = 0;
    std::optional<SettingsSection> section_;
    std::optional<SidePage> side_;
    QString sideArg_;
    QString infoKey_;
    bool layerOpen_ = false;
    bool layerChannels_ = false;
    QString layerFrom_; // "groups", "friends" or ""
    int pushCount_ = 0;
    bool chatShown_ = false;
    int searchAsk_ = 0;
    QString jumpId_;
    int jumpAsk_ = 0;
    QString listQuery_;
    std::optional<double> listWidthPick_;
    double listWidth_ = 0;

    HomeCore& session_;
};

} // namespace qz
