#pragma once
// A moments post shared into a chat, painted in a message list without a widget: the card's
// texts, the author's face and the thumbnail as plain values the list prepares. Texts are cut to
// what the card can show before anything is laid out, however long the sender made them.

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace qz {

struct KxMomentShareLook {
    QString name;     // the author's display name
    QString sender;   // the sender line of a group chat; empty for none
    QString role;
    QString text;     // the body as shown ("[图片]" for a picture post without text), may be empty
    bool thumb = false;   // a thumbnail goes at the right of the author block
    bool video = false;   // the thumbnail carries a play mark
    QImage face;      // null: the name's initial on its colour
    QImage picture;   // null: the placeholder
    bool mine = false;
    bool dark = true;
    QString time;
    int ticks = 0;
    QString status;   // "pending", "failed" or empty
};

struct KxMomentShareGeometry {
    QRectF box;
    QRectF sender, header, avatar, name, body, thumb, footer, more, time, mark;
    qreal height = 0;
};

namespace KxMomentShareSizes {
inline constexpr qreal minWidth = 220;
inline constexpr qreal maxWidth = 280;
inline constexpr qreal farMargin = 56;
inline constexpr qreal nearMargin = 12;
inline constexpr qreal marginV = 3;
inline constexpr qreal thumbSide = 58;
inline constexpr int bodyLines = 3;
// The most of a card text that is ever laid out: three lines of the narrowest glyphs.
inline constexpr int textCut = 240;
inline constexpr int nameCut = 64;
} // namespace KxMomentShareSizes

// The look with its texts cut to what a card can show (the sender's card may carry any length).
KxMomentShareLook kxMomentShareCut(KxMomentShareLook look);
// The card in a row of this width; near is the margin on the bubble's own side (an avatar
// column may make it smaller).
KxMomentShareGeometry kxMomentShareGeometry(const KxMomentShareLook& look, qreal width, qreal near = KxMomentShareSizes::nearMargin);
void kxPaintMomentShare(QPainter& p, const KxMomentShareGeometry& g, const KxMomentShareLook& look);

enum class KxMomentShareHit { none, open, retry, sender };
KxMomentShareHit kxMomentShareHit(const KxMomentShareGeometry& g, const KxMomentShareLook& look, QPointF at);

} // namespace qz
