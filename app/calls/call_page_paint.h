#pragma once
// The call screen's painted pieces, shared by the overlay, the stage and the chip.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include "calls/call_page.h"

class QPainter;

namespace qz {

class KxFaces;

namespace callpaint {

// The overlay's own neutrals: a dark screen whatever the theme, lighter as it folds.
QColor screen(double fold);
QColor ink();
QColor quiet();
QColor tileBorder();
QColor veil();

enum class Icon { mic, micOff, camOff, cam, speaker, earpiece, flip, hangup, answer, down, devices, bars3, bars2, bars1, barsOff };

void icon(QPainter& p, Icon which, const QRectF& square, const QColor& colour);
Icon linkIcon(CallLink link);
// The peer's face: the picture once loaded, else the initial on its colour.
void face(QPainter& p, KxFaces* faces, const QString& url, const QString& name, const QRectF& circle);
// A frame laid over box, cropped to cover it; mirrored for my own front camera.
void cover(QPainter& p, const QImage& frame, const QRectF& box, bool mirrored);
// A rounded label: icon and text in colour on the dark translucent ground.
QRectF pill(QPainter& p, const QPointF& centreTop, const QString& text, const QColor& colour, Icon glyph, bool paint = true);
// The 8 px dot in the link's colour.
void linkDot(QPainter& p, const QPointF& centre, CallLink link);

} // namespace callpaint
} // namespace qz
