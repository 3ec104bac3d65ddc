// A PCM WAV file as the call's samples: 16-bit mono at kCallRate (channels averaged, other rates
// resampled linearly). Files over kMaxWavFileBytes are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sound {

constexpr size_t kMaxWavFileBytes = 64u << 20;

bool LoadCallSamples(const std::string& path, std::vector<int16_t>* samples);
// The same from bytes in memory.
bool DecodeCallSamples(const uint8_t* bytes, size_t size, std::vector<int16_t>* samples);

}  // namespace sound
