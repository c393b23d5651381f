#pragma once
// The account API of the loopback backend ("/chat/..."): registration and sign-in with e-mail
// codes, new-device verification, password reset and e-mail change. Codes are "mailed" into an
// outbox table (and printed to the server's standard error for ./dev run); tests read them here.

#include <QList>
#include <QString>

namespace qz::dev {

class DevServer;

// Error codes and names of the account API (errMsg is the name).
namespace AccountErr {
inline constexpr int Password = 20001;          // "PasswordError"
inline constexpr int AccountNotFound = 20002;   // "AccountNotFound"
inline constexpr int CodeNotMatch = 20003;      // "VerifyCodeNotMatch"
inline constexpr int CodeExpired = 20004;       // "VerifyCodeExpired"
inline constexpr int CodeUsed = 20005;          // "VerifyCodeUsed"
inline constexpr int CodeTooOften = 20006;      // "VerifyCodeSendFrequently"
inline constexpr int NewDevice = 20007;         // "qznewdevice"
} // namespace AccountErr

struct MailedCode {
    QString email;   // lower-cased
    int usedFor = 0;
    QString code;
    qint64 sentAt = 0;
};

// The mails sent so far, oldest first.
QList<MailedCode> mailedCodes(DevServer& server);
// The newest code mailed to the address (any case; for one purpose when usedFor > 0), or "".
QString lastMailedCode(DevServer& server, const QString& email, int usedFor = 0);
// Whether a device ID is known for the user (signed in there before).
bool isKnownDevice(DevServer& server, const QString& userID, const QString& deviceID);

} // namespace qz::dev
