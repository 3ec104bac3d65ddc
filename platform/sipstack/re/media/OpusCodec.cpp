/*
 * Encodes and decodes call frames through libopus, with encoder and decoder state carried from
 * frame to frame. Either pointer may be null after construction, so Ready must be true before
 * Encode, Decode or Conceal is called. A libopus error becomes a count of 0, except in Conceal,
 * which falls back on silence.
 */
#include "platform/sipstack/re/media/OpusCodec.h"

#include <opus.h>

#include <algorithm>

#include "platform/sound/AudioDevice.h"

namespace sipstack::media {

OpusCodec::OpusCodec() {
    int err = 0;
    m_encoder = opus_encoder_create(sound::kCallRate, 1, OPUS_APPLICATION_VOIP, &err);
    if (err != OPUS_OK) m_encoder = nullptr;
    m_decoder = opus_decoder_create(sound::kCallRate, 1, &err);
    if (err != OPUS_OK) m_decoder = nullptr;
}

OpusCodec::~OpusCodec() {
    if (m_encoder) opus_encoder_destroy(m_encoder);
    if (m_decoder) opus_decoder_destroy(m_decoder);
}

size_t OpusCodec::Encode(const int16_t* frame, uint8_t* payload, size_t capacity) {
    opus_int32 size = opus_encode(m_encoder, frame, static_cast<int>(sound::kCallFrame), payload,
                                  static_cast<opus_int32>(capacity));
    return size > 0 ? static_cast<size_t>(size) : 0;
}

size_t OpusCodec::Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) {
    // libopus takes an empty payload as a lost packet and would make up audio for it; that is left
    // to Conceal.
    if (size == 0) return 0;
    int got = opus_decode(m_decoder, payload, static_cast<opus_int32>(size), out,
                          static_cast<int>(std::min(capacity, kMaxDecodedSamples)), 0);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

size_t OpusCodec::Conceal(int16_t* out, size_t capacity) {
    // With a null payload the decoder fills as many samples as it is asked for, so the request is
    // capped at one frame.
    int got = opus_decode(m_decoder, nullptr, 0, out,
                          static_cast<int>(std::min(capacity, sound::kCallFrame)), 0);
    if (got > 0) return static_cast<size_t>(got);
    size_t count = std::min(capacity, sound::kCallFrame);
    std::fill_n(out, count, 0);
    return count;
}

}  // namespace sipstack::media
