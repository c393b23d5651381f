#pragma once
// Tokens in the IM server's form: a signed JWT (HS256) whose payload carries "UserID",
// "PlatformID", "exp", "nbf" and "iat", so a client can read the platform out of it. The server also
// keeps every token it issued, so it can tell an unknown token from a kicked one.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace qz::dev {

class Db;

enum class TokenKind {
    Im,       // IM HTTP API, service API, moments, gateway
    Account,  // account API
    Room,     // joining one call's media room as one identity
};

// The result of a token check: errCode 0 and the user, or one of the 150x codes.
struct TokenCheck {
    int errCode = 0;
    QString userID;
    int platformID = 0;
    TokenKind kind = TokenKind::Im;
    qint64 expires = 0;   // ms since the epoch
    QString room;         // a room token's room
    bool ok() const { return errCode == 0; }
};

class Tokens {
public:
    // Default lifetimes: IM tokens 90 days, account tokens 90 days.
    static constexpr qint64 kDefaultTtlMs = 90LL * 24 * 3600 * 1000;

    explicit Tokens(Db& db);

    // A new token; ttlMs < 0 means the default lifetime. Times come from qz::Clock. A new IM token
    // kicks the user's earlier IM tokens of the same platform (one sign-in per platform).
    QString issue(TokenKind kind, const QString& userID, int platformID, qint64 ttlMs = -1);
    // A room token: the identity userID may join room only.
    QString issueRoom(const QString& userID, const QString& room, qint64 ttlMs = -1);
    // Checks signature, kind, times and whether the token is still live:
    // 1507 empty or never issued here, 1503 not a JWT, 1502 bad signature or other kind,
    // 1504 not yet valid, 1501 expired, 1506 kicked.
    TokenCheck check(const QString& token, TokenKind kind) const;
    // Marks every live token of the user (on one platform, of one kind, when given) as kicked;
    // returns how many.
    int revoke(const QString& userID, std::optional<int> platformID = std::nullopt,
               std::optional<TokenKind> kind = std::nullopt);
    // Marks one token as kicked.
    bool revokeToken(const QString& token);
    // The newest IM token issued in this run for the user on the platform ("" when none), live
    // or not: tests take the sign-in an app made as their own.
    QString newestIm(const QString& userID, int platformID) const;

private:
    QByteArray sign(const QByteArray& signingInput) const;
    QString issueWith(TokenKind kind, const QString& userID, int platformID, qint64 ttlMs, const QString& room);

    Db& db_;
    QByteArray secret_;
    QHash<QString, QString> newestIm_;
};

} // namespace qz::dev
