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

// A picture made ready to send: its bytes, or none, and then whether it was refused because its
// decode would hold more than the decode budget at any size it may be sent at.
struct ShrunkPicture {
    QByteArray bytes;
    bool tooLarge = false;
};

// The host's compression (longest side 1600, quality 0.82) when it answers with bytes; else
// shrinkLocally of the bytes (or of the file at path when no bytes are held and it is at most
// 24 MiB), decoded off the UI thread.
QCoro::Task<ShrunkPicture> shrinkPicture(QByteArray bytes, QString path);
// shrinkPicture's bytes.
QCoro::Task<QByteArray> shrinkImage(QByteArray bytes, QString path);
// Empty for empty or unreadable input, or for a picture whose decode would hold more than the
// decode budget (tooLarge set); the input itself when its longest side is at most 1600 pixels;
// else the picture, turned upright by its orientation tag, scaled to a longest side of 1600 (see
// shrunkSize) while it is decoded, as PNG, or the input itself when the PNG cannot be written.
ShrunkPicture shrinkLocally(const QByteArray& bytes);

// A user's picture decoded within the decode budget (see decode_budget.h), as near the size
// wanted(its stored size) as the budget allows, and turned upright by its orientation tag; its
// format is judged by its content. A null picture when it cannot be read, with tooLarge set when
// its decode would hold more than the budget at any size. Any thread.
QImage decodeWithinBudget(const QByteArray& bytes, QSize (*wanted)(const QSize& stored), bool* tooLarge);
// What the user is told of such a picture.
QString pictureTooLargeText();
// The stored size a picture of that size is shrunk to: unchanged up to 1600 on the longer side,
// else both sides scaled to it, rounded, each at least 1.
QSize shrunkSize(const QSize& size);

// A picture's size from its header (no decode of the pixels); 0 x 0 when it cannot be read.
QSize pictureSize(const QByteArray& bytes);

} // namespace qz
