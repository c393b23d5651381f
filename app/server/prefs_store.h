#pragma once
// The key-value preferences store: one SQLite table in WAL mode, reads from an in-memory map.
// A change takes effect in the map at once and is handed to one writer thread, which writes the
// newest value of each key, every batch in one transaction: a large value (the chats box) costs the
// caller nothing, and a slow disk never stalls the UI. A write that fails is logged, reported to the
// failure hook and kept pending: the next change (or a flush) writes it again, so the file holds
// either the old or the new value of a key, never a part of one.
// It talks to SQLite directly: the store is read before the first page is shown, and going
// through Qt's SQL module would load and bind its driver plugin on the way.

#include <QByteArrayList>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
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
    // How long quitting or closing waits for the writer at most.
    static constexpr int kFlushWaitMs = 5000;

    // Opens (or creates) the store at path; throws PrefsError when it cannot.
    // busyTimeoutMs: how long a write waits for another connection's lock before it fails.
    explicit PrefsStore(const QString& path, int busyTimeoutMs = 3000);
    // Writes what is pending (waiting at most kFlushWaitMs), then closes.
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The process-wide store, opened on first use in the app's data folder ("prefs.sqlite").
    static PrefsStore& instance();
    // Tests: use this store from now on (nullptr: the next instance() opens the default one again).
    static void setInstance(std::unique_ptr<PrefsStore> store);
    // The process-wide store when it is open, else null (nothing is opened by asking).
    static PrefsStore* openInstance();
    static QString defaultPath();

    QString path() const { return path_; }
    bool contains(const QString& key) const {
        return values_.contains(key) || parts_.contains(key) || deferred_.contains(key);
    }
    QStringList keys() const;
    std::optional<PrefValue> value(const QString& key) const;

    // Typed reads: nullopt when the key is missing or holds another type. An integer reads as a
    // real number too.
    std::optional<QString> getString(const QString& key) const;
    // A text value as its UTF-8 bytes: a large text read from the file or handed over in parts is
    // kept as bytes, so its reader gets them without a round trip through UTF-16.
    std::optional<QByteArray> getUtf8(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    // A text value as it is held, without joining or converting it: the pieces given to
    // setTextParts (packed ones as given), or else the text. For large values read off the caller's thread.
    struct HeldText {
        QString text;
        QByteArrayList utf8Parts;
    };
    std::optional<HeldText> heldText(const QString& key) const;
    // The UTF-8 bytes of a text value as a job for another thread: a large text still being read
    // from the file is waited for where the job runs, not here. The job may outlive the store.
    std::function<std::optional<QByteArray>()> utf8Job(const QString& key) const;

    void setString(const QString& key, const QString& v) { set(key, v); }
    void setStringList(const QString& key, const QStringList& v) { set(key, v); }
    void setInt(const QString& key, qint64 v) { set(key, v); }
    void setDouble(const QString& key, double v) { set(key, v); }
    void setBool(const QString& key, bool v) { set(key, v); }
    void set(const QString& key, const PrefValue& v);
    void remove(const QString& key) { removeKeys({key}); }
    // Removes several keys in one transaction.
    void removeKeys(const QStringList& keys);
    // Several values and removals, written in one transaction.
    void apply(const QList<std::pair<QString, std::optional<PrefValue>>>& changes);
    // A text value given as UTF-8 pieces that the writer joins: the owner of a large text keeps
    // the pieces that did not change, and neither the joining nor the conversion happens on the
    // caller's thread. It reads back as the joined text.
    void setTextParts(const QString& key, const QByteArrayList& utf8Parts);
    // Pieces that join to exactly the bytes a large text was read with, kept for its reads in
    // place of those bytes and not written: its owner holds the pieces anyway (packed ones are a
    // fraction of the size). Ignored once the value was set after it was read.
    void holdTextParts(const QString& key, const QByteArrayList& utf8Parts);
    // A piece for setTextParts that its owner keeps packed (deflated) while it waits for the next
    // write; the store unpacks it wherever the value is joined or written. It begins with a NUL
    // byte, which no piece of text does.
    static QByteArray packedPart(QByteArrayView utf8);
    // The pieces joined, packed ones unpacked.
    static QByteArray joinedParts(const QByteArrayList& parts);

    // Waits until everything handed over so far is written or has failed once more, at most
    // timeoutMs; true when nothing is left pending.
    bool flush(int timeoutMs = kFlushWaitMs);
    // Whether some change has not reached the file yet.
    bool pending() const;
    // The error of the last failed write; empty once a write succeeded after it.
    QString lastError() const;

    // Called on the thread that opened the store after a write failed, with the keys it left
    // pending and the error. One hook for the process; it outlives the stores.
    using FailureHook = std::function<void(const QStringList& keys, const QString& error)>;
    static void setFailureHook(FailureHook hook);

    // Tests: every write fails while on (a full disk or a held lock, on demand).
    void setFailingForTesting(bool on);
    // Tests: transactions committed so far, and how many of them ran on the thread that opened
    // the store (the writer's thread is another).
    qint64 commitsForTesting() const;
    qint64 commitsOnOwnerThreadForTesting() const;

private:
    struct PendingChange;
    struct Writer;
    struct LargeTexts;
    void writeLoop();
    // One transaction; the error, or "" when it committed.
    QString writeBatch(const QHash<QString, PendingChange>& batch);
    void load();
    static void readLargeTexts(QString path, QStringList keys, std::shared_ptr<LargeTexts> texts);
    // Takes a large text the reader has read into parts_ (waiting for it if need be).
    void settle(const QString& key) const;
    void dropDeferred(const QString& key);
    void close();
    // Fills the large value of the row just written from its pieces (writer thread); the error,
    // or "" when every piece went in.
    QString writeInPlace(qint64 rowid, const QByteArrayList& parts);
    void hand(QList<std::pair<QString, std::optional<PrefValue>>> changes, const QString& partsKey, QByteArrayList parts);
    [[noreturn]] void fail(const QString& what) const;

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
    QHash<QString, PrefValue> values_;
    mutable QHash<QString, QByteArrayList> parts_;
    // Large texts whose parts_ are the bytes read from the file, not set since.
    mutable QSet<QString> asRead_;
    // Large texts found by the first read and still being read by the reader thread: their bytes
    // are most of the file, and the first page needs none of them.
    mutable QSet<QString> deferred_;
    std::shared_ptr<LargeTexts> largeTexts_;
    std::unique_ptr<Writer> writer_;
};

} // namespace qz
