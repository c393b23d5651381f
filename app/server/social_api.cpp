#include "server/social_api.h"
#include "server/proto_min.h"

#include <QDateTime>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include "server/endpoints.h"
#include "server/friendly_error.h"
#include "server/net_client.h"
#include "server/social_api_read.h"
#include "server/token_refusals.h"
#include "base/l10n.h"

namespace qz {

using namespace socialread;

namespace {
constexpr qint64 kRequestTimeoutMs = 20000;
}

SocialApi::SocialApi(Session s) : session(std::move(s)) {}

QString SocialApi::explain(const QString& serverError) {
    const QString m = friendlyError(serverError);
    return m.isEmpty() ? L(QStringLiteral("请求失败")) : m;
}

QCoro::Task<SocialApi::Json> SocialApi::data(QUrl url, Json body, QString token) {
    co_await TokenRefusals::settled(token);
    TokenRefusals::requireLive(token);
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("operationID", QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000));
    // Sent also when empty: the server then answers with its own token error.
    req.setRawHeader("token", token.toUtf8());
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    const QByteArray verb = QByteArrayLiteral("POST");
    HttpResult r = co_await qzFetch(req, verb, payload, kRequestTimeoutMs);
    if (!r.ok)
        throw ChatApiException(L(QStringLiteral("连不上 %s（%s）"), url.toString(), r.errorText));
    const QString text = decodeBody(r.body, r.contentType);
    const Json reply = parseReceivedJson(text.toStdString());
    if (!reply.is_object()) throw ChatApiException(L(QStringLiteral("服务器返回了无法解析的内容")));
    TokenRefusals::noteReply(token, reply);
    auto code = reply.find("errCode");
    const bool success = code != reply.end() &&
                         ((code->is_number_integer() && code->get<qint64>() == 0) ||
                          (code->is_number_unsigned() && code->get<quint64>() == 0) ||
                          (code->is_string() && code->get<std::string>() == "0"));
    if (!success) throw ChatApiException(explain(textAt(reply, "errMsg")));
    auto d = reply.find("data");
    if (d != reply.end() && d->is_object()) co_return *d;
    co_return Json::object();
}

QCoro::Task<SocialApi::Json> SocialApi::im(QString path, Json body) {
    return data(Endpoints::im(path), std::move(body), session.token);
}

QCoro::Task<SocialApi::Json> SocialApi::svc(QString path, Json body) {
    return data(Endpoints::call(path), std::move(body), session.token);
}

} // namespace qz
