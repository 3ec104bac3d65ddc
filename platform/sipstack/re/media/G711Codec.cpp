/*
 * Converts between 16-bit samples and G.711 bytes one by one, with the law chosen at construction;
 * no state passes between packets, so a lost one does not disturb the next.
 */
#include "platform/sipstack/re/media/G711Codec.h"

#include <algorithm>

#include "platform/sipstack/re/LibRe.h"
#include <rem_g711.h>

namespace sipstack::media {

size_t G711Codec::EncodeNarrow(const int16_t* narrow, uint8_t* payload, size_t capacity) {
    if (capacity < kNarrowFrame) return 0;
    for (size_t i = 0; i < kNarrowFrame; ++i)
        payload[i] = m_alaw ? g711_pcm2alaw(narrow[i]) : g711_pcm2ulaw(narrow[i]);
    return kNarrowFrame;
}

size_t G711Codec::DecodeNarrow(const uint8_t* payload, size_t size, int16_t* narrow,
                               size_t capacity) {
    // Whatever exceeds the capacity is dropped, and an empty payload gives 0.
    size_t count = std::min(size, capacity);
    for (size_t i = 0; i < count; ++i)
        narrow[i] = m_alaw ? g711_alaw2pcm(payload[i]) : g711_ulaw2pcm(payload[i]);
    return count;
}

}  // namespace sipstack::media
