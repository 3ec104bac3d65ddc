/*
 * Lets a coder that works at 8 kHz take and give call-rate audio. Encode shrinks a frame before
 * the derived class codes it; Decode and Conceal get narrow samples from that class and share
 * Widen. Real and concealed frames thus pass through one upsampler, whose filter history runs on
 * across a loss.
 */
#include "platform/sipstack/re/media/NarrowbandCodec.h"

#include <algorithm>

#include "platform/sound/AudioDevice.h"

namespace sipstack::media {

NarrowbandCodec::NarrowbandCodec() : m_down(sound::kCallRate, 8000), m_up(8000, sound::kCallRate) {}

size_t NarrowbandCodec::Encode(const int16_t* frame, uint8_t* payload, size_t capacity) {
    int16_t narrow[kNarrowFrame];
    if (m_down.Run(frame, sound::kCallFrame, narrow, kNarrowFrame) != kNarrowFrame) return 0;
    return EncodeNarrow(narrow, payload, capacity);
}

size_t NarrowbandCodec::Widen(const int16_t* narrow, size_t count, int16_t* out, size_t capacity) {
    // Each narrow sample becomes six, so input beyond what the output can hold is dropped: a
    // capacity of 960 admits 160 samples.
    return m_up.Run(narrow, std::min(count, capacity / 6), out, capacity);
}

size_t NarrowbandCodec::Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) {
    int16_t narrow[kMaxNarrowSamples];
    size_t count = DecodeNarrow(payload, size, narrow, kMaxNarrowSamples);
    return Widen(narrow, count, out, capacity);
}

size_t NarrowbandCodec::Conceal(int16_t* out, size_t capacity) {
    int16_t narrow[kNarrowFrame];
    size_t count = ConcealNarrow(narrow, kNarrowFrame);
    return Widen(narrow, count, out, capacity);
}

size_t NarrowbandCodec::ConcealNarrow(int16_t* narrow, size_t capacity) {
    size_t count = std::min(capacity, kNarrowFrame);
    std::fill_n(narrow, count, 0);
    return count;
}

}  // namespace sipstack::media
