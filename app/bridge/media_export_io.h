#pragma once
// The app's side of the host's video work: cutting a span out of a local video into a new MP4 file,
// and the small frames of the trim page's strip.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/trimmed_clip.h"
#include "value.h"

namespace qz {

// Asks the host to cut startMs .. endMs of the video at path (an endMs of 0, or one at most 200 ms
// after the start, means to the end of the video) and re-encode it at quality, without sound when
// mute. None when the host names no file or the file is missing. A channel failure is not caught:
// it reaches the caller as PlatformException or MissingPluginException (also when no host is bound).
QCoro::Task<std::optional<TrimmedClip>> trimClip(QString path, int startMs, int endMs, bool mute, QString quality);

// Up to 14 small JPEG frames across the video at path; empty on any failure.
QCoro::Task<QList<QByteArray>> videoThumbs(QString path);

namespace export_detail {
// The clip an answer of "trim" describes, with bytes still empty; none without a path.
std::optional<TrimmedClip> clipOfAnswer(const Value& answer, int startMs, int endMs, bool mute, const QString& quality);
// The frames of a "videoThumbs" answer: byte arrays as they are, lists of integers as bytes.
QList<QByteArray> thumbsOfAnswer(const Value& answer);
} // namespace export_detail

} // namespace qz
