/*
 * Issues, verifies and revokes HS256-signed JWTs backed by a tokens table. Issuing builds the
 * payload, signs it and stores a row under the SHA-256 of the token text; checking validates form,
 * signature, kind and times before it looks that row up, so a token passes only when it is both
 * well signed and recorded here as not kicked. Revoking just sets the kicked flag, which the next
 * check reads. The signing key is loaded or created in the constructor, before anything can be
 * signed.
 */
#include "dev_tokens.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "dev_db.h"

namespace qz::dev {

namespace {
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Fills whole 32-bit words, so n must be a multiple of 4; with n = 10 only 8 bytes would be
// written and the last 2 left uninitialized. The callers here ask for 32 and 12.
QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(out.data()), n / 4);
    return out;
}

// These strings are persisted in the kind column and signed into the payload's "Kind". Changing
// one would make tokens already issued fail the kind test in check() and escape a revoke()
// filtered by kind.
QString kindName(TokenKind k) {
    if (k == TokenKind::Room) return QStringLiteral("room");
    return k == TokenKind::Im ? QStringLiteral("im") : QStringLiteral("account");
}

// Stops at the first character outside the URL-safe alphabet and returns nullopt, where a lenient
// decode would skip it and accept altered text.
std::optional<QByteArray> decodeSegment(const QByteArray& seg) {
    auto r = QByteArray::fromBase64Encoding(seg, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
}

// Constant-time comparison, so a forged signature cannot be found byte by byte.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

Tokens::Tokens(Db& db) : db_(db) {
    db_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)"));
    db_.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS tokens (token_hash TEXT PRIMARY KEY, kind TEXT NOT NULL, user_id TEXT NOT NULL,"
        " platform_id INTEGER NOT NULL, expires INTEGER NOT NULL, kicked INTEGER NOT NULL DEFAULT 0)"));
    db_.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS tokens_user ON tokens (user_id, platform_id)"));
    // The signing key lives with the data, so tokens a client saved survive a restart.
    const QVariant stored = db_.scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'token_secret'"));
    // A missing or short key is replaced by a new one. Tokens signed with the old key then fail
    // with 1502, even though their rows remain.
    if (stored.isValid() && stored.toByteArray().size() >= 32) {
        secret_ = stored.toByteArray();
    } else {
        secret_ = randomBytes(32);
        db_.exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('token_secret', ?)"), {secret_});
    }
}

// Returns the MAC as base64url text, the form it has in the token, so check() can compare it with
// the third segment directly.
QByteArray Tokens::sign(const QByteArray& signingInput) const {
    return QMessageAuthenticationCode::hash(signingInput, secret_, QCryptographicHash::Sha256).toBase64(kB64);
}

QString Tokens::issue(TokenKind kind, const QString& userID, int platformID, qint64 ttlMs) {
    // The server's multi-login rule: one sign-in per platform. A new IM token of a platform kicks
    // the account's earlier ones of that platform; other platforms keep theirs.
    if (kind == TokenKind::Im) revoke(userID, platformID, TokenKind::Im);
    const QString token = issueWith(kind, userID, platformID, ttlMs, QString());
    if (kind == TokenKind::Im) newestIm_.insert(userID + u'#' + QString::number(platformID), token);
    return token;
}

QString Tokens::newestIm(const QString& userID, int platformID) const {
    return newestIm_.value(userID + u'#' + QString::number(platformID));
}

QString Tokens::issueRoom(const QString& userID, const QString& room, qint64 ttlMs) {
    return issueWith(TokenKind::Room, userID, 0, ttlMs, room);
}

QString Tokens::issueWith(TokenKind kind, const QString& userID, int platformID, qint64 ttlMs, const QString& room) {
    const qint64 now = Clock::now();
    // Zero is a real lifetime, giving a token that is expired at once; only a negative value
    // selects the default.
    const qint64 expires = now + (ttlMs < 0 ? kDefaultTtlMs : ttlMs);
    nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    nlohmann::ordered_json payload = {
        {"UserID", userID.toStdString()},
        {"PlatformID", platformID},
        {"Kind", kindName(kind).toStdString()},
        {"exp", expires / 1000},
        {"nbf", now / 1000},
        {"iat", now / 1000},
        {"jti", randomBytes(12).toBase64(kB64).toStdString()},
    };
    if (!room.isEmpty()) payload["Room"] = room.toStdString();
    // The signature covers this exact text, so check() signs the received segments again instead
    // of re-serializing the JSON.
    const QByteArray input = QByteArray::fromStdString(header.dump()).toBase64(kB64) + '.' +
                             QByteArray::fromStdString(payload.dump()).toBase64(kB64);
    const QByteArray token = input + '.' + sign(input);
    // The table gets only the hash, so a token's text cannot be read back from it. The kicked
    // column is left to its default of 0.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
    db_.exec(QStringLiteral("INSERT INTO tokens (token_hash, kind, user_id, platform_id, expires) VALUES (?, ?, ?, ?, ?)"),
             {hash, kindName(kind), userID, platformID, expires});
    return QString::fromLatin1(token);
}

