#pragma once
// Media made at test time with the ffmpeg program, and a small reader of what a file holds.

#include <QString>
#include <QStringList>

namespace qz::test {

// Runs ffmpeg with the arguments (quiet, overwriting); false when it fails.
bool RunFfmpeg(const QStringList& args);

// A test video: `seconds` long, `size` like "320x180", `fps` frames a second; with a sine tone at
// `audioRate` Hz and `channels` channels unless audioRate is 0; `rotate` writes the display
// rotation (clockwise degrees). `video` replaces the picture source (a lavfi graph).
struct VideoSpec {
    double seconds = 2;
    QString size = QStringLiteral("320x180");
    int fps = 25;
    int audioRate = 44100;
    int channels = 2;
    int rotate = 0;
    QString video = {};
};
QString MakeVideo(const QString& dir, const QString& name, const VideoSpec& spec);

struct MediaInfo {
    bool ok = false;
    QString videoCodec;
    QString audioCodec;
    int width = 0;
    int height = 0;
    int rotation = 0;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;      // the container's duration
    double videoSeconds = 0; // the video stream's own duration
    double audioSeconds = 0;
};
MediaInfo Probe(const QString& path);

} // namespace qz::test
