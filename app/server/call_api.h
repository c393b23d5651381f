#pragma once
// The call service's three requests: an access token for a call's media room, a ring (or
// stop-ringing) notice for a user's devices, and the host's push token. Holds no state.

#include <QString>

#include <QCoro/QCoroTask>

#include "server/chat_api.h"

namespace qz {

// Where to join a call's media room and with what.
struct CallTicket {
    QString url;    // WebSocket URL of the room server
    QString token;  // never empty
};

class CallApi {
public:
    // The room server's URL and token for room; raises ChatApiException ("通话服务没有返回凭证"
    // when the reply holds no token). A loopback or empty URL becomes Endpoints::livekit().
    static QCoro::Task<CallTicket> token(QString peerID, QString room, Session session);
    // Never raises: a ring that did not reach the service changes nothing of the call.
    static QCoro::Task<void> ring(QString action, QString callID, QString face, QString kind, QString name,
                                  QString peerID, QString room, Session session, bool video);
    // Nothing for an empty push token; never raises.
    static QCoro::Task<void> registerVoip(Session session, QString pushToken);

    static Json tokenBody(const QString& peerID, const QString& room, const QString& userID);
    static Json ringBody(const QString& action, const QString& callID, const QString& face, const QString& kind,
                         const QString& name, const QString& peerID, const QString& room, const QString& userID,
                         bool video);
};

} // namespace qz
