#include "prefs_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <thread>

#include "json_util.h"
#include "prefs_parts.h"

namespace qz {

using namespace prefs_parts;

namespace {

// Type tags of the one table; stable, they are stored.
enum Kind { kBool = 1, kInt = 2, kDouble = 3, kText = 4, kList = 5 };
constexpr int kBytesKeptAsParts = 64 * 1024;

std::unique_ptr<PrefsStore>& sharedStore() {
    static std::unique_ptr<PrefsStore> s;
    return s;
}

PrefsStore::FailureHook& failureHook() {
    static auto* hook = new PrefsStore::FailureHook;
    return *hook;
}

// The stores open in this process. A store opened on a file another one still writes first lets
// that one finish, so it reads what was handed over before it (a test's "restart", a reopen).
// Never destroyed: the process-wide store is destroyed at exit, after statics made later than it.
QList<PrefsStore*>& liveStores() {
    static auto* stores = new QList<PrefsStore*>;
    return *stores;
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

// The bytes must outlive the statement's step.
void bindUtf8(sqlite3_stmt* st, int index, const QByteArray& utf8) {
    sqlite3_bind_text64(st, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
}

void bindText(sqlite3_stmt* st, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

constexpr auto kBadPiece = "a packed piece does not unpack";

} // namespace

// The writer thread and what it has still to write. Values handed over replace the pending value of
// their key; a batch is everything pending when the writer wakes, so the values of one apply are
// always written in the same transaction.
struct PrefsStore::PendingChange {
    std::optional<PrefValue> value;  // none: remove the key (unless parts)
    QByteArrayList parts;
    bool isParts = false;
};

struct PrefsStore::Writer {
    using Change = PendingChange;
    std::mutex m;
    std::condition_variable wake, idle;
    QHash<QString, Change> pending;
    bool wanted = false;
    bool busy = false;
    bool stop = false;
    quint64 attempts = 0;
    QString lastError;
    std::atomic<bool> failing{false};
    std::atomic<qint64> commits{0};
    std::atomic<qint64> ownerCommits{0};
    std::thread::id owner;
    // Lives on the thread that opened the store: failures are reported there.
    std::unique_ptr<QObject> notifier;
    std::thread thread;
};

// The large texts of the file, read by a thread of their own on a connection of their own while the
// start goes on. A key read shows in `read` (none when it could not be read); a key changed before
// it was read is unwanted and its bytes are not kept.
struct PrefsStore::LargeTexts {
    std::mutex m;
    std::condition_variable ready;
    QHash<QString, std::optional<QByteArray>> read;
    QSet<QString> unwanted;
    std::thread thread;
};

namespace {

std::optional<QByteArray> readLargeText(sqlite3* db, sqlite3_stmt* rowOf, const QString& key) {
    sqlite3_reset(rowOf);
    const QByteArray k = key.toUtf8();
    bindUtf8(rowOf, 1, k);
    if (sqlite3_step(rowOf) != SQLITE_ROW) return std::nullopt;
    const sqlite3_int64 row = sqlite3_column_int64(rowOf, 0);
    sqlite3_reset(rowOf);
    sqlite3_blob* blob = nullptr;
    std::optional<QByteArray> out;
    // Straight into the one buffer the store keeps: no copy in between.
    if (sqlite3_blob_open(db, "main", "prefs", "value", row, 0, &blob) == SQLITE_OK) {
        const int size = sqlite3_blob_bytes(blob);
        QByteArray utf8(size, Qt::Uninitialized);
        if (sqlite3_blob_read(blob, utf8.data(), size, 0) == SQLITE_OK) out = std::move(utf8);
    }
    sqlite3_blob_close(blob);
    return out;
}

} // namespace

void PrefsStore::readLargeTexts(QString path, QStringList keys, std::shared_ptr<LargeTexts> texts) {
    sqlite3* db = nullptr;
    sqlite3_stmt* rowOf = nullptr;
    const bool open = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                      sqlite3_prepare_v2(db, "SELECT rowid FROM prefs WHERE key = ?", -1, &rowOf, nullptr) == SQLITE_OK;
    if (open) {
        sqlite3_busy_timeout(db, 3000);
        // One snapshot for all of them.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    for (const QString& key : keys) {
        {
            const std::lock_guard l(texts->m);
            if (texts->unwanted.contains(key)) continue;
        }
        std::optional<QByteArray> bytes = open ? readLargeText(db, rowOf, key) : std::nullopt;
        {
            const std::lock_guard l(texts->m);
            if (!texts->unwanted.contains(key)) texts->read.insert(key, std::move(bytes));
        }
        texts->ready.notify_all();
    }
    if (open) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(rowOf);
    sqlite3_close_v2(db);
}

PrefsStore::PrefsStore(const QString& path, int busyTimeoutMs) : path_(path) {
    for (PrefsStore* other : liveStores())
        if (other->path_ == path_) other->flush();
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
    // A large value is filled in place after its row is written: spilling the row's pages to the
    // log half-way would write each of them twice (measured: a box write 124 ms against 90 ms).
    sqlite3_exec(db_, "PRAGMA cache_spill=OFF", nullptr, nullptr, nullptr);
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
    liveStores().append(this);
    writer_ = std::make_unique<Writer>();
    writer_->owner = std::this_thread::get_id();
    writer_->notifier = std::make_unique<QObject>();
    writer_->thread = std::thread([this] { writeLoop(); });
}

PrefsStore::~PrefsStore() {
    liveStores().removeAll(this);
    if (largeTexts_ && largeTexts_->thread.joinable()) largeTexts_->thread.join();
    if (writer_) {
        flush();
        {
            const std::lock_guard l(writer_->m);
            writer_->stop = true;
            if (!writer_->pending.isEmpty())
                qWarning("mivora: %d preferences were not written before the store closed: %s", int(writer_->pending.size()),
                         qUtf8Printable(writer_->lastError));
        }
        writer_->wake.notify_all();
        writer_->thread.join();
    }
    close();
}

void PrefsStore::writeLoop() {
    Writer& w = *writer_;
    std::unique_lock l(w.m);
    for (;;) {
        w.wake.wait(l, [&] { return w.wanted || w.stop; });
        if (w.stop) break;
        w.wanted = false;
        if (w.pending.isEmpty()) {
            w.idle.notify_all();
            continue;
        }
        QHash<QString, Writer::Change> batch;
        batch.swap(w.pending);
        w.busy = true;
        l.unlock();
        const QString error = writeBatch(batch);
        l.lock();
        w.busy = false;
        ++w.attempts;
        if (error.isEmpty()) {
            w.lastError.clear();
        } else {
            // A value handed over meanwhile is newer than the failed one and stays.
            QStringList keys;
            for (auto it = batch.begin(); it != batch.end(); ++it) {
                keys << it.key();
                if (!w.pending.contains(it.key())) w.pending.insert(it.key(), std::move(it.value()));
            }
            w.lastError = error;
            qWarning("mivora: %d preferences were not written, kept for the next write: %s", int(keys.size()),
                     qUtf8Printable(error));
            QMetaObject::invokeMethod(
                w.notifier.get(),
                [keys, error] {
                    if (const FailureHook& hook = failureHook()) hook(keys, error);
                },
                Qt::QueuedConnection);
        }
        w.idle.notify_all();
        if (error.isEmpty() && w.pending.isEmpty()) {
            // Once nothing more waits, the pages the write went through leave the connection's
            // cache: a box write fills it to its limit, which it would hold for the rest of the
            // run, and values are read from the file only when the store opens.
            l.unlock();
            sqlite3_db_release_memory(db_);
            l.lock();
        }
    }
}

QString PrefsStore::writeBatch(const QHash<QString, PendingChange>& batch) {
    if (writer_->failing) return QStringLiteral("cannot start a write: the store is failing on purpose");
    // IMMEDIATE takes the write lock at the start, waiting out another writer within the busy
    // time-out, instead of failing half-way when a read has to become a write.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return QStringLiteral("cannot start a write: ") + QString::fromUtf8(sqlite3_errmsg(db_));
    const auto undo = [this](const QString& what) {
        const QString err = what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return err;
    };
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        const Writer::Change& change = it.value();
        const bool put = change.isParts || change.value.has_value();
        sqlite3_stmt* st = put ? put_ : del_;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        bindText(st, 1, it.key());
        QByteArray utf8;
        const qsizetype partsSize = change.isParts ? sizeOfParts(change.parts) : 0;
        // A large text in pieces goes in as a value of its size that the pieces then fill in
        // place: neither a joined copy here nor one in the row SQLite builds. The same transaction
        // holds both steps, so the value is still written whole or not at all.
        const bool inPlace = partsSize >= kBytesKeptAsParts;
        if (inPlace) {
            sqlite3_bind_int(st, 2, kText);
            sqlite3_bind_zeroblob64(st, 3, sqlite3_uint64(partsSize));
        } else if (change.isParts) {
            std::optional<QByteArray> whole = joinedWhole(change.parts);
            if (!whole) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return QStringLiteral("cannot write ") + it.key() + QStringLiteral(": ") + QLatin1String(kBadPiece);
            }
            utf8 = std::move(*whole);
            sqlite3_bind_int(st, 2, kText);
            bindUtf8(st, 3, utf8);
        } else if (change.value) {
            const auto [kind, text] = encode(*change.value);
            utf8 = text.toUtf8();
            sqlite3_bind_int(st, 2, kind);
            bindUtf8(st, 3, utf8);
        }
        const int done = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (done != SQLITE_DONE) return undo((put ? QStringLiteral("cannot write ") : QStringLiteral("cannot remove ")) + it.key());
        if (inPlace) {
            if (const QString error = writeInPlace(sqlite3_last_insert_rowid(db_), change.parts); !error.isEmpty()) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return QStringLiteral("cannot write ") + it.key() + QStringLiteral(": ") + error;
            }
        }
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return undo(QStringLiteral("cannot commit a write"));
    ++writer_->commits;
    if (std::this_thread::get_id() == writer_->owner) ++writer_->ownerCommits;
    return {};
}

QString PrefsStore::writeInPlace(qint64 rowid, const QByteArrayList& parts) {
    const auto sqliteError = [this] { return QString::fromUtf8(sqlite3_errmsg(db_)); };
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db_, "main", "prefs", "value", rowid, 1, &blob) != SQLITE_OK) {
        const QString error = sqliteError();
        sqlite3_blob_close(blob);
        return error;
    }
    qsizetype at = 0;
    QString error;
    for (const QByteArray& part : parts) {
        const std::optional<QByteArray> p = unpacked(part);
        if (!p) {
            error = QLatin1String(kBadPiece);
            break;
        }
        if (p->isEmpty()) continue;
        if (sqlite3_blob_write(blob, p->constData(), int(p->size()), int(at)) != SQLITE_OK) {
            error = sqliteError();
            break;
        }
        at += p->size();
    }
    if (sqlite3_blob_close(blob) != SQLITE_OK && error.isEmpty()) error = sqliteError();
    return error;
}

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
    // Only the sizes of the values are looked at first: a large text is left to the reader thread.
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT rowid, key, kind FROM prefs", -1, &q, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot read the preferences store"));
    sqlite3_stmt* byRow = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE rowid = ?", -1, &byRow, nullptr) != SQLITE_OK) {
        sqlite3_finalize(q);
        fail(QStringLiteral("cannot read the preferences store"));
    }
    // A value's handle gives its size without reading it, and its bytes as stored: the text
    // itself only in a file that keeps UTF-8.
    bool utf8File = false;
    {
        sqlite3_stmt* e = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA encoding", -1, &e, nullptr) == SQLITE_OK && sqlite3_step(e) == SQLITE_ROW)
            utf8File = columnText(e, 0) == QLatin1String("UTF-8");
        sqlite3_finalize(e);
    }
    sqlite3_blob* blob = nullptr;
    QStringList large;
    int step;
    while ((step = sqlite3_step(q)) == SQLITE_ROW) {
        const sqlite3_int64 row = sqlite3_column_int64(q, 0);
        const QString key = columnText(q, 1);
        const int kind = sqlite3_column_int(q, 2);
        const int opened = !utf8File ? SQLITE_ERROR
                           : blob    ? sqlite3_blob_reopen(blob, row)
                                     : sqlite3_blob_open(db_, "main", "prefs", "value", row, 0, &blob);
        QString text;
        bool read = false;
        if (opened == SQLITE_OK) {
            const int size = sqlite3_blob_bytes(blob);
            if (kind == kText && size >= kBytesKeptAsParts) {
                large << key;
                continue;
            }
            QByteArray utf8(size, Qt::Uninitialized);
            read = sqlite3_blob_read(blob, utf8.data(), size, 0) == SQLITE_OK;
            if (read) text = QString::fromUtf8(utf8);
        }
        if (!read) {
            // A value stored as no text (a number, say) has no handle: it is read as a column.
            sqlite3_blob_close(blob);
            blob = nullptr;
            sqlite3_reset(byRow);
            sqlite3_bind_int64(byRow, 1, row);
            if (sqlite3_step(byRow) != SQLITE_ROW) continue;
            // A large text stays the bytes it was stored as: half the memory of UTF-16, and its
            // reader parses the bytes.
            if (kind == kText && sqlite3_column_bytes(byRow, 0) >= kBytesKeptAsParts) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(byRow, 0));
                parts_.insert(key, QByteArrayList{QByteArray(t, sqlite3_column_bytes(byRow, 0))});
                asRead_.insert(key);
                continue;
            }
            text = columnText(byRow, 0);
        }
        // A row of an unknown kind (written by a later version) is left in the file untouched.
        if (auto v = decode(kind, text)) values_.insert(key, *v);
    }
    sqlite3_blob_close(blob);
    sqlite3_finalize(byRow);
    sqlite3_finalize(q);
    if (step != SQLITE_DONE) fail(QStringLiteral("cannot read the preferences store"));
    if (large.isEmpty()) return;
    deferred_ = QSet<QString>(large.begin(), large.end());
    largeTexts_ = std::make_shared<LargeTexts>();
    largeTexts_->thread = std::thread(readLargeTexts, path_, large, largeTexts_);
}

