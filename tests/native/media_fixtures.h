#pragma once
// Media made at test time with the ffmpeg program, and a small reader of what a file holds.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

// Sets or clears MIVORA_GENERATED_MEDIA for one test and puts it back as it was: a test of a
// device's own path clears it, one of the generated sources sets it.
struct GeneratedMediaSwitch {
    explicit GeneratedMediaSwitch(bool on)
        : was_(qgetenv("MIVORA_GENERATED_MEDIA")), had_(qEnvironmentVariableIsSet("MIVORA_GENERATED_MEDIA")) {
        if (on) qputenv("MIVORA_GENERATED_MEDIA", "1");
        else qunsetenv("MIVORA_GENERATED_MEDIA");
    }
    ~GeneratedMediaSwitch() {
        if (had_) qputenv("MIVORA_GENERATED_MEDIA", was_);
        else qunsetenv("MIVORA_GENERATED_MEDIA");
    }
    GeneratedMediaSwitch(const GeneratedMediaSwitch&) = delete;
    GeneratedMediaSwitch& operator=(const GeneratedMediaSwitch&) = delete;

private:
    QByteArray was_;
    bool had_;
};

} // namespace qz::test
