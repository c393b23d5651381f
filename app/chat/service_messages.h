#pragma once
// Service messages: the one place that fixes every body the messaging actions send, their
// addressing, and the writer every action shares (send, then stage the echo without an alert).
// The bodies are static; the session owns one writer (serviceMessages()).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include "gateway/im_gateway.h"

namespace qz {

class ChatCore;
class Thread;

class ServiceMessages : public QObject {
public:
    explicit ServiceMessages(ChatCore& session);

    // To the group, or to the peer of a direct chat.
    static SendTextOptions addressed(const Thread& chat, const QString& kind = {});
    static QString editBody(const QString& target, const QString& text);
    static QString reactBody(const QString& target, const QString& emoji);
    static QString pinBody(const QString& id, const QString& label, const QString& name, bool remove, qint64 seq);
    static QString hideBody(const QStringList& ids, const QList<qint64>& seqs);
    static QString ttlBody(int days, const QString& nickname, const QString& userID);
    static QString wipeBody();
    static QString pinNotice(const QString& nickname, const QString& label);
    static QString clearedNotice(const QString& nickname);
    static QString autoDeleteNotice(const QString& nickname, int days);
    static QString createBody(const QString& nickname, const QString& userID, const QString& title,
                              const QStringList& memberNames);
    // Sends a service message to the chat with that key and stages its echo without an alert.
    // Throws GatewayException; nothing is staged then.
    QCoro::Task<TextMessage> writeService(QString key, QString kind, QString body);

private:
    ChatCore& session_;
};

} // namespace qz
