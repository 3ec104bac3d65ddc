/*
 * Walks the chunks of a RIFF file in memory until the first data chunk, taking the sample format
 * from the format chunk on the way. The caller's result is written only on success, so a failure
 * leaves it as it was. Chunks of other kinds are skipped by their size.
 */
#include "platform/sound/WavReader.h"

#include <cstring>

namespace sound {
namespace {

uint32_t ReadLe32(const uint8_t* p) {
    // Widened before the shift, since a top byte of 0x80 or more shifted by 24 would overflow an
    // int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool WavFail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kPcmFormatSize = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool ReadWav(const uint8_t* bytes, size_t size, WavPcm* out, std::string* error) {
    if (!bytes || size < kRiffHeaderSize) return WavFail(error, "too short");
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return WavFail(error, "not a RIFF WAVE file");
    WavPcm pcm;
    bool haveFormat = false;
    size_t at = kRiffHeaderSize;
    // The position never exceeds size, so this subtraction cannot wrap; fewer than eight bytes
    // left over are ignored.
    while (size - at >= kChunkHeaderSize) {
        const uint8_t* chunk = bytes + at;
        uint32_t chunkSize = ReadLe32(chunk + 4);
        size_t body = at + kChunkHeaderSize;
        // Compared with the bytes that remain rather than by adding to the position, because that
        // sum could overflow a 32-bit size_t.
        if (chunkSize > size - body) return WavFail(error, "chunk beyond the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < kPcmFormatSize) return WavFail(error, "format chunk too short");
            const uint8_t* f = bytes + body;
            uint16_t tag = ReadLe16(f);
            if (tag != kFormatPcm && tag != kFormatExtensible) return WavFail(error, "not PCM");
            pcm.channels = ReadLe16(f + 2);
            uint32_t rate = ReadLe32(f + 4);
            pcm.bitsPerSample = ReadLe16(f + 14);
            if (pcm.channels < 1 || pcm.channels > 8) return WavFail(error, "bad channel count");
            // Checked while still unsigned, so a huge value cannot turn negative in the cast to
            // int.
            if (rate < 1 || rate > 384000) return WavFail(error, "bad sample rate");
            pcm.sampleRate = static_cast<int>(rate);
            if (pcm.bitsPerSample != 8 && pcm.bitsPerSample != 16 && pcm.bitsPerSample != 24 &&
                pcm.bitsPerSample != 32)
                return WavFail(error, "bad sample size");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The frame size is needed to round the data, so the format must come first; its
            // checks also make FrameBytes at least 1, which keeps the modulo below from dividing
            // by zero.
            if (!haveFormat) return WavFail(error, "data before format");
            pcm.dataOffset = body;
            // A trailing partial frame is cut off: 1003 bytes of 16-bit stereo, 4 bytes a frame,
            // become 1000.
            pcm.dataSize = chunkSize - chunkSize % static_cast<uint32_t>(pcm.FrameBytes());
            if (pcm.dataSize == 0) return WavFail(error, "no samples");
            *out = pcm;
            return true;
        }
        at = body + chunkSize;
        // After a 5-byte body the next header starts 6 bytes on; a last chunk without its pad byte
        // leaves the position at the end.
        if ((chunkSize & 1) != 0 && at < size) ++at;  // chunks are padded to even sizes
    }
    return WavFail(error, haveFormat ? "no data chunk" : "no format chunk");
}

}  // namespace sound
