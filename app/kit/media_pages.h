#pragma once
// What the senders, the profile pages and the composers hand the picture and video tools, and
// what those tools answer. The tools themselves live higher up (app/media); the shell registers
// each under its route name, so the layers below open them by name.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "media_origin.h"
#include "server/proto_min.h"
#include "base/trimmed_clip.h"
#include "value.h"

namespace qz {

namespace routes {
inline const QString kCrop = QStringLiteral("/media/crop");
inline const QString kFrameCrop = QStringLiteral("/media/frame-crop");
// The full-screen picture and video viewer over a list of media messages (args: MediaViewerArgs).
inline const QString kMediaViewer = QStringLiteral("/media/viewer");
inline const QString kMarkup = QStringLiteral("/media/markup");
inline const QString kVideoTrim = QStringLiteral("/media/video-trim");
} // namespace routes

// The viewer's items, the one shown first, the names and times under them, the thumbnail it flies
// out of (none: it grows in place), and what forwarding and replying to the shown item do (none:
// that action is off). The viewer leaves at once, without its closing flight, before it calls
// either. protect forbids saving and copying.
struct MediaViewerArgs {
    QList<TextMessage> items;
    int index = 0;
    std::function<QString(const TextMessage&)> nameOf;
    std::function<QString(qint64 ms)> timeOf;
    std::optional<MediaOrigin> origin;
    std::function<void(const TextMessage&)> onForward;
    std::function<void(const TextMessage&)> onReply;
    bool protect = false;
};

// A square cut out of a picture, closed with a 512 x 512 PNG.
struct CropPageArgs {
    QByteArray bytes;
    QString title; // shown through L
};

// A free rectangle cut out of a picture at its own resolution, closed with a PNG.
struct FrameCropPageArgs {
    QByteArray bytes;
};

// Drawing over a picture, closed with a PNG at its own size (the same bytes when nothing was drawn).
struct MarkupPageArgs {
    QByteArray bytes;
};

// Cutting a span out of a local video, closed with the clip the host made.
struct VideoTrimPageArgs {
    QString path;
    QString quality;  // "original", "high", "medium" or "low"
    qint64 size = 0;  // of the file at path; 0 or less when unknown
    int maxMs = 0;    // the longest span; 0 or less for no limit
};

// Pushes the page on the app's navigator and waits for it: the PNG bytes, or none when the user
// left it (or no navigator or page is there).
QCoro::Task<std::optional<QByteArray>> openCropPage(CropPageArgs args);
QCoro::Task<std::optional<QByteArray>> openFrameCropPage(FrameCropPageArgs args);
QCoro::Task<std::optional<QByteArray>> openMarkupPage(MarkupPageArgs args);
QCoro::Task<std::optional<TrimmedClip>> openVideoTrimPage(VideoTrimPageArgs args);

// A clip as the trim page closes with it on the navigator, and back.
Value clipValue(const TrimmedClip& clip);
std::optional<TrimmedClip> clipOfValue(const Value& value);

} // namespace qz
