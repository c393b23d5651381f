/*
 * Signs accounts in, resumes saved sessions and sends the other account requests. Each request
 * goes through post, which adds the headers and decodes the reply, and then through requireOk,
 * which turns a refusal into an exception. login and registerAccount end in auth, which builds the
 * Session and saves it; resume probes a saved session first and falls back to login. TokenRefusals
 * links the steps: post reports replies to it, and resume asks it why a token failed. One
 * process-wide record tracks sign-ins that could not be saved, so that the user is told once.
 */
#include "chat_api.h"

#include <QNetworkRequest>
#include <QSet>
#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include "account_guard.h"
#include "clock.h"
#include "credential_store.h"
#include "endpoints.h"
#include "friendly_error.h"
#include "local_store.h"
#include "net_client.h"
#include "prefs_store.h"
#include "server_clock.h"
#include "token_refusals.h"
#include "base/l10n.h"

namespace qz {

// Arguments are taken by value because the coroutine keeps its own copies across each suspension;
// a reference could outlive the caller's object.
QCoro::Task<Json> ChatApi::post(QUrl url, Json body, QString token, qint64 timeoutMs) {
    // The token is checked after the wait, not before it, since its standing may change while the
    // coroutine is suspended.
    co_await TokenRefusals::settled(token);
    TokenRefusals::requireLive(token);
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("operationID", QByteArray::number(Clock::now() * 1000));
    QString device;
    try {
        device = LocalStore::deviceID();
    } catch (const PrefsError& e) {
        // Turned into ChatApiException because callers such as works catch only that type.
        throw ChatApiException(friendlyError(e.message()));
    }
    req.setRawHeader("X-Qz-Device", device.toUtf8());
    const QString session = LocalStore::sessionHeaderFor(token);
    if (!session.isEmpty()) req.setRawHeader("X-Qz-Session", session.toUtf8());
    if (!token.isEmpty()) req.setRawHeader("token", token.toUtf8());
    // Redirects are followed, but not from https to http, so the token header of a request begun
    // over https does not go on in plain text.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // Arguments are built first: GCC 12 destroys temporaries of a co_await expression twice.
    const QByteArray verb = "POST";
    const QByteArray payload = toJsonBytes(body);
    const HttpResult r = co_await qzFetch(req, verb, payload, timeoutMs);
    if (!r.ok) throw ChatApiException::unreached(L(QStringLiteral("连不上 %s（%s）"), url.toString(), r.errorText));
    // Noted before the body is parsed, so an unreadable reply still adds its headers to the clock
    // that resume later relies on.
    ServerClock::note(r.headers);
    const auto json = parseJson(decodeBody(r.body, r.contentType));
    if (!json || !json->is_object())
        throw ChatApiException(L(QStringLiteral("服务器返回了无法解析的内容（HTTP %s）"), QString::number(r.status)));
    // Must happen before the reply is handed back: resume asks TokenRefusals about the token as
    // soon as works has failed.
    if (!token.isEmpty()) TokenRefusals::noteReply(token, *json);
    co_return *json;
}

// A reply without errCode counts as a failure. The message comes from errMsg, then errDlt, then a
// general text, so the exception has something to show.
void ChatApi::requireOk(const Json& reply) {
    if (reply.is_object()) {
        const auto it = reply.find("errCode");
        if (it != reply.end()) {
            // Compared as a double, so that both 0 and 0.0 mean success.
            if (it->is_number() && it->get<double>() == 0.0) return;
            if (it->is_string() && it->get_ref<const std::string&>() == "0") return;
        }
    }
    QString text = jsonText(reply, "errMsg");
    if (text.isEmpty()) text = jsonText(reply, "errDlt");
    if (text.isEmpty()) text = L(QStringLiteral("请求失败"));
    QString friendly = friendlyError(text);
    if (friendly.isEmpty()) friendly = L(QStringLiteral("请求失败"));
    // Stays -1 when there is no readable code. The text "20001" gives 20001, while "abc" gives 0,
    // which the throw turns into -1 because a serverCode of 0 stands for no readable answer.
    int code = -1;
    if (reply.is_object())
        if (const auto it = reply.find("errCode"); it != reply.end()) {
            if (it->is_number_integer()) code = int(it->get<qint64>());
            else if (it->is_string()) code = QString::fromStdString(it->get<std::string>()).toInt();
        }
    // A reply without a readable code is still the server saying no.
    throw ChatApiException(friendly, code == 0 ? -1 : code);
}

ChatApiException ChatApiException::unreached(QString message) {
    ChatApiException e(std::move(message));
    e.unreached_ = true;
    return e;
}

bool ChatApiException::refusedCredential() const {
    return serverCode_ == ChatApi::kPasswordError || serverCode_ == ChatApi::kAccountNotFound;
}

QCoro::Task<Session> ChatApi::login(QString email, QString password, QString verifyCode) {
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    body["platform"] = kPlatform;
    body["deviceCheck"] = true;
    const QString code = verifyCode.trimmed();
    // A blank code is left out of the body, not sent as an empty text.
    if (!code.isEmpty()) body["verifyCode"] = toStd(code);
    // The URL has its own variable, here and in the methods below, for the reason given in post:
    // do not fold it into the co_await expression.
    const QUrl url = Endpoints::chat(QStringLiteral("/account/login"));
    Session session = co_await auth(url, std::move(body), email);
    co_return session;
}

QCoro::Task<Session> ChatApi::registerAccount(QString email, QString nickname, QString password, QString verifyCode) {
    Json user = Json::object();
    user["nickname"] = toStd(nickname);
    user["email"] = toStd(email);
    user["password"] = toStd(password);
    Json body = Json::object();
    body["verifyCode"] = toStd(verifyCode);
    body["platform"] = kPlatform;
    // auth treats the reply as a sign-in and throws if it lacks the user ID or IM token, so
    // registration has to ask for a login as well.
    body["autoLogin"] = true;
    body["user"] = std::move(user);
    const QUrl url = Endpoints::chat(QStringLiteral("/account/register"));
    Session session = co_await auth(url, std::move(body), email);
    co_return session;
}

namespace {
// State shared by all ChatApi objects in the process. held counts the living HoldUnsavedNotice
// objects, so holds may overlap; unsaved is kept up to date even while the notice is held back.
struct UnsavedNotice {
    std::function<void(const QString&)> notice;
    bool told = false;
    int held = 0;
    QSet<QString> unsaved;  // e-mails whose last sign-in kept no session
};
UnsavedNotice& unsavedNotice() {
    static UnsavedNotice n;
    return n;
}
void tellUnsaved() {
    UnsavedNotice& n = unsavedNotice();
    if (n.told || !n.notice || n.held > 0) return;
    // Set before the call, so a notice that leads back here is not shown twice. A call stopped by
    // a hold or a missing notice leaves told false, and a later one can still speak.
    n.told = true;
    n.notice(L(QStringLiteral("登录信息没能保存在这台电脑上，下次启动需要重新登录")));
}
} // namespace

void ChatApi::setUnsavedSessionNotice(std::function<void(const QString&)> notice) {
    unsavedNotice().notice = std::move(notice);
    // The session record reaches the file after the sign-in returned: its failure is told then.
    PrefsStore::setFailureHook([](const QStringList& keys, const QString&) {
        // One matching key is enough: the loop returns at the first, however many session records
        // failed together.
        for (const QString& k : keys)
            if (k.startsWith(QLatin1String("mivora.session."))) return tellUnsaved();
    });
}

// Also sets held back to 0, so it must not run while a HoldUnsavedNotice lives: its destructor
// would take the count to -1 and the next hold would have no effect. The hook in PrefsStore stays
// installed.
void ChatApi::resetUnsavedSessionNoticeForTesting() { unsavedNotice() = {}; }

void ChatApi::tellUnsavedSession() { tellUnsaved(); }

// Looks for the exact text given at sign-in, so another spelling or stray spaces give false.
bool ChatApi::sessionUnsaved(const QString& email) { return unsavedNotice().unsaved.contains(email); }

ChatApi::HoldUnsavedNotice::HoldUnsavedNotice() { ++unsavedNotice().held; }
// Ending the hold shows nothing by itself; whoever held the notice calls tellUnsavedSession if the
// user should hear of it.
ChatApi::HoldUnsavedNotice::~HoldUnsavedNotice() { --unsavedNotice().held; }

QCoro::Task<Session> ChatApi::auth(QUrl url, Json body, QString email) {
    const Json reply = co_await post(url, std::move(body));
    requireOk(reply);
    // This iterator points into reply, which therefore has to stay alive and unchanged until the
    // fields are copied out.
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) throw ChatApiException(L(QStringLiteral("服务器没有返回登录信息")));
    Session s;
    s.userID = jsonText(*data, "userID");
    s.token = jsonText(*data, "imToken");
    s.chatToken = jsonText(*data, "chatToken");
    s.email = email;
    const QString qzSession = jsonText(*data, "qzSession");
    // Only these two are required; chatToken and the session value may be empty.
    if (s.userID.isEmpty() || s.token.isEmpty()) throw ChatApiException(L(QStringLiteral("服务器没有返回用户或令牌")));
    // Reported only once the reply has proved complete, so a failed sign-in leaves the state in
    // TokenRefusals as it was.
    TokenRefusals::signedIn(email);
    // The session is bound for this run before anything is written, so a failed write loses only
    // the next start's resume; the user hears of it once.
    bool saved = true;
    try {
        co_await LocalStore::saveSession(email, s.chatToken, s.token, qzSession, s.userID);
    } catch (const PrefsError& e) {
        qWarning("mivora: the session was not saved: %s", e.what());
        saved = false;
    } catch (const CredentialError& e) {
        qWarning("mivora: the session was not saved: %s", e.what());
        saved = false;
    }
    if (saved) {
        unsavedNotice().unsaved.remove(email);
    } else {
        // Recorded before the notice goes out, so a handler that asks sessionUnsaved gets the
        // right answer. A later sign-in that saves takes the e-mail out again.
        unsavedNotice().unsaved.insert(email);
        tellUnsaved();
    }
    co_return s;
}

