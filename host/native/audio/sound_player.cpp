/*
 * Decodes the audio stream of a media source on a detached thread and feeds it to an output as
 * PCM. DecodeSource resamples frames to the output's format, stretches them when the rate is not 1
 * and pushes them as chunks into MediaEngine::State; the output drains that queue by reading from
 * PcmQueue. Engine, queue device and thread share the state, with a mutex around the queue and the
 * end flags and atomics for stop, rate and duration. Chunks carry their media time, so the
 * position is what was handed over less what the output still holds. Source, loop, format and
 * limit must be set before the thread starts.
 */
#include "native/audio/sound_player.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "native/media/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qz {

// --- outputs -------------------------------------------------------------------------------

namespace {

class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput(QAudioDevice device, QAudioFormat format) : device_(std::move(device)), format_(format) {}
    ~QtAudioOutput() override {
        if (sink_) sink_->stop();
    }
    QAudioFormat format() const override { return format_; }
    bool start(QIODevice* source) override {
        sink_ = std::make_unique<QAudioSink>(device_, format_);
        sink_->start(source);
        // A device that fails to open may show it at once, so play() can report it; later failures
        // are found by polling failed().
        return !failed();
    }
    void suspend() override {
        if (sink_) sink_->suspend();
    }
    void resume() override {
        if (sink_) sink_->resume();
    }
    qint64 pendingBytes() const override {
        // The filled part of the sink's buffer is what was taken but not heard: with a buffer of
        // 19200 bytes and 4800 free, 14400 are pending. A stopped sink counts as holding nothing,
        // otherwise ended() could wait for bytes that will not play.
        return sink_ && sink_->state() != QAudio::StoppedState ? std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree()) : 0;
    }
    bool failed() const override {
        if (!sink_) return false;
        const QAudio::Error e = sink_->error();
        // An underrun is left out on purpose: it only means the decoder was late, and the sink
        // goes on once data comes.
        return e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError;
    }

private:
    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSink> sink_;
};

std::unique_ptr<AudioOutput> DefaultOutput() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    QAudioFormat format = device.preferredFormat();
    // Unsigned 8-bit and unknown sample formats are replaced by 16-bit; channel counts above two
    // become stereo further down.
    if (format.sampleFormat() != QAudioFormat::Int16 && format.sampleFormat() != QAudioFormat::Int32 &&
        format.sampleFormat() != QAudioFormat::Float)
        format.setSampleFormat(QAudioFormat::Int16);
    if (format.sampleRate() <= 0) format.setSampleRate(48000);
    if (format.channelCount() <= 0 || format.channelCount() > 2) format.setChannelCount(2);
    return std::make_unique<QtAudioOutput>(device, format);
}

// No device: the sound is taken from the source as a speaker would take it, and not heard.
class SilentOutput final : public AudioOutput {
public:
    SilentOutput() {
        format_.setSampleFormat(QAudioFormat::Int16);
        format_.setSampleRate(48000);
        format_.setChannelCount(2);
        // The timer is also the connection's context object, so the lambda cannot run after this
        // output is gone.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { take(); });
        timer_.setInterval(20);
    }
    QAudioFormat format() const override { return format_; }
    bool start(QIODevice* source) override {
        source_ = source;
        clock_.start();
        timer_.start();
        return true;
    }
    void suspend() override {
        // Takes what is due up to now, then banks the elapsed time. The invalid clock makes a
        // second suspend add nothing and keeps take() idle until resume.
        take();
        heardBefore_ += clock_.isValid() ? clock_.nsecsElapsed() : 0;
        clock_.invalidate();
        timer_.stop();
    }
    void resume() override {
        // Restarting a running clock would lose the time since its last start, so an active output
        // is left alone.
        if (!source_ || timer_.isActive()) return;
        clock_.start();
        timer_.start();
    }
    qint64 pendingBytes() const override { return 0; }
    bool failed() const override { return false; }

private:
    // Works from total elapsed time, not from the number of ticks, so a late tick catches up. The
    // format makes 192000 bytes a second: after 100 ms, 19200 bytes are due in all, and with 11520
    // taken before, this call reads 7680.
    void take() {
        if (!source_ || !clock_.isValid()) return;
        const qint64 heardNs = heardBefore_ + clock_.nsecsElapsed();
        const qint64 due = format_.bytesForDuration(heardNs / 1000) - taken_;
        char sink[8192];
        qint64 left = due;
        while (left > 0) {
            const qint64 n = source_->read(sink, std::min<qint64>(sizeof sink, left));
            if (n <= 0) break;
            left -= n;
            taken_ += n;
        }
        // What the source could not give yet is not owed: a late decoder does not make a burst.
        if (left > 0) taken_ += left;
    }

