// G.711 mu-law (PCMU) and A-law (PCMA): one byte per 8 kHz sample (librem's tables).
#pragma once

#include "platform/sipstack/re/media/NarrowbandCodec.h"

namespace sipstack::media {

class G711Codec : public NarrowbandCodec {
public:
    explicit G711Codec(bool alaw) : m_alaw(alaw) {}

protected:
    size_t EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) override;
    size_t DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                        size_t capacity) override;

private:
    bool m_alaw;
};

}  // namespace sipstack::media
