/*
 * Turns a WAV file into call samples in steps: load the bytes, let ReadWav check and locate the
 * data, reduce each sample to 16 bits, average the channels, then interpolate if the rate differs.
 * On failure the caller's vector is left untouched.
 */
#include "platform/sound/WavSamples.h"

#include <fstream>

#include "platform/sound/AudioDevice.h"
#include "platform/sound/WavReader.h"

namespace sound {
namespace {

// Scales to the 16-bit range by keeping the top two bytes of wider samples and dropping the rest.
// Unsigned 8-bit samples are centred first: 128 becomes 0 and 200 becomes 72 * 256 = 18432.
int32_t SampleAt(const uint8_t* p, int bits) {
    switch (bits) {
    case 8: return (static_cast<int32_t>(p[0]) - 128) << 8;
    case 16: return static_cast<int16_t>(p[0] | (p[1] << 8));
    case 24: return static_cast<int16_t>(p[1] | (p[2] << 8));
    default: return static_cast<int16_t>(p[2] | (p[3] << 8));
    }
}

}  // namespace

bool DecodeCallSamples(const uint8_t* bytes, size_t size, std::vector<int16_t>* samples) {
    WavPcm wav;
    if (!ReadWav(bytes, size, &wav, nullptr)) return false;
    const size_t frameBytes = static_cast<size_t>(wav.FrameBytes());
    const size_t sampleBytes = static_cast<size_t>(wav.bitsPerSample / 8);
    const size_t frames = wav.dataSize / frameBytes;
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = bytes + wav.dataOffset + f * frameBytes;
        // Eight channels of 16-bit values fit easily in 32 bits, and their average fits in 16
        // again.
        int32_t sum = 0;
        for (int c = 0; c < wav.channels; ++c)
            sum += SampleAt(frame + static_cast<size_t>(c) * sampleBytes, wav.bitsPerSample);
        mono[f] = static_cast<int16_t>(sum / wav.channels);
    }
    if (wav.sampleRate == kCallRate) {
        *samples = std::move(mono);
        return true;
    }
    // Multiplied in 64 bits and rounded down: 800 frames at 8000 Hz give 4800 at 48000. A single
    // frame at 384000 Hz gives none, which still counts as success.
    const size_t outCount = static_cast<size_t>(
        static_cast<uint64_t>(frames) * kCallRate / static_cast<uint64_t>(wav.sampleRate));
    samples->assign(outCount, 0);
    for (size_t i = 0; i < outCount && frames > 0; ++i) {
        // Place of output i in the input: from 8000 to 48000 Hz, i = 7 falls at 1.167, so frame 1
        // weighs 0.833 and frame 2 weighs 0.167.
        double at = static_cast<double>(i) * wav.sampleRate / kCallRate;
        size_t a = static_cast<size_t>(at);
        // The last frame has no successor and is blended with itself.
        size_t b = a + 1 < frames ? a + 1 : a;
        double t = at - static_cast<double>(a);
        (*samples)[i] = static_cast<int16_t>(mono[a] * (1.0 - t) + mono[b] * t);
    }
    return true;
}

bool LoadCallSamples(const std::string& path, std::vector<int16_t>* samples) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<size_t>(size) > kMaxWavFileBytes) return false;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return DecodeCallSamples(bytes.data(), bytes.size(), samples);
}

}  // namespace sound
