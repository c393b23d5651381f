#pragma once
// Cutting a time range out of a video into a new MP4: H.264 scaled to the quality's longest edge
// and turned upright, with one-channel AAC unless muted. Runs synchronously on its caller's
// thread; nothing is shared between runs.

#include <QString>

#include "method_channel.h"

namespace qz {

struct TrimQuality {
    int edge;
    int bitRate;
};
// "low", "medium", "original"; anything else is the 1080 middle ground.
TrimQuality QualityOf(const QString& quality);

struct TrimOutcome {
    bool success = false;
    QString path;
    int seconds = 0;
    QString error;
    // What the file holds, for the caller's own checks.
    int width = 0;
    int height = 0;
    bool hasAudio = false;
};

bool TrimVideo(const QString& path, qint64 startMs, qint64 endMs, bool mute, const QString& quality, TrimOutcome& outcome);

// The channel's answer for a finished trim: {path, mime, name, seconds} or the error "export".
void AnswerTrim(const MethodResult& result, const TrimOutcome& outcome);

// The "trim" job on a detached thread of its own; the answer comes back on the UI thread.
void TrimJob(MethodResult result, QString path, qint64 startMs, qint64 endMs, bool mute, QString quality);

} // namespace qz
