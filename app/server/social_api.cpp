/*
 * Carries a SocialApi request from its route to the data object of the reply. im and svc turn a
 * route into a URL and add the session's token; data then either joins or starts a shared read, or
 * goes straight to send, which does the POST and throws on whatever is not a success. The shared
 * answers sit in a memo that the client holds only weakly, so sharing ends with the last handle
 * from shareReads. A request not known to be a read drops the memo before it goes out.
 */
#include "server/social_api.h"
#include "server/proto_min.h"

#include <QDateTime>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include "server/endpoints.h"
#include "server/friendly_error.h"
#include "server/net_client.h"
#include "server/social_api_memo.h"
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

// ---- shared reads

namespace {
// The reads whose answers one holder of shareReads() shares, by the route's end.
bool sharedReadRoute(const QString& path) {
    // Compared with the end of the path, so the server's base path does not matter. "/alias"
    // itself matches neither "/alias/of" nor "/alias/lookup" and therefore counts as a change.
    static const char* const kShared[] = {"/user/get_users_info", "/friend/get_friend_list",
                                          "/friend/get_friend_apply_list", "/friend/get_self_friend_apply_list",
                                          "/friend/get_black_list", "/group/get_joined_group_list",
                                          "/msg/get_conversations_has_read_and_max_seq", "/alias/of", "/alias/lookup"};
    for (const char* route : kShared)
        if (path.endsWith(QLatin1String(route))) return true;
    return false;
}

// A request that reads only: it leaves what was shared standing. Any other may have changed it.
bool readOnlyRoute(const QString& path) {
    // An unfamiliar route counts as a change: "/card/resolve" ends in "resolve", fits no pattern
    // and so drops the shared reads. A new read route must fit a pattern here to leave them
    // standing.
    const QString last = path.section(QLatin1Char('/'), -1);
    return sharedReadRoute(path) || last.startsWith(QLatin1String("get_")) || last.startsWith(QLatin1String("pull_")) ||
           last == QLatin1String("newest_seq");
}
} // namespace

// The caller must keep the returned handle: readMemo_ is weak, so a discarded result ends the
// sharing at once.
std::shared_ptr<void> SocialApi::shareReads() {
    std::shared_ptr<ReadMemo> memo = readMemo_.lock();
    if (!memo) {
        memo = std::make_shared<ReadMemo>();
        readMemo_ = memo;
    }
    return memo;
}

namespace {
// Every answer read from a server gets its own number, in every SocialApi alike.
quint64 nextAnswer() {
    // Counting starts at 1, which leaves 0 to mean that no answer was read.
    static quint64 answers = 0;
    return ++answers;
}
} // namespace

QCoro::Task<SocialApi::Json> SocialApi::data(QUrl url, Json body, QString token, quint64* answer) {
    const std::shared_ptr<ReadMemo> memo = readMemo_.lock();
    if (!memo || !sharedReadRoute(url.path()) || freshReads_ > 0) {
        if (memo && !readOnlyRoute(url.path())) memo->drop();
        Json fresh = co_await send(std::move(url), std::move(body), std::move(token));
        if (answer) *answer = nextAnswer();
        co_return fresh;
    }
    // The token and the body are part of the key, so only identical requests share. The body is an
    // ordered_json: the same fields added in another order give another key.
    const QString key = url.toString() + QLatin1Char(' ') + token + QLatin1Char(' ') + QString::fromStdString(body.dump());
    if (const std::shared_ptr<SharedReply> asked = memo->replies.value(key)) {
        co_await asked->wait();
        if (asked->error) std::rethrow_exception(asked->error);
        if (answer) *answer = asked->answer;
        Json shared = asked->json;
        co_return shared;
    }
    const auto reply = std::make_shared<SharedReply>();
    // Inserted before the wait in send, so that an identical read started meanwhile finds this one
    // and waits for it.
    memo->replies.insert(key, reply);
    try {
        reply->json = co_await send(std::move(url), std::move(body), std::move(token));
        reply->answer = nextAnswer();
    } catch (...) {
        // Kept rather than thrown here: finish() must run first, or the reads waiting on this
        // reply would never wake. They then rethrow the same error.
        reply->error = std::current_exception();
        // A failed read is asked again by whoever comes later.
        if (memo->replies.value(key) == reply) memo->replies.remove(key);
    }
    reply->finish();
    if (reply->error) std::rethrow_exception(reply->error);
    if (answer) *answer = reply->answer;
    Json read = reply->json;
    co_return read;
}

QCoro::Task<SocialApi::Json> SocialApi::send(QUrl url, Json body, QString token) {
    // A copy in the coroutine's own frame, so it can be tested after each wait without touching a
    // client that may be gone.
    const std::weak_ptr<char> life = life_;
    co_await TokenRefusals::settled(token);
    if (life.expired()) throw ApiGone();
    TokenRefusals::requireLive(token);
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("operationID", QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000));
    // Sent also when empty: the server then answers with its own token error.
    req.setRawHeader("token", token.toUtf8());
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    const QByteArray verb = QByteArrayLiteral("POST");
    HttpResult r = co_await qzFetch(req, verb, payload, kRequestTimeoutMs);
    if (life.expired()) throw ApiGone();
    if (!r.ok)
        throw ChatApiException(L(QStringLiteral("连不上 %s（%s）"), url.toString(), r.errorText));
    const QString text = decodeBody(r.body, r.contentType);
    const Json reply = parseReceivedJson(text.toStdString());
    if (!reply.is_object()) throw ChatApiException(L(QStringLiteral("服务器返回了无法解析的内容")));
    // Comes before the errCode check, which throws, so that error replies are noted too.
    TokenRefusals::noteReply(token, reply);
    auto code = reply.find("errCode");
    const bool success = code != reply.end() &&
                         ((code->is_number_integer() && code->get<qint64>() == 0) ||
                          (code->is_number_unsigned() && code->get<quint64>() == 0) ||
                          (code->is_string() && code->get<std::string>() == "0"));
    if (!success) throw ChatApiException(explain(textAt(reply, "errMsg")));
    // A missing, null or non-object data becomes an empty object, so callers can search the result
    // without checking its type.
    auto d = reply.find("data");
    if (d != reply.end() && d->is_object()) co_return *d;
    co_return Json::object();
}

QCoro::Task<SocialApi::Json> SocialApi::im(QString path, Json body, quint64* answer) {
    return data(Endpoints::im(path), std::move(body), session.token, answer);
}

QCoro::Task<SocialApi::Json> SocialApi::svc(QString path, Json body) {
    return data(Endpoints::call(path), std::move(body), session.token);
}

} // namespace qz
