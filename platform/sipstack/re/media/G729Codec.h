// G.729 (bcg729, Annex B off: "annexb=no"): two 10 ms frames of 10 bytes per packet; the decoder
// conceals a lost frame.
#pragma once

#include "platform/sipstack/re/media/NarrowbandCodec.h"

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace sipstack::media {

class G729Codec : public NarrowbandCodec {
public:
    G729Codec();
    ~G729Codec() override;
    bool Ready() const { return m_encoder && m_decoder; }

protected:
    size_t EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) override;
    size_t DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                        size_t capacity) override;
    size_t ConcealNarrow(int16_t* narrow, size_t capacity) override;

private:
    bcg729EncoderChannelContextStruct_struct* m_encoder = nullptr;
    bcg729DecoderChannelContextStruct_struct* m_decoder = nullptr;
};

}  // namespace sipstack::media
