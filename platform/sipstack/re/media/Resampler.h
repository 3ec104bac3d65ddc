// Integer-ratio resampling of mono 16-bit audio through speexdsp's resampler, keeping its history
// between calls: every call gives exactly the input's count times the ratio (the filter's delay
// comes first as silence). librem's auresamp was measured uneven (gain 0.5..1.2 and group delay
// 9..157 samples across 500..3500 Hz at 48 to 8 kHz), which breaks tone bursts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct SpeexResamplerState_;

namespace sipstack::media {

class Resampler {
public:
    // `inRate` and `outRate` must divide one another.
    Resampler(int inRate, int outRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    // Resamples `count` samples into `out` (at most `capacity`); the samples written.
    size_t Run(const int16_t* in, size_t count, int16_t* out, size_t capacity);

private:
    struct Free {
        void operator()(SpeexResamplerState_* state) const;
    };
    std::unique_ptr<SpeexResamplerState_, Free> m_state;
};

}  // namespace sipstack::media
