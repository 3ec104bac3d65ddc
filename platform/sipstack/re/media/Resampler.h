// Integer-ratio resampling of mono 16-bit audio with a linear-phase windowed-sinc low-pass
// (cut-off 0.45 of the lower rate's band), keeping its history between calls. librem's
// auresamp was measured uneven (gain 0.5..1.2 and group delay 9..157 samples across 500..3500
// Hz at 48 to 8 kHz), which breaks tone bursts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sipstack::media {

class Resampler {
public:
    // `inRate` and `outRate` must divide one another.
    Resampler(int inRate, int outRate);
    // Resamples `count` samples into `out` (at most `capacity`); the samples written.
    size_t Run(const int16_t* in, size_t count, int16_t* out, size_t capacity);

private:
    size_t m_down = 1, m_up = 1;
    std::vector<float> m_taps;
    std::vector<float> m_history;  // the last taps-1 input samples at the high rate
    size_t m_phase = 0;            // decimation: input samples to skip before the next output
};

}  // namespace sipstack::media
