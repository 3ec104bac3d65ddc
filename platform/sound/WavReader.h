// Reads the header of a PCM WAV file held in memory. Every chunk is bounded by the bytes given:
// a chunk that claims more than the file holds makes the file malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sound {

struct WavPcm {
    int channels = 0;       // 1..8
    int sampleRate = 0;     // 1..384000
    int bitsPerSample = 0;  // 8, 16, 24 or 32
    size_t dataOffset = 0;  // of the samples within the bytes
    size_t dataSize = 0;    // whole frames only
    int FrameBytes() const { return channels * bitsPerSample / 8; }
};

// True with the format and the samples' place; false with a reason for anything else.
bool ReadWav(const uint8_t* bytes, size_t size, WavPcm* out, std::string* error);

}  // namespace sound
