#pragma once
// The signed-in account's UI-free core: its services, its chat model and contacts, and every
// action of the home screen that needs no widget. One HomeSession lives from sign-in to sign-out
// or an account switch; the home page owns it and shows it through the small HomeView interface.
//
// Every change of the model goes through setState: the session emits changed() once per turn of
// the event loop however many changes ran, and writes the chats box at most once in that turn.
// Asynchronous steps check after each wait that the session still exists and is still shown.
//
// The class spans several files by topic (home_session_<topic>.cpp); each section below names
// its file. Add members to the section of their topic.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QRect>
#include <any>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "chat/call_signal.h"
#include "chat/chat_model.h"
#include "chat/dust_relay.h"
#include "chat/group_pages.h"
#include "chat/home_prefs.h"
#include "chat/home_core.h"
#include "chat/home_reload.h"
#include "chat/home_rows.h"
#include "chat/home_view.h"
#include "chat/menu_entry.h"
#include "chat/mention_book.h"
#include "chat/page_choice.h"
#include "chat/read_cursors.h"
#include "chat/settings_pages.h"
#include "chat/text_send.h"
#include "gateway/im_gateway.h"
#include "server/account_guard.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/social_api.h"

namespace qz {

class AlertCenter;
class CallSession;
class MomentsHub;
class VoicePlayback;
class PresenceTracker;
class HomeStore;
class GroupMentions;
class AlertPrefs;
// domain forward declarations: history
class HomeHistory;

// domain forward declarations: inbound
class Inbound;
class ServiceMessages;
class Announcements;
class MomentPages;
class GroupRights;

// domain forward declarations: sending
class TextSending;
class MediaSending;

// domain forward declarations: actions
class MessageActions;
class ChatPins;
class Forwarding;
class MessageMenus;
class ConversationBindings;

// domain forward declarations: channels
class Channels;

// domain forward declarations: groups
class Groups;
class GroupJoins;
class HistoryClearing;

// domain forward declarations: people
class People;
class HomeAccount;

// domain forward declarations: nav

class Timer;
class MentionDraft;
struct InviteLink;
class GroupCard;

class HomeSession : public HomeCore, private ChatModelHost {
    Q_OBJECT
public:
    // Makes the services; nothing is read, connected or sent until start().
    HomeSession(Session session, HomeView* view, QObject* parent = nullptr);
    // Writes a pending save of the box.
    ~HomeSession() override;

    // ---- life (home_session.cpp)
    // The start-up: boot().
    QCoro::Task<void> start();
    // Final: writes a pending save, detaches the view and closes the gateway.
    QCoro::Task<void> close();
    // Detaches the view, closes and deletes the session once its link is shut.
    static void retire(HomeSession* session);
    // The screen is gone (null) or another one shows the session.
    void setView(HomeView* view) { view_ = view; }

    // The chats box (home_store.h).
    HomeStore& store() { return *store_; }
    // ---- the domains (each made by the constructor, in the order of their members below)
    // accessors: history
    HomeHistory& history() { return *history_; }
    const HomeHistory& history() const { return *history_; }
    ReadCursors& reads() { return *reads_; }
    const ReadCursors& reads() const { return *reads_; }
    HomeReload& reloader() { return *reloader_; }
    const HomeReload& reloader() const { return *reloader_; }

    // accessors: inbound
    // The single door of every message into the chat model (inbound.h).
    Inbound& inbound() { return *inbound_; }
    // The service messages' bodies and their writer (service_messages.h).
    ServiceMessages& serviceMessages() { return *serviceMessages_; }
    // The official announcements chat (announcements.h).
    Announcements& announcements() { return *announcements_; }
    // Opening a moments author from a card, a cover or a notice (moment_pages.h).
    MomentPages& momentPages() { return *momentPages_; }
    // Who may speak for a group, and the hide notes waiting for a member list (group_rights.h).
    GroupRights& groupRights() { return *groupRights_; }
    const GroupRights& groupRights() const { return *groupRights_; }

