/*
 * Downloads media to disk and tracks it in one item list that is also saved as a JSON preference.
 * start puts an item in the list and run transfers it; its finish step marks the item done or
 * failed, and a success goes on to prune the cache and save the list. keepLocal enters a sent file
 * into the same list without a transfer. Work that outlasts a call watches the centre through a
 * QPointer where it may be destroyed meanwhile. The saved list must be read before it is written,
 * which remember sees to.
 */
#include "download_center.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <QCoro/QCoroFuture>
#include <nlohmann/json.hpp>

#include "bridge/net_image_io.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "base/picture_cache.h"
#include "server/endpoints.h"
#include "server/json_util.h"
#include "server/net_client.h"
#include "server/prefs_store.h"

namespace qz {

namespace {

constexpr qint64 kVisibleMemoMs = 1000;
constexpr qint64 kFetchTimeoutMs = 45000;

// Held by pointer rather than as a plain static, so that a reset can destroy the centre and the
// next instance() makes a new one.
std::unique_ptr<DownloadCenter>& holder() {
    static std::unique_ptr<DownloadCenter> one;
    return one;
}

// Whether path lies inside one of the centre's two folders, links resolved. A path from the
// preference may name anything: only these are ever deleted or taken back.
bool ownedPath(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QFileInfo info(path);
    const QString real = info.exists() ? info.canonicalFilePath() : QFileInfo(info.absolutePath()).canonicalFilePath();
    if (real.isEmpty()) return false;
    for (const QString& root : {bridgeCacheDir(), bridgeDownloadsDir()}) {
        const QString owned = QFileInfo(root).canonicalFilePath();
        // The added slash keeps siblings out: with the root /data/cache, /data/cache2/a.png does
        // not match. A root that does not exist resolves to an empty string and is skipped, since
        // "/" alone would match every absolute path.
        if (!owned.isEmpty() && real.startsWith(owned + u'/')) return true;
    }
    return false;
}

enum class Deleted { gone, kept };

// Deletes the file of an item. A missing file, or one outside the centre's folders (left
// alone), is gone for the item; a file that stays is reported.
Deleted deleteOwned(const QString& path) {
    if (path.isEmpty()) return Deleted::gone;
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks missing; the second test sends it on to the
    // folder check instead.
    if (!info.exists() && !info.isSymLink()) return Deleted::gone;
    if (!ownedPath(path)) {
        qWarning("mivora: not deleting %s: outside the app's media folders", qPrintable(path));
        return Deleted::gone;
    }
    if (QFile::remove(path)) return Deleted::gone;
    // A failed removal counts as kept only while the file is still there; one that vanished in the
    // meantime is gone.
    return QFileInfo::exists(path) ? Deleted::kept : Deleted::gone;
}

qint64 sizeOf(const DownloadItem& i) { return i.total >= 1 ? i.total : i.received; }

// Off the UI thread: a sent file may be a gigabyte.
QString keepCopy(const QString& from, const QString& name) {
    const QString cache = bridgeCacheDir();
    // A file already directly in the media cache is used where it lies.
    if (QFileInfo(from).absolutePath() == QFileInfo(cache).absoluteFilePath()) return from;
    // Two sends of "photo.png" keep at once: each gets a name of its own.
    return bridge_detail::copyNewFile(from, cache, name);
}

QString keepBytes(const QByteArray& bytes, const QString& name) {
    return bridge_detail::writeNewFile(bridgeCacheDir(), name, bytes);
}

QString textOf(const Json& v) {
    if (v.is_string()) return fromStd(v.get<std::string>());
    if (v.is_null()) return {};
    // Other JSON types keep their text form, so a number 7 becomes "7". Strings are taken above
    // because dump() would put quotes around them.
    return fromStd(v.dump());
}

} // namespace

double DownloadItem::progress() const {
    if (total < 1) return 0;
    // More bytes than announced still reads as complete: 120 of 100 gives 1.0, not 1.2.
    return std::clamp(double(received) / double(total), 0.0, 1.0);
}

DownloadCenter& DownloadCenter::instance() {
    auto& one = holder();
    if (!one) one.reset(new DownloadCenter);
    return *one;
}

void DownloadCenter::resetForTesting() { holder().reset(); }

// Two items made in the same millisecond share the clock part; the counter tells them apart.
QString DownloadCenter::newId() { return QStringLiteral("dl%1-%2").arg(Clock::now()).arg(counter_++); }

void DownloadCenter::notify() {
    // Dropped before the signal, so a slot that calls visible() gets a newly built list.
    visibleAt_ = -1;
    Q_EMIT changed();
}

DownloadItemRef DownloadCenter::find(const QString& url) const {
    if (url.isEmpty()) return nullptr;
    for (const DownloadItemRef& i : items_)
        if (i->url == url) return i;
    // The same object through another product host or a signed query; never by path alone for
    // anything else, or another host's "/a.png" would get this one's file.
    const QString key = mediaObjectKey(url);
    // Items without an object key all store an empty one, so going on would return the first of
    // them for an unrelated URL.
    if (key.isEmpty()) return nullptr;
    for (const DownloadItemRef& i : items_)
        if (i->objectKey_ == key) return i;
    return nullptr;
}

std::optional<QString> DownloadCenter::cachedPath(const QString& url) {
    const DownloadItemRef item = find(url);
    if (!item || item->state != DownloadState::done || !bridgeFileExists(item->path)) return std::nullopt;
    touch(url);
    return item->path;
}

void DownloadCenter::touch(const QString& url) {
    // seen sets the eviction order, so a touch postpones removal. The new time reaches the
    // preference only with the next save.
    if (const DownloadItemRef item = find(url)) item->seen = Clock::now();
}

DownloadItemRef DownloadCenter::start(const QString& url, const QString& name, qint64 size, bool listed) {
    if (DownloadItemRef item = find(url)) {
        if (item->state == DownloadState::running) return item;
        if (item->state == DownloadState::done && bridgeFileExists(item->path)) return item;
        // The failed or fileless item is replaced by a new object. Whoever still holds the old one
        // can read it, but retry and remove ignore it because it has left the list.
        items_.removeOne(item);
    }
    auto item = std::make_shared<DownloadItem>();
    item->id = newId();
    item->name = name;
    item->url = url;
    item->objectKey_ = mediaObjectKey(url);
    item->total = size;
    item->listed = listed;
    items_.prepend(item);
    notify();
    // A URL off the product's hosts fails inside this call, so the returned item may already be
    // failed.
    run(item);
    return item;
}

void DownloadCenter::warmCache(const QString& url, const QString& name, qint64 size) {
    if (!url.isEmpty()) start(url, name, size, false);
}

void DownloadCenter::retry(const DownloadItemRef& item) {
    // A running item is refused because a second transfer would write to the same record. The item
    // is reused, so views holding it follow the new attempt.
    if (!item || item->state != DownloadState::failed || !items_.contains(item)) return;
    item->received = 0;
    item->state = DownloadState::running;
    item->path.clear();
    notify();
    run(item);
}

void DownloadCenter::run(DownloadItemRef item) {
    QPointer<DownloadCenter> self(this);
    // Holds the item by shared pointer, so it outlives a removal from the list. If the centre is
    // gone, nothing is updated.
    const auto finish = [self, item](bool ok, const QString& path) {
        if (!self) return;
        item->state = ok ? DownloadState::done : DownloadState::failed;
        item->path = ok ? path : QString();
        // With no reported total, the received count becomes it: 5000 bytes of an unknown length
        // end as 5000 of 5000, so progress() gives 1 and pruning knows the size.
        if (ok && item->total < 1) item->total = item->received;
        if (ok) {
            item->seen = Clock::now();
            rememberMediaFile(item->url, path);
        }
        self->notify();
        if (!ok) return;
        // Takes its values as parameters, not captures: parameters are copied into the coroutine's
        // frame, while captures would die with this local lambda at the first suspension.
        const auto after = [](QPointer<DownloadCenter> center, QString keep) -> QCoro::Task<void> {
            if (!center) co_return;
            // The new file is exempt from its own pruning. Saving comes afterwards, so the
            // preference describes the list that is left.
            co_await center->pruneAutoCache(keep);
            if (center) co_await center->remember();
        };
        auto t = after(self, path);
        Q_UNUSED(t);
    };
    // Only the product's hosts: any other URL fails at once, with no request.
    if (!Endpoints::productUrl(item->url)) {
        finish(false, QString());
        return;
    }
    // Counted after the host check, so a refused URL is no transfer.
    ++begun_;
    const QString folder = item->listed ? bridgeDownloadsDir() : bridgeCacheDir();
    DownloadProgress progress = [self, item](qint64 received, qint64 total) {
        if (!self) return;
        item->received = received;
        // The size given to start stands until the transfer reports a positive total.
        if (total > 0) item->total = total;
        self->notify();
    };
    auto t = runDownload(item->url, item->name, std::move(progress), finish, folder);
    Q_UNUSED(t);
}

QCoro::Task<void> DownloadCenter::keepLocal(QString url, QByteArray bytes, QString name, QString path, qint64 size) {
    if (url.isEmpty() || cachedPath(url)) co_return;
    QPointer<DownloadCenter> self(this);
    if (name.trimmed().isEmpty()) name = QStringLiteral("media");
    QString kept;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        auto work = QtConcurrent::run(&keepCopy, path, name);
        kept = co_await work;
    } else if (!bytes.isEmpty()) {
        auto work = QtConcurrent::run(&keepBytes, bytes, name);
        kept = co_await work;
    }
    if (kept.isEmpty() || !self) co_return;
    rememberMediaFile(url, kept);
    // Searched again because the list may have changed during the copy. An item found now, such as
    // a failed one, is completed in place rather than doubled.
    if (DownloadItemRef item = find(url)) {
        item->state = DownloadState::done;
        item->path = kept;
        item->seen = Clock::now();
        if (size >= 1) item->total = item->received = size;
    } else {
        auto made = std::make_shared<DownloadItem>();
        made->id = newId();
        made->name = name;
        made->url = url;
        made->objectKey_ = mediaObjectKey(url);
        made->total = made->received = size;
        made->listed = false;
        made->state = DownloadState::done;
        made->path = kept;
        made->seen = Clock::now();
        items_.prepend(made);
    }
    notify();
    co_await pruneAutoCache(kept);
    if (self) co_await remember();
}

