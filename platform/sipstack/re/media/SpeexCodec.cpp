/*
 * Encodes and decodes single Speex narrow-band frames for the NarrowbandCodec base. Encoder and
 * decoder each keep their own state and bit buffer, so the two directions do not disturb each
 * other. Decoding and concealing share one decoder state and must follow playout order. The frame
 * methods use the handles unchecked, so Ready() has to be true first.
 */
#include "platform/sipstack/re/media/SpeexCodec.h"

#include <speex/speex.h>

#include <vector>

namespace sipstack::media {

SpeexCodec::SpeexCodec() {
    m_encoder = speex_encoder_init(&speex_nb_mode);
    m_decoder = speex_decoder_init(&speex_nb_mode);
    int quality = 8;
    if (m_encoder) speex_encoder_ctl(m_encoder, SPEEX_SET_QUALITY, &quality);
    speex_bits_init(&m_encodeBits);
    speex_bits_init(&m_decodeBits);
}

SpeexCodec::~SpeexCodec() {
    if (m_encoder) speex_encoder_destroy(m_encoder);
    if (m_decoder) speex_decoder_destroy(m_decoder);
    speex_bits_destroy(&m_encodeBits);
    speex_bits_destroy(&m_decodeBits);
}

size_t SpeexCodec::EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) {
    // speex_encode_int takes a non-const buffer, so it gets a copy.
    std::vector<spx_int16_t> frame(narrow, narrow + kNarrowFrame);
    // Without the reset, the bits of earlier frames would be written out again.
    speex_bits_reset(&m_encodeBits);
    speex_encode_int(m_encoder, frame.data(), &m_encodeBits);
    int size = speex_bits_write(&m_encodeBits, reinterpret_cast<char*>(payload), static_cast<int>(capacity));
    return size > 0 ? static_cast<size_t>(size) : 0;
}

size_t SpeexCodec::DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                                size_t capacity) {
    if (size == 0 || capacity < kNarrowFrame) return 0;
    speex_bits_read_from(&m_decodeBits, reinterpret_cast<const char*>(payload), static_cast<int>(size));
    if (speex_decode_int(m_decoder, &m_decodeBits, narrow) != 0) return 0;
    return kNarrowFrame;
}

size_t SpeexCodec::ConcealNarrow(int16_t* narrow, size_t capacity) {
    if (capacity < kNarrowFrame) return 0;
    // A null bit buffer tells Speex that the frame was lost, and it extrapolates from its state.
    speex_decode_int(m_decoder, nullptr, narrow);
    return kNarrowFrame;
}

}  // namespace sipstack::media
