/*
 * Opens a video with libavformat, decodes its pictures with libavcodec and hands them out as BGRA
 * bitmaps for single frames, thumbnails and the trim. The calls share one VideoSource: OpenVideo
 * fills in its streams and facts, UseRgb32 opens the decoder, SeekVideo places the reader, and
 * NextVideoFrame pulls frames into source.frame, which FrameToBitmap converts. ReadFrameAt joins
 * those last three steps, and GrabFrame and VideoThumbs fit and turn what it returns. UseRgb32
 * must succeed before frames are read. One source serves one thread at a time, since its packet,
 * frame and scaler are reused.
 */
#include "native/media/video_source.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "native/media/media_input.h"
#include "runner/host_utils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace qz {

VideoSource::~VideoSource() { close(); }

// Returns every field to its initial value, so closing twice does no harm and OpenVideo can reuse
// a source. sws_freeContext leaves its pointer as it was, hence the explicit null; the other free
// calls clear theirs.
void VideoSource::close() {
    if (sws) sws_freeContext(sws);
    sws = nullptr;
    if (decoder) avcodec_free_context(&decoder);
    if (format) avformat_close_input(&format);
    if (packet) av_packet_free(&packet);
    if (frame) av_frame_free(&frame);
    videoStream = audioStream = -1;
    width = height = rotation = 0;
    frameRateNum = 30;
    frameRateDen = 1;
    duration = startOffset = 0;
    demuxEnded = decoderDrained = false;
}

qint64 StreamTime(const VideoSource& source, int stream, qint64 ts) {
    // The missing-time marker is passed through unchanged: rescaled and shifted it would look like
    // a real time, so callers have to test for it. Otherwise 180000 in a 1/90000 time base is
    // 20000000, and a start offset of 5000000 makes it 15000000, or 1.5 s.
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, source.format->streams[stream]->time_base, AVRational{1, int(kUnitsPerSecond)}) - source.startOffset;
}

namespace {

int RotationOf(AVStream* st) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    // The matrix says how to turn the picture counter-clockwise; the host turns clockwise.
    const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(ccw)) return 0;
    const long cw = std::lround(-ccw);
    if (cw % 90 != 0) return 0;
    // C++ keeps the sign of a remainder, so 360 is added before the second one: 90
    // counter-clockwise gives cw = -90 and the answer 270.
    return int(((cw % 360) + 360) % 360);
}

} // namespace

bool OpenVideo(const QString& path, VideoSource& source) {
    source.close();
    source.format = OpenMediaInput(path);
    if (!source.format) return false;
    AVFormatContext* fmt = source.format;
    // libavformat counts start_time and duration in microseconds, so 1400000 becomes an offset of
    // 14000000. A negative start is left at offset 0.
    if (fmt->start_time != AV_NOPTS_VALUE && fmt->start_time > 0)
        source.startOffset = av_rescale(fmt->start_time, kUnitsPerSecond, AV_TIME_BASE);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // The first real video stream wins. Cover art is also listed as a video stream but holds a
        // single still, so attached pictures are passed over.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && source.videoStream < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            source.videoStream = int(i);
            source.width = std::max(0, par->width);
            source.height = std::max(0, par->height);
            source.rotation = RotationOf(st);
            AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
            // The limit is tested with whole-number division. A rate above it, or one that is zero
            // or negative, leaves the default of 30/1 in place.
            if (rate.num > 0 && rate.den > 0 && rate.num / rate.den <= 120) {
                source.frameRateNum = rate.num;
                source.frameRateDen = rate.den;
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && source.audioStream < 0) {
            source.audioStream = int(i);
        }
    }
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        source.duration = av_rescale(fmt->duration, kUnitsPerSecond, AV_TIME_BASE);
    source.packet = av_packet_alloc();
    source.frame = av_frame_alloc();
    return source.videoStream >= 0 && source.packet && source.frame;
}

