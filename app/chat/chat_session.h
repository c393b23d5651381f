#pragma once
// The signed-in account's data root: it makes the data domains (home_domains.h), wires them, and
// runs the data side's life cycle (the local start-up from the stores, the remote one against the
// servers, the tick and the poll, the catch-up after a reconnect, the link, the network and the
// app's comings and goings, close and retirement). It reaches no screen: what the view-facing side
// must do next goes out by its signals and those of its domains. HomeSession (app/front) builds on
// it with the view-facing domains and the screen; the data side's tests drive it alone.

#include <QCoro/QCoroTask>

#include "chat/chat_core.h"
#include "server/token_refusals.h"

namespace qz {

class MomentsHub;
class Timer;

class ChatSession : public ChatCore {
    Q_OBJECT
public:
    // Makes the services and the data domains; nothing is read, connected or sent until start().
    explicit ChatSession(Session session, QObject* parent = nullptr);
    // Writes a pending save of the box.
    ~ChatSession() override;

    // Without a screen the account is shown while its owner says so (the view-facing side shows it
    // through its screen).
    void setShown(bool shown) { shown_ = shown; }
    // Told to nobody without a screen (toastAsked carries it).
    void toast(const QString& text) override;

    // ---- life (chat_session.cpp)
    // The start-up: boot().
    QCoro::Task<void> start();
    // Final: writes a pending save, lets the screen go and closes the gateway.
    QCoro::Task<void> close();
    // Lets the screen go, closes and deletes the session once its link is shut.
    static void retire(ChatSession* session);
    void endLink() override;

    // The moments service of this account (badge, publishing, change stream), made on first use.
    MomentsHub& moments();
    MomentsHub* madeMoments() const { return moments_.get(); }

    // ---- start-up, timers and life cycle (chat_session_life.cpp)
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

Q_SIGNALS:
    // A toast without a screen to show it.
    void toastAsked(const QString& text);
    // The local start-up read the stores and shows what they hold (loading ended).
    void booted();
    // The servers refused this session's token.
    void tokenRefused(qz::TokenEnd end);

protected:
    // The screen lets the account go (close, retirement).
    virtual void detachScreen() { shown_ = false; }
    // The moments service with what it opens and forwards; without a screen, nothing.
    virtual std::unique_ptr<MomentsHub> makeMoments();
    // The end of the session before any domain goes: the unsent kept, the box written, the parts
    // made on first use dropped. Runs once, from the first destructor that reaches it.
    void settleForEnd();

private:
    // poll counters
    int standingTicks_ = 0;
    int pollTicks_ = 0;
    int channelTicks_ = 0;
    class Race;
    static QCoro::Task<void> runThenSettle(QCoro::Task<void> task, std::shared_ptr<Race> race);
    void wireLife();
    QCoro::Task<void> connectLink();
    // The poll's one read of the people its steps read, while they share reads.
    QCoro::Task<void> readPeopleAhead();
    void stopTimers();
    // The call of a chat answered on another device gets its final record.
    void settleAwayCall();

    // The data domains, made in the order of home_domains.h and destroyed in reverse (the members
    // of a struct go in reverse order of declaration), after the view-facing side's and before the
    // core's model, gateway and services.
    struct Domains {
#define QZ_OWN_DOMAIN(Class, name) std::unique_ptr<Class> name;
        QZ_HOME_DOMAINS(QZ_OWN_DOMAIN)
#undef QZ_OWN_DOMAIN
    };
    Domains domains_;
    std::unique_ptr<MomentsHub> moments_;
    Timer* ticker_ = nullptr;
    Timer* poller_ = nullptr;
    bool catchingUp_ = false;
    bool linkLost_ = false;
    bool linkedOnce_ = false;
    bool settled_ = false;
};

} // namespace qz
