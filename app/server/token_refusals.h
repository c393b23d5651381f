#pragma once
// Tokens the servers refused for good, and the accounts that have to be signed in again by hand.
//
// A token the IM server refuses as kicked (the account signed in again on this platform somewhere
// else) or expired never works again: every request sent with it is refused and every dial of the
// gateway ends at the handshake. The first refusal is noted here, once, and from then on the
// clients of this layer refuse the token themselves, without a request.
//
// An expired token is renewed with the saved password, as a start does. A kicked one is not: a
// silent sign-in would take the account back from the computer that has it now (which then takes it
// back...), so such an account is marked as waiting for the user's own sign-in, and the mark is
// kept with the saved account (LocalStore), so a restart keeps it too.
//
// The gateway's kick frame puts its token in question: the link's next dial tells why, and
// requests with that token wait for its answer instead of each asking the server.
//
// One process-wide registry; tests reset it.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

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

    // The server's kick frame was heard for the token: until answered (or refused), requests with
    // it wait (settled) and only the gateway's next dial asks the server.
    static void question(const QString& token);
    // The question has its answer: the token worked, or nothing was learnt (the dial got no answer).
    static void answered(const QString& token);
    static bool inQuestion(const QString& token);
    // Returns once the token is not in question (at once for most tokens).
    static QCoro::Task<void> settled(QString token);

    // Accounts (by e-mail, any case) that have to be signed in again by the user. A kicked one is
    // also kept marked with the saved account (LocalStore::markSignInNeeded, started here), and
    // reads as kicked while that mark is stored.
    static void markSignInNeeded(const QString& email, TokenEnd end);
    static TokenEnd signInNeeded(const QString& email);
    // A sign-in of the account succeeded: it is live again. (The stored mark goes with the next
    // LocalStore::saveAccount of the account, which the user's sign-in makes.)
    static void signedIn(const QString& email);

    // Renewals of an account's expired token with its saved password (the home's and the
    // background inboxes'): at most one a minute per account, so that a server handing out tokens
    // that expire at once cannot keep the app signing in. Any other sign-in (a start, a switch)
    // is no renewal: a token that expires soon after one is renewed as a restart would.
    static constexpr qint64 kRenewSpacingMs = 60000;
    // How long until the account (any case) may be renewed again; 0: now.
    static qint64 renewalWait(const QString& email);
    static void noteRenewal(const QString& email);

Q_SIGNALS:
    void refused(const QString& token, qz::TokenEnd end);
    // An account entered or left the list of those needing a sign-in.
    void signInNeededChanged();
    // A token left question (answered or refused).
    void questionEnded(const QString& token);

private:
    TokenRefusals() = default;
    QHash<QString, TokenEnd> tokens_;
    QHash<QString, TokenEnd> accounts_;
    QSet<QString> questioned_;
    QHash<QString, qint64> renewedAt_;
};

} // namespace qz

Q_DECLARE_METATYPE(qz::TokenEnd)
