#pragma once
// The message gateway of the loopback backend on "/ws": the server's query arguments and their
// errors, JSON frames (sdkType=js) in binary messages with Protocol Buffers data, text ping/pong,
// sending through the ImStore with pushes (2001) to every connection of the receivers (one account
// may be online on several platforms at once), kicks (2002) of the older links of a platform when a
// new sign-in's link opens and on request, and a read deadline.
//
// A refused handshake (bad arguments, a token expired, kicked or of another user) is answered as the
// IM server answers it: without "isMsgResp=true" with a plain HTTP reply (400 for arguments, 401 for
// the token; body {errCode, errMsg, errDlt}) and no upgrade; with it, the socket is upgraded either
// way and its first message is the text {errCode, errMsg, errDlt} (errCode 0 when accepted), after
// which a refused one is closed.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "dev_server.h"
#include "im_store_msg.h"

class QWebSocket;

namespace qz::dev {

class DevServer;
class ImStore;

class ImGatewayHub : public QObject {
    Q_OBJECT
public:
    // The hub of a server (made by the gateway module when the server is built).
    static ImGatewayHub& of(DevServer& server);
    explicit ImGatewayHub(DevServer& server, QObject* parent = nullptr);
    ~ImGatewayHub() override;

    // One connection as the hub keeps it.
    struct Connection {
        QPointer<QWebSocket> socket;
        QString userID;
        int platformID = 0;
        QString token;
        bool background = false;
        QString operationID;
    };

    // Delivers a stored (or online-only) message to every connection of the participants but the
    // sending connection (its other devices get it too). Returns how many connections got it.
    // alsoTo: users beyond the participants (a member just removed from the group).
    int push(const MsgData& msg, const QWebSocket* except = nullptr, const QStringList& alsoTo = {});
    // Sends 2002 to the user's connections (on one platform when given) and closes them.
    int kick(const QString& userID, std::optional<int> platformID = std::nullopt);
    QList<Connection> connections(const QString& userID = {}) const;
    int connectionCount(const QString& userID) const { return int(connections(userID).size()); }

    // A refusal of a send: errCode and errMsg (the error name when empty) of the acknowledgement.
    struct Refusal {
        int errCode = 0;
        QString errMsg;
    };
    // Checks every send before it is stored (friendship, blocks, group mutes ...); several can be
    // installed, the first refusal wins.
    void addSendCheck(std::function<std::optional<Refusal>(const MsgData&)> check);

    // ---- test switches ----
    // Drops the acknowledgements of the next n sends (the sends are still stored and pushed).
    void dropAcks(int n) { dropAcks_ = n; }
    // Loses the next n sends whole, as a link that drops the frame would: neither stored nor
    // pushed nor acknowledged.
    void swallowSends(int n) { swallowCount_ = n; }
    // Holds every acknowledgement back for ms on the clock in force (0: at once).
    void delayAcks(qint64 ms) { ackDelayMs_ = ms; }
    // Refuses the next n sends with errCode and errMsg (the error's name when empty); nothing is
    // stored or pushed.
    void refuseSends(int n, int errCode, const QString& errMsg = {}) {
        refuseCount_ = n;
        refusal_ = {errCode, errMsg};
    }
    // Sends a push (2001) whose "data" is the given text as it stands (not Base64 when asked so)
    // to every connection of the user. Returns how many connections got it.
    int pushRawData(const QString& userID, const QString& data);
    // Sends any bytes as one binary message to every connection of the user.
    int sendRaw(const QString& userID, const QByteArray& bytes);
    // Closes every connection of the user without a kick.
    int closeConnections(const QString& userID);
    // Stops answering pings (1001 and the text ping) while on.
    void setSilent(bool silent) { silent_ = silent; }
    // While on, the gateway is down: every new connection is dropped before it is served.
    void setDown(bool down) { down_ = down; }
    // The read deadline, reset by every frame (30 s like the server).
    void setReadDeadlineMs(qint64 ms) { readDeadlineMs_ = ms; }
    // Every frame received, after decoding (for tests).
    QList<nlohmann::ordered_json> receivedFrames() const { return received_; }

Q_SIGNALS:
    void frameReceived(const QString& userID, int reqIdentifier);
    void messageStored(const qz::dev::MsgData& msg);
    void connectionOpened(const QString& userID, int platformID);
    void connectionClosed(const QString& userID, int platformID);

private:
    struct Conn;
    struct Handshake;
    Handshake readHandshake(const QUrlQuery& query) const;
    std::optional<Reply> gate(const QUrlQuery& query);
    void accept(QWebSocket* socket);
    void onBinary(Conn* conn, const QByteArray& bytes);
    void onText(Conn* conn, const QString& text);
    void answer(Conn* conn, int req, const QString& msgIncr, const QString& operationID, int errCode,
                const QString& errMsg, const QByteArray& data);
    void drop(Conn* conn, const QString& why);
    void handleSend(Conn* conn, const QString& msgIncr, const QString& operationID, const QByteArray& data);
    void touch(Conn* conn);

    // The refusal of a send by the relations of its two sides (a blacklist, a group mute), if any.
    std::optional<Refusal> standingRefusal(const MsgData& msg) const;
    DevServer& server_;
    std::vector<std::unique_ptr<Conn>> conns_;
    std::vector<std::function<std::optional<Refusal>(const MsgData&)>> checks_;
    QList<nlohmann::ordered_json> received_;
    int dropAcks_ = 0;
    qint64 ackDelayMs_ = 0;
    int refuseCount_ = 0;
    int swallowCount_ = 0;
    Refusal refusal_;
    bool silent_ = false;
    bool down_ = false;
    qint64 readDeadlineMs_ = 30000;
};

} // namespace qz::dev
