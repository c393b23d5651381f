#pragma once
// Tokens the servers refused for good, and the accounts that have to be signed in again by hand.
//
// A token the IM server refuses as kicked (the account signed in again on this platform somewhere
// else) or expired never works again: every request sent with it is refused and every dial of the
// gateway ends at the handshake. The first refusal is noted here, once, and from then on the
// clients of this layer refuse the token themselves, without a request. The screen of that
// account ends its session; a background inbox stops. A silent sign-in with the saved password
// would take the account back from the device that has it now (which then takes it back...), so
// such an account waits for the user's own sign-in.
//
// One process-wide registry; tests reset it.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "json_util.h"

namespace qz {

enum class TokenEnd {
    none,
    kicked,   // 1506: signed in on another device of the same kind
    expired,  // 1501
};

class TokenRefusals : public QObject {
    Q_OBJECT
public:
    static constexpr int kExpiredCode = 1501;
    static constexpr int kKickedCode = 1506;

    static TokenRefusals& instance();
    static void resetForTesting();

    // The end a server's error code or error name means; none for any other error.
    static TokenEnd endOf(int errCode, const QString& errName);
    // The end a reply envelope ({errCode, errMsg}) or a gateway frame says; none for success and
    // any other error.
    static TokenEnd endOfReply(const Json& reply);
    // The user's text for an end ("" for none).
    static QString text(TokenEnd end);

    // Notes the server's refusal of a token; told once per token (refused()).
    static void note(const QString& token, TokenEnd end);
    // none while the token was never refused.
    static TokenEnd of(const QString& token);
    // Throws ChatApiException with the end's text when the token was refused: a client calls it
    // before it sends anything with the token.
    static void requireLive(const QString& token);
    // Notes the refusal a reply envelope says, if any (the caller goes on to fail as it does).
    static void noteReply(const QString& token, const Json& reply);

    // Accounts (by e-mail, any case) that have to be signed in again by the user.
    static void markSignInNeeded(const QString& email, TokenEnd end);
    static TokenEnd signInNeeded(const QString& email);
    // A sign-in of the account succeeded: it is live again.
    static void signedIn(const QString& email);

Q_SIGNALS:
    void refused(const QString& token, qz::TokenEnd end);
    // An account entered or left the list of those needing a sign-in.
    void signInNeededChanged();

private:
    TokenRefusals() = default;
    QHash<QString, TokenEnd> tokens_;
    QHash<QString, TokenEnd> accounts_;
};

} // namespace qz

Q_DECLARE_METATYPE(qz::TokenEnd)
