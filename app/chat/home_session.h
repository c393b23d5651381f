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
class HomeHistory;

class Inbound;
class ServiceMessages;
class Announcements;
class MomentPages;
class GroupRights;

class TextSending;
class MediaSending;

class MessageActions;
class ChatPins;
class Forwarding;
class MessageMenus;
class ConversationBindings;

class Channels;

class Groups;
class GroupJoins;
class HistoryClearing;

class People;
class HomeAccount;

class Navigation;
class HomeSettings;
class ChatListRows;
class ChatMenus;
class SidePages;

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
    HomeHistory& history() { return *history_; }
    const HomeHistory& history() const { return *history_; }
    ReadCursors& reads() { return *reads_; }
    const ReadCursors& reads() const { return *reads_; }
    HomeReload& reloader() { return *reloader_; }
    const HomeReload& reloader() const { return *reloader_; }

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

    TextSending& sending() { return *sending_; }
    const TextSending& sending() const { return *sending_; }
    MediaSending& mediaSending() { return *mediaSending_; }
    const MediaSending& mediaSending() const { return *mediaSending_; }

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

    Channels& channels() { return *channels_; }
    const Channels& channels() const { return *channels_; }

    Groups& groups() { return *groups_; }
    const Groups& groups() const { return *groups_; }
    GroupJoins& joins() { return *joins_; }
    HistoryClearing& clearing() { return *clearing_; }

    People& people() { return *people_; }
    const People& people() const { return *people_; }
    HomeAccount& account() { return *account_; }
    const HomeAccount& account() const { return *account_; }

    Navigation& nav() { return *nav_; }
    const Navigation& nav() const { return *nav_; }
    HomeSettings& homeSettings() { return *homeSettings_; }
    ChatListRows& listRows() { return *listRows_; }
    const ChatListRows& listRows() const { return *listRows_; }
    ChatMenus& chatMenus() { return *chatMenus_; }
    SidePages& sidePages() { return *sidePages_; }
    const SidePages& sidePages() const { return *sidePages_; }
    // Still the session's own beside navigation (the edit's held draft and the channel state are
    // not navigation's): the edit ends, what was typed before it began coming back in the chat and
    // in the composer.
    void cancelEdit();
    // A channel chat whose channel is not joined.
    bool isChannelPreview(const Thread& chat) const;
    // Removes the chat of a channel that was only previewed.
    void dropPreview(const QString& channelID);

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

    // ---- chats box (home_store.h)
    // Asks the box for a write in this turn (after the box was read; an unchanged box is not written).
    void remember();

    // ---- alerts, badge, push, typing and presence (home_session_alerts.cpp)
    AlertCenter& alertCenter() { return *alertCenter_; }
    const AlertCenter& alertCenter() const { return *alertCenter_; }
    PresenceTracker& presence() { return *presence_; }
    const PresenceTracker& presence() const { return *presence_; }

    // ---- mentions in group chats (group_mentions.h)
    GroupMentions& mentions() { return *mentions_; }

    // ---- typing and presence are kept by the presence tracker (presence())

    void settleAwayCall();
    QString friendTitle(const QString& peer) const override;

    // ---- notifications and sounds (alert_prefs.h)
    AlertPrefs& alertPrefs() { return *alertPrefs_; }

    // ---- calls, alert routing, side pages and info pages (home_session_alerts.cpp,
    // home_session_routes.cpp, home_session_info.cpp)
    // The account's call (made on first use).
    CallSession& callSession();
    // The moments service of this account: badge, publishing, change stream.
    MomentsHub& moments();
    // The moments service as it is: none before its first use.
    MomentsHub* madeMoments() const { return moments_; }
    // The account's voice player (bubbles, the draft bar, the voice tab); its errors are toasted.
    VoicePlayback& voicePlayback();

    // The server client for pages that outlive a turn of the session (create group, add friend).
    std::shared_ptr<SocialApi> socialApi() const { return social_; }

    // ---- state (Part of the model the views read; changed only through setState)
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
    void endTurn() override;

    HomeStore* store_ = nullptr;
    GroupMentions* mentions_ = nullptr;
    AlertPrefs* alertPrefs_ = nullptr;
    HomeHistory* history_ = nullptr;
    ReadCursors* reads_ = nullptr;
    HomeReload* reloader_ = nullptr;

    Inbound* inbound_ = nullptr;
    ServiceMessages* serviceMessages_ = nullptr;
    Announcements* announcements_ = nullptr;
    MomentPages* momentPages_ = nullptr;
    GroupRights* groupRights_ = nullptr;

    TextSending* sending_ = nullptr;
    MediaSending* mediaSending_ = nullptr;

    MessageActions* actions_ = nullptr;
    ChatPins* pins_ = nullptr;
    Forwarding* forwarding_ = nullptr;
    MessageMenus* menus_ = nullptr;
    ConversationBindings* bindings_ = nullptr;

    Channels* channels_ = nullptr;

    Groups* groups_ = nullptr;
    GroupJoins* joins_ = nullptr;
    HistoryClearing* clearing_ = nullptr;

    People* people_ = nullptr;
    HomeAccount* account_ = nullptr;

    Navigation* nav_ = nullptr;
    HomeSettings* homeSettings_ = nullptr;
    ChatListRows* listRows_ = nullptr;
    ChatMenus* chatMenus_ = nullptr;
    SidePages* sidePages_ = nullptr;

    AlertCenter* alertCenter_ = nullptr;
    PresenceTracker* presence_ = nullptr;
    Timer* ticker_ = nullptr;
    Timer* poller_ = nullptr;
    bool catchingUp_ = false;
    bool linkLost_ = false;
    bool linkedOnce_ = false;
    // calls, alert routing, side pages and info pages
    CallSession* call_ = nullptr;
    MomentsHub* moments_ = nullptr;
    VoicePlayback* voice_ = nullptr;
};

} // namespace qz