    // accessors: sending
    TextSending& sending() { return *sending_; }
    const TextSending& sending() const { return *sending_; }
    MediaSending& mediaSending() { return *mediaSending_; }
    const MediaSending& mediaSending() const { return *mediaSending_; }

    // accessors: actions
    MessageActions& actions() { return *actions_; }
    const MessageActions& actions() const { return *actions_; }
    ChatPins& pins() { return *pins_; }
    const ChatPins& pins() const { return *pins_; }
    Forwarding& forwarding() { return *forwarding_; }
    const Forwarding& forwarding() const { return *forwarding_; }
    MessageMenus& menus() { return *menus_; }
    const MessageMenus& menus() const { return *menus_; }
    ConversationBindings& bindings() { return *bindings_; }
    const ConversationBindings& bindings() const { return *bindings_; }

    // accessors: channels
    Channels& channels() { return *channels_; }
    const Channels& channels() const { return *channels_; }

    // accessors: groups
    Groups& groups() { return *groups_; }
    const Groups& groups() const { return *groups_; }
    GroupJoins& joins() { return *joins_; }
    HistoryClearing& clearing() { return *clearing_; }

    // accessors: people
    People& people() { return *people_; }
    const People& people() const { return *people_; }
    HomeAccount& account() { return *account_; }
    const HomeAccount& account() const { return *account_; }

    // accessors: nav

    // True once the box was read (only then is it ever written).
    bool restored() const;

    // ---- start-up, timers and life cycle (home_session_life.cpp)
    // The local start-up from the stores; starts the remote one.
    QCoro::Task<void> boot();
    // Reload, device check, then the link and the first catch-up together, friends, cursors and
    // standing; starts the 8 s poll.
    QCoro::Task<void> bootRemote();
    // Pulls the recent history once (25 s at most); with show, the syncing indicator for at least
    // 700 ms. A call while one runs is dropped.
    QCoro::Task<void> catchUp(bool quiet = true, bool show = true);
    bool catchingUp() const { return catchingUp_; }
    // The 8 s poll runs (from the end of the remote start-up until the end).
    bool polling() const;
    void onLink(bool up);
    void onLinkState(LinkState state);
    void tick();
    QCoro::Task<void> poll();
    // The app came to the front (true) or went behind (false).
    void lifeChanged(bool inFront);
    void onNetwork(bool online);
    void onLangTick();
    void retryLink();
    // Reload and pull together, at least 1 s; false (after the toast) when either failed.
    QCoro::Task<bool> pullToRefresh();

    // ---- shared accessors (home_session.cpp)
    bool isFriend(const QString& userID) const;
    // The draft from before an edit began, given back when the edit ends.
    bool viewing(const Thread& chat) const override;
    bool watching(const Thread& chat) const override;
    // The account's call when one was made (callSession() makes it).
    CallSession* madeCall() const { return call_; }
    // An end of the session from outside: the poll stops and the gateway closes.
    void endLink();
    // The gateway's refusal for a peer who blocked me as its user text; other texts unchanged.
    static QString blockedText(const QString& text);
    // The peer's account is gone (deleted).
    bool isGone(const QString& userID) const;
    // The name a sender is shown under to others.
    QString publicName(const QString& userID, const QString& senderName) const;
    // Puts a sent copy (a card, a forward) into the model's chat of that target, made when missing.
    Thread& acceptForward(const Thread& target, const TextMessage& sent);
    // Info pages pushed over the home screen and not closed yet.
    int infoRoutes() const { return infoRoutes_; }

    // ---- chats box (home_store.h)
    // Asks the box for a write in this turn (after the box was read; an unchanged box is not written).
    void remember();


