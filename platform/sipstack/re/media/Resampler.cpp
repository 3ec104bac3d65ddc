#include "platform/sipstack/re/media/Resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <limits>

namespace sipstack::media {
namespace {

// 32 taps at the lower rate (192 at 48 kHz), passband to about 0.88 of the lower rate's band: the
// same delay through both ways (192 samples at 48 kHz) and the same tone SNR as a 193-tap
// windowed-sinc FIR, with a polyphase filter that skips the zeros an upsampling FIR multiplies.
constexpr int kQuality = 2;

}  // namespace

void Resampler::Free::operator()(SpeexResamplerState_* state) const { speex_resampler_destroy(state); }

Resampler::Resampler(int inRate, int outRate) {
    int error = 0;
    m_state.reset(speex_resampler_init(1, static_cast<spx_uint32_t>(inRate), static_cast<spx_uint32_t>(outRate),
                                       kQuality, &error));
}

Resampler::~Resampler() = default;

size_t Resampler::Run(const int16_t* in, size_t count, int16_t* out, size_t capacity) {
    if (!m_state) return 0;
    constexpr size_t kMax = std::numeric_limits<spx_uint32_t>::max();
    auto inLength = static_cast<spx_uint32_t>(std::min(count, kMax));
    auto outLength = static_cast<spx_uint32_t>(std::min(capacity, kMax));
    if (speex_resampler_process_int(m_state.get(), 0, in, &inLength, out, &outLength) != RESAMPLER_ERR_SUCCESS)
        return 0;
    return outLength;
}

}  // namespace sipstack::media
