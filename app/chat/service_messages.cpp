// Service messages: the one place that fixes every body the messaging actions send (compact JSON
// with its keys in order and non-ASCII kept, or a plain text kept in the source language), their
// addressing, and the writer every action shares: send, then stage the echo without an alert.

#include "chat/service_messages.h"

#include <QPointer>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/chat_core.h"
#include "chat/inbound.h"

namespace qz {

namespace {
constexpr qsizetype kServicePinLabelMax = 80;

// The first n UTF-16 units, one less where the cut would split a surrogate pair.
QString cutUnits(const QString& text, qsizetype n) {
    if (text.size() <= n) return text;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

QString nameOr(const QString& nickname, const QString& fallbackSource) {
    const QString name = nickname.trimmed();
    return name.isEmpty() ? L(fallbackSource) : name;
}
} // namespace

ServiceMessages::ServiceMessages(ChatCore& session) : session_(session) {}

SendTextOptions ServiceMessages::addressed(const Thread& chat, const QString& kind) {
    SendTextOptions o;
    if (chat.isGroup()) o.groupID = chat.id();
    else o.recvUserID = chat.id();
    o.serviceKind = kind;
    return o;
}

QString ServiceMessages::editBody(const QString& target, const QString& text) {
    Json j = Json::object();
    j["target"] = toStd(target);
    j["text"] = toStd(text);
    return toJsonText(j);
}

QString ServiceMessages::reactBody(const QString& target, const QString& emoji) {
    Json j = Json::object();
    j["target"] = toStd(target);
    j["emoji"] = toStd(emoji);
    return toJsonText(j);
}

QString ServiceMessages::pinBody(const QString& id, const QString& label, const QString& name, bool remove, qint64 seq) {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["text"] = toStd(cutUnits(label, kServicePinLabelMax));
    j["name"] = toStd(name);
    j["remove"] = remove;
    j["seq"] = remove ? qint64(0) : seq;
    return toJsonText(j);
}

QString ServiceMessages::hideBody(const QStringList& ids, const QList<qint64>& seqs) {
    // Both lists stay the same length, pair by pair: a message without a sequence number (never
    // stored on the server) is removed by its ID alone and has nothing to delete there.
    Json idList = Json::array();
    Json seqList = Json::array();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const qint64 seq = i < seqs.size() ? seqs[i] : 0;
        if (seq <= 0) continue;
        idList.push_back(toStd(ids[i]));
        seqList.push_back(seq);
    }
    Json j = Json::object();
    j["ids"] = std::move(idList);
    j["seqs"] = std::move(seqList);
    return toJsonText(j);
}

QString ServiceMessages::ttlBody(int days, const QString& nickname, const QString& userID) {
    Json j = Json::object();
    j["days"] = days == 1 || days == 7 || days == 15 || days == 30 ? days : 0;
    j["name"] = toStd(nickname.isEmpty() ? userID : nickname);
    return toJsonText(j);
}

QString ServiceMessages::wipeBody() { return storeL(QStringLiteral("清空了聊天记录")); }

QString ServiceMessages::pinNotice(const QString& nickname, const QString& label) {
    return storeL(QStringLiteral("%s 置顶了「%s」"), nameOr(nickname, QStringLiteral("有人")), label);
}

QString ServiceMessages::clearedNotice(const QString& nickname) {
    return storeL(QStringLiteral("%s 清空了聊天记录"), nameOr(nickname, QStringLiteral("群主")));
}

QString ServiceMessages::autoDeleteNotice(const QString& nickname, int days) {
    const QString who = nameOr(nickname, QStringLiteral("有人"));
    QString period;
    switch (days) {
    case 1: period = L(QStringLiteral("1 天")); break;
    case 7: period = L(QStringLiteral("1 周")); break;
    case 15: period = L(QStringLiteral("15 天")); break;
    case 30: period = L(QStringLiteral("30 天")); break;
    default: return storeL(QStringLiteral("%s 关闭了自动清理聊天记录"), who);
    }
    return storeL(QStringLiteral("%s 设置了 %s后自动清理聊天记录"), who, period);
}

QString ServiceMessages::createBody(const QString& nickname, const QString& userID, const QString& title,
                                const QStringList& memberNames) {
    const QString creator = nickname.trimmed().isEmpty() ? userID : nickname.trimmed();
    return groupCreatedLine(creator, title, memberNames);
}

QCoro::Task<TextMessage> ServiceMessages::writeService(QString key, QString kind, QString body) {
    QPointer<ServiceMessages> self(this);
    const Thread* chat = session_.model().thread(key);
    if (!chat) throw GatewayException(L(QStringLiteral("没有发送对象")));
    const SendTextOptions o = addressed(*chat, kind);
    const TextMessage echo = co_await session_.gateway().sendText(body, o);
    if (self && session_.mounted()) {
        // The echo takes effect on this device at once (an edit applies, a reaction shows).
        session_.setState([&] { session_.inbound().stage(echo, false); });
        session_.remember();
    }
    co_return echo;
}

} // namespace qz