    QAudioFormat format_;
    QIODevice* source_ = nullptr;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 heardBefore_ = 0;
    qint64 taken_ = 0;
};

AudioOutputFactory& OutputFactory() {
    static AudioOutputFactory factory;
    return factory;
}

// All are interleaved (packed) formats, as Qt expects. The decoder relies on this when it copies a
// whole frame from the first data plane.
AVSampleFormat AvFormatOf(QAudioFormat::SampleFormat f) {
    switch (f) {
    case QAudioFormat::UInt8: return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int32: return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float: return AV_SAMPLE_FMT_FLT;
    default: return AV_SAMPLE_FMT_S16;
    }
}

} // namespace

// Asked only when an engine is made; engines that already exist keep their output.
void SetAudioOutputFactory(AudioOutputFactory factory) { OutputFactory() = std::move(factory); }

bool GeneratedMediaForced() {
    // Unset, blank and "0" mean no; any other text, even "false", means yes.
    const QByteArray v = qgetenv("MIVORA_GENERATED_MEDIA").trimmed();
    return !v.isEmpty() && v != "0";
}

// --- shared state between the decoder thread and the UI thread ------------------------------

struct MediaEngine::State {
    // The media time at a byte is mediaStart + offset * mediaPerByte. At double speed and 192000
    // output bytes a second, mediaPerByte is 2/192000, so 96000 bytes, heard in half a second,
    // cover one second of the media.
    struct Chunk {
        QByteArray pcm;
        qsizetype offset = 0;
        double mediaStart = 0;   // seconds of the media at the chunk's first byte
        double mediaPerByte = 0; // seconds of the media one byte of output stands for
    };

    // Guards the fields from chunks to handedPerByte. It is not recursive, so nothing called with
    // it held may touch the PcmQueue.
    std::mutex mutex;
    // Wakes a decoder waiting for room, after the output has read bytes or when stop is set.
    std::condition_variable wake;
    std::deque<Chunk> chunks;
    // Unread bytes over all chunks: Push adds, readData subtracts, and the two must stay in step
    // or the decoder stalls or runs ahead.
    qint64 queued = 0;
    // No chunk will be added any more; queued ones may still be waiting to be read.
    bool finished = false;
    bool error = false;
    double handedMedia = 0; // media time at the end of what the output has taken
    // The same rate as the last chunk read, used to turn the output's pending bytes into media
    // time.
    double handedPerByte = 0;

    std::atomic<bool> stop{false};
    std::atomic<double> rate{1.0};
    std::atomic<double> duration{0};

    QString source;
    bool loop = false;
    QAudioFormat format;
    qint64 limit = 0; // bytes decoded ahead
};

