/*
 * Cuts a span out of a video and encodes it again as an MP4 with H.264 pictures and AAC sound,
 * aiming at a byte size derived from the quality and the source's own weight. TrimVideo settles
 * the span and the bit rates, then runs EncodeTrimPass up to three times, correcting the video
 * rate by what the last pass weighed. Within a pass, packets go through Decode to HandleTrimFrame
 * or HandleAudioFrame, which cut to the span and feed the encoders; a Run holds the shared state.
 * TrimJob does this on its own thread and posts the answer to the UI thread.
 */
#include "native/media/video_trim.h"

#include <QFile>
#include <QFileInfo>
#include <climits>
#include <algorithm>
#include <cmath>
#include <thread>

#include "native/audio/aac_encoder.h"
#include "native/audio/mono_mixer.h"
#include "native/media/video_source.h"
#include "runner/host_utils.h"
#include "runner/ui_queue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qz {

// Gives the longest edge, the bytes per second and the largest share of the source's bytes. An
// unknown name gets the last row. The rate of 0 for "original" tells TrimTargetBytes to use the
// source's own rate.
TrimQuality QualityOf(const QString& quality) {
    constexpr double kMiB = 1048576;
    if (quality == u"low") return {480, 0.1 * kMiB, 0.18};
    if (quality == u"medium") return {720, 0.22 * kMiB, 0.4};
    if (quality == u"original") return {1920, 0, 1};
    return {1080, 0.5 * kMiB, 0.72};
}

// A source of 10000000 bytes and 20 s has a slice of 5000000 for a 10 s span. "medium" asks for
// about 2306867 by its rate and 2000000 by its share; the smaller counts, unless the floor raises
// it. "original" takes the whole slice.
qint64 TrimTargetBytes(const TrimQuality& q, qint64 fileBytes, qint64 spanMs, qint64 totalMs) {
    const double seconds = std::max(0.4, spanMs / 1000.0);
    // Without a known total time the whole file counts as the slice; without a file size the slice
    // is 0 and the source sets no limit.
    const double slice = totalMs > 0 && fileBytes > 0 ? double(fileBytes) * std::min(spanMs, totalMs) / totalMs : double(std::max<qint64>(0, fileBytes));
    if (q.bytesPerSecond <= 0 && slice >= 1) return std::max<qint64>(1024, std::llround(slice));
    // Reached with no rate only when the source's size is unknown; 1 MiB a second then stands in
    // for it.
    double target = seconds * (q.bytesPerSecond > 0 ? q.bytesPerSecond : 1048576.0);
    // The order matters: the floor is applied after the share, and the slice last, so the floor
    // cannot lift the clip above the source's own bytes.
    if (slice >= 1) target = std::min(std::max(std::min(target, slice * q.share), seconds * kTrimFloorBytesPerSecond), slice);
    return std::max<qint64>(1024, std::llround(target));
}