void PrefsStore::settle(const QString& key) const {
    if (!deferred_.contains(key)) return;
    std::optional<QByteArray> bytes;
    {
        std::unique_lock l(largeTexts_->m);
        largeTexts_->ready.wait(l, [&] { return largeTexts_->read.contains(key); });
        // The store holds the bytes from now on; a job asking later reads them as unknown.
        bytes = std::exchange(largeTexts_->read[key], std::nullopt);
    }
    deferred_.remove(key);
    if (!bytes) {
        // The reader's own connection failed: read it here, as every value was once.
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE key = ?", -1, &q, nullptr) == SQLITE_OK) {
            const QByteArray k = key.toUtf8();
            bindUtf8(q, 1, k);
            if (sqlite3_step(q) == SQLITE_ROW)
                bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), sqlite3_column_bytes(q, 0));
        }
        sqlite3_finalize(q);
    }
    if (bytes) {
        parts_.insert(key, QByteArrayList{*bytes});
        asRead_.insert(key);
    } else qWarning("mivora: the preference %s could not be read", qUtf8Printable(key));
}

void PrefsStore::dropDeferred(const QString& key) {
    if (!deferred_.remove(key)) return;
    const std::lock_guard l(largeTexts_->m);
    largeTexts_->unwanted.insert(key);
    largeTexts_->read.remove(key);
}

