#pragma once
// The report of a group message (the report text itself is composed by ReportDialog).

#include <QString>

#include <QCoro/QCoroTask>

#include "server/chat_api.h"

namespace qz {

class TextMessage;

class ReportApi {
public:
    ReportApi() = delete;
    static Json groupMessageBody(const QString& groupID, const TextMessage& message, const QString& reason);
    static QCoro::Task<void> groupMessage(Session session, QString groupID, TextMessage message, QString reason);
};

} // namespace qz