namespace {

constexpr int kVideoClock = 90000; // time base of the encoded video

// Everything written for one run; an unfinished file is deleted when it goes.
struct Output {
    ~Output() {
        if (toYuv) sws_freeContext(toYuv);
        if (video) avcodec_free_context(&video);
        if (yuv) av_frame_free(&yuv);
        if (packet) av_packet_free(&packet);
        // The AAC encoder was opened on format, so it goes before format is freed.
        aac.reset();
        if (format) {
            // avformat_free_context does not close the file, so that is done first, also so that
            // the file is no longer open when it is removed below.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (!finished && !path.isEmpty()) QFile::remove(path);
    }

    QString path;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    SwsContext* toYuv = nullptr;
    AVFrame* yuv = nullptr;
    AVPacket* packet = nullptr;
    std::unique_ptr<AacEncoder> aac;
    // Starts below 0 so that the first frame may take time 0.
    qint64 lastPts = -1;
    qint64 frameDuration = 0; // in the video clock
    // Encoded video alone, without sound or container; TrimVideo corrects the rate by it.
    qint64 videoBytes = 0;
    bool finished = false;
};

// The source's sound as 16-bit interleaved PCM at its own rate and channel count.
struct AudioInput {
    ~AudioInput() {
        if (swr) swr_free(&swr);
        if (decoder) avcodec_free_context(&decoder);
        if (frame) av_frame_free(&frame);
    }

    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    int rate = 0;
    int channels = 0;
    std::vector<uint8_t> pcm;
};

// Needs a source with an audio stream. On failure the clip is made without sound, and what was
// already allocated goes with the AudioInput.
bool OpenAudioInput(VideoSource& source, AudioInput& in) {
    const AVStream* st = source.format->streams[source.audioStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    in.decoder = avcodec_alloc_context3(codec);
    if (!in.decoder || avcodec_parameters_to_context(in.decoder, st->codecpar) < 0) return false;
    in.decoder->pkt_timebase = st->time_base;
    if (avcodec_open2(in.decoder, codec, nullptr) < 0) return false;
    in.rate = in.decoder->sample_rate;
    in.channels = in.decoder->ch_layout.nb_channels;
    // Later code divides by the rate and sizes its buffers by the channel count, so neither may be
    // 0.
    if (in.rate <= 0 || in.channels <= 0) return false;
    AVChannelLayout inLayout;
    // Some streams give a channel count without saying which speaker is which; the converter needs
    // a definite layout, so the usual one for that count is used.
    if (in.decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&inLayout, in.channels);
    else av_channel_layout_copy(&inLayout, &in.decoder->ch_layout);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, in.channels);
    // Rate and channel count stay the same on both sides: only the sample format and the
    // interleaving change, so no more samples come out than went in.
    const int rc = swr_alloc_set_opts2(&in.swr, &outLayout, AV_SAMPLE_FMT_S16, in.rate, &inLayout, in.decoder->sample_fmt,
                                       in.rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0 || !in.swr || swr_init(in.swr) < 0) return false;
    in.frame = av_frame_alloc();
    return in.frame != nullptr;
}

bool OpenVideoEncoder(Output& out, int width, int height, int rateNum, int rateDen, qint64 bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    out.video = avcodec_alloc_context3(codec);
    if (!out.video) return false;
    AVCodecContext* c = out.video;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kVideoClock};
    c->framerate = AVRational{rateNum, rateDen};
    c->sample_aspect_ratio = AVRational{1, 1};
    // An average rate, with a buffer of two seconds at up to twice it: the clip weighs what was
    // asked without a burst at its start.
    c->bit_rate = bitRate;
    c->rc_max_rate = 2 * bitRate;
    c->rc_buffer_size = int(std::min<qint64>(INT_MAX, 2 * bitRate));
    c->profile = FF_PROFILE_H264_MAIN;
    // MP4 keeps the codec's parameter sets in its header rather than in the stream. The flag has
    // to be set before the encoder opens, and the stream's parameters are copied after it, when
    // those sets exist.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "profile", "main", 0);
    const int rc = avcodec_open2(c, codec, &options);
    // Options the encoder did not know stay in the dictionary, which is ours to free either way.
    av_dict_free(&options);
    if (rc < 0) return false;
    out.videoStream = avformat_new_stream(out.format, nullptr);
    if (!out.videoStream || avcodec_parameters_from_context(out.videoStream->codecpar, c) < 0) return false;
    out.videoStream->time_base = c->time_base;
    out.videoStream->avg_frame_rate = c->framerate;
    out.yuv = av_frame_alloc();
    out.packet = av_packet_alloc();
    if (!out.yuv || !out.packet) return false;
    out.yuv->format = c->pix_fmt;
    out.yuv->width = width;
    out.yuv->height = height;
    // 30 frames a second give 3000 ticks, and 30000/1001 gives 3003.
    out.frameDuration = std::max<qint64>(1, av_rescale(kVideoClock, rateDen, rateNum));
    return av_frame_get_buffer(out.yuv, 0) >= 0;
}

// Takes out the packets that are ready and writes them. EAGAIN (more input wanted) and EOF
// (flushed) both mean done for now, not failed.
bool DrainVideoEncoder(Output& out) {
    for (;;) {
        const int rc = avcodec_receive_packet(out.video, out.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        if (out.packet->duration <= 0) out.packet->duration = out.frameDuration;
        // Writing the header may change the stream's time base, so the packet is rescaled to what
        // the stream has now.
        av_packet_rescale_ts(out.packet, out.video->time_base, out.videoStream->time_base);
        out.packet->stream_index = out.videoStream->index;
        // Counted before the write, because av_interleaved_write_frame takes over the packet and
        // leaves it blank.
        out.videoBytes += out.packet->size;
        const int wr = av_interleaved_write_frame(out.format, out.packet);
        av_packet_unref(out.packet);
        if (wr < 0) return false;
    }
}

bool WriteVideoFrame(Output& out, const Bitmap& picture, qint64 time) {
    AVCodecContext* c = out.video;
    // The picture already has the encoder's size when it comes from HandleTrimFrame, so this only
    // changes the pixel format.
    out.toYuv = sws_getCachedContext(out.toYuv, picture.width, picture.height, AV_PIX_FMT_BGRA, c->width, c->height,
                                     AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    // The encoder may still hold the last frame's buffer for reordering; writing into it would
    // alter a picture not yet encoded.
    if (!out.toYuv || av_frame_make_writable(out.yuv) < 0) return false;
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(picture.pixels.constData()), nullptr, nullptr, nullptr};
    const int lines[4] = {picture.width * 4, 0, 0, 0};
    sws_scale(out.toYuv, src, lines, 0, picture.height, out.yuv->data, out.yuv->linesize);
    // Frames a little before the start land at 0; the file's times must still rise.
    qint64 pts = av_rescale(std::max<qint64>(0, time), kVideoClock, kUnitsPerSecond);
    if (pts <= out.lastPts) pts = out.lastPts + 1;
    out.lastPts = pts;
    out.yuv->pts = pts;
    // Draining after each frame keeps the encoder ready for the next one.
    return avcodec_send_frame(c, out.yuv) >= 0 && DrainVideoEncoder(out);
}

// The state of one pass. The read loop ends when both done flags are set; audioDone starts true,
// so a clip without sound waits for video alone. The pre sizes are the output size before the
// rotation is applied.
struct Run {
    VideoSource source;
    Output out;
    AudioInput audio;
    MonoMixer mixer;
    std::vector<std::int16_t> mixed;
    bool withAudio = false;
    int outRate = 48000;
    qint64 startT = 0, endT = 0;
    int outWidth = 0, outHeight = 0, preWidth = 0, preHeight = 0;
    bool videoDone = false, audioDone = true, audioBaseSet = false;
    qint64 frames = 0;
    bool failed = false;
};

void HandleTrimFrame(Run& run, qint64 ts) {
    if (run.videoDone || run.failed) return;
    // The slack is 1/120 s. With a start of 10000000, a frame at 9950000 is kept and written at
    // time 0, while one at 9900000 is dropped.
    if (ts < run.startT - 83333) return; // before the range: dropped without conversion
    if (ts >= run.endT) {
        run.videoDone = true;
        // Frames come in display order, so the rest lies past the end too. The demuxer then skips
        // this stream while the sound is still being read.
        run.source.format->streams[run.source.videoStream]->discard = AVDISCARD_ALL;
        return;
    }
    Bitmap picture;
    // Scaled while still unturned, with width and height swapped for a quarter turn, so the large
    // source picture is converted once and the rotation works on few pixels.
    if (!FrameToBitmap(run.source, run.source.frame, picture, run.preWidth, run.preHeight)) return; // left out
    picture = RotateBitmap(picture, run.source.rotation);
    if (picture.width != run.outWidth || picture.height != run.outHeight)
        picture = ScaleBitmap(picture, run.outWidth, run.outHeight, true);
    // ScaleBitmap answers a copy of its input when it fails, so the size is tested again; a frame
    // of another size is left out.
    if (picture.width != run.outWidth || picture.height != run.outHeight) return;
    if (!WriteVideoFrame(run.out, picture, ts - run.startT)) {
        run.failed = true;
        return;
    }
    ++run.frames;
}

void HandleAudioFrame(Run& run) {
    if (run.audioDone) return;
    AVFrame* f = run.audio.frame;
    const int rate = run.audio.rate;
    qint64 ts = StreamTime(run.source, run.source.audioStream, f->best_effort_timestamp);
    // Sound without a time cannot be placed in the span, so it is dropped.
    if (ts == AV_NOPTS_VALUE) return;
    const qint64 duration = f->nb_samples > 0 ? qint64(f->nb_samples) * kUnitsPerSecond / rate : 0;
    if (ts >= run.endT) {
        run.audioDone = true;
        run.source.format->streams[run.source.audioStream]->discard = AVDISCARD_ALL;
        return;
    }
    const int frameBytes = run.audio.channels * 2;
    run.audio.pcm.resize(size_t(std::max(0, f->nb_samples)) * size_t(frameBytes));
    uint8_t* dst = run.audio.pcm.data();
    const int got = swr_convert(run.audio.swr, &dst, f->nb_samples, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0) return; // the chunk is left out
    const qint64 count = got;
    // Samples before the start are skipped and those past the end cut. At 48000 Hz a frame of 1024
    // samples starting 100000 units (10 ms) before the start loses 480 and keeps 544; one starting
    // 10 ms before the end keeps its first 480.
    const qint64 skip = ts < run.startT ? (run.startT - ts) * rate / kUnitsPerSecond : 0;
    qint64 keep = count;
    if (duration > 0 && ts + duration > run.endT) keep = std::min(keep, (run.endT - ts) * rate / kUnitsPerSecond);
    if (skip >= keep) return;
    if (!run.audioBaseSet) {
        // Done once, for the first chunk kept: where the sound begins within the clip. Sound
        // starting 200000 units (20 ms) late gives sample 960 at 48000 Hz; without this it would
        // be pulled to 0 and run ahead of the picture.
        const qint64 base = std::max<qint64>(0, skip * kUnitsPerSecond / rate - run.startT + ts);
        run.out.aac->setStartSample(base * run.outRate / kUnitsPerSecond);
        run.audioBaseSet = true;
    }
    run.mixed.clear();
    run.mixer.mix(dst + skip * frameBytes, (keep - skip) * frameBytes, run.mixed);
    if (!run.mixed.empty()) run.out.aac->write(run.mixed.data(), run.mixed.size()); // a failed chunk is only lost
}

// Sends one packet (or the end, for null) to a decoder and handles every frame that comes out.
void Decode(Run& run, AVCodecContext* decoder, const AVPacket* packet, bool video) {
    // A failed end signal does not return, so frames the decoder still holds are collected.
    if (avcodec_send_packet(decoder, packet) < 0 && packet) return; // a damaged packet is skipped
    AVFrame* frame = video ? run.source.frame : run.audio.frame;
    while (!run.failed && avcodec_receive_frame(decoder, frame) == 0) {
        if (video) {
            qint64 ts = StreamTime(run.source, run.source.videoStream, frame->best_effort_timestamp);
            // A video frame without a time stamp is left out, as it cannot be judged against the
            // span.
            if (ts != AV_NOPTS_VALUE) HandleTrimFrame(run, ts);
        } else {
            HandleAudioFrame(run);
        }
        av_frame_unref(frame);
    }
}

} // namespace

namespace {

// One encode of the span at the given rates; the file is left at out.path when it succeeds.
struct TrimPass {
    qint64 startMs = 0, endMs = 0;
    bool mute = false;
    int edge = 0;
    qint64 videoRate = 0; // bit/s
    int audioRate = 0;    // bit/s
    // What came out.
    QString path;
    qint64 bytes = 0;
    qint64 videoBytes = 0;
    int width = 0, height = 0;
    bool hasAudio = false;
};

// Fills in the result half of pass only on success. On an early return the Output's destructor
// deletes the partial file.
bool EncodeTrimPass(const QString& path, TrimPass& pass) {
    Run run;
    VideoSource& src = run.source;
    if (!OpenVideo(path, src)) return false;
    run.startT = pass.startMs * 10000;
    run.endT = pass.endMs * 10000;

    // The stored size is that of the unturned picture, so a quarter turn swaps the sides to get
    // the shown size.
    const bool quarter = src.rotation == 90 || src.rotation == 270;
    const int shownW = quarter ? src.height : src.width;
    const int shownH = quarter ? src.width : src.height;
    const int longest = std::max(shownW, shownH);
    if (longest <= 0) return false;
    const double scale = longest > pass.edge ? double(pass.edge) / longest : 1.0;
    // Both sides are rounded to even numbers, as YUV 4:2:0 halves the colour planes. A 1920 x 1080
    // stream turned by 90 is shown as 1080 x 1920; with an edge of 720 the scale is 0.375, the
    // output 406 x 720, and frames are first scaled to 720 x 406.
    run.outWidth = std::max(2, 2 * int(std::lround(shownW * scale * 0.5)));
    run.outHeight = std::max(2, 2 * int(std::lround(shownH * scale * 0.5)));
    run.preWidth = quarter ? run.outHeight : run.outWidth;
    run.preHeight = quarter ? run.outWidth : run.outHeight;

    if (!UseRgb32(src)) return false;
    if (!pass.mute && src.audioStream >= 0) run.withAudio = OpenAudioInput(src, run.audio);
    run.outRate = run.withAudio ? OutputRateFor(run.audio.rate) : 48000;
    // Streams nobody reads are not even demuxed.
    for (unsigned i = 0; i < src.format->nb_streams; ++i)
        if (int(i) != src.videoStream && !(run.withAudio && int(i) == src.audioStream)) src.format->streams[i]->discard = AVDISCARD_ALL;

    Output& out = run.out;
    out.path = PrivateTempFile(QStringLiteral("qz-"), QStringLiteral(".mp4"));
    if (out.path.isEmpty()) return false;
    const QByteArray file = out.path.toUtf8();
    if (avformat_alloc_output_context2(&out.format, nullptr, "mp4", file.constData()) < 0 || !out.format) return false;
    if (!OpenVideoEncoder(out, run.outWidth, run.outHeight, src.frameRateNum, src.frameRateDen, pass.videoRate)) return false;
    if (run.withAudio) {
        out.aac = std::make_unique<AacEncoder>();
        // Comes before the header is written, since the header fixes the file's streams.
        if (!out.aac->open(out.format, run.outRate, pass.audioRate)) {
            // The clip goes on without sound.
            out.aac.reset();
            run.withAudio = false;
            src.format->streams[src.audioStream]->discard = AVDISCARD_ALL;
        }
    }
    // The "file:" prefix keeps FFmpeg from reading something before a colon in the path, such as a
    // drive letter, as a protocol name.
    if (avio_open(&out.format->pb, (QByteArrayLiteral("file:") + file).constData(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(out.format, nullptr) < 0) return false;

    // Lands on the key frame at or before the start. Frames from there on are decoded because
    // later ones depend on them, and HandleTrimFrame drops those before the span.
    SeekVideo(src, run.startT);
    // SeekVideo flushes only the video decoder.
    if (run.withAudio) avcodec_flush_buffers(run.audio.decoder);
    run.mixer.setup(false, run.audio.channels, 2, run.withAudio ? double(run.audio.rate) / run.outRate : 1.0);
    run.audioDone = !run.withAudio;

    bool readerError = false;
    while (!(run.videoDone && run.audioDone) && !run.failed) {
        const int rc = av_read_frame(src.format, src.packet);
        if (rc == AVERROR_EOF) {
            // A span reaching the end of the file still has frames inside the decoders; the null
            // packet brings them out.
            if (!run.videoDone) Decode(run, src.decoder, nullptr, true);
            if (!run.audioDone) Decode(run, run.audio.decoder, nullptr, false);
            run.videoDone = run.audioDone = true;
            break;
        }
        if (rc < 0) {
            readerError = true;
            break;
        }
        if (src.packet->stream_index == src.videoStream && !run.videoDone) Decode(run, src.decoder, src.packet, true);
        else if (run.withAudio && src.packet->stream_index == src.audioStream && !run.audioDone)
            Decode(run, run.audio.decoder, src.packet, false);
        av_packet_unref(src.packet);
    }
    if (run.failed || run.frames == 0) return false;
    // A read error is forgiven once the video has reached the end of the span, as at most some
    // sound is missing then.
    if (readerError && !run.videoDone) return false;

    // The order is fixed: both encoders give up what they hold, then the trailer indexes the
    // written packets, and the file is closed before its size is read below.
    if (avcodec_send_frame(out.video, nullptr) < 0 || !DrainVideoEncoder(out)) return false;
    if (out.aac && !out.aac->finish()) return false;
    if (av_write_trailer(out.format) != 0) return false;
    avio_closep(&out.format->pb);
    // From here the destructor leaves the file alone, and whoever takes pass.path has to delete
    // it.
    out.finished = true;

    pass.path = out.path;
    pass.bytes = QFileInfo(out.path).size();
    pass.videoBytes = out.videoBytes;
    pass.width = run.outWidth;
    pass.height = run.outHeight;
    pass.hasAudio = run.withAudio;
    return true;
}

// The sound's share of a clip's rate: enough to be understood, never the larger part.
int TrimAudioRate(qint64 totalRate) { return int(std::clamp<qint64>(totalRate / 4, 16000, 96000)); }

} // namespace

bool TrimVideo(const QString& path, qint64 startMs, qint64 endMs, bool mute, const QString& quality, TrimOutcome& outcome) {
    outcome = TrimOutcome{};
    // Set ahead, so the early returns below already carry a message; success clears it.
    outcome.error = QStringLiteral("这段视频处理失败");
    qint64 durMs = 0;
    bool hasSound = false;
    {
        VideoSource probe;
        if (!OpenVideo(path, probe)) return false;
        durMs = std::max<qint64>(400, probe.duration / 10000);
        hasSound = probe.audioStream >= 0;
    }
    const qint64 start = std::max<qint64>(0, startMs);
    qint64 end = endMs;
    // An end too close to the start, or past the duration, becomes the duration: start 5000 and
    // end 5100 in 8000 ms give 8000. The next line then ensures 400 ms, so a start of 7900 gives
    // an end of 8300, and reading simply stops at the end of the file.
    if (endMs <= start + 200 || endMs > durMs) end = durMs;
    end = std::max(end, start + 400);

    // The clip is made to weigh what the app's estimate told the user, which is never more than
    // the source's own bytes for the span: a fixed rate whatever the source made a small clip
    // larger at a lower quality.
    const TrimQuality q = QualityOf(quality);
    const qint64 spanMs = end - start;
    const qint64 fileBytes = QFileInfo(path).size();
    const qint64 target = TrimTargetBytes(q, fileBytes, spanMs, durMs);
    // The source's own bytes for the span: a clip never weighs more, so it is aimed a little
    // below them when the estimate is the source's own rate.
    const qint64 ceiling = fileBytes > 0 ? std::max<qint64>(1024, fileBytes * std::min(spanMs, durMs) / durMs) : LLONG_MAX;
    // With target and ceiling both at 5000000 bytes the aim is 4750000. Over 10 s that is 3800000
    // bit/s, of which the sound gets 96000 and the video 3592880 after the container's part.
    const qint64 aim = std::min<qint64>(target, std::llround(ceiling * 0.95));
    const double seconds = spanMs / 1000.0;
    const qint64 totalRate = std::llround(aim * 8 / seconds);
    TrimPass pass;
    pass.startMs = start;
    pass.endMs = end;
    pass.mute = mute;
    pass.edge = q.edge;
    pass.audioRate = mute || !hasSound ? 0 : TrimAudioRate(totalRate);
    // The container's boxes take about a hundredth.
    pass.videoRate = std::max<qint64>(8000, std::llround((totalRate - pass.audioRate) * 0.97));

    // An encoder lands near the rate it is given, but a short or simple clip strays (a key frame
    // weighs more than a second of small changes): a clip more than 12 % off is made again with
    // the video's rate corrected by what the last pass gave, at most twice.
    constexpr int kMostPasses = 3;
    constexpr qint64 kLongestLightRetryMs = 60000;
    TrimPass best;
    for (int n = 1; n <= kMostPasses; ++n) {
        // A copy, so that pass keeps the settings alone and a pass's results do not leak into the
        // next.
        TrimPass tried = pass;
        // A later pass that fails does not undo an earlier one: best still holds its clip.
        if (!EncodeTrimPass(path, tried)) break;
        outcome.passes = n;
        // How far a clip is from the estimate; one heavier than the source's span is never kept
        // over one that is not.
        const auto off = [target, ceiling](qint64 bytes) { return std::abs(double(bytes) / double(target) - 1) + (bytes > ceiling ? 10 : 0); };
        if (best.path.isEmpty() || off(tried.bytes) < off(best.bytes)) {
            // The loser's file is deleted at once, so a single clip is left when the loop ends.
            if (!best.path.isEmpty()) QFile::remove(best.path);
            best = tried;
        } else {
            QFile::remove(tried.path);
        }
        if (off(best.bytes) <= 0.12 || n == kMostPasses) break;
        // A long clip that came out lighter than promised is kept: another pass would cost the
        // user as long again for bytes nobody misses.
        if (tried.bytes < target && spanMs > kLongestLightRetryMs) break;
        // Sound and container stay about the same between passes, so the video alone has to make
        // up the difference.
        const qint64 others = tried.bytes - tried.videoBytes;
        const qint64 videoWanted = aim - others;
        if (tried.videoBytes <= 0 || videoWanted <= 0) break;
        // In proportion: a rate of 1000000 that gave 1200000 bytes where 900000 are wanted becomes
        // 750000.
        const qint64 corrected = std::llround(double(pass.videoRate) * double(videoWanted) / double(tried.videoBytes));
        // The same rate would only repeat the same clip.
        if (corrected == pass.videoRate) break;
        pass.videoRate = std::max<qint64>(4000, corrected);
    }
    if (best.path.isEmpty()) return false;

    outcome.success = true;
    outcome.path = best.path;
    // Rounded to the nearest second but at least 1: 1499 ms gives 1 and 1500 ms gives 2.
    outcome.seconds = int(std::max<qint64>(1, (end - start + 500) / 1000));
    outcome.error.clear();
    outcome.width = best.width;
    outcome.height = best.height;
    outcome.hasAudio = best.hasAudio;
    outcome.targetBytes = target;
    return true;
}

// The clip's file is passed on by its path and not deleted here, so it belongs to the receiver of
// the answer.
void AnswerTrim(const MethodResult& result, const TrimOutcome& outcome) {
    if (outcome.success) {
        result.success(Value::map({{"path", outcome.path},
                                   {"mime", "video/mp4"},
                                   {"name", "clip.mp4"},
                                   {"seconds", Value::int32(outcome.seconds)}}));
    } else {
        result.error(QStringLiteral("export"), outcome.error);
    }
}

void TrimJob(MethodResult result, QString path, qint64 startMs, qint64 endMs, bool mute, QString quality) {
    // Captured by value, because the detached thread outlives this call and its arguments.
    auto body = [result, path, startMs, endMs, mute, quality] {
        TrimOutcome outcome;
        // An exception leaving the thread's function would end the whole process. While it
        // unwinds, the pass in progress deletes its unfinished file.
        try {
            TrimVideo(path, startMs, endMs, mute, quality, outcome);
        } catch (const std::exception&) {
            // Out of memory for an absurd picture size, say: a failed export, not a dead host.
            outcome = TrimOutcome{};
            outcome.error = QStringLiteral("这段视频处理失败");
        }
        // The result is answered on the UI thread, not on the worker.
        PostToUi([result, outcome] { AnswerTrim(result, outcome); });
    };
    try {
        std::thread(body).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the call is still answered, as a failed export.
        TrimOutcome failed;
        failed.error = QStringLiteral("这段视频处理失败");
        AnswerTrim(result, failed);
    }
}

} // namespace qz
