#pragma once
// The live WebSocket link of one signed-in account to the message gateway: connection attempts
// with back-off, heartbeat and liveness checks, the link state the screens show, pushed messages
// as signals, and the serial send queue settled by the gateway's acknowledgements.
//
// Every signal but linkStateChanged is delivered in a later turn of the event loop, never inside
// the call that caused it. close() ends waiting sends at once; a gateway destroyed without it is
// safe too, but the calls still waiting on it then never return.

#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/proto_min.h"
#include "server/chat_api.h"

namespace qz {

class GatewaySocket;
class Timer;

namespace gateway_detail {
class Waiter;
struct Frame;
} // namespace gateway_detail

enum class LinkState { connecting, online, failed };

// A send that did not go through; the text is ready to be shown.
class GatewayException : public TextException {
public:
    using TextException::TextException;
    // Unanswered: the frame was written and no answer came (a time-out, a link lost while
    // waiting), so the server may hold the message. Otherwise it never left or was refused.
    enum class Sent { no, unanswered };
    GatewayException(QString message, Sent sent) : TextException(std::move(message)), sent_(sent) {}
    bool unanswered() const { return sent_ == Sent::unanswered; }

private:
    Sent sent_ = Sent::no;
};

// The named inputs of sendText; all empty by default.
struct SendTextOptions {
    QString recvUserID;
    QString groupID;
    QString quoteMsgID;
    QString quoteName;
    QString quoteText;
    MentionMap mentions;
    QString card;
    QString serviceKind;
    QString clientMsgID;
};

// The inputs of sendMedia (the media is already uploaded).
struct SendMediaArgs {
    QString caption;
    QString groupID;
    QString recvUserID;
    QString mediaKind;   // "image", "voice", "video" or "file"
    QString url;
    QString fileName;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 width = 0;
    qint64 height = 0;
    QString quoteMsgID;
    QString quoteName;
    QString quoteText;
    QString albumId;
    qint64 albumIndex = 0;
    qint64 albumCount = 0;
    QString clientMsgID;
};

class ImGateway : public QObject {
    Q_OBJECT
public:
    // No connection is made until connect().
    explicit ImGateway(Session session, QObject* parent = nullptr);
    ~ImGateway() override;

    // Asks for the link and waits for one attempt (when not alive) and then 1.5 s more. Throws
    // GatewayException when that attempt fails; the retry is already scheduled then.
    QCoro::Task<void> connect();
    // Back to the foreground, a retry asked by the user, the network back: checks a live link, or
    // dials at once and hides "failed" for 1.5 s.
    void wake();
    void networkChanged(bool available);
    // Final: stops every attempt and timer, closes the socket and ends the signals.
    QCoro::Task<void> close();

    // Sends a text or control message; the sent message once the gateway acknowledged it.
    // Throws GatewayException. A frame that got no answer is not sent again here: the server
    // keeps every copy it gets, so only the caller, which can look for the server's copy first,
    // may send it again.
    QCoro::Task<TextMessage> sendText(QString text, SendTextOptions options = {});
    QCoro::Task<TextMessage> sendMedia(SendMediaArgs args);
    // Signals: sent at once when the link is up, else dropped; never acknowledged.
    void sendTyping(QString peerUserID, QString groupID = {});
    void sendPresence(QString peerUserID, QString presence);

    LinkState linkState() const { return linkState_; }
    const Session& session() const { return session_; }
    QString nickname() const { return nickname_; }
    void setNickname(const QString& nickname) { nickname_ = nickname; }
    QString faceURL() const { return faceURL_; }
    void setFaceURL(const QString& faceURL) { faceURL_ = faceURL; }

    bool isAlive() const { return alive_; }
    bool isClosed() const { return closed_; }
    bool isWanted() const { return wanted_; }
    // A connection attempt is under way (its own time limit runs on the clock).
    bool isDialing() const { return dialing_ != nullptr; }
    // Failed attempts since the link last counted as stable.
    int attempts() const { return attempts_; }

Q_SIGNALS:
    void messages(const qz::TextMessage& message);
    void revoked(const qz::RevokeNotice& notice);
    void link(bool alive);
    void kicked();
    // Synchronous, on each change of the shown state.
    void linkStateChanged(qz::LinkState state);
    // After close(): no further events of any kind.
    void streamsClosed();

private:
    struct Ack {
        bool accepted = false;
        QString errMsg;
    };
    using WaiterPtr = std::shared_ptr<gateway_detail::Waiter>;

    // link
    QCoro::Task<void> dial();
    QCoro::Task<void> runDial(WaiterPtr attempt);
    QCoro::Task<void> dialQuietly();
    QCoro::Task<void> open();
    QCoro::Task<void> check();
    QCoro::Task<void> runCheck(WaiterPtr done);
    QCoro::Task<void> checkQuietly();
    void kick();
    void later();
    // The server refused the session's token for good.
    bool refused() const;
    void lost();
    void beat();
    void ping();
    void publish();
    void markAlive(bool value);
    void shut(GatewaySocket* socket);
    bool write(const QByteArray& bytes);
    void onFrame(qint64 generation, const QByteArray* bytes, const QString* text);
    void takeAnswer(gateway_detail::Waiter& ready, const QString* text);
    void handleFrame(const gateway_detail::Frame& frame);
    void emitPushed(const gateway_detail::Frame& frame);
    void post(std::function<void()> fn);
    QString nextId(const QString& prefix);
    QByteArray makeFrame(int reqIdentifier, const QString& operationID, const QString& msgIncr,
                         const QString& data) const;

    // sending
    QCoro::Task<Ack> deliver(QString clientMsgID, QByteArray frame, qint64 limitMs);
    QCoro::Task<Ack> deliverQueued(QString clientMsgID, QByteArray frame, qint64 limitMs);
    QCoro::Task<Ack> roundTrip(QString clientMsgID, QByteArray frame, qint64 limitMs);
    QCoro::Task<void> waitOnline();
    void sendSignal(const QString& peerUserID, const QString& groupID, const QString& presence);
    static void requireAccepted(const Ack& ack);

    Session session_;
    QString nickname_;
    QString faceURL_;
    QRandomGenerator random_;
    LinkState linkState_ = LinkState::connecting;
    QPointer<GatewaySocket> socket_;
    Timer* heartbeatTimer_ = nullptr;
    Timer* retryTimer_ = nullptr;
    Timer* holdTimer_ = nullptr;
    WaiterPtr dialing_;
    // The open attempt's wait for the socket, while one runs.
    gateway_detail::Waiter* dialReady_ = nullptr;
    WaiterPtr checking_;
    qint64 idCounter_ = 0;
    qint64 generation_ = 0;
    bool alive_ = false;
    bool closed_ = false;
    bool streamsClosed_ = false;
    bool wanted_ = false;
    int attempts_ = 0;
    bool networkUp_ = true;
    std::optional<qint64> offlineSince_;
    std::optional<qint64> connectedAt_;
    std::optional<qint64> lastPing_;
    std::optional<qint64> graceUntil_;
    qint64 lastFrame_ = 0;
    WaiterPtr sendTail_;
    QList<QPointer<gateway_detail::Waiter>> frameWaiters_;
    QList<QPointer<gateway_detail::Waiter>> linkWaiters_;
    // Every waiter a coroutine of this gateway may be suspended on, silenced when it goes.
    QList<QPointer<gateway_detail::Waiter>> waiters_;
    void track(gateway_detail::Waiter* waiter);
};

} // namespace qz

Q_DECLARE_METATYPE(qz::LinkState)
