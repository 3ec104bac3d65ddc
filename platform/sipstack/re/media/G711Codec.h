// G.711 mu-law (PCMU) and A-law (PCMA) at 8 kHz, resampled from and to the call rate.
#pragma once

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/Resampler.h"

namespace sipstack::media {

class G711Codec : public AudioCodec {
public:
    explicit G711Codec(bool alaw);
    int ClockRate() const override { return 8000; }
    size_t Encode(const int16_t* frame, uint8_t* payload, size_t capacity) override;
    size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) override;
    size_t Conceal(int16_t* out, size_t capacity) override;

private:
    bool m_alaw;
    Resampler m_down;
    Resampler m_up;
};

}  // namespace sipstack::media
