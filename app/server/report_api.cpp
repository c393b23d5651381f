/*
 * Builds the JSON body of a group message report and posts it to /report with the session's token;
 * nothing is caught here, so exceptions reach the awaiting caller.
 */
#include "server/report_api.h"

#include <QUrl>
#include <nlohmann/json.hpp>

#include "server/endpoints.h"
#include "server/proto_min.h"

namespace qz {

Json ReportApi::groupMessageBody(const QString& groupID, const TextMessage& m, const QString& reason) {
    Json b = Json::object();
    b["groupID"] = groupID.toStdString();
    b["messageID"] = m.clientMsgID().toStdString();
    b["seq"] = m.seq();
    b["sendID"] = m.sendID().toStdString();
    b["sendTime"] = m.sendTime();
    b["text"] = m.text().toStdString();
    // Both stay empty strings for a plain text, so the keys are present in every report.
    b["mediaKind"] = m.mediaKind().toStdString();
    b["mediaURL"] = m.mediaURL().toStdString();
    b["reason"] = reason.toStdString();
    return b;
}

// Parameters are taken by value because references could dangle across the co_await.
QCoro::Task<void> ReportApi::groupMessage(Session session, QString groupID, TextMessage message, QString reason) {
    const QUrl url = Endpoints::call(QStringLiteral("/report"));
    Json body = groupMessageBody(groupID, message, reason);
    const QString token = session.token;
    const Json reply = co_await ChatApi::post(url, std::move(body), token);
    ChatApi::requireOk(reply);
}

} // namespace qz
