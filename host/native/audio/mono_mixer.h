#pragma once
// Folds interleaved PCM to one channel and resamples it by linear interpolation to 16-bit samples.
// Used by the voice recorder and by the sound track of trimmed videos. One mixer follows one
// stream: it keeps its place between blocks, so consecutive blocks join without a seam.

#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace qz {

class MonoMixer {
public:
    // isFloat: 32-bit float samples, else signed integers of bytesPerSample (2, 3 or 4) bytes.
    // ratio: input rate / output rate. A channel count below 1 counts as 1.
    void setup(bool isFloat, int channels, int bytesPerSample, double ratio);
    // Appends the 16-bit mono samples made from a block of whole interleaved frames (a trailing
    // partial frame is ignored).
    void mix(const void* data, qsizetype bytes, std::vector<std::int16_t>& out);

    bool isFloat() const { return float_; }
    int channels() const { return channels_; }
    int bytesPerSample() const { return bytesPerSample_; }
    double ratio() const { return ratio_; }

private:
    float sampleAt(const unsigned char* p) const;

    bool float_ = false;
    int channels_ = 1;
    int bytesPerSample_ = 2;
    double ratio_ = 1;
    double position_ = 0;
    float last_ = 0;
    std::vector<float> scratch_;
};

// Output rate of the voice recorder and the trim's sound track: 44100 and 48000 are kept, any
// other input rate is resampled to 48000.
int OutputRateFor(int inputRate);

} // namespace qz
