/*
 * Makes test videos with the ffmpeg program and reads back what a media file holds through
 * libavformat. MakeVideo() builds the arguments and passes them to RunFfmpeg(), a second time when
 * a rotation is wanted, while Probe() needs only the libraries. Failures come back as false, an
 * empty path or a MediaInfo whose ok is false, so callers have to check.
 */
#include "media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace qz::test {

bool RunFfmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    // Also false when ffmpeg can't be started, not only after two minutes.
    if (!p.waitForFinished(120000)) return false;
    if (p.exitCode() != 0) qWarning("ffmpeg failed: %s", p.readAllStandardError().constData());
    // The exit code means something only after a normal exit, so a crash is ruled out as well.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString MakeVideo(const QString& dir, const QString& name, const VideoSpec& s) {
    const QString path = QDir(dir).filePath(name);
    const QString secs = QString::number(s.seconds, 'f', 3);
    QStringList args;
    const QString video = s.video.isEmpty() ? QStringLiteral("testsrc=size=%1:rate=%2").arg(s.size).arg(s.fps) : s.video;
    // The generated source has no end of its own, so trim gives it one.
    args << "-f" << "lavfi" << "-i" << QStringLiteral("%1,trim=duration=%2").arg(video, secs);
    if (s.audioRate > 0)
        args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(s.audioRate).arg(secs);
    // 4:2:0 needs even sides; odd ones are written 4:4:4.
    const QStringList wh = s.size.split('x');
    const bool odd = wh.size() == 2 && (wh[0].toInt() % 2 || wh[1].toInt() % 2);
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << (odd ? "yuv444p" : "yuv420p") << "-r" << QString::number(s.fps);
    if (s.audioRate > 0) args << "-c:a" << "aac" << "-ac" << QString::number(s.channels);
    args << "-t" << secs;
    if (!s.rotate) return RunFfmpeg(args << path) ? path : QString();
    // The display matrix is written on a stream copy. This ffmpeg reads the "rotate" tag as a
    // counter-clockwise turn, so a clockwise turn is written as its complement.
    const QString plain = path + QStringLiteral(".plain.mp4");
    if (!RunFfmpeg(args << plain)) return {};
    // Copying the stream changes only the metadata. For a clockwise turn of 90 the tag is 270.
    const bool ok = RunFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg((360 - s.rotate) % 360), path});
    QFile::remove(plain);
    return ok ? path : QString();
}

MediaInfo Probe(const QString& path) {
    MediaInfo info;
    AVFormatContext* fmt = nullptr;
    // A failed open frees the context itself. From here on each way out has to close it.
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return info;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return info;
    }
    info.ok = true;
    // Counted in microseconds: 2000000 gives 2.0. An unknown duration is negative and leaves 0.
    if (fmt->duration > 0) info.seconds = fmt->duration / double(AV_TIME_BASE);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const double secs = st->duration > 0 ? st->duration * av_q2d(st->time_base) : 0;
        // An empty codec name means no such stream was seen yet, so the first video and the first
        // audio stream are the ones described.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && info.videoCodec.isEmpty()) {
            info.videoCodec = QString::fromUtf8(avcodec_get_name(par->codec_id));
            info.width = par->width;
            info.height = par->height;
            info.videoSeconds = secs;
            size_t size = 0;
            // The matrix belongs to the stream and must not be freed.
            if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
                const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
                // The library gives counter-clockwise degrees from -180 to 180, turned here into
                // clockwise ones from 0 to 359: -90 becomes 90, and 90 becomes 270. A matrix that
                // can't be read gives NaN and leaves 0.
                if (!std::isnan(ccw)) info.rotation = int(((std::lround(-ccw) % 360) + 360) % 360);
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && info.audioCodec.isEmpty()) {
            info.audioCodec = QString::fromUtf8(avcodec_get_name(par->codec_id));
            info.sampleRate = par->sample_rate;
            info.channels = par->ch_layout.nb_channels;
            info.audioSeconds = secs;
        }
    }
    avformat_close_input(&fmt);
    return info;
}

} // namespace qz::test