// Can be called again: an existing decoder is kept as it is.
bool UseRgb32(VideoSource& source) {
    if (!source.format || source.videoStream < 0) return false;
    if (source.decoder) return true;
    const AVCodecParameters* par = source.format->streams[source.videoStream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return false;
    source.decoder = avcodec_alloc_context3(codec);
    if (!source.decoder || avcodec_parameters_to_context(source.decoder, par) < 0) return false;
    // 0 lets libavcodec choose the number of threads.
    source.decoder->thread_count = 0;
    source.decoder->pkt_timebase = source.format->streams[source.videoStream]->time_base;
    if (avcodec_open2(source.decoder, codec, nullptr) < 0) {
        avcodec_free_context(&source.decoder);
        return false;
    }
    return true;
}

void SeekVideo(VideoSource& source, qint64 time) {
    if (!source.format || source.videoStream < 0) return;
    const AVStream* st = source.format->streams[source.videoStream];
    // The inverse of StreamTime: the start offset is added back, because the container seeks by
    // its own time stamps.
    const qint64 target = av_rescale_q(time + source.startOffset, AVRational{1, int(kUnitsPerSecond)}, st->time_base);
    av_seek_frame(source.format, source.videoStream, target, AVSEEK_FLAG_BACKWARD);
    // Without the flush, frames from before the jump would still come out; without clearing the
    // two flags, a source once read to its end would answer 0 for good.
    if (source.decoder) avcodec_flush_buffers(source.decoder);
    source.demuxEnded = false;
    source.decoderDrained = false;
}

int NextVideoFrame(VideoSource& source, qint64& time) {
    if (!source.decoder) return -1;
    for (;;) {
        if (source.decoderDrained) return 0;
        // The decoder is asked for a frame before it is fed: one packet may yield several frames
        // or none, and a decoder with output waiting can refuse more input. EAGAIN is its request
        // for another packet.
        const int got = avcodec_receive_frame(source.decoder, source.frame);
        if (got == 0) {
            time = StreamTime(source, source.videoStream, source.frame->best_effort_timestamp);
            // A frame without a time stamp counts as time 0, so ReadFrameAt takes it as lying
            // before a later target.
            if (time == AV_NOPTS_VALUE) time = 0;
            return 1;
        }
        if (got == AVERROR_EOF) {
            source.decoderDrained = true;
            return 0;
        }
        if (got != AVERROR(EAGAIN)) return -1;
        if (source.demuxEnded) {
            // Flushing was asked for and the decoder still wants input: nothing more will come.
            return 0;
        }
        const int rc = av_read_frame(source.format, source.packet);
        if (rc < 0) {
            // The end of the input, or a read error: let the decoder give up what it holds.
            source.demuxEnded = true;
            // A null packet starts draining: frames held back for reordering still come out on the
            // next rounds, until AVERROR_EOF.
            avcodec_send_packet(source.decoder, nullptr);
            continue;
        }
        if (source.packet->stream_index == source.videoStream) {
            // A damaged packet is skipped; the decoder picks up again at the next good one.
            avcodec_send_packet(source.decoder, source.packet);
        }
        // av_read_frame hands over a reference with each packet, so it is released for the dropped
        // streams too.
        av_packet_unref(source.packet);
    }
}

bool FrameToBitmap(VideoSource& source, const AVFrame* frame, Bitmap& out, int width, int height) {
    if (!frame || frame->width < 1 || frame->height < 1) return false;
    if (width < 1 || height < 1) {
        width = frame->width;
        height = frame->height;
    }
    // At equal size only the pixel format changes, so point sampling is enough; a real resize
    // averages over areas.
    const bool same = width == frame->width && height == frame->height;
    // Reuses the scaler while sizes and formats stay the same and otherwise replaces it, so the
    // returned pointer has to be stored back.
    source.sws = sws_getCachedContext(source.sws, frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                      AV_PIX_FMT_BGRA, same ? SWS_POINT : SWS_AREA, nullptr, nullptr, nullptr);
    if (!source.sws) return false;
    // Built in a local bitmap, so out is left untouched when the conversion fails.
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.resize(qsizetype(width) * height * 4);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(b.pixels.data()), nullptr, nullptr, nullptr};
    int lines[4] = {width * 4, 0, 0, 0};
    if (sws_scale(source.sws, frame->data, frame->linesize, 0, frame->height, dst, lines) != height) return false;
    // Frames are opaque, whatever the source's alpha says.
    char* p = b.pixels.data();
    for (qsizetype i = 3; i < b.pixels.size(); i += 4) p[i] = char(0xff);
    out = std::move(b);
    return true;
}

