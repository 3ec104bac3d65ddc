/*
 * Wraps one bcg729 encoder and one decoder channel, whose state carries over from frame to frame.
 * Packets must therefore pass through in order, and concealment uses the same decoder as normal
 * frames.
 */
#include "platform/sipstack/re/media/G729Codec.h"

extern "C" {  // the headers do not say it themselves
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace sipstack::media {
namespace {

constexpr size_t kG729FrameBytes = 10;
constexpr size_t kG729FrameSamples = 80;

}  // namespace

G729Codec::G729Codec()
    : m_encoder(initBcg729EncoderChannel(0)), m_decoder(initBcg729DecoderChannel()) {}

G729Codec::~G729Codec() {
    if (m_encoder) closeBcg729EncoderChannel(m_encoder);
    if (m_decoder) closeBcg729DecoderChannel(m_decoder);
}

size_t G729Codec::EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) {
    if (capacity < 2 * kG729FrameBytes) return 0;
    size_t size = 0;
    for (size_t f = 0; f < 2; ++f) {
        uint8_t length = 0;
        bcg729Encoder(m_encoder, narrow + f * kG729FrameSamples, payload + size, &length);
        // Any other length would break the fixed layout of 10 bytes per frame, so the whole packet
        // is given up.
        if (length != kG729FrameBytes) return 0;
        size += length;
    }
    return size;
}

size_t G729Codec::DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                               size_t capacity) {
    size_t count = 0;
    // Only whole frames that also fit the output are decoded: 25 bytes give 160 samples and the
    // last 5 are ignored.
    for (size_t at = 0; at + kG729FrameBytes <= size && count + kG729FrameSamples <= capacity;
         at += kG729FrameBytes) {
        bcg729Decoder(m_decoder, payload + at, kG729FrameBytes, 0, 0, 0, narrow + count);
        count += kG729FrameSamples;
    }
    return count;
}

size_t G729Codec::ConcealNarrow(int16_t* narrow, size_t capacity) {
    size_t count = 0;
    // The erasure flag makes the decoder continue from its past frames without input; two rounds
    // of 80 samples fill 20 ms.
    for (; count + kG729FrameSamples <= capacity && count < kNarrowFrame; count += kG729FrameSamples)
        bcg729Decoder(m_decoder, nullptr, 0, 1, 0, 0, narrow + count);
    return count;
}

}  // namespace sipstack::media