    // ---- navigation (home_session_nav.cpp)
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
    // The composer text shared by every chat (made on first use).
    MentionDraft& draft();
    // Makes the chat open (drafts swapped, read marks, alerts, background loads). A chat not yet
    // listed is added; a listed one is opened as it is kept.
    void openThread(const Thread& chat, bool keepTab = false);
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
    // The right pane's page closed, with its result (none when Esc closed it).
    void closeSide(const std::any& result = {});
    void closeSettings(const std::any& result = {});
    void pickGroupInLayer(const GroupRoom& group);
    void closeGroupsLayer();
    void cancelEdit();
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
    // The one order of the listed chats: pinned first, then the latest activity, then the title
    // (UTF-16 code units); hidden chats and channel previews left out, the chat search text
    // (listQuery) applied to titles in lower case and to IDs as they are. Makes sure the
    // saved-messages and the announcements chats exist (saving the chats when it made one).
    // The pointers live until the next change of the model. Kept between calls: only the chats
    // whose order inputs changed are taken out and put back in their places.
    QList<Thread*> sortedThreads();
    // The thread keys of sortedThreads(), in its order.
    QStringList sortedKeys();
    // The keys of the last sortedThreads() as they were, without looking at the model again.
    const QStringList& lastSortedKeys() const { return orderKeys_; }
    // A channel chat whose channel is not joined.
    bool isChannelPreview(const Thread& chat) const;
    // Removes the chat of a channel that was only previewed.
    void dropPreview(const QString& channelID);
    // Navigation state: the list's tab (0 chats, 1 friends, 2 settings), the right pane's pages,
    // the one-pane layers and the list width picked with the grip.
    int tab = 0;
    std::optional<SettingsSection> section;
    std::optional<SidePage> side;
    QString sideArg;
    QString infoKey;
    bool layerOpen = false;
    bool layerChannels = false;
    QString layerFrom; // "groups", "friends" or ""
    int pushCount = 0;
    std::optional<double> listWidthPick;
    double listWidth = 0;
    // The open chat's composer state beside the shared text.
    std::optional<QString> heldDraft;
    QSet<QString> picked;
    std::optional<TextMessage> editing;
    bool emojiOpen = false;
    int searchAsk = 0;
    // A group whose hold state is "locked": it never opens.
    bool groupLocked(const QString& groupID) const;

    // ---- chat list rows (home_session_rows.cpp)
    // The one-line preview of a chat's newest message that a row shows.
    QString rowPreview(const Thread& chat) const;
    // A group's last sender (name and face); none for other chats or a group with no message.
    std::optional<GroupMark> groupMark(const Thread& chat) const;
    // A message sender's display name.
    QString senderLabel(const QString& userID) const;
    // The delivery mark of a chat's last message: -2 failed, -1 pending, 0 none, 1 sent, 2 read.
    int outgoingChecks(const Thread& chat) const;
    // The link badge's text: "" while online and not catching up.
    static QString linkLabel(LinkState link, bool syncing);
    // The friends matching a search (title or public ID in lower case, user ID as it is), in order.
    QList<Person> filterFriends(const QString& query) const;
    // Chats tab: the unread of the listed, unmuted chats; friends tab: notices and requests, and
    // a dot for new moments.
    static TabCounts tabCounts(const QList<Thread*>& listed, int requests, const MomentBadge& moments);
    // The row record of a chat, computed when missing or stale.
    const ChatRow& chatRow(const Thread& chat);
    // The chats whose rows changed, named while changed() is emitted.
    const QStringList& changedKeys() const { return changedKeys_; }
    const ChatRows& rows() const { return rows_; }

    // ---- alerts, badge, push, typing and presence (home_session_alerts.cpp)
    AlertCenter& alertCenter() { return *alertCenter_; }
    const AlertCenter& alertCenter() const { return *alertCenter_; }
    PresenceTracker& presence() { return *presence_; }
    const PresenceTracker& presence() const { return *presence_; }

    // ---- mentions in group chats (group_mentions.h)
    GroupMentions& mentions() { return *mentions_; }




