#pragma once
// The backend's SQLite database: one connection per server instance, and parameterised queries
// only (values are bound, never pasted into SQL text).

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qz::dev {

// A statement that failed; the server answers it with error 500 and stays up.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Db {
public:
    // path: a file (created with its folder when missing), or empty / ":memory:" for memory.
    explicit Db(const QString& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool isOpen() const;
    QSqlDatabase handle() const;

    // Runs one statement with "?" placeholders bound in order; throws DbError on failure. A null
    // QString is bound as the empty text; pass QVariant() for SQL NULL.
    QSqlQuery exec(const QString& sql, const QVariantList& params = {});
    // All rows as maps of column name to value.
    QList<QVariantMap> rows(const QString& sql, const QVariantList& params = {});
    // The first row, or none.
    std::optional<QVariantMap> row(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs fn in one transaction: committed when fn returns, rolled back when it throws (the
    // exception goes on). Nested calls join the outer transaction.
    void transaction(const std::function<void()>& fn);
    // Whether a table exists.
    bool hasTable(const QString& name);

private:
    QString connection_;
    int depth_ = 0;
};

} // namespace qz::dev