std::function<std::optional<QByteArray>()> PrefsStore::utf8Job(const QString& key) const {
    if (deferred_.contains(key)) {
        return [texts = largeTexts_, key]() -> std::optional<QByteArray> {
            std::unique_lock l(texts->m);
            texts->ready.wait(l, [&] { return texts->read.contains(key) || texts->unwanted.contains(key); });
            return texts->read.value(key);
        };
    }
    return [bytes = getUtf8(key)] { return bytes; };
}

PrefsStore& PrefsStore::instance() {
    auto& s = sharedStore();
    if (!s) {
        s = std::make_unique<PrefsStore>(defaultPath());
    }
    return *s;
}

void PrefsStore::setInstance(std::unique_ptr<PrefsStore> store) { sharedStore() = std::move(store); }

PrefsStore* PrefsStore::openInstance() { return sharedStore().get(); }

QString PrefsStore::defaultPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share/Mivora");
    return QDir(dir).filePath(QStringLiteral("prefs.sqlite"));
}

std::optional<PrefValue> PrefsStore::value(const QString& key) const {
    settle(key);
    if (const auto p = parts_.constFind(key); p != parts_.constEnd()) return PrefValue(QString::fromUtf8(joinedParts(*p)));
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> PrefsStore::getString(const QString& key) const {
    settle(key);
    if (const auto p = parts_.constFind(key); p != parts_.constEnd()) return QString::fromUtf8(joinedParts(*p));
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<QString>(*it)) return std::nullopt;
    return std::get<QString>(*it);
}

