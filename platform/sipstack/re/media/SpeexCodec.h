// Speex narrow-band ("speex/8000"), one 20 ms frame per packet; the decoder conceals a loss.
#pragma once

#include <speex/speex_bits.h>

#include "platform/sipstack/re/media/NarrowbandCodec.h"

namespace sipstack::media {

class SpeexCodec : public NarrowbandCodec {
public:
    SpeexCodec();
    ~SpeexCodec() override;
    bool Ready() const { return m_encoder && m_decoder; }

protected:
    size_t EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) override;
    size_t DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                        size_t capacity) override;
    size_t ConcealNarrow(int16_t* narrow, size_t capacity) override;

private:
    void* m_encoder = nullptr;
    void* m_decoder = nullptr;
    SpeexBits m_encodeBits;
    SpeexBits m_decodeBits;
};

}  // namespace sipstack::media
