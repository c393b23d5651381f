#pragma once
// Keeps the account service told which language to mail codes in, and guards every request for
// a mailed verification code with the device's limits and the address's standing.

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace qz {

// The refusal of the device's own code limiter; its message is ready to show.
class CodeSendRefused : public std::exception {
public:
    explicit CodeSendRefused(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// True when the service accepted the report; never throws.
QCoro::Task<bool> syncMailLang(QString email);

// Requests a code through send after the checks; throws CodeSendRefused, ChatApiException for a
// restricted address, or whatever send throws.
QCoro::Task<void> sendVerifyCodeGuarded(QString email, std::function<QCoro::Task<void>()> send);

// The standing status of an address ("deleted", "muted", "banned", "" ...), none when the request
// failed. By default the account-standing service is asked; tests put their own here (an empty
// function restores the default).
using StandingLookup = std::function<QCoro::Task<std::optional<QString>>(QString email)>;
void setStandingLookup(StandingLookup lookup);

} // namespace qz
