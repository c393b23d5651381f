#pragma once
// What the senders need besides the media services: shrinking a picture before upload.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "bridge/platform_bridge_io.h"

namespace qz {

// The longest side a sent picture keeps.
inline constexpr int kShrinkEdge = 1600;

// The host's compression (longest side 1600, quality 0.82) when it answers with bytes; else
// shrinkLocally of the bytes (or of the file at path when no bytes are held and it is at most
// 24 MiB), decoded off the UI thread.
QCoro::Task<QByteArray> shrinkImage(QByteArray bytes, QString path);
// Empty for empty or unreadable input; the input itself when its longest side is at most 1600
// pixels; else the picture, turned upright by its orientation tag, scaled to a longest side of
// 1600 (see shrunkSize), as PNG, or the input itself when the PNG cannot be written.
QByteArray shrinkLocally(const QByteArray& bytes);
// The stored size a picture of that size is shrunk to: unchanged up to 1600 on the longer side,
// else both sides scaled to it, rounded, each at least 1.
QSize shrunkSize(const QSize& size);

// A picture's size from its header (no decode of the pixels); 0 x 0 when it cannot be read.
QSize pictureSize(const QByteArray& bytes);

} // namespace qz
