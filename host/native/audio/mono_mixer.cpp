/*
 * Converts blocks of interleaved PCM to mono 16-bit samples at another rate. Each block is first
 * averaged into scratch_ as floats, then either converted one to one or read at fractional
 * positions. The read position and the block's last sample carry over to the next call, so setup()
 * must come before a new stream and not between blocks of the same one.
 */
#include "native/audio/mono_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

int OutputRateFor(int inputRate) { return inputRate == 44100 || inputRate == 48000 ? inputRate : 48000; }

void MonoMixer::setup(bool isFloat, int channels, int bytesPerSample, double ratio) {
    float_ = isFloat;
    channels_ = std::max(1, channels);
    bytesPerSample_ = std::max(1, bytesPerSample);
    // A ratio of zero or below would keep the read position from ever passing the end of a block,
    // so unusable ratios become 1.
    ratio_ = ratio > 0 && std::isfinite(ratio) ? ratio : 1;
    position_ = 0;
    last_ = 0;
    scratch_.clear();
}

float MonoMixer::sampleAt(const unsigned char* p) const {
    if (float_) {
        float f;
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? f : 0.f;
    }
    switch (bytesPerSample_) {
    case 2: {
        const auto v = std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
        return float(v / 32768.0);
    }
    case 3: {
        // The three bytes fill the top of a 32-bit integer so that the sign bit lands in place: 00
        // 00 80 becomes -2^31 and reads as -1.0.
        const auto v = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
        return float(v / 2147483648.0);
    }
    case 4: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return float(v / 2147483648.0);
    }
    default: return 0.f;
    }
}

namespace {
std::int16_t ToSample(float v) {
    // Full scale is 32767 both ways, so 1.0 gives 32767 and -1.0 gives -32767; louder input is
    // clamped.
    const double scaled = std::round(double(v) * 32767.0); // halves away from zero
    return std::int16_t(std::clamp(scaled, -32768.0, 32767.0));
}
} // namespace

void MonoMixer::mix(const void* data, qsizetype bytes, std::vector<std::int16_t>& out) {
    const qsizetype frameBytes = qsizetype(channels_) * bytesPerSample_;
    const qsizetype frames = data && bytes > 0 ? bytes / frameBytes : 0;
    if (frames < 1) return;
    scratch_.resize(size_t(frames));
    const auto* p = static_cast<const unsigned char*>(data);
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels_; ++c) sum += sampleAt(p + f * frameBytes + qsizetype(c) * bytesPerSample_);
        scratch_[size_t(f)] = float(sum / channels_);
    }
    if (ratio_ == 1.0) {
        out.reserve(out.size() + size_t(frames));
        for (float v : scratch_) out.push_back(ToSample(v));
        return;
    }
    // With ratio 0.5 and two frames, the positions 0, 0.5 and 1 are read and 1.5 waits for the
    // next block.
    while (position_ <= double(frames - 1)) {
        const double fl = std::floor(position_);
        const qsizetype i = qsizetype(fl);
        // A negative position lies between the previous block's last sample and this block's
        // first.
        const float a = i < 0 ? last_ : scratch_[size_t(i)];
        const float b = i + 1 < frames ? scratch_[size_t(i + 1)] : a;
        out.push_back(ToSample(a + (b - a) * float(position_ - fl)));
        position_ += ratio_;
    }
    // The position becomes relative to the next block: 1.5 after two frames turns into -0.5. It
    // stays above -1, so one remembered sample is enough.
    position_ -= double(frames);
    last_ = scratch_[size_t(frames - 1)];
}

} // namespace qz
