#include "token_refusals.h"

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat_api.h"

namespace qz {

namespace {
QString accountKey(const QString& email) { return email.trimmed().toLower(); }
} // namespace

TokenRefusals& TokenRefusals::instance() {
    static TokenRefusals* registry = [] {
        qRegisterMetaType<qz::TokenEnd>();
        return new TokenRefusals;
    }();
    return *registry;
}

void TokenRefusals::resetForTesting() {
    instance().tokens_.clear();
    instance().accounts_.clear();
}

TokenEnd TokenRefusals::endOf(int errCode, const QString& errName) {
    const QString name = errName.trimmed();
    if (errCode == kKickedCode || name == QLatin1String("TokenKickedError")) return TokenEnd::kicked;
    if (errCode == kExpiredCode || name == QLatin1String("TokenExpiredError")) return TokenEnd::expired;
    return TokenEnd::none;
}

TokenEnd TokenRefusals::endOfReply(const Json& reply) {
    if (!reply.is_object()) return TokenEnd::none;
    const auto code = reply.find("errCode");
    if (code == reply.end()) return TokenEnd::none;
    // 1501 is also a group notice's content type: only an envelope's code counts here.
    const std::optional<qint64> n = jsonInt(*code);
    if (!n || *n == 0) return TokenEnd::none;
    return endOf(int(*n), jsonText(reply, "errMsg"));
}

QString TokenRefusals::text(TokenEnd end) {
    switch (end) {
    case TokenEnd::kicked: return L(QStringLiteral("这个账号已在其他设备登录"));
    case TokenEnd::expired: return L(QStringLiteral("登录已过期，请重新登录"));
    case TokenEnd::none: break;
    }
    return {};
}

void TokenRefusals::note(const QString& token, TokenEnd end) {
    if (token.isEmpty() || end == TokenEnd::none || instance().tokens_.contains(token)) return;
    instance().tokens_.insert(token, end);
    Q_EMIT instance().refused(token, end);
}

TokenEnd TokenRefusals::of(const QString& token) {
    return token.isEmpty() ? TokenEnd::none : instance().tokens_.value(token, TokenEnd::none);
}

void TokenRefusals::requireLive(const QString& token) {
    const TokenEnd end = of(token);
    if (end != TokenEnd::none)
        throw ChatApiException(text(end), end == TokenEnd::kicked ? kKickedCode : kExpiredCode);
}

void TokenRefusals::noteReply(const QString& token, const Json& reply) { note(token, endOfReply(reply)); }

void TokenRefusals::markSignInNeeded(const QString& email, TokenEnd end) {
    const QString key = accountKey(email);
    if (key.isEmpty() || end == TokenEnd::none || instance().accounts_.value(key) == end) return;
    instance().accounts_.insert(key, end);
    Q_EMIT instance().signInNeededChanged();
}

TokenEnd TokenRefusals::signInNeeded(const QString& email) {
    return instance().accounts_.value(accountKey(email), TokenEnd::none);
}

void TokenRefusals::signedIn(const QString& email) {
    if (instance().accounts_.remove(accountKey(email)) > 0) Q_EMIT instance().signInNeededChanged();
}

} // namespace qz