TokenCheck Tokens::check(const QString& tokenText, TokenKind kind) const {
    TokenCheck out;
    out.kind = kind;
    // revokeToken() trims in the same way; both must hash the same bytes to find the same row.
    const QByteArray token = tokenText.trimmed().toLatin1();
    if (token.isEmpty()) {
        out.errCode = 1507;
        return out;
    }
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        out.errCode = 1503;
        return out;
    }
    const auto payloadBytes = decodeSegment(parts[1]);
    if (!payloadBytes || !decodeSegment(parts[2])) {
        out.errCode = 1503;
        return out;
    }
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so ends
    // as 1503 below.
    const auto payload = nlohmann::ordered_json::parse(payloadBytes->toStdString(), nullptr, false);
    if (!payload.is_object() || !payload.contains("UserID") || !payload["UserID"].is_string() ||
        !payload.contains("PlatformID") || !payload["PlatformID"].is_number_integer() ||
        !payload.contains("exp") || !payload["exp"].is_number_integer()) {
        out.errCode = 1503;
        return out;
    }
    if (!sameBytes(sign(parts[0] + '.' + parts[1]), parts[2])) {
        out.errCode = 1502;
        return out;
    }
    // A payload without "Kind" yields an empty string, which matches no kind.
    if (QString::fromStdString(payload.value("Kind", std::string())) != kindName(kind)) {
        out.errCode = 1502;
        return out;
    }
    const qint64 nowSec = Clock::now() / 1000;
    const qint64 nbf = payload.contains("nbf") && payload["nbf"].is_number_integer() ? payload["nbf"].get<qint64>() : 0;
    if (nbf > nowSec + 1) {  // a second of slack for times truncated to seconds
        out.errCode = 1504;
        return out;
    }
    const qint64 exp = payload["exp"].get<qint64>();
    // exp is cut to whole seconds, so a token can end up to 999 ms early: issued at 10500 ms for
    // 1000 ms it has exp 11 and is refused from 11000 ms on.
    if (nowSec >= exp) {
        out.errCode = 1501;
        return out;
    }
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
    const auto row = db_.row(QStringLiteral("SELECT kicked FROM tokens WHERE token_hash = ?"), {hash});
    if (!row) {
        out.errCode = 1507;
        return out;
    }
    if (row->value(QStringLiteral("kicked")).toInt() != 0) {
        out.errCode = 1506;
        return out;
    }
    out.userID = QString::fromStdString(payload["UserID"].get<std::string>());
    out.platformID = payload["PlatformID"].get<int>();
    out.expires = exp * 1000;
    if (payload.contains("Room") && payload["Room"].is_string()) out.room = QString::fromStdString(payload["Room"].get<std::string>());
    return out;
}

// Each filter adds its clause and its parameter together, which keeps the placeholders and values
// in step. Rows already kicked are excluded, so the count covers only tokens this call ended.
int Tokens::revoke(const QString& userID, std::optional<int> platformID, std::optional<TokenKind> kind) {
    QString sql = QStringLiteral("UPDATE tokens SET kicked = 1 WHERE user_id = ? AND kicked = 0");
    QVariantList params{userID};
    if (platformID) {
        sql += QStringLiteral(" AND platform_id = ?");
        params << *platformID;
    }
    if (kind) {
        sql += QStringLiteral(" AND kind = ?");
        params << kindName(*kind);
    }
    return db_.exec(sql, params).numRowsAffected();
}

// Rows already kicked are not excluded here, so a repeated call still matches the row; false means
// the token has no row.
bool Tokens::revokeToken(const QString& token) {
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(token.trimmed().toLatin1(), QCryptographicHash::Sha256).toHex());
    return db_.exec(QStringLiteral("UPDATE tokens SET kicked = 1 WHERE token_hash = ?"), {hash}).numRowsAffected() > 0;
}

} // namespace qz::dev
