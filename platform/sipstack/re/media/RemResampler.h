// librem's integer-ratio resampler between the call rate and a codec rate, mono.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct auresamp;

namespace sipstack::media {

class RemResampler {
public:
    RemResampler(int inRate, int outRate);
    ~RemResampler();
    RemResampler(const RemResampler&) = delete;
    RemResampler& operator=(const RemResampler&) = delete;
    // Resamples `count` samples into `out` (capacity samples); the samples written.
    size_t Run(const int16_t* in, size_t count, int16_t* out, size_t capacity);

private:
    std::unique_ptr<struct ::auresamp> m_state;
};

}  // namespace sipstack::media