// Works from the cheapest test to the dearest: the kicked mark, the saved session, a probe of its
// token, and last a sign-in with the password.
QCoro::Task<Session> ChatApi::resume(QString email, QString password) {
    // An account whose sign-in another computer of the same kind took waits for its user: signing
    // in with the saved password would end that computer's sign-in, which would do the same.
    const auto ended = [] { return ChatApiException(TokenRefusals::text(TokenEnd::kicked), TokenRefusals::kKickedCode); };
    if (TokenRefusals::signInNeeded(email) == TokenEnd::kicked) throw ended();
    std::optional<SavedSession> saved;
    try {
        saved = co_await LocalStore::readSession(email);
    } catch (const std::exception&) {
        saved.reset();  // an unreadable saved session only means a fresh sign-in
    }
    // A token made for another platform is skipped. One whose platform cannot be read is given
    // kPlatform, and so is still tried.
    if (saved && tokenPlatform(saved->imToken).value_or(kPlatform) == kPlatform) {
        LocalStore::setSessionHeaderValue(saved->qzSession);
        // Has to come before the probe, because post looks up the session header by token.
        LocalStore::bindSessionTokens(saved->chatToken, saved->imToken, saved->qzSession);
        const Session s{saved->userID, saved->imToken, saved->chatToken, email};
        // The limit of 604800000 ms is seven days. A session saved eight days ago is probed all
        // the same, but even if it works the password sign-in below replaces it.
        const bool fresh = Clock::now() - saved->at < kResumeMaxAgeMs;
        // An old session is still asked about: a token refused as kicked says another computer
        // signed in since, which no later sign-in here may undo by itself.
        const bool worked = co_await works(s);
        if (worked && fresh) co_return s;
        if (!worked && TokenRefusals::of(saved->imToken) == TokenEnd::kicked) {
            // A password reset ends every token the same way: after one, the saved password is the
            // one to try (the new one when the change was made here). The reset must lie after the
            // saved sign-in on the server's clock: a kick taken for a reset would take the account
            // back from the other computer.
            const std::optional<AccountStanding> standing = co_await AccountGuard::ofEmail(email);
            // If the account's standing cannot be had, the refusal counts as a kick, so doubt
            // never leads to taking the account back.
            if (!standing || !ServerClock::wroteAfter(standing->reset, saved->serverAt, saved->at)) {
                // With this mark, the next resume stops at its first check and sends no request.
                TokenRefusals::markSignInNeeded(email, TokenEnd::kicked);
                throw ended();
            }
        }
    }
    // Reached when no saved session could be used, when it was too old, when the probe failed
    // without a kick, or when a password reset explains the kick.
    Session fresh = co_await login(email, password);
    co_return fresh;
}

