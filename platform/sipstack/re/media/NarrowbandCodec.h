// Codecs at 8 kHz: 20 ms of call audio is resampled to 160 samples for the coder, and decoded
// narrow-band samples back to 48 kHz.
#pragma once

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/Resampler.h"

namespace sipstack::media {

constexpr size_t kNarrowFrame = 160;  // 20 ms at 8 kHz
constexpr size_t kMaxNarrowSamples = kMaxDecodedSamples / 6;

class NarrowbandCodec : public AudioCodec {
public:
    NarrowbandCodec();
    int ClockRate() const override { return 8000; }
    size_t Encode(const int16_t* frame, uint8_t* payload, size_t capacity) override;
    size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) override;
    size_t Conceal(int16_t* out, size_t capacity) override;

protected:
    // kNarrowFrame samples to a payload; its size, 0 on failure.
    virtual size_t EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) = 0;
    // A payload to at most `capacity` narrow-band samples; their count.
    virtual size_t DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                                size_t capacity) = 0;
    // Narrow-band samples for one lost 20 ms frame (silence unless the coder conceals).
    virtual size_t ConcealNarrow(int16_t* narrow, size_t capacity);

private:
    size_t Widen(const int16_t* narrow, size_t count, int16_t* out, size_t capacity);

    Resampler m_down;
    Resampler m_up;
};

}  // namespace sipstack::media
