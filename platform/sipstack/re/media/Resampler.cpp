#include "platform/sipstack/re/media/Resampler.h"

#include <algorithm>
#include <cmath>

namespace sipstack::media {
namespace {

constexpr size_t kTapsPerPhase = 32;

int16_t ClampSample(float v) {
    return static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
}

}  // namespace

Resampler::Resampler(int inRate, int outRate) {
    if (inRate > outRate && outRate > 0) m_down = static_cast<size_t>(inRate / outRate);
    if (outRate > inRate && inRate > 0) m_up = static_cast<size_t>(outRate / inRate);
    const size_t ratio = std::max(m_down, m_up);
    const size_t count = kTapsPerPhase * ratio + 1;
    const double cutoff = 0.45 / static_cast<double>(ratio);  // of the high rate
    const double middle = static_cast<double>(count - 1) / 2;
    m_taps.resize(count);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        double x = static_cast<double>(i) - middle;
        double sinc = x == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * x) / (M_PI * x);
        double window = 0.42 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1)) +
                        0.08 * std::cos(4 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1));
        m_taps[i] = static_cast<float>(sinc * window);
        sum += m_taps[i];
    }
    for (float& tap : m_taps) tap = static_cast<float>(tap / sum * static_cast<double>(m_up));
    m_history.assign(count - 1, 0.0f);
}

size_t Resampler::Run(const int16_t* in, size_t count, int16_t* out, size_t capacity) {
    // The high-rate signal: the input itself, or the input with m_up - 1 zeros after each sample.
    std::vector<float> signal(m_history);
    signal.reserve(m_history.size() + count * m_up);
    for (size_t i = 0; i < count; ++i) {
        signal.push_back(in[i]);
        for (size_t z = 1; z < m_up; ++z) signal.push_back(0.0f);
    }
    const size_t taps = m_taps.size();
    size_t written = 0;
    size_t at = m_phase;  // first output's newest sample, counted from the new samples
    const size_t fresh = signal.size() - m_history.size();
    for (; at < fresh && written < capacity; at += m_down) {
        const float* newest = signal.data() + m_history.size() + at;
        float acc = 0;
        for (size_t k = 0; k < taps; ++k) acc += m_taps[k] * *(newest - k);
        out[written++] = ClampSample(acc);
    }
    m_phase = at >= fresh ? at - fresh : 0;
    std::copy(signal.end() - static_cast<long>(taps - 1), signal.end(), m_history.begin());
    return written;
}

}  // namespace sipstack::media