namespace {

class PcmQueue final : public QIODevice {
public:
    explicit PcmQueue(std::shared_ptr<MediaEngine::State> state) : state_(std::move(state)) {
        // Unbuffered: what the output has taken is what it has, so the position stays true.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // A queue that is only waiting for the decoder has not ended; an output must not stop there.
    bool atEnd() const override {
        std::lock_guard lock(state_->mutex);
        return state_->finished && state_->chunks.empty();
    }
    qint64 bytesAvailable() const override {
        std::lock_guard lock(state_->mutex);
        return state_->queued + QIODevice::bytesAvailable();
    }

protected:
    // Never waits for the decoder: an empty queue gives 0 bytes. One read may span chunks: asked
    // for 8192 with 3000 left in the first and 6000 in the next, it takes 3000, drops that chunk,
    // takes 5192 and leaves 808. The handed time then follows the last chunk touched.
    qint64 readData(char* data, qint64 max) override {
        std::lock_guard lock(state_->mutex);
        auto& s = *state_;
        qint64 done = 0;
        while (done < max && !s.chunks.empty()) {
            auto& c = s.chunks.front();
            const qint64 n = std::min<qint64>(max - done, c.pcm.size() - c.offset);
            memcpy(data + done, c.pcm.constData() + c.offset, size_t(n));
            c.offset += n;
            done += n;
            s.queued -= n;
            s.handedMedia = c.mediaStart + double(c.offset) * c.mediaPerByte;
            s.handedPerByte = c.mediaPerByte;
            if (c.offset >= c.pcm.size()) s.chunks.pop_front();
        }
        if (done > 0) s.wake.notify_all();
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<MediaEngine::State> state_;
};

// Time-stretching with FFmpeg's atempo filter, on PCM already in the output's format.
struct Tempo {
    ~Tempo() { reset(); }
    void reset() {
        if (graph) avfilter_graph_free(&graph);
        src = sink = nullptr;
        rate = 1;
    }
    // The rate is given to atempo when it is created, so a new rate means a new graph. On failure
    // everything is torn down: a graph that is not null is always ready for use.
    bool setup(double r, int sampleRate, AVSampleFormat fmt, const AVChannelLayout& layout) {
        reset();
        graph = avfilter_graph_alloc();
        if (!graph) return false;
        char layoutName[64] = {0};
        av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
        // For 48000 Hz stereo float this gives
        // "sample_rate=48000:sample_fmt=flt:channel_layout=stereo:time_base=1/48000"; the first
        // arg() fills both places of %1.
        const QByteArray args = QStringLiteral("sample_rate=%1:sample_fmt=%2:channel_layout=%3:time_base=1/%1")
                                    .arg(sampleRate)
                                    .arg(QString::fromLatin1(av_get_sample_fmt_name(fmt)), QString::fromLatin1(layoutName))
                                    .toLatin1();
        AVFilterContext* tempo = nullptr;
        const QByteArray tempoArgs = QByteArray::number(r, 'f', 4);
        // Holds the sink to the output's own packed format, so filtered bytes can be queued as
        // they are.
        const AVSampleFormat formats[] = {fmt, AV_SAMPLE_FMT_NONE};
        if (avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", args.constData(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo", tempoArgs.constData(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) < 0 ||
            av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0 ||
            avfilter_link(src, 0, tempo, 0) < 0 || avfilter_link(tempo, 0, sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0) {
            reset();
            return false;
        }
        // Kept unrounded, although atempo got four decimals: emitPcm compares it exactly with the
        // wanted rate, and a rounded value would rebuild the graph for every frame at a rate such
        // as 1.33333.
        rate = r;
        return true;
    }
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    double rate = 1;
};

// Blocks the decoder thread while the queue is full, which also holds it during a pause. Once stop
// is set the chunk is dropped.
void Push(MediaEngine::State& s, QByteArray pcm, double mediaStart, double mediaPerByte) {
    if (pcm.isEmpty()) return;
    std::unique_lock lock(s.mutex);
    // The limit is tested before adding, so the queue can pass it by one chunk: with a limit of
    // 48000 and 47000 queued, a chunk of 4096 still goes in, and the next one waits until less
    // than 48000 is left.
    s.wake.wait(lock, [&] { return s.stop.load() || s.queued < s.limit; });
    if (s.stop.load()) return;
    s.queued += pcm.size();
    s.chunks.push_back({std::move(pcm), 0, mediaStart, mediaPerByte});
}

void Finish(MediaEngine::State& s, bool error) {
    std::lock_guard lock(s.mutex);
    s.finished = true;
    // An error set earlier, for example by a failed play(), is kept.
    s.error = s.error || error;
}

void DecodeSource(std::shared_ptr<MediaEngine::State> state);

// The decoder thread: the whole source, once or over and over, into the queue.
void DecodeThread(std::shared_ptr<MediaEngine::State> state) {
    // An exception leaving a thread's function would end the whole process; here it becomes the
    // engine's error flag.
    try {
        DecodeSource(state);
    } catch (const std::exception&) {
        Finish(*state, true);
    }
}

// Holds its own share of the state, so the stop flag whose address goes to OpenMediaInput outlives
// the engine.
void DecodeSource(std::shared_ptr<MediaEngine::State> state) {
    MediaEngine::State& s = *state;
    AVFormatContext* fmt = OpenMediaInput(s.source, &s.stop);
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* filtered = av_frame_alloc();
    Tempo tempo;
    bool ok = false;
    auto cleanup = [&] {
        if (swr) swr_free(&swr);
        if (dec) avcodec_free_context(&dec);
        if (fmt) avformat_close_input(&fmt);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&filtered);
    };
    const AVCodec* codec = nullptr;
    // An input that did not open gives index -1 and so takes the same failure path as one without
    // an audio stream.
    const int index = fmt ? av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0) : -1;
    if (index >= 0 && codec && packet && frame && filtered) {
        dec = avcodec_alloc_context3(codec);
        if (dec && avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0) {
            // The decoder needs the time base to adjust timestamps when it skips samples.
            dec->pkt_timebase = fmt->streams[index]->time_base;
            ok = avcodec_open2(dec, codec, nullptr) >= 0 && dec->sample_rate > 0;
        }
    }
    const int outRate = s.format.sampleRate();
    const int outChannels = std::max(1, s.format.channelCount());
    const AVSampleFormat outFmt = AvFormatOf(s.format.sampleFormat());
    // One frame is a sample for each channel: 4 bytes for 16-bit stereo.
    const int bytesPerFrame = outChannels * av_get_bytes_per_sample(outFmt);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, outChannels);
    if (ok) {
        AVChannelLayout inLayout;
        // Some sources give only a channel count; the resampler needs a real layout, so the
        // default one for that count stands in.
        if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, std::max(1, dec->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &dec->ch_layout);
        ok = swr_alloc_set_opts2(&swr, &outLayout, outFmt, outRate, &inLayout, dec->sample_fmt, dec->sample_rate, 0, nullptr) >= 0 &&
             swr && swr_init(swr) >= 0;
        av_channel_layout_uninit(&inLayout);
    }
    if (!ok) {
        Finish(s, true);
        cleanup();
        return;
    }
    const AVStream* st = fmt->streams[index];
    // The container's duration is in AV_TIME_BASE units, the stream's in its own time base. With
    // neither, duration stays 0, which means unknown.
    if (fmt->duration > 0) s.duration = fmt->duration / double(AV_TIME_BASE);
    else if (st->duration > 0) s.duration = st->duration * av_q2d(st->time_base);
    // Streams may begin at a timestamp other than zero; taking it off makes positions count from
    // 0.
    const double start = st->start_time != AV_NOPTS_VALUE ? st->start_time * av_q2d(st->time_base) : 0;
    const double bytesPerSecond = double(outRate) * bytesPerFrame;

