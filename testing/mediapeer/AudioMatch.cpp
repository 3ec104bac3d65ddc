/*
 * Makes repeatable test sound and measures how well, and how late, it turns up in a recording.
 * MatchAudio tries every delay of the window; MatchAudioSegments runs it on equal pieces and takes
 * the middle result.
 */
#include "testing/mediapeer/AudioMatch.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace mediapeer {

std::vector<int16_t> ToneBursts(uint32_t seed, double seconds) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> frequency(300.0, 3000.0);
    const size_t total = static_cast<size_t>(seconds * 48000);
    std::vector<int16_t> out(total, 0);
    // A step of 9600 samples is 200 ms at 48 kHz: 4800 of tone, then 4800 left at zero.
    for (size_t at = 0; at < total; at += 9600) {
        double f = frequency(random);
        for (size_t i = 0; i < 4800 && at + i < total; ++i)
            out[at + i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * f * static_cast<double>(i) / 48000));
    }
    return out;
}

AudioMatch MatchAudio(const std::vector<int16_t>& said, const std::vector<int16_t>& heard,
                      long offset, long minDelay, long maxDelay) {
    AudioMatch best;
    // Lower than any real correlation, so the first delay that fits replaces it. A result of -2
    // means that no delay fitted inside `heard`.
    best.correlation = -2;
    double saidEnergy = 0;
    for (int16_t s : said) saidEnergy += static_cast<double>(s) * s;
    for (long d = minDelay; d <= maxDelay; ++d) {
        long start = offset + d;
        if (start < 0 || static_cast<size_t>(start) + said.size() > heard.size()) continue;
        double dot = 0, heardEnergy = 0;
        for (size_t i = 0; i < said.size(); ++i) {
            double h = heard[static_cast<size_t>(start) + i];
            dot += said[i] * h;
            heardEnergy += h * h;
        }
        // The added 1 avoids dividing by zero for silence, which then scores 0.
        double c = dot / (std::sqrt(saidEnergy * heardEnergy) + 1.0);
        if (c > best.correlation) best = {c, d};
    }
    return best;
}

AudioMatch MatchAudioSegments(const std::vector<int16_t>& said, const std::vector<int16_t>& heard,
                              long offset, long minDelay, long maxDelay, int segments) {
    std::vector<AudioMatch> parts;
    // The remainder is left out: 1000 samples in 3 segments are compared as 3 times 333.
    const size_t length = said.size() / static_cast<size_t>(std::max(segments, 1));
    for (int i = 0; i < segments && length > 0; ++i) {
        const size_t start = static_cast<size_t>(i) * length;
        std::vector<int16_t> part(said.begin() + static_cast<long>(start),
                                  said.begin() + static_cast<long>(start + length));
        // Moving the offset along with the piece keeps the delays of all pieces comparable.
        parts.push_back(MatchAudio(part, heard, offset + static_cast<long>(start), minDelay, maxDelay));
    }
    if (parts.empty()) return AudioMatch();
    std::sort(parts.begin(), parts.end(),
              [](const AudioMatch& a, const AudioMatch& b) { return a.correlation < b.correlation; });
    // With an even count this is the upper middle one: index 2 of 4.
    return parts[parts.size() / 2];
}

}  // namespace mediapeer