std::optional<PrefsStore::HeldText> PrefsStore::heldText(const QString& key) const {
    settle(key);
    if (const auto p = parts_.constFind(key); p != parts_.constEnd()) return HeldText{{}, *p};
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<QString>(*it)) return std::nullopt;
    return HeldText{std::get<QString>(*it), {}};
}

std::optional<QByteArray> PrefsStore::getUtf8(const QString& key) const {
    settle(key);
    if (const auto p = parts_.constFind(key); p != parts_.constEnd())
        return p->size() == 1 && !isPacked(p->first()) ? p->first() : joinedParts(*p);
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || !std::holds_alternative<QString>(*it)) return std::nullopt;
    return std::get<QString>(*it).toUtf8();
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
    // What the store already holds is not written again: records saved whole on every refresh
    // (the accounts, the erased peers after each reload) cost no write while nothing changed.
    QList<std::pair<QString, std::optional<PrefValue>>> real;
    for (const auto& change : changes) {
        const auto& [key, value] = change;
        if (!parts_.contains(key) && !deferred_.contains(key)) {
            const auto it = values_.constFind(key);
            if (value ? it != values_.constEnd() && *it == *value : it == values_.constEnd()) continue;
        }
        real.append(change);
    }
    if (real.isEmpty()) return;
    for (const auto& [key, value] : real) {
        dropDeferred(key);
        parts_.remove(key);
        asRead_.remove(key);
        if (value)
            values_.insert(key, *value);
        else
            values_.remove(key);
    }
    hand(std::move(real), {}, {});
}

