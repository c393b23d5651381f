#pragma once
// What every part of the signed-in account shares: its session and services, the chat model, the
// screen that shows it and the one change pump. Each domain of the account (the box, history,
// sending, channels, groups, people, navigation...) holds a HomeCore& and reaches the others
// through its accessors; HomeSession derives from it, makes the domains and runs the life cycle.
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
#include "chat/chat_model.h"
#include "chat/dust_relay.h"
#include "gateway/im_gateway.h"
#include "server/chat_api.h"
#include "server/social_api.h"

namespace qz {

class HomeView;

class HomeCore : public QObject {
    Q_OBJECT
public:
    const Session& session() const { return session_; }
    SocialApi& social() { return *social_; }
    ImGateway& gateway() { return *gateway_; }
    ChatModel& model() { return model_; }
    const ChatModel& model() const { return model_; }
    // Plays the delete animation in the open conversation before messages are removed.
    DustRelay& dust() { return dust_; }
    // The screen showing the account (null when none): its dialogs and pages.
    HomeView* view() const { return view_; }
    bool mounted() const { return view_ != nullptr && !closed_; }
    // close() ran: nothing is written or shown any more.
    bool closed() const { return closed_; }
    // Runs a task nobody awaits; any error it ends with is swallowed.
    static void detach(QCoro::Task<void>&& task);

    // Runs change (may be empty), then one coalesced changed() in a later turn.
    void setState(const std::function<void()>& change = {});
    void toast(const QString& text);
    QCoro::Task<bool> confirm(QString title, QString message, QString action = {}, bool danger = false);

    static QString key(const QString& id, bool isGroup) { return threadKeyOf(id, isGroup); }
    QString threadKey(const TextMessage& message) const { return model_.threadKey(message); }
    QString conversationOf(const Thread& chat) const { return model_.conversationOf(chat); }
    bool isChannelThread(const Thread& chat) const;
    bool isSavedThread(const Thread& chat) const { return model_.isSavedThread(chat); }
    // The open chat, or null.
    Thread* active();
    // Whether the chat with that key is the open one and on screen.
    bool showing(const QString& key) const;
    qint64 activity(const Thread& chat) const;
    // "HH:mm" in local time; "" below 1; a positive time below 10^12 is seconds.
    static QString clock(qint64 t);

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
    // The services are made; nothing is read, connected or sent yet. The model asks `host` about
    // the account (the session that derives from this).
    HomeCore(Session session, HomeView* view, const ChatModelHost* host, QObject* parent);
    // The turn's end after setState: the box written, rows settled, changed() emitted.
    virtual void endTurn() = 0;

    const Session session_;
    HomeView* view_;
    std::shared_ptr<SocialApi> social_;
    std::unique_ptr<ImGateway> gateway_;
    ChatModel model_;
    DustRelay dust_;
    bool closed_ = false;

private:
    bool turnQueued_ = false;
};

} // namespace qz
