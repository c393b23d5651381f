/*
 * Reports the UI language for an address to the account service and puts checks in front of a
 * request for a mailed code. A guarded send passes the device's own limiter, then the address's
 * standing, then the language report, and only then is it counted and made. The limiter and a
 * deleted standing stop it by throwing; a standing lookup or language report that fails does not.
 */
#include "mail_lang.h"

#include <QNetworkRequest>

#include "clock.h"
#include "base/l10n.h"
#include "server/account_guard.h"
#include "server/chat_api.h"
#include "server/endpoints.h"
#include "server/local_store.h"
#include "server/net_client.h"

#include <nlohmann/json.hpp>

namespace qz {

namespace {
QCoro::Task<std::optional<QString>> serverStanding(QString email) {
    const auto standing = co_await AccountGuard::ofEmail(email);
    if (!standing) co_return std::nullopt;
    co_return QString(standing->status);
}

// The service answers its refusals in the envelope, with an HTTP status of 200: only an envelope
// whose error code is 0 took the report.
bool reportTaken(const HttpResult& r) {
    if (!r.ok || r.status < 200 || r.status > 299) return false;
    // The false argument turns a parse error into a discarded value instead of a throw. That value
    // is no object, so a broken body counts as refused.
    const auto reply = nlohmann::json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
    if (!reply.is_object()) return false;
    const auto code = reply.find("errCode");
    if (code == reply.end()) return false;
    // A number 0 and the text "0" both count as taken; a float such as 0.0 is neither and counts
    // as refused.
    if (code->is_number_integer() || code->is_number_unsigned()) return code->get<qint64>() == 0;
    return code->is_string() && code->get_ref<const std::string&>() == "0";
}

StandingLookup& standingLookup() {
    static StandingLookup lookup;
    return lookup;
}
} // namespace

void setStandingLookup(StandingLookup lookup) { standingLookup() = std::move(lookup); }

QCoro::Task<bool> syncMailLang(QString email) {
    const QString address = email.trimmed().toLower();
    if (address.isEmpty() || !address.contains(u'@')) co_return false;
    nlohmann::ordered_json body;
    body["email"] = address.toStdString();
    body["lang"] = qzLangName(qzLang()).toStdString();
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    const QByteArray verb = "POST";
    for (int attempt = 0; attempt < 2; ++attempt) {
        QNetworkRequest request(Endpoints::call(QStringLiteral("/user-lang")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const HttpResult r = co_await qzFetch(request, verb, payload, 5000);
        if (reportTaken(r)) co_return true;
        // Another answer goes straight to the next try; a failure waits a moment first.
        if (!r.ok && attempt == 0) co_await Clock::sleep(200);
    }
    co_return false;
}

QCoro::Task<void> sendVerifyCodeGuarded(QString email, std::function<QCoro::Task<void>()> send) {
    if (const auto blocked = LocalStore::codeSendBlocked()) throw CodeSendRefused(*blocked);
    {
        // A copy, so a setStandingLookup call during the await cannot destroy the function that is
        // running.
        StandingLookup lookup = standingLookup();
        if (!lookup) lookup = &serverStanding;
        std::optional<QString> status;
        try {
            status = co_await lookup(email);
        } catch (const std::exception&) {
            // A failed standing request does not stop the code.
        }
        // Other standings, such as "muted" or "banned", and a failed lookup go on to the send.
        if (status && *status == QLatin1String("deleted")) {
            const QString restricted = L(QStringLiteral("这个邮箱已被限制使用。")) +
                                       L(QStringLiteral("如有疑问，请联系官方客服：%s"), AccountGuard::supportEmail());
            throw ChatApiException(restricted);
        }
    }
    co_await syncMailLang(email);
    // Counted before send runs, so a send that then throws has been counted as well.
    LocalStore::rememberCodeSend();
    co_await send();
}

} // namespace qz
