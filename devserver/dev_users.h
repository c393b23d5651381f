#pragma once
// The backend's accounts: one row per user with a salted PBKDF2 password hash. The account, IM and
// other modules look users up here; each keeps its own tables for everything else.

#include <QString>
#include <QStringList>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace qz::dev {

class Db;

struct User {
    QString userID;
    QString email;        // lower-cased
    QString nickname;
    QString faceURL;
    QString ex;
    qint64 createTime = 0;  // ms since the epoch

    // {userID, nickname, faceURL, ex, createTime} as the IM server shows a user (no e-mail).
    nlohmann::ordered_json publicInfo() const;
};

class Users {
public:
    explicit Users(Db& db);

    std::optional<User> byID(const QString& userID) const;
    // The e-mail is trimmed and compared without letter case.
    std::optional<User> byEmail(const QString& email) const;
    QList<User> byIDs(const QStringList& userIDs) const;
    QList<User> all() const;

    // Creates a user; an empty userID gets a fresh 10-digit one. Throws ApiError 1003 when the
    // e-mail or ID is taken, 1001 when the e-mail or password is empty.
    User create(const QString& email, const QString& password, const QString& nickname,
                const QString& userID = {}, const QString& faceURL = {}, const QString& ex = {});
    bool checkPassword(const QString& userID, const QString& password) const;
    void setPassword(const QString& userID, const QString& password);
    void setEmail(const QString& userID, const QString& email);  // 1003 when taken
    // Changes nickname, faceURL and ex where given.
    void update(const QString& userID, const std::optional<QString>& nickname,
                const std::optional<QString>& faceURL = std::nullopt, const std::optional<QString>& ex = std::nullopt);

    // "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>"
    static QString hashPassword(const QString& password);
    static bool verifyPassword(const QString& password, const QString& stored);

private:
    Db& db_;
};

} // namespace qz::dev
