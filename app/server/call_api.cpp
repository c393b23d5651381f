/*
 * Builds the JSON bodies for the call service and posts them through ChatApi::post with the
 * session's IM token. Fetching a room ticket is the strict path: the caller gets a usable ticket
 * or an exception. Ringing and push registration are best effort, so they swallow request errors
 * and drop the reply. No state is kept between calls, and the order of the three requests is up to
 * the caller.
 */
#include "server/call_api.h"

#include <QUrl>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "server/endpoints.h"

namespace qz {

Json CallApi::tokenBody(const QString& peerID, const QString& room, const QString& userID) {
    Json b = Json::object();
    b["room"] = toStd(room);
    b["peerID"] = toStd(peerID);
    b["userID"] = toStd(userID);
    return b;
}

Json CallApi::ringBody(const QString& action, const QString& callID, const QString& face, const QString& kind,
                       const QString& name, const QString& peerID, const QString& room, const QString& userID, bool video) {
    Json b = Json::object();
    b["userID"] = toStd(userID);
    b["peerID"] = toStd(peerID);
    b["callID"] = toStd(callID);
    b["name"] = toStd(name);
    // The face key is left out when there is no picture, while the other fields are sent even when
    // empty.
    if (!face.isEmpty()) b["face"] = toStd(face);
    b["kind"] = toStd(kind);
    b["room"] = toStd(room);
    b["video"] = video;
    b["action"] = toStd(action);
    return b;
}

QCoro::Task<CallTicket> CallApi::token(QString peerID, QString room, Session session) {
    const QUrl url = Endpoints::call(QStringLiteral("/call/token"));
    Json body = tokenBody(peerID, room, session.userID);
    const QString imToken = session.token;
    const Json reply = co_await ChatApi::post(url, std::move(body), imToken);
    // The result code is checked before data is read, so a refusal surfaces with its own error
    // rather than as the missing-ticket text below.
    ChatApi::requireOk(reply);
    const auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) {
        CallTicket t{jsonText(*data, "url"), jsonText(*data, "token")};
        // The service may name its own loopback address, which only it can reach.
        if (t.url.isEmpty() || t.url.contains(QLatin1String("127.0.0.1")) || t.url.contains(QLatin1String("localhost")))
            t.url = Endpoints::livekit();
        // This check upholds the promise that a ticket's token is never empty. An empty one falls
        // through to the same throw as a reply without a data object.
        if (!t.token.isEmpty()) co_return t;
    }
    throw ChatApiException(L(QStringLiteral("通话服务没有返回凭证")));
}

QCoro::Task<void> CallApi::ring(QString action, QString callID, QString face, QString kind, QString name, QString peerID,
                                QString room, Session session, bool video) {
    const QUrl url = Endpoints::call(QStringLiteral("/call/ring"));
    Json body = ringBody(action, callID, face, kind, name, peerID, room, session.userID, video);
    const QString imToken = session.token;
    try {
        const Json reply = co_await ChatApi::post(url, std::move(body), imToken);
        // The result code is not examined, so a refused ring passes as quietly as one that was
        // never delivered.
        Q_UNUSED(reply);
    } catch (const std::exception&) {
        // A ring is a courtesy to the peer's other devices: the call goes on without it.
    }
}

QCoro::Task<void> CallApi::registerVoip(Session session, QString pushToken) {
    if (pushToken.isEmpty()) co_return;
    const QUrl url = Endpoints::call(QStringLiteral("/call/voip"));
    Json body = Json::object();
    body["userID"] = toStd(session.userID);
    // Two tokens are in play: the body's "token" is the device's push token, while the session's
    // IM token goes to post() separately to identify the account.
    body["token"] = toStd(pushToken);
    const QString imToken = session.token;
    try {
        const Json reply = co_await ChatApi::post(url, std::move(body), imToken);
        Q_UNUSED(reply);
    } catch (const std::exception&) {
    }
}

} // namespace qz
