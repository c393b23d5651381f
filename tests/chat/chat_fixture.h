#pragma once
// Small builders of messages and chats for the chat core's tests.

#include <QString>

#include <nlohmann/json.hpp>

#include "chat/chat_model.h"
#include "server/proto_min.h"

namespace qz::test {

inline const QString kMe = QStringLiteral("1000000001");
inline const QString kPeer = QStringLiteral("1000000002");
inline const QString kStranger = QStringLiteral("1000000003");

// A direct message between me and the peer (from the peer unless from is given).
inline TextMessage dm(const QString& id, qint64 time, const QString& text = QStringLiteral("hi"), qint64 seq = 0,
                      const QString& kind = {}, const QString& from = kPeer) {
    const QString to = from == kMe ? kPeer : kMe;
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = to, .text = text, .sendTime = time, .seq = seq,
                        .serviceKind = kind});
}

// A group message.
inline TextMessage gm(const QString& group, const QString& id, qint64 time, const QString& from,
                      const QString& text = QStringLiteral("hi"), qint64 seq = 0, const QString& kind = {}) {
    return TextMessage({.clientMsgID = id, .sendID = from, .text = text, .sendTime = time, .groupID = group, .seq = seq,
                        .serviceKind = kind});
}

inline QString dumpJson(const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump()); }

inline QString callText(const QString& action, const QString& callID, qint64 seconds = 0, const QString& from = kMe,
                        const QString& to = kPeer) {
    nlohmann::ordered_json j = {{"v", 1}, {"action", action.toStdString()}, {"callID", callID.toStdString()},
                                {"room", callID.toStdString()}, {"kind", "voice"}, {"from", from.toStdString()},
                                {"to", to.toStdString()}};
    if (seconds > 0 || action == QLatin1String("drop")) j["seconds"] = seconds;
    return dumpJson(j);
}

inline QStringList idsOf(const QList<TextMessage>& list) {
    QStringList out;
    for (const TextMessage& m : list) out << m.clientMsgID();
    return out;
}

} // namespace qz::test
