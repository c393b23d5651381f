#pragma once
// The line symbols of the QR pages, drawn in one colour at any size: the kinds of content, the
// close cross and the photo of the album button; and the camera of the pages' picture rows and
// badges.

#include <QColor>
#include <QRectF>

#include "qr_content.h"

class QPainter;

namespace qz {

void paintQrIcon(QPainter& p, QrIcon icon, const QRectF& box, QColor color);
void paintQrCross(QPainter& p, const QRectF& box, QColor color);
void paintQrPhoto(QPainter& p, const QRectF& box, QColor color);
void paintQrWarning(QPainter& p, const QRectF& box, QColor color);
// A photo camera (body, viewfinder bump and lens), for "take or pick a picture".
void paintPageCamera(QPainter& p, const QRectF& box, QColor color);

} // namespace qz
