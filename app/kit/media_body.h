#pragma once
// A media message's body in a painted list, without a widget: pictures and videos, albums and
// file rows are drawn by the media views, which the message list reaches only through this
// interface (the shell hands the list a maker at start). Measuring and painting never wait for
// the network: a body paints what the process-wide caches hold and asks `refresh` with a media
// key when a late result (a decoded picture, a learned size, a poster frame) concerns it.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "kit/kx_style_text.h"
#include "server/proto_min.h"

class QObject;
class QPainter;

namespace qz {

// What the list knows of the message and how it shows it.
// A body's layout kept for the last width it was made for: a scroll step asks every row on screen
// for its box, and laying it out again would shape its names and stamps each time.
template <class Layout>
class LaidOutAt {
public:
    template <class Make>
    const Layout& at(qreal width, Make&& make) const {
        if (width != width_) {
            layout_ = make(width);
            width_ = width;
        }
        return layout_;
    }

private:
    mutable Layout layout_{};
    mutable qreal width_ = -1;
};

struct MediaBodyFacts {
    TextMessage message;
    QList<TextMessage> items;      // an album's messages in album order (two or more), else empty
    QString time;
    bool mine = false;
    bool dark = true;
    bool withAvatar = false;
    QString sender;                // the sender line ("" none)
    QString role;
    QString quoteName;
    QString quoteText;
    int ticks = 0;
    bool edited = false;
    QString views;
    // The caption as the list prepared it, with its mentions.
    QString caption;
    QList<TextRange> mentionRanges;
    QStringList mentionIds;
    std::function<void(const QString& userId)> onMention;
    // Late results are delivered for this object's lifetime only, and name the media key they
    // concern; the list repaints the rows still showing it.
    QObject* owner = nullptr;
    std::function<void(const QString& mediaKey)> refresh;
    // Paints the rows showing the key again, as they are (a moving picture's next frame); when
    // unset, refresh serves.
    std::function<void(const QString& mediaKey)> repaint;
};

struct MediaHit {
    enum class Kind { None, Content, Media, Retry, Sender, Link };
    Kind kind = Kind::None;
    QString id;                    // Media: the client ID of the tapped item
    std::function<void()> tap;     // Link: a link's or mention's own tap
};

// A thumbnail that opens the viewer: where it lies in the body and its corner radius.
struct MediaThumbSpot {
    QString id;                    // the item's client ID
    QRectF rect;
    qreal radius = 0;
};

class MediaBody {
public:
    virtual ~MediaBody() = default;
    virtual qreal height(qreal width) const = 0;
    // Paints with the body's top left at the painter's origin.
    virtual void paint(QPainter& p, qreal width) const = 0;
    virtual QRectF box(qreal width) const = 0;
    virtual MediaHit hit(QPointF pos, qreal width) const = 0;
    // Nothing loads, turns or changes while it shows.
    virtual bool still() const = 0;
    // Whether it shows this media key (a late result for it repaints the row).
    virtual bool shows(const QString& mediaKey) const = 0;
    // It follows the download center (file rows): every change there repaints it.
    virtual bool followsDownloads() const { return false; }
    virtual QList<MediaThumbSpot> thumbs(qreal width) const { Q_UNUSED(width); return {}; }
};

using MediaBodyMaker = std::function<std::unique_ptr<MediaBody>(const MediaBodyFacts&)>;

} // namespace qz
