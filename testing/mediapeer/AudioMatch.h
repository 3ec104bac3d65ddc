// Comparing what a mediapeer heard with what the other one said: seeded tone bursts, and the
// best normalised correlation of two sample runs within a delay window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediapeer {

// `seconds` of 48 kHz mono: bursts of 100 ms tones (300..3000 Hz from `seed`) and 100 ms pauses.
std::vector<int16_t> ToneBursts(uint32_t seed, double seconds);

struct AudioMatch {
    double correlation = 0;  // -1..1
    long delay = 0;          // samples
};

// The delay d in [minDelay, maxDelay] that best matches `said` with `heard` starting at
// `offset + d` (offset may be negative), and that correlation.
AudioMatch MatchAudio(const std::vector<int16_t>& said, const std::vector<int16_t>& heard,
                      long offset, long minDelay, long maxDelay);

// The same per segment of `said` (`segments` equal parts), the median of the parts' matches by
// correlation: a playout gap on a loaded machine shifts later parts without failing the match.
AudioMatch MatchAudioSegments(const std::vector<int16_t>& said, const std::vector<int16_t>& heard,
                              long offset, long minDelay, long maxDelay, int segments);

}  // namespace mediapeer