QCoro::Task<bool> DownloadCenter::pruneAutoCache(QString keepPath) {
    QList<DownloadItemRef> candidates;
    qint64 sum = 0;
    // Listed, running and failed items, and the one at keepPath, are neither evicted nor counted
    // towards the limits.
    for (const DownloadItemRef& i : items_)
        if (!i->listed && i->state == DownloadState::done && !i->path.isEmpty() && i->path != keepPath) {
            candidates << i;
            sum += sizeOf(*i);
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DownloadItemRef& a, const DownloadItemRef& b) { return a->seen < b->seen; });
    bool allGone = true;
    bool removed = false;
    qsizetype left = candidates.size();
    for (const DownloadItemRef& i : candidates) {
        // Stops at 19 candidates within the byte limit: of 21 small files the two oldest go. Three
        // files of 200 MiB lose one, as the remaining 400 MiB is not over the limit.
        if (!(left >= kCacheFiles || sum > kCacheBytes)) break;
        --left;
        sum -= sizeOf(*i);
        // A file that cannot be deleted keeps its item; the eviction goes on with the next.
        if (deleteOwned(i->path) == Deleted::kept) {
            allGone = false;
            continue;
        }
        items_.removeOne(i);
        removed = true;
    }
    if (removed) {
        notify();
        co_await remember();
    }
    co_return allGone;
}

