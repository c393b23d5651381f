#pragma once
// The key-value preferences store: one SQLite table in WAL mode, every write one transaction, reads
// from an in-memory map. A write that fails throws PrefsError and leaves the map as it was.
// It talks to SQLite directly: the store is read before the first page is shown, and going
// through Qt's SQL module would load and bind its driver plugin on the way.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace qz {

class PrefsError : public std::exception {
public:
    explicit PrefsError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

using PrefValue = std::variant<bool, qint64, double, QString, QStringList>;

class PrefsStore {
public:
    // Opens (or creates) the store at path; throws PrefsError when it cannot.
    // busyTimeoutMs: how long a write waits for another connection's lock before it fails.
    explicit PrefsStore(const QString& path, int busyTimeoutMs = 3000);
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The process-wide store, opened on first use in the app's data folder ("prefs.sqlite").
    static PrefsStore& instance();
    // Tests: use this store from now on (nullptr: the next instance() opens the default one again).
    static void setInstance(std::unique_ptr<PrefsStore> store);
    static QString defaultPath();

    QString path() const { return path_; }
    bool contains(const QString& key) const { return values_.contains(key); }
    QStringList keys() const { return values_.keys(); }
    std::optional<PrefValue> value(const QString& key) const;

    // Typed reads: nullopt when the key is missing or holds another type. An integer reads as a
    // real number too.
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    void setString(const QString& key, const QString& v) { set(key, v); }
    void setStringList(const QString& key, const QStringList& v) { set(key, v); }
    void setInt(const QString& key, qint64 v) { set(key, v); }
    void setDouble(const QString& key, double v) { set(key, v); }
    void setBool(const QString& key, bool v) { set(key, v); }
    void set(const QString& key, const PrefValue& v);
    void remove(const QString& key) { removeKeys({key}); }
    // Removes several keys in one transaction.
    void removeKeys(const QStringList& keys);
    // Writes several values and removals in one transaction.
    void apply(const QList<std::pair<QString, std::optional<PrefValue>>>& changes);

private:
    void load();
    void close();
    [[noreturn]] void fail(const QString& what) const;

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
    QHash<QString, PrefValue> values_;
};

} // namespace qz