void PrefsStore::setTextParts(const QString& key, const QByteArrayList& utf8Parts) {
    dropDeferred(key);
    values_.remove(key);
    asRead_.remove(key);
    parts_.insert(key, utf8Parts);
    hand({}, key, utf8Parts);
}

void PrefsStore::holdTextParts(const QString& key, const QByteArrayList& utf8Parts) {
    if (!asRead_.contains(key) || deferred_.contains(key)) return;
    parts_.insert(key, utf8Parts);
}

void PrefsStore::hand(QList<std::pair<QString, std::optional<PrefValue>>> changes, const QString& partsKey, QByteArrayList parts) {
    Writer& w = *writer_;
    {
        const std::lock_guard l(w.m);
        for (auto& [key, value] : changes) w.pending.insert(key, Writer::Change{std::move(value), {}, false});
        if (!partsKey.isEmpty()) w.pending.insert(partsKey, Writer::Change{std::nullopt, std::move(parts), true});
        w.wanted = true;
    }
    w.wake.notify_one();
}

bool PrefsStore::flush(int timeoutMs) {
    Writer& w = *writer_;
    std::unique_lock l(w.m);
    if (w.pending.isEmpty() && !w.busy) return true;
    const quint64 start = w.attempts;
    w.wanted = true;
    w.wake.notify_one();
    w.idle.wait_for(l, std::chrono::milliseconds(qMax(0, timeoutMs)), [&] {
        return !w.busy && (w.pending.isEmpty() || (w.attempts > start && !w.wanted));
    });
    return w.pending.isEmpty() && !w.busy;
}

bool PrefsStore::pending() const {
    const std::lock_guard l(writer_->m);
    return !writer_->pending.isEmpty() || writer_->busy;
}

QString PrefsStore::lastError() const {
    const std::lock_guard l(writer_->m);
    return writer_->lastError;
}

void PrefsStore::setFailureHook(FailureHook hook) { failureHook() = std::move(hook); }

void PrefsStore::setFailingForTesting(bool on) { writer_->failing = on; }

qint64 PrefsStore::commitsForTesting() const { return writer_->commits; }

qint64 PrefsStore::commitsOnOwnerThreadForTesting() const { return writer_->ownerCommits; }

QStringList PrefsStore::keys() const {
    QStringList out = values_.keys();
    out += parts_.keys();
    out += deferred_.values();
    return out;
}

} // namespace qz