    bool decodedAny = false;
    double cursor = 0;
    QByteArray converted;
    // Queues one converted block at the rate wanted now. Any trouble with the filter falls back to
    // the unstretched samples with the normal time per byte, so the position still matches what is
    // heard.
    auto emitPcm = [&](const uint8_t* data, int frames, double mediaStart) {
        const double r = s.rate.load();
        QByteArray pcm(reinterpret_cast<const char*>(data), qsizetype(frames) * bytesPerFrame);
        if (r == 1.0) {
            if (tempo.graph) tempo.reset();
            Push(s, std::move(pcm), mediaStart, 1.0 / bytesPerSecond);
            return;
        }
        if (!tempo.graph || tempo.rate != r) {
            // After a failure the graph is null, so the next block tries again.
            if (!tempo.setup(r, outRate, outFmt, outLayout)) {
                Push(s, std::move(pcm), mediaStart, 1.0 / bytesPerSecond);
                return;
            }
        }
        AVFrame* in = av_frame_alloc();
        in->format = outFmt;
        in->sample_rate = outRate;
        av_channel_layout_copy(&in->ch_layout, &outLayout);
        in->nb_samples = frames;
        bool queued = false;
        if (av_frame_get_buffer(in, 0) >= 0) {
            // Copied, not moved: pcm is still needed if the filter refuses the frame.
            memcpy(in->data[0], pcm.constData(), size_t(pcm.size()));
            queued = av_buffersrc_add_frame(tempo.src, in) >= 0;
        }
        av_frame_free(&in);
        // Samples the filter could not take would be a silent gap: they play at the normal rate.
        if (!queued) {
            Push(s, std::move(pcm), mediaStart, 1.0 / bytesPerSecond);
            return;
        }
        // The filter works in blocks of its own, so one frame fed in may give none or several
        // back. Each output byte stands for r times the normal media time: at 1.5, one second of
        // output covers 1.5 seconds.
        while (av_buffersink_get_frame(tempo.sink, filtered) >= 0) {
            Push(s, QByteArray(reinterpret_cast<const char*>(filtered->data[0]), qsizetype(filtered->nb_samples) * bytesPerFrame),
                 mediaStart, r / bytesPerSecond);
            av_frame_unref(filtered);
        }
    };
    auto handleFrames = [&] {
        while (!s.stop.load() && avcodec_receive_frame(dec, frame) == 0) {
            decodedAny = true;
            // A timestamp sets the cursor afresh, which also brings it back after a loop; frames
            // without one continue from the sum of the lengths before.
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                cursor = frame->best_effort_timestamp * av_q2d(st->time_base) - start;
            // An upper bound that includes samples the resampler still holds; the true count is
            // what swr_convert returns.
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            if (room > 0) {
                converted.resize(qsizetype(room) * bytesPerFrame);
                uint8_t* out = reinterpret_cast<uint8_t*>(converted.data());
                const int n = swr_convert(swr, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                // Frames stamped before the stream's start would have negative times and are
                // counted as 0.
                if (n > 0) emitPcm(out, n, std::max(0.0, cursor));
            }
            // Counted in input samples at the input rate: 1024 samples at 44100 Hz move it by
            // about 0.023 s.
            cursor += double(frame->nb_samples) / dec->sample_rate;
            av_frame_unref(frame);
        }
    };

    bool error = false;
    while (!s.stop.load()) {
        const int rc = av_read_frame(fmt, packet);
        if (rc < 0) {
            // An empty packet puts the decoder into draining mode, so the frames it held back come
            // out before the end or the next round.
            avcodec_send_packet(dec, nullptr);
            handleFrames();
            // A read error after some audio has been decoded counts as the end of the source, so a
            // broken-off stream plays what it gave.
            if (rc != AVERROR_EOF && !decodedAny) error = true;
            // Looping needs at least one decoded frame; a source that yields none would otherwise
            // be read round and round without end.
            if (s.loop && decodedAny && !s.stop.load() && !error) {
                av_seek_frame(fmt, index, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, AVSEEK_FLAG_BACKWARD);
                // A drained decoder takes no more packets until it is flushed.
                avcodec_flush_buffers(dec);
                continue;
            }
            if (!decodedAny) error = true;
            break;
        }
        if (packet->stream_index == index) {
            avcodec_send_packet(dec, packet); // a damaged packet is skipped
            // Emptying the decoder after each packet keeps room for the next one.
            handleFrames();
        }
        av_packet_unref(packet);
    }
    av_channel_layout_uninit(&outLayout);
    Finish(s, error);
    cleanup();
}

} // namespace

// --- the engine ----------------------------------------------------------------------------

MediaEngine::MediaEngine(std::unique_ptr<AudioOutput> output, QString source, bool loop)
    : output_(std::move(output)), state_(std::make_shared<State>()) {
    state_->source = std::move(source);
    state_->loop = loop;
    state_->format = output_->format();
    // A quarter of a second ahead: enough to ride out a busy moment, short enough that a rate
    // change is heard soon.
    state_->limit = std::max<qint64>(4096, state_->format.bytesForDuration(250000));
    pcm_ = new PcmQueue(state_);
    // Detached, so that destroying the engine on the UI thread never waits for a slow read.
    std::thread(&DecodeThread, state_).detach();
}

MediaEngine::~MediaEngine() {
    {
        // Under the lock, stop cannot change between Push's test and its wait; otherwise the
        // wake-up could be missed and the thread would sleep on.
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    // The decoder thread holds its own share of the state and ends on its own (a network read
    // is interrupted by the stop flag); nothing here waits for it.
    output_.reset();
    // Comes after the output, which was started with this pointer and may read from it until it is
    // destroyed.
    delete pcm_;
}

// The first call starts the output and later ones only resume it. A failed start is not tried
// again, and the error flag stays set.
bool MediaEngine::play() {
    if (!started_) {
        started_ = true;
        if (!output_->start(pcm_)) {
            std::lock_guard lock(state_->mutex);
            state_->error = true;
            return false;
        }
    } else if (paused_) {
        output_->resume();
    }
    paused_ = false;
    return true;
}

// Stops only the output; the decoder goes on until the queue is full. Before the first play() this
// does nothing.
void MediaEngine::pause() {
    if (!started_ || paused_) return;
    output_->suspend();
    paused_ = true;
}

void MediaEngine::setRate(double rate) {
    // Written as !(rate > 0) so that NaN is refused too. A refused value leaves the old rate,
    // while 0.25 is raised to 0.5.
    if (!(rate > 0) || !std::isfinite(rate)) return;
    // atempo's range; voice clips are played between half and double speed in practice.
    state_->rate = std::clamp(rate, 0.5, 100.0);
}

double MediaEngine::rate() const { return state_->rate.load(); }

// An empty queue alone is not the end, since the decoder may just be late; the output must have
// played its buffer out too. An engine with an error never counts as ended.
bool MediaEngine::ended() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished && !state_->error && state_->chunks.empty() && output_->pendingBytes() == 0;
}

bool MediaEngine::hasError() const {
    std::lock_guard lock(state_->mutex);
    return state_->error || output_->failed();
}

double MediaEngine::position() const {
    std::lock_guard lock(state_->mutex);
    // With 10.0 s handed over and 19200 bytes pending at 192000 a second, the position is 9.9 s.
    // Just after a loop the result can fall below zero, and 0 is given instead. pendingBytes()
    // runs with the mutex held, so an output must not use the queue device there.
    const double p = state_->handedMedia - double(output_->pendingBytes()) * state_->handedPerByte;
    return std::isfinite(p) && p > 0 ? p : 0;
}

double MediaEngine::duration() const {
    const double d = state_->duration.load();
    return std::isfinite(d) && d > 0 ? d : 0;
}

QIODevice* MediaEngine::pcm() const { return pcm_; }

// --- players -------------------------------------------------------------------------------

Player::Player() = default;
Player::~Player() = default;

bool CreateMediaEngine(Player& player, const QString& source, bool loop) {
    // The old sound stops first and stays stopped even if no new engine can be made.
    player.engine_.reset();
    player.source_ = source;
    player.loop_ = loop;
    // A factory that was set wins over the environment variable, which wins over the real device.
    std::unique_ptr<AudioOutput> output = OutputFactory()         ? OutputFactory()()
                                          : GeneratedMediaForced() ? std::make_unique<SilentOutput>()
                                                                   : DefaultOutput();
    if (!output || !output->format().isValid()) return false;
    auto engine = std::make_unique<MediaEngine>(std::move(output), source, loop);
    // The result is not used: a failed start shows in hasError(), as does a source that turns out
    // unreadable later on the decoder thread. True therefore means only that an engine exists.
    engine->play();
    player.engine_ = std::move(engine);
    return true;
}

std::unique_ptr<Player> MakePlayer(const QString& path, bool loop) {
    if (path.isEmpty()) return nullptr;
    auto player = std::make_unique<Player>();
    if (!CreateMediaEngine(*player, path, loop)) return nullptr;
    return player;
}

} // namespace qz
