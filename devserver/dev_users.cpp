/*
 * Stores accounts in the users table and answers lookups by ID or e-mail. Every path that takes an
 * e-mail normalizes it first, so the stored form and the searched form agree and the UNIQUE column
 * works without regard to case. Passwords are written only as self-describing PBKDF2 strings made
 * by hashPassword() and are tested by deriving the key again from the parameters in that string.
 * Rejected input is reported by throwing ApiError before anything is written.
 */
#include "dev_users.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "dev_db.h"
#include "dev_server.h"

namespace qz::dev {

namespace {
// The count is written into each hash, so raising it affects new hashes only and older ones still
// verify.
constexpr int kIterations = 20000;

// Must name every column fromRow() reads, since one left out would silently become an empty or
// zero field. password_hash is left out on purpose of lookups, so a User does not carry it.
const QString kColumns = QStringLiteral("user_id, email, nickname, face_url, ex, create_time");

User fromRow(const QVariantMap& r) {
    User u;
    u.userID = r.value(QStringLiteral("user_id")).toString();
    u.email = r.value(QStringLiteral("email")).toString();
    u.nickname = r.value(QStringLiteral("nickname")).toString();
    u.faceURL = r.value(QStringLiteral("face_url")).toString();
    u.ex = r.value(QStringLiteral("ex")).toString();
    u.createTime = r.value(QStringLiteral("create_time")).toLongLong();
    return u;
}

// " ANN " becomes "ann". Rows are written in this form too, which lets a plain SQL equality find
// them.
QString normEmail(const QString& e) { return e.trimmed().toLower(); }
} // namespace

nlohmann::ordered_json User::publicInfo() const {
    return {{"userID", userID.toStdString()},
            {"nickname", nickname.toStdString()},
            {"faceURL", faceURL.toStdString()},
            {"ex", ex.toStdString()},
            {"createTime", createTime}};
}

Users::Users(Db& db) : db_(db) {
    db_.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS users (user_id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
        " password_hash TEXT NOT NULL, nickname TEXT NOT NULL DEFAULT '', face_url TEXT NOT NULL DEFAULT '',"
        " ex TEXT NOT NULL DEFAULT '', create_time INTEGER NOT NULL)"));
}

std::optional<User> Users::byID(const QString& userID) const {
    auto r = db_.row(QStringLiteral("SELECT %1 FROM users WHERE user_id = ?").arg(kColumns), {userID});
    if (!r) return std::nullopt;
    return fromRow(*r);
}

std::optional<User> Users::byEmail(const QString& email) const {
    const QString e = normEmail(email);
    if (e.isEmpty()) return std::nullopt;
    auto r = db_.row(QStringLiteral("SELECT %1 FROM users WHERE email = ?").arg(kColumns), {e});
    if (!r) return std::nullopt;
    return fromRow(*r);
}

// Results follow the order of the input; unknown IDs are skipped and a repeated ID is returned
// again, so positions need not line up with userIDs.
QList<User> Users::byIDs(const QStringList& userIDs) const {
    QList<User> out;
    for (const QString& id : userIDs)
        if (auto u = byID(id)) out.append(*u);
    return out;
}

QList<User> Users::all() const {
    QList<User> out;
    for (const auto& r : db_.rows(QStringLiteral("SELECT %1 FROM users ORDER BY create_time, user_id").arg(kColumns)))
        out.append(fromRow(r));
    return out;
}

User Users::create(const QString& email, const QString& password, const QString& nickname, const QString& userID,
                   const QString& faceURL, const QString& ex) {
    const QString e = normEmail(email);
    if (e.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("email is empty"));
    if (password.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("password is empty"));
    // Tested before the INSERT so that the caller gets a Duplicate error instead of a failed
    // UNIQUE constraint.
    if (byEmail(e)) throw ApiError(Err::Duplicate, {}, QStringLiteral("email already registered"));
    User u;
    u.userID = userID;
    if (u.userID.isEmpty()) {
        do {
            // The upper bound is exclusive, giving 1000000000 to 3999999999, so there are always
            // ten digits. The literals are unsigned because the upper one does not fit a signed
            // 32-bit int.
            u.userID = QString::number(QRandomGenerator::system()->bounded(1000000000u, 4000000000u));
        } while (byID(u.userID));
    } else if (byID(u.userID)) {
        throw ApiError(Err::Duplicate, {}, QStringLiteral("userID already used"));
    }
    u.email = e;
    u.nickname = nickname;
    u.faceURL = faceURL;
    u.ex = ex;
    u.createTime = Clock::now();
    db_.exec(QStringLiteral("INSERT INTO users (user_id, email, password_hash, nickname, face_url, ex, create_time)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {u.userID, u.email, hashPassword(password), u.nickname, u.faceURL, u.ex, u.createTime});
    return u;
}

// An unknown user gives false, the same answer as a wrong password.
bool Users::checkPassword(const QString& userID, const QString& password) const {
    const QVariant stored = db_.scalar(QStringLiteral("SELECT password_hash FROM users WHERE user_id = ?"), {userID});
    if (!stored.isValid()) return false;
    return verifyPassword(password, stored.toString());
}

void Users::setPassword(const QString& userID, const QString& password) {
    if (password.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("password is empty"));
    // For an unknown userID this matches no row and raises no error.
    db_.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE user_id = ?"), {hashPassword(password), userID});
}

void Users::setEmail(const QString& userID, const QString& email) {
    const QString e = normEmail(email);
    if (e.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("email is empty"));
    // A match on the user's own row is allowed, so saving the same address again, perhaps in other
    // letter case, is not a duplicate.
    if (auto other = byEmail(e); other && other->userID != userID)
        throw ApiError(Err::Duplicate, {}, QStringLiteral("email already registered"));
    db_.exec(QStringLiteral("UPDATE users SET email = ? WHERE user_id = ?"), {e, userID});
}

// An absent value leaves its column alone, while a present but empty string clears it. Each given
// field is a separate UPDATE.
void Users::update(const QString& userID, const std::optional<QString>& nickname, const std::optional<QString>& faceURL,
                   const std::optional<QString>& ex) {
    if (nickname) db_.exec(QStringLiteral("UPDATE users SET nickname = ? WHERE user_id = ?"), {*nickname, userID});
    if (faceURL) db_.exec(QStringLiteral("UPDATE users SET face_url = ? WHERE user_id = ?"), {*faceURL, userID});
    if (ex) db_.exec(QStringLiteral("UPDATE users SET ex = ? WHERE user_id = ?"), {*ex, userID});
}

QString Users::hashPassword(const QString& password) {
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 salt bytes exactly; the two numbers must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              kIterations, 32);
    // Standard base64 contains no '$', so verifyPassword() can split the result into exactly four
    // parts.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool Users::verifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Bounds the work a damaged row can demand, and rejects counts that PBKDF2 cannot use.
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // An empty hash must fail here: the derived key would take its length, be empty too, and
    // compare equal to it.
    if (expected.isEmpty()) return false;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              iterations, quint64(expected.size()));
    if (key.size() != expected.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the full length with no early exit, so the time taken does not
    // show where the first mismatch lies.
    for (qsizetype i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ expected[i]);
    return diff == 0;
}

} // namespace qz::dev
