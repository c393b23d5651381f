#pragma once
// Cutting a time range out of a video into a new MP4: H.264 scaled to the quality's longest edge
// and turned upright, with one-channel AAC unless muted. Runs synchronously on its caller's
// thread; nothing is shared between runs.

#include <QString>

#include "method_channel.h"

namespace qz {

// A quality: the longest side, and the size a span comes out at as the app estimates it: a rate
// per second and a share of the source's own bytes, whichever is smaller (never more than the
// source's own rate, never less than kTrimFloorBytesPerSecond). "original" keeps the source's rate.
struct TrimQuality {
    int edge;
    double bytesPerSecond; // 0: the source's own rate
    double share;
};
// The least a clip comes out at, per second: an encoder asked for less gives more.
inline constexpr double kTrimFloorBytesPerSecond = 5 * 1024;
// "low", "medium", "original"; anything else is the 1080 middle ground.
TrimQuality QualityOf(const QString& quality);
// The bytes a span of spanMs of a file of fileBytes lasting totalMs is made to come out at.
qint64 TrimTargetBytes(const TrimQuality& q, qint64 fileBytes, qint64 spanMs, qint64 totalMs);

struct TrimOutcome {
    bool success = false;
    QString path;
    int seconds = 0;
    QString error;
    // What the file holds, for the caller's own checks.
    int width = 0;
    int height = 0;
    bool hasAudio = false;
    qint64 targetBytes = 0; // what the file was made to weigh
    int passes = 0;         // encodes it took to come near that
};

bool TrimVideo(const QString& path, qint64 startMs, qint64 endMs, bool mute, const QString& quality, TrimOutcome& outcome);

// The channel's answer for a finished trim: {path, mime, name, seconds} or the error "export".
void AnswerTrim(const MethodResult& result, const TrimOutcome& outcome);

// The "trim" job on a detached thread of its own; the answer comes back on the UI thread.
void TrimJob(MethodResult result, QString path, qint64 startMs, qint64 endMs, bool mute, QString quality);

} // namespace qz