    // ---- typing and presence are kept by the presence tracker (presence())
    // Where an alert key leads (home_session_routes.cpp): another saved account's key switches
    // to it, the announcements, the friend requests, a link, a channel or a chat of this account
    // open (openAsked brings the window up); a key waits in pendingOpen until the local start-up
    // has read the settings.
    void openFromAlert(const QString& key);
    std::optional<QString> pendingOpen;

    void settleAwayCall();
    QString friendTitle(const QString& peer) const override;

    // ---- notifications and sounds (alert_prefs.h)
    AlertPrefs& alertPrefs() { return *alertPrefs_; }
    // The notifications page: the right pane on a wide window, a pushed page on a narrow one
    // (home_session_settings.cpp).
    QCoro::Task<void> openNotifications();

    // ---- calls, alert routing, side pages and info pages (home_session_alerts.cpp,
    // home_session_routes.cpp, home_session_info.cpp)
    // The account's call (made on first use).
    CallSession& callSession();
    // The moments service of this account: badge, publishing, change stream.
    MomentsHub& moments();
    // The account's voice player (bubbles, the draft bar, the voice tab); its errors are toasted.
    VoicePlayback& voicePlayback();
    // A chat this account does not know well enough to open: the first other saved account whose
    // stored chats hold it is switched to; otherwise a direct chat opens (made empty when
    // missing) and an unknown group opens nothing.
    QCoro::Task<void> openUnknown(QString id, bool isGroup, std::optional<Thread> thread);
    // The openers of the side pages: the right pane on a wide window; on a narrow one a pushed
    // page (waited for) or, for the group and channel lists, the layer over the list.
    QCoro::Task<void> openApplies();
    void openGroups();
    void openChannels();
    QCoro::Task<void> openDownloads();
    QCoro::Task<void> openMoments();
    QCoro::Task<void> openAnnounce(bool fromFriends = false, QString jump = {});
    void openSaved();
    // A tapped picture, video or file: the viewer or the file page, or a toast why not.
    QCoro::Task<void> openMedia(TextMessage message);
    PageChoice mediaViewer(const TextMessage& message);
    // The page a side page shows, and the info page of a chat (placeholders for a group or a
    // person not in the lists).
    PageChoice sideChild(SidePage page);
    PageChoice infoPage(const Thread& chat);
    SharedTabs sharedTabs(const Thread& chat, const QString& senderID = {}) const;
    bool mayDeleteShared(const Thread& chat, const TextMessage& message) const;
    // A chat's info page: the right pane on a wide window, a pushed page on a narrow one; its
    // result goes to afterInfo either way.
    QCoro::Task<void> openInfo(Thread chat);
    // What an info page's result does, on both layouts.
    QCoro::Task<void> afterInfo(Thread chat, std::any result);
    // The info pages' callbacks.
    void setMuted(const QString& key, bool muted);
    void setGroupPublic(const GroupRoom& room);
    // A day label and clock for a send time.
    QString when(qint64 t) const;
    // Peer actions the pages' results run. wipeDirectChat passes a refused server clear on.
    QCoro::Task<void> wipeDirectChat(Thread chat);
    void sealPeer(const QString& userID);
    void leaveBlockedChat(const QString& userID);
    void openHiddenPeer(const QString& userID);

    // ---- chat header, list and friend menus (home_session_menus_chat.cpp)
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

    // Parts of other topics the routes call; each installs its own, and unset they do nothing.
    struct RouteHooks {
        std::function<void(const QString& channelID)> openChannelRef;
        std::function<std::optional<ChannelRights>(const QString& channelID)> channelOf;
        std::function<QCoro::Task<void>(Thread chat, std::any result)> afterChannelInfo;
    };
    RouteHooks routeHooks;
    // A forward closed an info page: that page's result is ignored once.
    bool revealed = false;

