#pragma once
// The signed-in account as its data domains see it: its session and services, the chat model, the
// one change pump and an accessor for each data domain (the box, history, sending, channels,
// groups, people...; listed in home_domains.h). A data domain holds a ChatCore& and reaches the
// others only through these accessors. Nothing here reaches a screen, a pane or a page: a data
// domain tells the view-facing side by its own signals (wired by the session) or returns what
// happened to its caller. The data root (ChatSession) makes the data domains and runs the life
// cycle; the view-facing side (app/front) builds on it: HomeCore adds the screen, the panes and the
// view-facing domains.
//
// Every change of the model goes through setState: changed() is emitted once per turn of the
// event loop however many changes ran, and the chats box is written at most once in that turn.
// Asynchronous steps check after each wait that the account still exists and is still shown.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <QCoro/QCoroTask>

#include "chat/call_signal.h"
#include "chat/chat_gone.h"
#include "chat/chat_model.h"
#include "chat/dust_relay.h"
#include "chat/home_domains.h"
#include "gateway/im_gateway.h"
#include "server/chat_api.h"
#include "server/social_api.h"

namespace qz {

#define QZ_DECLARE_DOMAIN(Class, name) class Class;
QZ_HOME_DOMAINS(QZ_DECLARE_DOMAIN)
#undef QZ_DECLARE_DOMAIN
class CallSession;
class VoicePlayback;

class ChatCore : public QObject, private ChatModelHost {
    Q_OBJECT
public:
    const Session& session() const { return session_; }
    SocialApi& social() { return *social_; }
    ImGateway& gateway() { return *gateway_; }
    const ChatModel& model() const { return model_; }
    // Plays the delete animation in the open conversation before messages are removed.
    DustRelay& dust() { return dust_; }
    // A screen shows the account and close() has not run: what is learnt is shown.
    bool mounted() const { return shown_ && !closed_; }
    // close() ran: nothing is written or shown any more.
    bool closed() const { return closed_; }
    // The server client for pages that outlive a turn of the session (create group, add friend).
    std::shared_ptr<SocialApi> socialApi() const { return social_; }

    // Runs change (may be empty), then one coalesced changed() in a later turn.
    void setState(const std::function<void()>& change = {});
    // What the account has to tell the person (an outcome, a refusal); the view-facing side shows
    // it. The data side never asks: what needs a yes is asked above it before it is called.
    virtual void toast(const QString& text) = 0;

    static QString key(const QString& id, bool isGroup) { return threadKeyOf(id, isGroup); }
    QString threadKey(const TextMessage& message) const { return model_.threadKey(message); }
    QString conversationOf(const Thread& chat) const { return model_.conversationOf(chat); }
    bool isChannelThread(const Thread& chat) const;
    bool isSavedThread(const Thread& chat) const { return model_.isSavedThread(chat); }
    // The open chat, or null.
    const Thread* active() const;
    qint64 activity(const Thread& chat) const;
    // "HH:mm" in local time; "" below 1; a positive time below 10^12 is seconds.
    static QString clock(qint64 t);

    // Asks the box for a write in this turn (after the box was read; an unchanged box is not written).
    void remember();
    // A write of the box for what comes in bursts (pushed messages): see HomeStore::rememberSoon.
    void rememberSoon();
    // True once the box was read (only then is it ever written).
    bool restored() const;

