// One audio codec of a call: 20 ms frames of 48 kHz mono samples in, RTP payloads out, and back.
// An instance serves one call direction pair and one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sipstack::media {

constexpr size_t kMaxAudioPayload = 1200;
// Samples one decoded payload may give at most (120 ms at 48 kHz).
constexpr size_t kMaxDecodedSamples = 5760;

class AudioCodec {
public:
    virtual ~AudioCodec() = default;
    // The RTP clock rate.
    virtual int ClockRate() const = 0;
    // Encodes kCallFrame samples; the payload's size, 0 on failure.
    virtual size_t Encode(const int16_t* frame, uint8_t* payload, size_t capacity) = 0;
    // Decodes a payload into at most `capacity` samples at 48 kHz; their count, 0 for a payload
    // the codec refuses.
    virtual size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) = 0;
    // Samples standing in for one lost 20 ms frame.
    virtual size_t Conceal(int16_t* out, size_t capacity) = 0;
};

// The codec for an rtpmap name and clock rate ("PCMU"/8000, "opus"/48000); null when not built.
std::unique_ptr<AudioCodec> MakeAudioCodec(const std::string& name, int rate);

}  // namespace sipstack::media
