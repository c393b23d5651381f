/*
 * Keeps pictures in a list ordered by use, beside a hash from key to list position, so that a
 * lookup, a move to the front and an eviction need no search through the list. The list, the hash
 * and the byte total must change together wherever an entry comes or goes.
 */
#include "picture_cache.h"

namespace qz {

PictureCache& PictureCache::instance() {
    static PictureCache* cache = new PictureCache;
    return *cache;
}

qint64 PictureCache::costOf(const QImage& image) { return qMax<qint64>(1, image.sizeInBytes()); }

void PictureCache::setLimits(int maxCount, qint64 maxBytes) {
    maxCount_ = qMax(0, maxCount);
    maxBytes_ = qMax<qint64>(0, maxBytes);
    trim();
}

std::optional<QImage> PictureCache::find(const QString& key) {
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator held in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, it.value());
    return entries_.front().image;
}

void PictureCache::insert(const QString& key, const QImage& image) {
    // The old picture goes even when the new one is then refused, so a null or oversized picture
    // leaves the key empty.
    remove(key);
    const qint64 cost = costOf(image);
    if (image.isNull() || cost > maxBytes_ || maxCount_ == 0) return;
    entries_.push_front(Entry{key, image, cost});
    index_.insert(key, entries_.begin());
    bytes_ += cost;
    trim();
}

void PictureCache::remove(const QString& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return;
    bytes_ -= it.value()->cost;
    entries_.erase(it.value());
    index_.erase(it);
}

void PictureCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

void PictureCache::trim() {
    while (!entries_.empty() && (int(entries_.size()) > maxCount_ || bytes_ > maxBytes_)) {
        const Entry& last = entries_.back();
        // The cost and key are read before pop_back, which destroys the entry that last refers to.
        bytes_ -= last.cost;
        index_.remove(last.key);
        entries_.pop_back();
    }
}

} // namespace qz
