/*
 * Remembers in memory which tokens were refused for good and which accounts need a sign-in by
 * hand. A server reply passes through endOfReply and endOf to note, which stores the token's first
 * end and signals it; requireLive then throws for that token. While a token is in question,
 * coroutines wait in settled until an answer, a refusal or the timeout ends the question. Accounts
 * are kept apart from tokens, under a normalised e-mail, with the mark in LocalStore as the
 * fallback.
 */
#include "token_refusals.h"

#include <QCoro/QCoroSignal>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat_api.h"
#include "clock.h"
#include "local_store.h"

namespace qz {

namespace {
QString accountKey(const QString& email) { return email.trimmed().toLower(); }

// A question nobody answers (the gateway went away meanwhile) ends by itself: the requests waiting
// on it then go and find out.
constexpr qint64 kQuestionMs = 30000;

// Takes the e-mail by value because markSignInNeeded starts it detached and does not wait. A
// failed write is only logged; the mark in memory still holds for this run.
QCoro::Task<void> keepMark(QString email) {
    try {
        co_await LocalStore::markSignInNeeded(email);
    } catch (const std::exception& e) {
        qWarning("mivora: the account's sign-in mark was not kept: %s", e.what());
    }
}
} // namespace

TokenRefusals& TokenRefusals::instance() {
    // Created on first use and never deleted, so late timers and slots still find it. The metatype
    // is registered before any signal can carry a TokenEnd through a queued connection.
    static TokenRefusals* registry = [] {
        qRegisterMetaType<qz::TokenEnd>();
        return new TokenRefusals;
    }();
    return *registry;
}

void TokenRefusals::resetForTesting() {
    instance().tokens_.clear();
    instance().accounts_.clear();
    instance().questioned_.clear();
    instance().renewedAt_.clear();
}

// Code or name is enough, and kicked is tested first: code 1501 with the name TokenKickedError
// reads as kicked.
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
    // The message is passed as the error name, so an unrelated non-zero code with errMsg
    // "TokenExpiredError" still reads as expired.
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
    // The first end stays: a token noted as kicked is not turned into expired by a later reply.
    if (token.isEmpty() || end == TokenEnd::none || instance().tokens_.contains(token)) return;
    instance().tokens_.insert(token, end);
    // The end is stored and the question removed before either signal, so slots and woken waiters
    // already see the token as refused.
    const bool questioned = instance().questioned_.remove(token);
    Q_EMIT instance().refused(token, end);
    if (questioned) Q_EMIT instance().questionEnded(token);
}

void TokenRefusals::question(const QString& token) {
    // A repeated kick frame neither restarts the wait nor starts a second timer.
    if (token.isEmpty() || of(token) != TokenEnd::none || instance().questioned_.contains(token)) return;
    instance().questioned_.insert(token);
    Clock::singleShot(kQuestionMs, &instance(), [token] { answered(token); });
}

void TokenRefusals::answered(const QString& token) {
    if (instance().questioned_.remove(token)) Q_EMIT instance().questionEnded(token);
}

bool TokenRefusals::inQuestion(const QString& token) { return !token.isEmpty() && instance().questioned_.contains(token); }

QCoro::Task<void> TokenRefusals::settled(QString token) {
    // questionEnded fires for any token, so a waiter woken by another token's answer checks its
    // own and waits again.
    while (inQuestion(token)) {
        const QString ended = co_await qCoro(&instance(), &TokenRefusals::questionEnded);
        Q_UNUSED(ended);
    }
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
    if (key.isEmpty() || end == TokenEnd::none) return;
    // Comes before the equality check, so a repeated kick tries the stored mark again even when
    // memory already has it. An expired end is not stored.
    if (end == TokenEnd::kicked) detachTask(keepMark(email));
    if (instance().accounts_.value(key) == end) return;
    instance().accounts_.insert(key, end);
    Q_EMIT instance().signInNeededChanged();
}

TokenEnd TokenRefusals::signInNeeded(const QString& email) {
    const TokenEnd held = instance().accounts_.value(accountKey(email), TokenEnd::none);
    if (held != TokenEnd::none) return held;
    // Only kicked accounts get a stored mark here, so a stored mark reads as kicked.
    return LocalStore::signInNeeded(email) ? TokenEnd::kicked : TokenEnd::none;
}

void TokenRefusals::signedIn(const QString& email) {
    if (instance().accounts_.remove(accountKey(email)) > 0) Q_EMIT instance().signInNeededChanged();
}

qint64 TokenRefusals::renewalWait(const QString& email) {
    const auto it = instance().renewedAt_.constFind(accountKey(email));
    if (it == instance().renewedAt_.constEnd()) return 0;
    // Renewed at 100000 and asked at 130000, the wait is 100000 + 60000 - 130000 = 30000 ms; from
    // 160000 on it is 0.
    return std::max<qint64>(0, *it + kRenewSpacingMs - Clock::now());
}

void TokenRefusals::noteRenewal(const QString& email) { instance().renewedAt_.insert(accountKey(email), Clock::now()); }

} // namespace qz
