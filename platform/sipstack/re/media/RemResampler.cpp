/*
 * Wraps librem's auresamp, writing straight into the caller's buffer where it is large enough and
 * through a scratch buffer otherwise.
 */
#include "platform/sipstack/re/media/RemResampler.h"

#include <algorithm>
#include <vector>

#include "platform/sipstack/re/LibRe.h"
#include "platform/sipstack/re/media/LibRem.h"

namespace sipstack::media {

RemResampler::RemResampler(int inRate, int outRate) : m_state(new struct ::auresamp()) {
    auresamp_init(m_state.get());
    auresamp_setup(m_state.get(), static_cast<uint32_t>(inRate), 1, static_cast<uint32_t>(outRate),
                   1);
}

// Defined here because unique_ptr needs the complete auresamp type to delete it, and the header
// only declares it.
RemResampler::~RemResampler() = default;

size_t RemResampler::Run(const int16_t* in, size_t count, int16_t* out, size_t capacity) {
    // librem asks for room for the input's count even when it shrinks it.
    size_t room = std::max(capacity, count);
    std::vector<int16_t> staging;
    int16_t* target = out;
    // Shrinking 960 samples into room for 160 takes this path: librem is offered 960, and at most
    // 160 are copied back.
    if (room > capacity) {
        staging.resize(room);
        target = staging.data();
    }
    size_t written = room;
    if (auresamp(m_state.get(), target, &written, in, count) != 0) return 0;
    written = std::min(written, capacity);
    if (target != out) std::copy_n(target, written, out);
    return written;
}

}  // namespace sipstack::media
