#include "prefs_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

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

QString columnText(sqlite3_stmt* st, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, column)) : QString();
}

void bindText(sqlite3_stmt* st, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

PrefsStore::PrefsStore(const QString& path, int busyTimeoutMs) : path_(path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        const QString err = QStringLiteral("cannot open the preferences store: ") +
                            (db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(opened)));
        close();
        throw PrefsError(err);
    }
    sqlite3_busy_timeout(db_, qMax(0, busyTimeoutMs));
    // WAL keeps readers of the file consistent while a write is under way; FULL makes every
    // committed write survive a power cut.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    try {
        if (sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot create the preferences table"));
        if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)", -1, &put_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?", -1, &del_, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot prepare the preferences writes"));
        load();
    } catch (...) {
        close();
        throw;
    }
}

PrefsStore::~PrefsStore() { close(); }

void PrefsStore::close() {
    sqlite3_finalize(put_);
    sqlite3_finalize(del_);
    put_ = del_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void PrefsStore::fail(const QString& what) const {
    throw PrefsError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_)));
}

void PrefsStore::load() {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &q, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot read the preferences store"));
    int step;
    while ((step = sqlite3_step(q)) == SQLITE_ROW) {
        // A row of an unknown kind (written by a later version) is left in the file untouched.
        if (auto v = decode(sqlite3_column_int(q, 1), columnText(q, 2))) values_.insert(columnText(q, 0), *v);
    }
    sqlite3_finalize(q);
    if (step != SQLITE_DONE) fail(QStringLiteral("cannot read the preferences store"));
}

PrefsStore& PrefsStore::instance() {
    auto& s = sharedStore();
    if (!s) {
        s = std::make_unique<PrefsStore>(defaultPath());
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
    if (!db_) throw PrefsError(QStringLiteral("the preferences store is closed"));
    // IMMEDIATE takes the write lock at the start, waiting out another writer within the busy
    // time-out, instead of failing half-way when a read has to become a write.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot start a write"));
    const auto undo = [this](const QString& what) {
        const QString err = what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw PrefsError(err);
    };
    for (const auto& [key, value] : changes) {
        sqlite3_stmt* st = value ? put_ : del_;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        bindText(st, 1, key);
        if (value) {
            const auto [kind, text] = encode(*value);
            sqlite3_bind_int(st, 2, kind);
            bindText(st, 3, text);
        }
        const int done = sqlite3_step(st);
        sqlite3_reset(st);
        if (done != SQLITE_DONE) undo((value ? QStringLiteral("cannot write ") : QStringLiteral("cannot remove ")) + key);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) undo(QStringLiteral("cannot commit a write"));
    for (const auto& [key, value] : changes) {
        if (value)
            values_.insert(key, *value);
        else
            values_.remove(key);
    }
}

} // namespace qz