bool ReadFrameAt(VideoSource& source, qint64 time, int budget, Bitmap& out) {
    // The seek lands on a key frame, often well before the target, and the loop then decodes
    // forward. For a target of 1000000 at 30 frames a second, the frames at 0, 333333 and 666666
    // are too early and the one at 1000000 is taken.
    if (time > 0) SeekVideo(source, time);
    if (budget < 1) return false;
    Bitmap latest;
    bool have = false;
    int counted = 0;
    for (;;) {
        qint64 ts = 0;
        if (NextVideoFrame(source, ts) <= 0) break;
        Bitmap b;
        if (!FrameToBitmap(source, source.frame, b)) break;
        latest = std::move(b);
        have = true;
        // More than 1/60 s before the target: keep reading, within the budget.
        if (ts + 166666 < time) {
            // With the budget used up, the latest early frame is the answer rather than none. The
            // same holds when the video ends first.
            if (++counted >= budget) break;
            continue;
        }
        break;
    }
    if (have) out = std::move(latest);
    return have;
}

int VideoSeconds(const QString& path) {
    VideoSource source;
    if (!OpenVideo(path, source) || source.duration <= 0) return 0;
    // Rounds to the nearest second: 2.5 s gives 3, and 0.4 s gives 0.
    return int((source.duration + kUnitsPerSecond / 2) / kUnitsPerSecond);
}

bool GrabFrame(const QString& path, double seconds, int edge, Bitmap& out) {
    VideoSource source;
    if (!OpenVideo(path, source) || !UseRgb32(source)) return false;
    qint64 position = qint64(seconds * kUnitsPerSecond);
    // A position at or past the end would find no later frame, so the first picture is taken
    // instead.
    if (source.duration > 0 && position >= source.duration) position = 0;
    Bitmap frame;
    if (!ReadFrameAt(source, position, 30, frame)) return false;
    // Fitting before turning leaves fewer pixels to turn, and the longer side is the same either
    // way.
    out = RotateBitmap(FitBitmap(frame, edge), source.rotation);
    return true;
}

QList<qint64> ThumbPositions(qint64 duration, int count) {
    // More thumbnails than any strip shows would only tie up a worker (and memory) for nothing.
    const int n = std::clamp(count, 1, kMaxThumbs);
    QList<qint64> positions;
    for (int i = 0; i < n; ++i) {
        // The single-thumbnail case also avoids dividing by zero. For 10 s and 5 thumbnails the
        // step is 25000000, and the last position moves from 100000000 to 97500000, where a frame
        // is still likely to follow.
        qint64 position = n == 1 ? 0 : qint64(i) * duration / (n - 1);
        if (n > 1 && i == n - 1) {
            position -= 2500000;
            if (position <= 0) position = 0;
        }
        positions.append(position);
    }
    return positions;
}

QList<Bitmap> VideoThumbs(const QString& path, int count, int edge) {
    QList<Bitmap> thumbs;
    VideoSource source;
    if (!OpenVideo(path, source) || !UseRgb32(source)) return thumbs;
    for (const qint64 position : ThumbPositions(source.duration, count)) {
        Bitmap frame;
        // A position that gives no frame is left out, so the list can be shorter than count.
        if (ReadFrameAt(source, position, 45, frame)) thumbs.append(RotateBitmap(FitBitmap(frame, edge), source.rotation));
    }
    return thumbs;
}

Value JpegValue(const Bitmap& bitmap, double quality) {
    QByteArray jpeg;
    if (bitmap.width > 0 && bitmap.height > 0 && EncodeJpeg(bitmap, quality, jpeg)) return Value(jpeg);
    return {};
}

Value ThumbsJob(const QString& path, int count) {
    Value::List list;
    for (const Bitmap& b : VideoThumbs(path, count, 96)) {
        Value jpeg = JpegValue(b, 0.55);
        // A bitmap that could not be encoded comes back as a Value without bytes and is dropped
        // here.
        if (jpeg.isBytes()) list.push_back(std::move(jpeg));
    }
    return Value(std::move(list));
}

Value FrameJob(const QString& url, const QByteArray& bytes) {
    QString source;
    QString temp;
    if (!bytes.isEmpty()) {
        temp = PrivateTempFile(QStringLiteral("qz-frame-"), QStringLiteral(".mp4"), bytes);
        source = temp;
    } else {
        source = url;
    }
    Bitmap frame;
    const bool ok = !source.isEmpty() && GrabFrame(source, 0.1, 720, frame);
    // GrabFrame's own VideoSource is gone by now, so the file is closed before it is removed,
    // whether or not a frame was found.
    if (!temp.isEmpty()) QFile::remove(temp);
    QByteArray jpeg;
    if (!ok || !EncodeJpeg(frame, 0.8, jpeg)) return {};
    // The size is that of the fitted and turned picture, matching the JPEG rather than the video.
    return Value::map({{"bytes", jpeg}, {"width", Value::int32(frame.width)}, {"height", Value::int32(frame.height)}});
}

} // namespace qz