QCoro::Task<bool> DownloadCenter::remove(DownloadItemRef item) {
    if (!item || item->state == DownloadState::running || !items_.contains(item)) co_return true;
    // The file goes before the item, so a file that cannot be deleted stays visible and can be
    // tried again.
    if (deleteOwned(item->path) == Deleted::kept) co_return false;
    items_.removeOne(item);
    notify();
    co_await remember();
    co_return true;
}

QCoro::Task<bool> DownloadCenter::clearFinished() {
    bool allGone = true;
    // The loop walks a copy because items_ shrinks under it.
    const QList<DownloadItemRef> all = items_;
    for (const DownloadItemRef& i : all) {
        if (!i->listed || i->state == DownloadState::running) continue;
        // A failed item has an empty path, which counts as gone, so it is dropped without touching
        // the disk.
        if (deleteOwned(i->path) == Deleted::kept) {
            allGone = false;
            continue;
        }
        items_.removeOne(i);
    }
    notify();
    co_await remember();
    co_return allGone;
}

QCoro::Task<void> DownloadCenter::clearCache() {
    QPointer<DownloadCenter> self(this);
    const QString dir = bridgeCacheDir();
    co_await bridgeClearDir(dir);
    if (!self) co_return;
    // The preference is not rewritten here; restore skips saved entries whose file no longer
    // exists.
    items_.removeIf([](const DownloadItemRef& i) { return !i->listed && i->state != DownloadState::running; });
    clearVisualCaches();
    PictureCache::instance().clear();
    notify();
}

QCoro::Task<qint64> DownloadCenter::cacheBytes() {
    const QString dir = bridgeCacheDir();
    const qint64 disk = co_await bridgeDirSize(dir);
    co_return disk + visualCacheBytes();
}

QList<DownloadItemRef> DownloadCenter::visible() const {
    const qint64 now = Clock::monotonic();
    // An answer from 5000 ms serves until 5999 ms. It expires because a file deleted from outside
    // sends no change signal, and the last test discards it if the clock went backwards.
    if (visibleAt_ >= 0 && now - visibleAt_ < kVisibleMemoMs && now >= visibleAt_) return visibleMemo_;
    QList<DownloadItemRef> out;
    for (const DownloadItemRef& i : items_) {
        if (!i->listed) continue;
        if (i->state != DownloadState::done || bridgeFileExists(i->path)) out << i;
    }
    visibleMemo_ = out;
    visibleAt_ = now;
    return out;
}

