/*
 * Backs call devices with WAV files or with silence, each stream waiting on its own pacer before
 * it moves samples.
 */
#include "platform/sound/WavFileDevice.h"

#include <algorithm>

#include "platform/sound/WavSamples.h"

namespace sound {

WavFileCapture::WavFileCapture(const std::string& path) {
    if (!LoadCallSamples(path, &m_samples)) m_samples.clear();
}

void WavFileCapture::Read(int16_t* samples, size_t count) {
    m_pacer.Wait(count);
    // m_at never passes the end, so the subtraction cannot wrap: with 300 samples left, a read of
    // 960 gives those and 660 zeros.
    size_t take = std::min(count, m_samples.size() - m_at);
    std::copy_n(m_samples.data() + m_at, take, samples);
    std::fill(samples + take, samples + count, 0);
    m_at += take;
}

// When the file does not open, Write still keeps the pace and the samples are dropped.
WavFilePlayback::WavFilePlayback(const std::string& path) { m_writer.Open(path, kCallRate, 1); }

void WavFilePlayback::Write(const int16_t* samples, size_t count) {
    m_pacer.Wait(count);
    m_writer.Write(samples, count);
}

void SilentCapture::Read(int16_t* samples, size_t count) {
    m_pacer.Wait(count);
    std::fill(samples, samples + count, 0);
}

void SilentPlayback::Write(const int16_t*, size_t count) { m_pacer.Wait(count); }

}  // namespace sound
