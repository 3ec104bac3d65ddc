#include "platform/sipstack/re/media/G711Codec.h"

#include <algorithm>

#include "platform/sipstack/re/LibRe.h"
#include <rem_g711.h>
#include "platform/sound/AudioDevice.h"

namespace sipstack::media {
namespace {

constexpr size_t kG711Frame = 160;  // 20 ms at 8 kHz

}  // namespace

G711Codec::G711Codec(bool alaw) : m_alaw(alaw), m_down(sound::kCallRate, 8000), m_up(8000, sound::kCallRate) {}

size_t G711Codec::Encode(const int16_t* frame, uint8_t* payload, size_t capacity) {
    int16_t narrow[kG711Frame];
    size_t count = m_down.Run(frame, sound::kCallFrame, narrow, kG711Frame);
    if (count > capacity) return 0;
    for (size_t i = 0; i < count; ++i)
        payload[i] = m_alaw ? g711_pcm2alaw(narrow[i]) : g711_pcm2ulaw(narrow[i]);
    return count;
}

size_t G711Codec::Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) {
    size_t count = std::min(size, capacity / 6);
    int16_t narrow[kMaxDecodedSamples / 6];
    count = std::min(count, sizeof(narrow) / sizeof(narrow[0]));
    for (size_t i = 0; i < count; ++i)
        narrow[i] = m_alaw ? g711_alaw2pcm(payload[i]) : g711_ulaw2pcm(payload[i]);
    return m_up.Run(narrow, count, out, capacity);
}

size_t G711Codec::Conceal(int16_t* out, size_t capacity) {
    size_t count = std::min(capacity, sound::kCallFrame);
    std::fill_n(out, count, 0);
    return count;
}

}  // namespace sipstack::media
