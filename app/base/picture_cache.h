#pragma once
// The process-wide cache of decoded pictures (avatars, thumbnails, stickers): least recently used
// pictures leave first once either limit is passed, the number of pictures or their bytes.

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>

namespace qz {

class PictureCache {
public:
    static PictureCache& instance();

    // Both limits hold at once; lowering one evicts at once.
    void setLimits(int maxCount, qint64 maxBytes);
    int maxCount() const { return maxCount_; }
    qint64 maxBytes() const { return maxBytes_; }

    // A hit makes the picture the most recently used one.
    std::optional<QImage> find(const QString& key);
    // Replaces an earlier picture under the same key. A picture larger than the byte limit on its
    // own is not kept.
    void insert(const QString& key, const QImage& image);
    void remove(const QString& key);
    void clear();

    int count() const { return int(entries_.size()); }
    qint64 bytes() const { return bytes_; }
    static qint64 costOf(const QImage& image);

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    void trim();

    std::list<Entry> entries_; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    qint64 bytes_ = 0;
    int maxCount_ = 1000;
    qint64 maxBytes_ = qint64(100) << 20;
};

} // namespace qz
