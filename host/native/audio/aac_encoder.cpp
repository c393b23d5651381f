/*
 * Turns 16-bit samples into AAC packets and interleaves them into an FFmpeg output. AacEncoder
 * collects samples until a codec frame is full, stamps it with a running sample count and drains
 * the encoder after each frame it sends. M4aWriter owns the output context around one such
 * encoder: the stream is added first, then the file is opened and its header written, then samples
 * follow, and finish() flushes the encoder before the trailer.
 */
#include "native/audio/aac_encoder.h"

#include "native/media/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace qz {

AacEncoder::~AacEncoder() {
    if (ctx_) avcodec_free_context(&ctx_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
}

bool AacEncoder::open(AVFormatContext* out, int rate, int bitRate) {
    QuietFfmpeg();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!out || !codec || rate <= 0) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = bitRate;
    ctx->time_base = AVRational{1, rate};
    // Such containers keep the codec configuration in their header, not in the packets. The flag
    // has to be set before avcodec_open2, and the configuration then reaches the stream with the
    // copied parameters.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    AVStream* st = avformat_new_stream(out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (!st || !frame || !packet || avcodec_parameters_from_context(st->codecpar, ctx) < 0) {
        // A stream that was added cannot be taken out again; the caller drops the whole output.
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        return false;
    }
    st->time_base = ctx->time_base;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    // A frame size of 0 means the codec sets no fixed size, so 1024 samples are used as the block.
    frame->nb_samples = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    if (av_frame_get_buffer(frame, 0) < 0) {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        return false;
    }
    // Members are set only once every step has succeeded, so isOpen() stays false after a failed
    // open.
    out_ = out;
    ctx_ = ctx;
    stream_ = st;
    frame_ = frame;
    packet_ = packet;
    return true;
}

// Sends one frame, or null to start the final flush, then writes out each packet that is ready.
// EAGAIN means the encoder wants more input and EOF that the flush is complete; both count as
// success.
bool AacEncoder::encode(AVFrame* frame) {
    if (avcodec_send_frame(ctx_, frame) < 0) return false;
    for (;;) {
        const int rc = avcodec_receive_packet(ctx_, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // Packet times count samples, but writing the header may change the stream's time base, so
        // they are converted here for each packet.
        av_packet_rescale_ts(packet_, ctx_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int wr = av_interleaved_write_frame(out_, packet_);
        av_packet_unref(packet_);
        if (wr < 0) return false;
    }
}

// Cuts the input into whole codec frames and keeps the rest for the next call. With 1024-sample
// frames, 2500 samples make two frames and leave 452 in pending_.
bool AacEncoder::write(const std::int16_t* samples, std::size_t n) {
    if (!ctx_) return false;
    for (std::size_t i = 0; i < n; ++i) pending_.push_back(float(samples[i] / 32768.0));
    written_ += std::int64_t(n);
    const std::size_t size = std::size_t(frame_->nb_samples);
    std::size_t used = 0;
    bool ok = true;
    while (ok && pending_.size() - used >= size) {
        // The encoder may still hold a reference to the previous frame's buffer, so it must be
        // made writable before being refilled.
        if (av_frame_make_writable(frame_) < 0) return false;
        std::copy_n(pending_.begin() + std::ptrdiff_t(used), size, reinterpret_cast<float*>(frame_->data[0]));
        // The codec time base is 1/rate, so the sample count itself serves as the timestamp.
        frame_->pts = next_;
        next_ += std::int64_t(size);
        used += size;
        ok = encode(frame_);
    }
    // Consumed samples are removed once after the loop, which avoids shifting the buffer for every
    // frame.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used));
    return ok;
}

bool AacEncoder::finish() {
    if (!ctx_) return false;
    bool ok = true;
    if (!pending_.empty()) {
        // The last frame may be short; the encoder takes it as the final one.
        AVFrame* last = av_frame_alloc();
        if (!last) return false;
        last->format = ctx_->sample_fmt;
        last->sample_rate = ctx_->sample_rate;
        av_channel_layout_copy(&last->ch_layout, &ctx_->ch_layout);
        last->nb_samples = int(pending_.size());
        if (av_frame_get_buffer(last, 0) >= 0) {
            std::copy(pending_.begin(), pending_.end(), reinterpret_cast<float*>(last->data[0]));
            last->pts = next_;
            next_ += last->nb_samples;
            ok = encode(last);
        } else {
            ok = false;
        }
        av_frame_free(&last);
        pending_.clear();
    }
    // The flush runs even if the short last frame failed, and either failure makes the result
    // false. Once flushed, the encoder accepts no more frames.
    return encode(nullptr) && ok;
}

M4aWriter::~M4aWriter() { close(); }

// The file handle is closed first because pb belongs to the context freed next. Clearing out_
// makes repeated calls harmless, such as the destructor's after finish().
void M4aWriter::close() {
    if (!out_) return;
    if (out_->pb) avio_closep(&out_->pb);
    avformat_free_context(out_);
    out_ = nullptr;
}

bool M4aWriter::begin(const QString& path, int rate) {
    close();
    const QByteArray file = path.toUtf8();
    if (avformat_alloc_output_context2(&out_, nullptr, "ipod", file.constData()) < 0 || !out_) return false;
    if (!aac_.open(out_, rate)) {
        close();
        return false;
    }
    // The "file:" prefix keeps FFmpeg from taking a path with a colon, such as one starting with a
    // drive letter, for a protocol name. The encoder's stream must already exist here, since the
    // header describes it.
    if (avio_open(&out_->pb, (QByteArrayLiteral("file:") + file).constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out_, nullptr) < 0) {
        close();
        return false;
    }
    return true;
}

bool M4aWriter::finish() {
    if (!out_) return false;
    // The trailer is written only if the encoder finished cleanly; the output is closed in both
    // cases.
    const bool ok = aac_.finish() && av_write_trailer(out_) == 0;
    close();
    return ok;
}

} // namespace qz
