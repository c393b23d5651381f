/*
 * Wraps one SQLite connection behind a few query helpers. exec prepares, binds and runs a
 * statement, and rows, row, scalar and hasTable go through it, so binding and error handling sit
 * in one place. The connection is looked up by name when needed instead of being kept as an
 * object. transaction groups such calls and uses depth_ to tell the outermost level from nested
 * ones. Failed statements, opens and commits surface as DbError.
 */
#include "dev_db.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

namespace qz::dev {

namespace {
QAtomicInt connectionCounter;
}

Db::Db(const QString& path) {
    // Qt keeps connections by name for the whole process, so each Db takes a fresh number; reusing
    // a name would replace the other instance's connection.
    connection_ = QStringLiteral("qz-devserver-%1").arg(connectionCounter.fetchAndAddOrdered(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    const bool memory = path.isEmpty() || path == QLatin1String(":memory:");
    if (!memory) QDir().mkpath(QFileInfo(path).absolutePath());
    db.setDatabaseName(memory ? QStringLiteral(":memory:") : path);
    if (!db.open()) throw DbError("cannot open database: " + db.lastError().text().toStdString());
    // SQLite keeps this setting per connection and normally starts with it off, so it has to be
    // sent after each open.
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!memory) {
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
}

Db::~Db() {
    {
        // The inner scope destroys this handle before removeDatabase runs; Qt warns that a
        // connection is still in use when a copy of it is alive.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool Db::isOpen() const { return QSqlDatabase::database(connection_, false).isOpen(); }

QSqlDatabase Db::handle() const { return QSqlDatabase::database(connection_, false); }

QSqlQuery Db::exec(const QString& sql, const QVariantList& params) {
    QSqlQuery q(handle());
    if (!q.prepare(sql)) throw DbError(("prepare failed: " + q.lastError().text() + " in " + sql).toStdString());
    for (const QVariant& v : params) {
        // A null QString would be stored as NULL; callers mean the empty text (use QVariant() for NULL).
        if (v.typeId() == QMetaType::QString && v.toString().isNull()) q.addBindValue(QStringLiteral(""));
        else q.addBindValue(v);
    }
    if (!q.exec()) throw DbError(("query failed: " + q.lastError().text() + " in " + sql).toStdString());
    return q;
}

QList<QVariantMap> Db::rows(const QString& sql, const QVariantList& params) {
    QSqlQuery q = exec(sql, params);
    QList<QVariantMap> out;
    while (q.next()) {
        const QSqlRecord rec = q.record();
        QVariantMap m;
        // Columns are keyed by name, so two result columns of the same name collapse into the
        // later one; joins need aliases.
        for (int i = 0; i < rec.count(); ++i) m.insert(rec.fieldName(i), q.value(i));
        out.append(m);
    }
    return out;
}

std::optional<QVariantMap> Db::row(const QString& sql, const QVariantList& params) {
    QSqlQuery q = exec(sql, params);
    if (!q.next()) return std::nullopt;
    const QSqlRecord rec = q.record();
    QVariantMap m;
    for (int i = 0; i < rec.count(); ++i) m.insert(rec.fieldName(i), q.value(i));
    return m;
}

QVariant Db::scalar(const QString& sql, const QVariantList& params) {
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

void Db::transaction(const std::function<void()>& fn) {
    // A nested call only counts its depth and lets exceptions pass. There is no savepoint, so
    // undoing happens at the outermost level, and only if the exception reaches it.
    if (depth_ > 0) {
        ++depth_;
        try {
            fn();
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        return;
    }
    QSqlDatabase db = handle();
    if (!db.transaction()) throw DbError("cannot begin transaction: " + db.lastError().text().toStdString());
    depth_ = 1;
    try {
        fn();
    } catch (...) {
        // The depth is cleared before the rollback, so the next call begins a real transaction
        // instead of joining one that has ended.
        depth_ = 0;
        db.rollback();
        throw;
    }
    depth_ = 0;
    if (!db.commit()) {
        const QString err = db.lastError().text();
        db.rollback();
        throw DbError("commit failed: " + err.toStdString());
    }
}

bool Db::hasTable(const QString& name) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {name}).toInt() > 0;
}

} // namespace qz::dev
