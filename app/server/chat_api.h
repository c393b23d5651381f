#pragma once
// The account API (sign-in, registration, silent resume, codes, password reset, e-mail change)
// and the JSON request envelope shared with the service API. Every failure arrives as
// ChatApiException whose message is a finished text in the current UI language.

#include <QString>
#include <functional>
#include <QUrl>
#include <exception>
#include <optional>

#include <QCoro/QCoroTask>

#include "json_util.h"
#include "text_exception.h"

namespace qz {

class ChatApiException : public TextException {
public:
    using TextException::TextException;
    ChatApiException(QString message, int serverCode) : TextException(std::move(message)), serverCode_(serverCode) {}
    // The error code of a server that answered and said no; 0 for a failed transport, a time-out
    // or a reply that could not be read.
    int serverCode() const { return serverCode_; }
    // The account server refused the e-mail and password themselves (wrong password, no such
    // account), as opposed to failing to answer or failing otherwise.
    bool refusedCredential() const;
    // No reply came at all (no connection, a time-out): the server said nothing about the request.
    static ChatApiException unreached(QString message);
    bool isUnreached() const { return unreached_; }

private:
    int serverCode_ = 0;
    bool unreached_ = false;
};

// The credentials of one signed-in account.
struct Session {
    QString userID;
    QString token;      // the IM token: IM HTTP API, service API, gateway
    QString chatToken;  // the account-API token
    QString email;      // as the user typed it
    bool operator==(const Session&) const = default;
};

class ChatApi {
public:
    // Told, once a run, when a sign-in could not be kept for the next start (the preferences or the
    // credential store failed): the session still serves this run. The shell installs a toast.
    static void setUnsavedSessionNotice(std::function<void(const QString& text)> notice);
    static void resetUnsavedSessionNoticeForTesting();
    // Tells it now (still once a run).
    static void tellUnsavedSession();
    // Whether the last sign-in of the e-mail in this run could not keep its session.
    static bool sessionUnsaved(const QString& email);
    // While one lives, sign-ins tell nothing themselves: the sign-in page says what failed, and
    // says it only when the sign-in is used.
    class HoldUnsavedNotice {
    public:
        HoldUnsavedNotice();
        ~HoldUnsavedNotice();
        HoldUnsavedNotice(const HoldUnsavedNotice&) = delete;
        HoldUnsavedNotice& operator=(const HoldUnsavedNotice&) = delete;
    };

    static constexpr int kPlatform = 5;
    static constexpr qint64 kTimeoutMs = 20000;
    static constexpr qint64 kProbeTimeoutMs = 8000;
    static constexpr qint64 kResumeMaxAgeMs = 604800000;

    // Purposes of verification codes.
    static constexpr int kCodeBind = 1;     // an address to be bound: registration, a new address
    static constexpr int kCodeAccount = 2;  // the address of an existing account

    // Error codes of the account server that refuse a credential.
    static constexpr int kPasswordError = 20001;
    static constexpr int kAccountNotFound = 20002;

    // POSTs the body as JSON with the standard headers and returns the decoded reply object,
    // whatever its HTTP status. Throws ChatApiException for a transport failure, the deadline
    // (timeoutMs for the whole exchange) or a body that is no JSON object.
    static QCoro::Task<Json> post(QUrl url, Json body, QString token = {}, qint64 timeoutMs = kTimeoutMs);
    // Returns when errCode is 0 or "0"; else throws ChatApiException with the friendly text.
    static void requireOk(const Json& reply);

    QCoro::Task<Session> login(QString email, QString password, QString verifyCode = {});
    QCoro::Task<Session> registerAccount(QString email, QString nickname, QString password, QString verifyCode);
    QCoro::Task<Session> resume(QString email, QString password);
    QCoro::Task<void> sendVerifyCode(QString email, int usedFor);
    QCoro::Task<void> verifyCode(QString code, QString email, int usedFor);
    QCoro::Task<void> resetPassword(QString code, QString email, QString newPassword);
    QCoro::Task<void> updateAccount(QString chatToken, QString newEmail, QString userID);

    // The platform code written inside an IM token (a JWT's PlatformID), or none.
    static std::optional<qint64> tokenPlatform(const QString& imToken);

private:
    QCoro::Task<Session> auth(QUrl url, Json body, QString email);
    QCoro::Task<bool> works(Session session);
};

} // namespace qz
