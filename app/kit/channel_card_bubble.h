#pragma once
// The bubble of a channel card in a chat: a public channel's card or a private channel's
// invitation. A painter with its own measure and hit test, so the timeline draws any number of
// them without a widget each. The card's name, about text and count are the sender's words: they
// are drawn as plain text and cut to their lines, never read as markup.

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

#include "server/channel_api_records.h"

class QPainter;

namespace qz {

struct ChannelCardLook {
    ChannelCard card;
    bool mine = false;          // the signed-in user sent the message
    QString time;               // the corner's time text
    QString sender;             // a group chat's sender label; empty elsewhere
    bool joined = false;        // the signed-in user has joined the channel
    int checks = 0;             // 0 none, 1 sent, 2 or more read
    QString status;             // "pending", "failed" or anything else
    // Resends a failed message; only given for "failed". Without it the error mark is inert.
    std::function<void()> onRetry;
    // Opens the card; not given while messages are being selected, which makes the card inert.
    std::function<void()> onTap;
};

class ChannelCardBubble {
public:
    enum class Part { None, Card, Retry, Sender };
    struct Geometry {
        QRectF box;
        QRectF sender;
        QRectF header;
        QRectF face;
        QRectF title;
        QRectF line;
        QRectF about;
        QRectF bar;
        QRectF corner;
        QRectF retry;   // the error mark's tap area (empty unless failed)
        qreal height = 0;
    };

    ChannelCardBubble(ChannelCardLook look, bool dark);

    const ChannelCardLook& look() const { return look_; }
    // The texts the card shows.
    QString header() const;
    QString shownTitle() const;
    QString line() const;
    QString barText() const;
    // The bar is muted (no call to act) once joined, or on my own private invitation.
    bool barMuted() const;
    QString aboutShown(qreal width) const;
    // The kind and count line as laid out at a width: on further lines where one is too narrow
    // ("私有频道 · 还没有订阅者" in English), lines split by '\n'.
    QString lineShown(qreal width) const;

    // Laid out for a row of this width; the result is kept for the last width asked.
    const Geometry& geometryFor(qreal width) const;
    qreal heightFor(qreal width) const { return geometryFor(width).height; }
    // face: the card face's picture once loaded; a null picture paints the initial.
    void paint(QPainter& p, qreal width, const QImage& face = {}) const;
    Part partAt(QPointF pos, qreal width) const;
    // Runs the callback of what lies under pos; true when one ran.
    bool tap(QPointF pos, qreal width) const;

private:
    ChannelCardLook look_;
    bool dark_;
    mutable qreal cachedWidth_ = -1;
    mutable Geometry cached_;
    mutable QString cachedAbout_;
    mutable QString cachedLine_;
};

// The kind mark of a channel: a loud-hailer for a public one, a padlock for a private one.
void kxPaintChannelKind(QPainter& p, const QRectF& square, bool isPublic, const QColor& color);

// A round face: the picture cut to a circle, else the name's initial on its colour.
void kxPaintFaceDisc(QPainter& p, const QRectF& circle, const QString& name, const QImage& face);
// The same on a disc of the given colour (shown without a face).
void kxPaintFaceDisc(QPainter& p, const QRectF& circle, const QString& name, const QImage& face, const QColor& color);
// The name's initial in white on a disc of the colour, in the font (its weight and size).
void kxPaintInitialDisc(QPainter& p, const QRectF& circle, const QString& name, const QColor& color, const QFont& font);

} // namespace qz
