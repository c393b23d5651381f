#include "prefs_store.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "json_util.h"

namespace qz {

namespace {

// Type tags of the one table; stable, they are stored.
enum Kind { kBool = 1, kInt = 2, kDouble = 3, kText = 4, kList = 5 };

std::unique_ptr<PrefsStore>& sharedStore() {
    static std::unique_ptr<PrefsStore> s;
    return s;
}

std::pair<int, QString> encode(const PrefValue& v) {
    switch (v.index()) {
    case 0: return {kBool, std::get<bool>(v) ? QStringLiteral("1") : QStringLiteral("0")};
    case 1: return {kInt, QString::number(std::get<qint64>(v))};
    case 2: return {kDouble, QString::number(std::get<double>(v), 'g', 17)};
    case 3: return {kText, std::get<QString>(v)};
    default: {
        Json arr = Json::array();
        for (const QString& s : std::get<QStringList>(v)) arr.push_back(s.toStdString());
        return {kList, toJsonText(arr)};
    }
    }
}

std::optional<PrefValue> decode(int kind, const QString& text) {
    switch (kind) {
    case kBool: return PrefValue(text == QLatin1String("1"));
    case kInt: {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        return ok ? std::optional<PrefValue>(n) : std::nullopt;
    }
    case kDouble: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? std::optional<PrefValue>(d) : std::nullopt;
    }
    case kText: return PrefValue(text);
    case kList: {
        const auto j = parseJson(text);
        if (!j || !j->is_array()) return std::nullopt;
        QStringList list;
        for (const auto& e : *j)
            if (e.is_string()) list << QString::fromStdString(e.get<std::string>());
        return PrefValue(list);
    }
    default: return std::nullopt;
    }
}

QString sqlError(const QString& what, const QSqlError& e) { return what + QStringLiteral(": ") + e.text(); }

} // namespace

PrefsStore::PrefsStore(const QString& path, int busyTimeoutMs) : path_(path) {
    connection_ = QStringLiteral("qz-prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    if (!db.open()) {
        const QString err = sqlError(QStringLiteral("cannot open the preferences store"), db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw PrefsError(err);
    }
    QSqlQuery q(db);
    // WAL keeps readers of the file consistent while a write is under way; FULL makes every
    // committed write survive a power cut.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(qMax(0, busyTimeoutMs)));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)"))) {
        const QString err = sqlError(QStringLiteral("cannot create the preferences table"), q.lastError());
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw PrefsError(err);
    }
    load();
}

PrefsStore::~PrefsStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

void PrefsStore::load() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT key, kind, value FROM prefs")))
        throw PrefsError(sqlError(QStringLiteral("cannot read the preferences store"), q.lastError()));
    while (q.next()) {
        // A row of an unknown kind (written by a later version) is left in the file untouched.
        if (auto v = decode(q.value(1).toInt(), q.value(2).toString())) values_.insert(q.value(0).toString(), *v);
    }
}

PrefsStore& PrefsStore::instance() {
    auto& s = sharedStore();
    if (!s) {
        s = std::make_unique<PrefsStore>(defaultPath());
        // The SQL driver dies with the application object; a store left to the exit handlers
        // would close on freed driver state.
        static bool hooked = false;
        if (!hooked && QCoreApplication::instance()) {
            qAddPostRoutine([] { sharedStore().reset(); });
            hooked = true;
        }
    }
    return *s;
}

void PrefsStore::setInstance(std::unique_ptr<PrefsStore> store) { sharedStore() = std::move(store); }

QString PrefsStore::defaultPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share/Mivora");
    return QDir(dir).filePath(QStringLiteral("prefs.sqlite"));
}

std::optional<PrefValue> PrefsStore::value(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> PrefsStore::getString(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<QString>(*it)) return std::nullopt;
    return std::get<QString>(*it);
}

std::optional<QStringList> PrefsStore::getStringList(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<QStringList>(*it)) return std::nullopt;
    return std::get<QStringList>(*it);
}

std::optional<qint64> PrefsStore::getInt(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<qint64>(*it)) return std::nullopt;
    return std::get<qint64>(*it);
}

std::optional<double> PrefsStore::getDouble(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    if (std::holds_alternative<double>(*it)) return std::get<double>(*it);
    if (std::holds_alternative<qint64>(*it)) return double(std::get<qint64>(*it));
    return std::nullopt;
}

std::optional<bool> PrefsStore::getBool(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<bool>(*it)) return std::nullopt;
    return std::get<bool>(*it);
}

void PrefsStore::set(const QString& key, const PrefValue& v) { apply({{key, v}}); }

void PrefsStore::removeKeys(const QStringList& keys) {
    QList<std::pair<QString, std::optional<PrefValue>>> changes;
    for (const QString& k : keys) changes.append({k, std::nullopt});
    apply(changes);
}

void PrefsStore::apply(const QList<std::pair<QString, std::optional<PrefValue>>>& changes) {
    if (changes.isEmpty()) return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) throw PrefsError(QStringLiteral("the preferences store is closed"));
    if (!db.transaction()) throw PrefsError(sqlError(QStringLiteral("cannot start a write"), db.lastError()));
    QSqlQuery put(db), del(db);
    put.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)"));
    del.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    for (const auto& [key, value] : changes) {
        bool ok;
        if (value) {
            const auto [kind, text] = encode(*value);
            put.bindValue(0, key);
            put.bindValue(1, kind);
            put.bindValue(2, text);
            ok = put.exec();
            if (!ok) {
                const QString err = sqlError(QStringLiteral("cannot write ") + key, put.lastError());
                db.rollback();
                throw PrefsError(err);
            }
        } else {
            del.bindValue(0, key);
            ok = del.exec();
            if (!ok) {
                const QString err = sqlError(QStringLiteral("cannot remove ") + key, del.lastError());
                db.rollback();
                throw PrefsError(err);
            }
        }
    }
    if (!db.commit()) {
        const QString err = sqlError(QStringLiteral("cannot commit a write"), db.lastError());
        db.rollback();
        throw PrefsError(err);
    }
    for (const auto& [key, value] : changes) {
        if (value)
            values_.insert(key, *value);
        else
            values_.remove(key);
    }
}

} // namespace qz