// ---- the preference

QCoro::Task<void> DownloadCenter::remember() {
    // The stored list is read before it is first written, so a write early in a run never drops
    // what an earlier run kept.
    if (!restored_) co_await restore();
    Json list = Json::array();
    for (const DownloadItemRef& i : items_) {
        // Running and failed items are not saved, so they do not survive a restart.
        if (i->state != DownloadState::done || i->path.isEmpty()) continue;
        Json o = Json::object();
        o["id"] = toStd(i->id);
        o["name"] = toStd(i->name);
        o["url"] = toStd(i->url);
        o["path"] = toStd(i->path);
        o["total"] = i->total;
        o["received"] = i->received;
        o["listed"] = i->listed;
        o["seen"] = i->seen;
        list.push_back(std::move(o));
    }
    try {
        PrefsStore::instance().setString(QString::fromLatin1(kPrefKey), toJsonText(list));
    } catch (const std::exception& e) {
        qWarning("mivora: the download list was not saved: %s", e.what());
    }
}

QCoro::Task<void> DownloadCenter::restore() {
    if (restored_) co_return;
    // Set before the work, so the remember() reached from the pruning below does not come back
    // here. A failed restore is not repeated either.
    restored_ = true;
    try {
        PrefsStore& prefs = PrefsStore::instance();
        const std::optional<QString> text = prefs.getString(QString::fromLatin1(kPrefKey));
        if (!text || text->isEmpty()) co_return;
        const std::optional<Json> doc = parseJson(*text);
        if (!doc || !doc->is_array()) {
            // Kept aside before the next write replaces it, so it can still be looked at.
            prefs.setString(QString::fromLatin1(kBadPrefKey), *text);
            co_return;
        }
        for (const Json& e : *doc) {
            if (!e.is_object()) continue;
            const QString url = e.contains("url") ? textOf(e["url"]) : QString();
            const QString path = e.contains("path") ? textOf(e["path"]) : QString();
            if (url.isEmpty() || path.isEmpty() || !bridgeFileExists(path)) continue;
            // Only files in the centre's own folders come back: removing an item deletes its file.
            if (!ownedPath(path)) continue;
            auto item = std::make_shared<DownloadItem>();
            item->id = e.contains("id") ? textOf(e["id"]) : QStringLiteral("dl") + url;
            item->name = e.contains("name") ? textOf(e["name"]) : QStringLiteral("file");
            item->url = url;
            item->objectKey_ = mediaObjectKey(url);
            item->path = path;
            const auto intOf = [&e](const char* key) -> qint64 {
                // Anything but a JSON integer, such as "12" or 1.5, reads as 0.
                return e.contains(key) && e[key].is_number_integer() ? e[key].get<qint64>() : 0;
            };
            item->total = intOf("total");
            item->received = intOf("received");
            // Only an explicit false makes a cache item. A missing or odd value counts as a user
            // download, which automatic eviction leaves alone.
            item->listed = !(e.contains("listed") && e["listed"].is_boolean() && !e["listed"].get<bool>());
            item->seen = intOf("seen");
            item->state = DownloadState::done;
            // Appended to keep the saved newest-first order, behind items started before the
            // restore.
            items_.append(item);
            rememberMediaFile(url, path);
        }
    } catch (const std::exception& e) {
        qWarning("mivora: the download list was not restored: %s", e.what());
        co_return;
    }
    notify();
    // An oversized cache from an earlier run is trimmed at once.
    auto prune = pruneAutoCache();
    Q_UNUSED(prune);
}

// ---- plain fetch

QCoro::Task<std::optional<QByteArray>> fetchMediaBytes(QString url) {
    if (url.isEmpty()) co_return std::nullopt;
    // Only the product's hosts; any other URL gives none without a request.
    const std::optional<QUrl> source = Endpoints::productUrl(url);
    if (!source) co_return std::nullopt;
    QNetworkRequest request(*source);
    // A redirect could lead off the product's hosts, so it is not followed; a 302 then fails the
    // status test below and gives none.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray verb("GET");
    const QByteArray body;
    // Held to what the picture cache takes: a body it would refuse is not pulled whole instead.
    const HttpResult r = co_await qzFetch(request, verb, body, kFetchTimeoutMs, kMaxPictureBytes);
    if (!r.ok || r.status < 200 || r.status > 299 || r.body.isEmpty()) co_return std::nullopt;
    co_return r.body;
}

} // namespace qz
