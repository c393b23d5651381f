#pragma once
// The signed-in account's composition root: it makes the account's domains (home_domains.h),
// wires them, and runs the life cycle (start-up, the tick and the poll, the catch-up after a
// reconnect, the app's comings and goings, close and retirement). One HomeSession lives from
// sign-in to sign-out or an account switch; the home page owns it and shows it through the small
// HomeView interface. Everything else about the account (its services, model, change pump and
// domains) is reached through HomeCore, which the parts and views include instead of this header.

#include <QCoro/QCoroTask>

#include "front/home_core.h"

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
    void setView(HomeView* view) { attachView(view); }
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
    // The poll's one read of the people its steps read, while they share reads.
    QCoro::Task<void> readPeopleAhead();
    void stopTimers();
    // The call of a chat answered on another device gets its final record.
    void settleAwayCall();

    // The domains, made in the order of home_domains.h then front_domains.h and destroyed in
    // reverse (the members of a struct go in reverse order of declaration): the view-facing ones
    // first, after the parts made on first use and before the core's model, gateway and services.
    struct Domains {
#define QZ_OWN_DOMAIN(Class, name) std::unique_ptr<Class> name;
        QZ_HOME_DOMAINS(QZ_OWN_DOMAIN)
        QZ_FRONT_DOMAINS(QZ_OWN_DOMAIN)
#undef QZ_OWN_DOMAIN
    };
    Domains domains_;
    Timer* ticker_ = nullptr;
    Timer* poller_ = nullptr;
    bool catchingUp_ = false;
    bool linkLost_ = false;
    bool linkedOnce_ = false;
};

} // namespace qz
