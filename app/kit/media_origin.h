#pragma once
// Where each thumbnail that opens the media viewer stands on screen, so the viewer flies out of
// it and back into whichever thumbnail of the same message shows when it closes. A thumbnail is
// registered under the message's client ID with its corner radius; its rectangle is not stored
// but asked for when the viewer needs it, so a thumbnail that scrolled since is found where it is.

#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace qz {

struct MediaOrigin {
    QRectF rect;     // the thumbnail's whole box in global logical pixels, not cut to the screen
    qreal radius = 0;
};

// Corner radii of the registrants.
namespace MediaOriginRadius {
inline constexpr qreal bubble = 14;
inline constexpr qreal tile = 6;
inline constexpr qreal grid = 2;
} // namespace MediaOriginRadius

// One registration, alive as long as the thumbnail shows. `where` answers the thumbnail's global
// rectangle now, or none while it is not laid out.
class MediaOriginAnchor {
public:
    using Where = std::function<std::optional<QRectF>()>;
    MediaOriginAnchor(QString mediaKey, qreal radius, Where where);
    ~MediaOriginAnchor();
    MediaOriginAnchor(const MediaOriginAnchor&) = delete;
    MediaOriginAnchor& operator=(const MediaOriginAnchor&) = delete;

    const QString& mediaKey() const { return key_; }
    // The same thumbnail now shows another message (or the same with another radius): its
    // registration moves, and goes to the end of its key's order.
    void rebuild(QString mediaKey, qreal radius);
    qreal radius() const { return radius_; }
    std::optional<QRectF> where() const { return where_ ? where_() : std::nullopt; }

private:
    QString key_;
    qreal radius_ = 0;
    Where where_;
};

// The best placed thumbnail of a key on a screen of this size: the one with the largest visible
// area (a later registration wins a tie), when at least 24 square pixels of it show; thumbnails
// under 4 pixels wide or high never count.
std::optional<MediaOrigin> peekMediaOrigin(const QString& mediaKey, QSize screen);
// The same for a window that is not at the screen's corner: shown is its box in global pixels.
std::optional<MediaOrigin> peekMediaOrigin(const QString& mediaKey, const QRectF& shown);
// Keys with at least one registration (tests).
int mediaOriginKeys();

} // namespace qz
