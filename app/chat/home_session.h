#pragma once
// The signed-in account's composition root: it makes the account's domains in one visible order,
// wires them, and runs the life cycle (start-up, the tick and the poll, the catch-up after a
// reconnect, the app's comings and goings, close and retirement). One HomeSession lives from
// sign-in to sign-out or an account switch; the home page owns it and shows it through the small
// HomeView interface. Everything else about the account (its services, model, change pump and
// domains) is reached through HomeCore, which the parts and views include instead of this header.

#include <QCoro/QCoroTask>

#include "chat/home_core.h"

namespace qz {

class Timer;

class HomeSession : public HomeCore {
    Q_OBJECT
public:
    // Makes the services and the domains; nothing is read, connected or sent until start().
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
    void endLink() override;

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

    int standingTicksForTest() const { return standingTicks_; }
    int pollTicksForTest() const { return pollTicks_; }

private:
    // poll counters
    int standingTicks_ = 0;
    int pollTicks_ = 0;
    int channelTicks_ = 0;
    class Race;
    static QCoro::Task<void> runThenSettle(QCoro::Task<void> task, std::shared_ptr<Race> race);
    // The data domains' news to the view-facing ones.
    void wireNews();
    void wireLife();
    QCoro::Task<void> connectLink();
    void stopTimers();
    // The call of a chat answered on another device gets its final record.
    void settleAwayCall();

    // The domains in the order they are made (each may use those before it); destroyed in reverse,
    // after the parts made on first use and before the core's model, gateway and services.
    struct Domains {
        std::unique_ptr<HomeStore> store;
        std::unique_ptr<GroupMentions> mentions;
        std::unique_ptr<AlertPrefs> alertPrefs;
        std::unique_ptr<HomeHistory> history;
        std::unique_ptr<ReadCursors> reads;
        std::unique_ptr<HomeReload> reloader;
        std::unique_ptr<Inbound> inbound;
        std::unique_ptr<ServiceMessages> serviceMessages;
        std::unique_ptr<Announcements> announcements;
        std::unique_ptr<MomentPages> momentPages;
        std::unique_ptr<GroupRights> groupRights;
        std::unique_ptr<TextSending> sending;
        std::unique_ptr<MediaSending> mediaSending;
        std::unique_ptr<Composer> composer;
        std::unique_ptr<MessageActions> actions;
        std::unique_ptr<ChatPins> pins;
        std::unique_ptr<Forwarding> forwarding;
        std::unique_ptr<MessageMenus> menus;
        std::unique_ptr<ConversationBindings> bindings;
        std::unique_ptr<Channels> channels;
        std::unique_ptr<Groups> groups;
        std::unique_ptr<GroupJoins> joins;
        std::unique_ptr<HistoryClearing> clearing;
        std::unique_ptr<People> people;
        std::unique_ptr<HomeAccount> account;
        std::unique_ptr<Navigation> nav;
        std::unique_ptr<HomeSettings> homeSettings;
        std::unique_ptr<ChatListRows> listRows;
        std::unique_ptr<ChatMenus> chatMenus;
        std::unique_ptr<SidePages> sidePages;
        std::unique_ptr<ChannelPages> channelPages;
        std::unique_ptr<AlertCenter> alertCenter;
        std::unique_ptr<PresenceTracker> presence;
    };
    Domains domains_;
    Timer* ticker_ = nullptr;
    Timer* poller_ = nullptr;
    bool catchingUp_ = false;
    bool linkLost_ = false;
    bool linkedOnce_ = false;
};

} // namespace qz