    // ---- settings pane and settings routes (home_session_settings.cpp)
    // Settings pages open in the right pane (the screen has two panes now); else they are pushed.
    bool settingsSplit() const;
    // A section's page: its route name (chat/settings_pages.h) and the arguments it is made from.
    // The notifications, appearance and language routes take this session (HomeSession*).
    struct SettingsChoice {
        SettingsSection section = SettingsSection::profile;
        QString route;
        std::any args;
    };
    SettingsChoice settingsChild(SettingsSection section);
    static QString settingsRoute(SettingsSection section);
    // Opens a section in the right pane; the section it replaces is left (afterSettings).
    void showSettings(SettingsSection section);
    // What follows when a section's page in the right pane is left, with its result or none.
    QCoro::Task<void> afterSettings(SettingsSection section, std::any result);
    // The settings entries' openers: the right pane on a wide window, a pushed page on a narrow one.
    QCoro::Task<void> editProfile();
    QCoro::Task<void> openSecurity();
    QCoro::Task<void> openDevices();
    QCoro::Task<void> openPrivacy();
    QCoro::Task<void> openBlacklist();
    QCoro::Task<void> openAppearance();
    QCoro::Task<void> openLanguage();
    QCoro::Task<void> openDownloadSettings();
    QCoro::Task<void> openVersion();
    // The privacy entry's second line.
    static QString privacyLine(const QString& addPolicy, bool findable);
    // Pushes a section's page on a narrow window; its result once it closed.
    QCoro::Task<std::any> pushSettings(SettingsSection section);
    // Runs afterSettings once for the section whose page was in the right pane, if any.
    void leaveSettings(const std::any& result = {});

    // The server client for pages that outlive a turn of the session (create group, add friend).
    std::shared_ptr<SocialApi> socialApi() const { return social_; }



    int autoDeleteOf(const Thread& chat) const { return reloader().autoDeleteDaysOf(chat); }


    // ---- state (Part of the model the views read; changed only through setState)
    // groups
    // alerts
    // open chat and screen
    QString listQuery;
    bool chatShown = false;
    // The message the open conversation scrolls to, asked again whenever jumpAsk changes.
    QString jumpId;
    int jumpAsk = 0;
    // Asks the open conversation to scroll to a kept message (a pin, a picked message).
    void askJump(const QString& id) {
        setState([&] {
            jumpId = id;
            ++jumpAsk;
        });
    }
    bool foreground = true;
    // link and loading
    bool loading = true;
    bool pushReady = false;
    bool syncing = false;
    // the session ended (password changed, account gone) or this device was signed out
    bool ended = false;
    bool evicted = false;
    QString deviceId;
    qint64 touchedAt = 0;
    // poll counters
    int standingTicks = 0;
    int pollTicks = 0;
    int channelTicks = 0;

    // ---- friend and peer actions: their two questions (home_session.cpp)
    // Asks `title`/`body` with `action`, then "再次确认" with `againBody` and `againAction`; true
    // only when both are confirmed and the session is still shown.
    QCoro::Task<bool> confirmAgain(QString title, QString body, QString action, QString againBody, QString againAction,
                                   bool danger);
    // ---- failed requests and the people asked about (home_session.cpp)
    // A refused request's toast while the session is still there (self) and shown: the server's
    // own words, or for a refused send the blocked line when the peer blocked me.
    static void toastFailure(const QPointer<HomeSession>& self, const ChatApiException& e);
    static void toastFailure(const QPointer<HomeSession>& self, const GatewayException& e);
    // My friends and the peers of my direct chats (channels aside), then `more`: each once, in that
    // order, none empty and none `leaveOut`.
    QStringList peerIDs(const QStringList& more, const QString& leaveOut = {}) const;

private:
    // ChatModelHost
    QString myNickname() const override;
    QString groupTitle(const QString& groupID) const override;
    bool keepsChannel(const QString& channelID) const override;
    bool mayHide(const Thread& chat, const QString& senderID) const override;

