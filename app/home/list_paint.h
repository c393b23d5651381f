#pragma once
// Small painters the list pane's views share: icons drawn as paths, pills, spinners, avatars.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace qz {

enum class ListIcon { chats, people, gear, plus, megaphone, folder, bell, bellOff, pin, star, chevron, camera, personPlus,
                      trash, eyeOff, refresh, download, search };

void paintListIcon(QPainter& p, ListIcon icon, const QRectF& square, const QColor& color, bool filled = false);
// A rounded pill with a number (or text) centred, at least `height` wide.
QRectF pillRect(const QPointF& topRight, const QString& text, qreal px, qreal height);
void paintPill(QPainter& p, const QRectF& r, const QString& text, qreal px, const QColor& fill, const QColor& ink);
// A spinner arc; `phase` 0..11 turns it.
void paintSpinner(QPainter& p, const QRectF& square, const QColor& color, int phase);
// A round avatar: the picture when loaded, else the initial on the colour.
void paintAvatarDisc(QPainter& p, const QRectF& circle, const QString& name, const QImage& face, const QColor& color);

} // namespace qz
