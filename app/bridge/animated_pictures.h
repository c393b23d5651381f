#pragma once
// Animated pictures (GIF, animated WebP) in painted lists. The frames are decoded off the UI thread
// at the size they are shown, and each paint picks the frame of its moment. A paint asks for one
// repaint when its frame is over, so a picture moves only while something paints it: scrolled out
// of sight, it stops, and it goes on from the right frame when it comes back.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace qz {

// The frames of an animated picture, each with how long it shows.
struct AnimatedFrames {
    QList<QImage> frames;
    QList<int> delaysMs;
    qint64 bytes = 0;
    qint64 cycleMs = 0;
};

// Decodes every frame of bytes scaled to fit size (physical pixels; never enlarged), within the
// picture limits of net_image_io.h and at most budgetBytes of frames (a larger animation is
// decoded smaller to fit, down to a third of the size, else not at all). The decode takes its
// share of the decode budget (DecodeMemory, shared with the still pictures' decodes), the
// decoder's full-size canvas counted: one that needs more than all of it is not decoded. Empty
// for a still picture or anything that fails. Safe on any thread.
AnimatedFrames decodeAnimation(const QByteArray& bytes, QSize size, qint64 budgetBytes);

// Whether a picture may move: a GIF or WebP by its name, its URL's path or its first bytes.
bool mayBeAnimated(const QString& name, const QString& url, const QByteArray& bytes);

class AnimatedPictures {
public:
    static AnimatedPictures& instance();
    static void resetForTesting();

    // Frames of all animations together; the least recently painted leave first.
    static constexpr qint64 kBytes = qint64(48) << 20;
    // One animation's frames at most (decoded smaller to fit).
    static constexpr qint64 kOneBytes = qint64(16) << 20;
    void setLimitForTesting(qint64 bytes);

    // Where the picture's bytes come from: the bytes in hand, else a local file, else the disk copy
    // of the picture's URL (kept there by the still picture's load; only the product's hosts).
    struct Source {
        QByteArray bytes;
        QString path;
        QString url;
    };

    // The frame of key to show now at size (physical pixels), or none: while its frames are
    // decoded (the first ask starts that), for a still picture and for one that fails. With a
    // frame, refresh(key) is called once when the frame is over (at most one wait per key), on
    // owner's thread and never after owner is gone.
    std::optional<QImage> frameNow(const QString& key, const Source& source, QSize size, QObject* owner,
                                   const std::function<void(const QString&)>& refresh);

    // Whether the picture of key was found to move (its rows are then painted afresh each time,
    // never from a kept picture of the row).
    bool moves(const QString& key) const { return moving_.contains(key); }

    qint64 bytes() const { return bytes_; }
    // Tests: how many decodes were started.
    int decodes() const { return decodes_; }

private:
    struct Entry;
    void trim();

    std::list<std::shared_ptr<Entry>> order_; // most recently painted first
    QHash<QString, std::list<std::shared_ptr<Entry>>::iterator> index_;
    qint64 bytes_ = 0;
    qint64 limit_ = kBytes;
    QSet<QString> moving_;
    quint64 generation_ = 0;
    int decodes_ = 0;
};

} // namespace qz