    // ---- the domains (home_domains.h): one accessor pair each
#define QZ_DOMAIN_ACCESS(Class, name)                                                              \
    Class& name() { return *name##_; }                                                              \
    const Class& name() const { return *name##_; }
    QZ_HOME_DOMAINS(QZ_DOMAIN_ACCESS)
#undef QZ_DOMAIN_ACCESS

    // ---- calls and voice, each made on first use
    CallSession& callSession();
    // The account's call when one was made.
    CallSession* madeCall() const { return call_.get(); }
    // The account's voice player (bubbles, the draft bar, the voice tab); its errors are toasted.
    VoicePlayback& voicePlayback();

    // ---- what several domains ask about people and chats
    bool isFriend(const QString& userID) const;
    // The peer's account is gone (deleted).
    bool isGone(const QString& userID) const;
    // The name a sender is shown under to others.
    QString publicName(const QString& userID, const QString& senderName) const;
    // My friends and the peers of my direct chats (channels aside), then `more`: each once, in that
    // order, none empty and none `leaveOut`.
    QStringList peerIDs(const QStringList& more, const QString& leaveOut = {}) const;
    // On screen (whether or not the app is in front); on screen with the app in front. Both read
    // what the screen last said it shows (ReadCursors::setOnScreen).
    bool viewing(const Thread& chat) const override;
    bool watching(const Thread& chat) const;
    QString friendTitle(const QString& peer) const override;

    // ---- failed requests
    // The gateway's refusal for a peer who blocked me as its user text; other texts unchanged.
    static QString blockedText(const QString& text);
    // A refused request's toast while the session is still there (self) and shown: the server's
    // own words, or for a refused send the blocked line when the peer blocked me.
    static void toastFailure(ChatCore* self, const ChatApiException& e);
    static void toastFailure(ChatCore* self, const GatewayException& e);

    // An end of the session from outside (the account's standing): the poll stops and the link closes.
    virtual void endLink() = 0;

    // ---- link and loading (the views read them; changed only through setState)
    // The app is in front.
    bool foreground() const { return foreground_; }
    // The first reload has not ended yet.
    bool loading() const { return loading_; }
    // The start-up's push and alert settings were read.
    bool pushReady() const { return pushReady_; }
    // A catch-up shows its indicator.
    bool syncing() const { return syncing_; }
    // The session ended (password changed, account gone) or this device was signed out.
    bool ended() const { return ended_; }
    bool evicted() const { return evicted_; }
    // This computer's entry in the account's device list ("" before the start-up read it).
    const QString& deviceId() const { return deviceId_; }
    // When this device's entry was last reported.
    qint64 touchedAt() const { return touchedAt_; }

    // The first reload ended, with its lists or without: true when it was still loading.
    bool finishLoading();
    // The session ended from outside (account gone, password reset): nothing more is sent from
    // this device for it.
    void markEnded();
    // This device was signed out of the account.
    void markEvicted();
    // This device's entry was reported now.
    void noteDeviceTouched();

    void setForegroundForTest(bool inFront) { foreground_ = inFront; }
    void setPushReadyForTest(bool ready) { pushReady_ = ready; }
    void setDeviceIdForTest(QString id) { deviceId_ = std::move(id); }

Q_SIGNALS:
    // Once per turn after any number of changes.
    void changed();
    // A call signal of this account's one-to-one chats, for the call session.
    void callSignal(const qz::CallSignal& signal, const QString& face, const QString& name);
    // An alert to raise (banner or notification) for a thread key.
    void alertRaised(const QString& key, const QString& title, const QString& text);
    // A chat of this account to bring on screen (a click on its alert).
    void openAsked(const QString& key);
    // Another saved account's chat was asked for (key "" for none); openForAccount switches.
    void accountAsked(const QString& email, const QString& key);
    // Chats read elsewhere (their unread count fell to 0): their alerts and banners go.
    void alertsCleared(const QStringList& keys);

protected:
    // The services are made; nothing is read, connected or sent yet; the session makes the domains.
    ChatCore(Session session, QObject* parent);
    ~ChatCore() override;
    // The turn's end after setState: the box written, the view-facing side settled, changed()
    // emitted.
    void endTurn();
    // The view-facing side settles what it derives from the model (the list's rows) before
    // changed() goes out; `changed` names the chats that changed since the last turn.
    virtual void settleTurn(const QStringList& changed) { Q_UNUSED(changed); }

    // The parts made on first use use the domains: the session drops them before its domains go.
    void dropParts();

    const Session session_;
    bool shown_ = false;
    std::shared_ptr<SocialApi> social_;
    std::unique_ptr<ImGateway> gateway_;
private:
    // Written by the data root and through ModelEdit (the data domains) only: what derives from the
    // data root above the data side reads it through model().
    friend class ChatSession;
    friend class ModelEdit;
    ChatModel model_;
protected:
    DustRelay dust_;
    bool closed_ = false;

    bool foreground_ = true;
    bool loading_ = true;
    bool pushReady_ = false;
    bool syncing_ = false;
    bool ended_ = false;
    bool evicted_ = false;
    QString deviceId_;
    qint64 touchedAt_ = 0;

    // The data domains, owned by the data root (home_domains.h says in which order they are made and go).
#define QZ_DOMAIN_SLOT(Class, name) Class* name##_ = nullptr;
    QZ_HOME_DOMAINS(QZ_DOMAIN_SLOT)
#undef QZ_DOMAIN_SLOT

    // Made on first use; destroyed before the model and the gateway they use.
    std::unique_ptr<CallSession> call_;
    std::unique_ptr<VoicePlayback> voice_;

private:
    // The chat model asks these about the account.
    QString myNickname() const override;
    QString groupTitle(const QString& groupID) const override;
    bool keepsChannel(const QString& channelID) const override;
    bool mayHide(const Thread& chat, const QString& senderID) const override;

    bool turnQueued_ = false;
};

} // namespace qz