    class Race;
    static QCoro::Task<void> runThenSettle(QCoro::Task<void> task, std::shared_ptr<Race> race);
    void wireLife();
    QCoro::Task<void> connectLink();
    void stopTimers();
    void closeIfOpen(const QString& key);
    void endTurn() override;
    // Drops the records of changed chats (and of chats showing a renamed person) before changed().
    void settleRows();
    ChatRow buildRow(const Thread& chat) const;

    HomeStore* store_ = nullptr;
    GroupMentions* mentions_ = nullptr;
    AlertPrefs* alertPrefs_ = nullptr;
    // domain member: history
    HomeHistory* history_ = nullptr;
    ReadCursors* reads_ = nullptr;
    HomeReload* reloader_ = nullptr;
    // The reload reaches the open chat and the pins of what its clean-up removed.
    friend class HomeReload;

    // domain member: inbound
    Inbound* inbound_ = nullptr;
    ServiceMessages* serviceMessages_ = nullptr;
    Announcements* announcements_ = nullptr;
    MomentPages* momentPages_ = nullptr;
    GroupRights* groupRights_ = nullptr;

    // domain member: sending
    TextSending* sending_ = nullptr;
    MediaSending* mediaSending_ = nullptr;

    // domain member: actions
    MessageActions* actions_ = nullptr;
    ChatPins* pins_ = nullptr;
    Forwarding* forwarding_ = nullptr;
    MessageMenus* menus_ = nullptr;
    ConversationBindings* bindings_ = nullptr;

    // domain member: channels
    Channels* channels_ = nullptr;

    // domain member: groups
    Groups* groups_ = nullptr;
    GroupJoins* joins_ = nullptr;
    HistoryClearing* clearing_ = nullptr;

    // domain member: people
    People* people_ = nullptr;
    HomeAccount* account_ = nullptr;

    // domain member: nav

    AlertCenter* alertCenter_ = nullptr;
    PresenceTracker* presence_ = nullptr;
    // The chat list's order as last worked out, and what each chat's place in it was worked out
    // from (shallow copies: an unchanged chat compares by pointers).
    struct OrderSeen {
        const Thread* chat = nullptr;
        QList<TextMessage> messages;
        QString title;
        qint64 baseAt = 0;
        bool pinned = false;
        bool hidden = false;
        bool preview = false;
    };
    struct OrderRow {
        Thread* chat = nullptr;
        qint64 activity = 0;
        int place = 0;  // in the thread map: the last tie-break, as a stable sort keeps it
        QString key;
    };
    std::vector<OrderSeen> orderSeen_;
    std::vector<OrderRow> order_;
    QList<Thread*> orderList_;
    QStringList orderKeys_;
    quint64 orderShape_ = ~quint64(0);
    QString orderQuery_;
    Timer* ticker_ = nullptr;
    Timer* poller_ = nullptr;
    bool catchingUp_ = false;
    bool linkLost_ = false;
    bool linkedOnce_ = false;
    ChatRows rows_;
    QStringList changedKeys_;
    int rowsLang_ = -1;
    QList<Person> rowsFriends_;
    QHash<QString, QString> rowsNicknames_;
    QString rowsMyName_;
    QHash<QString, QList<ReadCursors::Seen>> rowsReaders_;
    MentionDraft* draft_ = nullptr;
    QCoro::Task<void> alertFollowUp(QString key);
    // calls, alert routing, side pages and info pages
    CallSession* call_ = nullptr;
    MomentsHub* moments_ = nullptr;
    VoicePlayback* voice_ = nullptr;
    bool wideNow() const;
    void openGroupLayer(bool channels);
    // settings: the section whose page is in the right pane and not yet left
    std::optional<SettingsSection> settingsShown_;
    bool settingsWatched_ = false;
    void settleSettings();
    // ---- info pages closed by a forward, hide notes waiting for a member list, group pins
    // Info pages pushed over the home screen and not closed yet: a forward that pops them marks
    // `revealed`.
    int infoRoutes_ = 0;
public:
private:
};

} // namespace qz
