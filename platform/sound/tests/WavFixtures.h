// Builds small PCM WAV files for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound::test {

inline void PutLe(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutTag(std::vector<uint8_t>* out, const char* tag) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(tag[i]));
}

// RIFF/WAVE with a 16-byte PCM format chunk and `samples` as data; `dataSize` overrides the
// data chunk's size field when not negative.
inline std::vector<uint8_t> MakeWav(int channels, int rate, int bits,
                                    const std::vector<uint8_t>& samples, long dataSize = -1) {
    std::vector<uint8_t> out;
    PutTag(&out, "RIFF");
    PutLe(&out, static_cast<uint32_t>(36 + samples.size()), 4);
    PutTag(&out, "WAVE");
    PutTag(&out, "fmt ");
    PutLe(&out, 16, 4);
    PutLe(&out, 1, 2);
    PutLe(&out, static_cast<uint32_t>(channels), 2);
    PutLe(&out, static_cast<uint32_t>(rate), 4);
    PutLe(&out, static_cast<uint32_t>(rate * channels * bits / 8), 4);
    PutLe(&out, static_cast<uint32_t>(channels * bits / 8), 2);
    PutLe(&out, static_cast<uint32_t>(bits), 2);
    PutTag(&out, "data");
    PutLe(&out, dataSize < 0 ? static_cast<uint32_t>(samples.size()) : static_cast<uint32_t>(dataSize),
          4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

}  // namespace sound::test