// Asks for the user's own record, with 8 seconds allowed in place of the usual 20. A time-out and
// a refusal both give false; resume tells a kick apart through TokenRefusals.
QCoro::Task<bool> ChatApi::works(Session session) {
    try {
        Json body = Json::object();
        body["userIDs"] = Json::array({toStd(session.userID)});
        const QUrl url = Endpoints::im(QStringLiteral("/user/get_users_info"));
        const Json reply = co_await post(url, std::move(body), session.token, kProbeTimeoutMs);
        requireOk(reply);
        co_return true;
    } catch (const ChatApiException&) {
        co_return false;
    }
}

QCoro::Task<void> ChatApi::sendVerifyCode(QString email, int usedFor) {
    Json body = Json::object();
    body["usedFor"] = usedFor;
    body["email"] = toStd(email.trimmed());
    body["platform"] = kPlatform;
    const QUrl url = Endpoints::chat(QStringLiteral("/account/code/send"));
    // Sent without a token, as are the next two requests, so they work before anyone has signed
    // in.
    const Json reply = co_await post(url, std::move(body));
    requireOk(reply);
}

QCoro::Task<void> ChatApi::verifyCode(QString code, QString email, int usedFor) {
    Json body = Json::object();
    body["usedFor"] = usedFor;
    body["email"] = toStd(email.trimmed());
    body["verifyCode"] = toStd(code.trimmed());
    body["platform"] = kPlatform;
    const QUrl url = Endpoints::chat(QStringLiteral("/account/code/verify"));
    const Json reply = co_await post(url, std::move(body));
    requireOk(reply);
}

