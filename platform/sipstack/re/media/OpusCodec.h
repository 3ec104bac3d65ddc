// Opus at 48 kHz, one channel sent (SDP "opus/48000/2"), 20 ms frames; loss concealed by the
// decoder.
#pragma once

#include "platform/sipstack/re/media/AudioCodec.h"

struct OpusEncoder;
struct OpusDecoder;

namespace sipstack::media {

class OpusCodec : public AudioCodec {
public:
    OpusCodec();
    ~OpusCodec() override;
    bool Ready() const { return m_encoder && m_decoder; }
    int ClockRate() const override { return 48000; }
    size_t Encode(const int16_t* frame, uint8_t* payload, size_t capacity) override;
    size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) override;
    size_t Conceal(int16_t* out, size_t capacity) override;

private:
    ::OpusEncoder* m_encoder = nullptr;
    ::OpusDecoder* m_decoder = nullptr;
};

}  // namespace sipstack::media
