#pragma once
// One-channel AAC (FFmpeg's own encoder) from 16-bit samples, as a stream of an MPEG-4 file: the
// sound track of a trimmed video, or the whole of a voice recording (M4aWriter).

#include <QString>
#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;

namespace qz {

class AacEncoder {
public:
    AacEncoder() = default;
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;
    ~AacEncoder();

    // Adds the stream to `out` before its header is written. False leaves `out` without it.
    bool open(AVFormatContext* out, int rate, int bitRate = 96000);
    bool isOpen() const { return ctx_ != nullptr; }
    // The time of the first sample, in samples at the output rate (for a track that starts late).
    void setStartSample(std::int64_t first) { next_ = first; }
    // Encodes the samples; whole frames are written to the file as they fill.
    bool write(const std::int16_t* samples, std::size_t n);
    // Writes the last partial frame and what the encoder still holds.
    bool finish();
    std::int64_t samplesWritten() const { return written_; }

private:
    bool encode(AVFrame* frame);

    AVFormatContext* out_ = nullptr;
    AVCodecContext* ctx_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> pending_;
    std::int64_t next_ = 0;
    std::int64_t written_ = 0;
};

// A whole M4A file: MPEG-4 with one AAC stream. begin() creates the file and writes its header;
// finish() completes it. A writer dropped without finish() leaves the file as far as it got.
class M4aWriter {
public:
    M4aWriter() = default;
    M4aWriter(const M4aWriter&) = delete;
    M4aWriter& operator=(const M4aWriter&) = delete;
    ~M4aWriter();

    bool begin(const QString& path, int rate);
    bool write(const std::int16_t* samples, std::size_t n) { return aac_.write(samples, n); }
    bool finish();
    std::int64_t samplesWritten() const { return aac_.samplesWritten(); }

private:
    void close();

    AVFormatContext* out_ = nullptr;
    AacEncoder aac_;
};

} // namespace qz