QCoro::Task<void> ChatApi::resetPassword(QString code, QString email, QString newPassword) {
    Json body = Json::object();
    body["email"] = toStd(email.trimmed());
    // The password goes out untrimmed, unlike the e-mail and code, because spaces may belong to
    // it; login also sends it as typed.
    body["password"] = toStd(newPassword);
    body["verifyCode"] = toStd(code.trimmed());
    body["platform"] = kPlatform;
    const QUrl url = Endpoints::chat(QStringLiteral("/account/password/reset"));
    const Json reply = co_await post(url, std::move(body));
    requireOk(reply);
}

// Takes the account token, not the IM token. A session already saved stays filed under the e-mail
// it was saved with.
QCoro::Task<void> ChatApi::updateAccount(QString chatToken, QString newEmail, QString userID) {
    Json body = Json::object();
    body["userID"] = toStd(userID);
    body["email"] = toStd(newEmail.trimmed());
    const QUrl url = Endpoints::chat(QStringLiteral("/user/update"));
    const Json reply = co_await post(url, std::move(body), chatToken);
    requireOk(reply);
}

// Reads the middle part of the token without verifying its signature; resume uses the answer only
// to decide whether a saved token is worth trying.
std::optional<qint64> ChatApi::tokenPlatform(const QString& imToken) {
    const QStringList parts = imToken.split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    // Tokens of this form drop the base64 padding, so it is put back to a multiple of four: 10
    // characters get two signs and 11 get one.
    QByteArray middle = parts.at(1).toLatin1();
    while (middle.size() % 4 != 0) middle.append('=');
    // Without the abort flag Qt skips illegal characters and decodes the rest, which would turn a
    // damaged token into garbage instead of none.
    const auto decoded = QByteArray::fromBase64Encoding(middle, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    const auto json = parseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    Json v;
    if (json->contains("PlatformID") && !(*json)["PlatformID"].is_null())
        v = (*json)["PlatformID"];
    else if (json->contains("platformID"))
        v = (*json)["platformID"];
    // A number is taken directly; anything else goes through its text, so "5" gives 5 as well.
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<qint64>();
    bool ok = false;
    const qint64 n = jsonText(v).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace qz
