/*
 * Opens, runs and closes the ALSA streams of a call. Read and Write loop until the whole count is
 * transferred, retrying after errors ALSA can recover from. An unrecoverable error closes the PCM
 * for good, and the silent device then handles the rest of that request and all later ones. The
 * first sample's time comes from ALSA if it moved any samples, otherwise from the silent device.
 */
#include "platform/sound/AlsaPcmDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "platform/sound/AlsaErrors.h"
#include "platform/sound/FramePacer.h"

namespace sound {
namespace {

constexpr unsigned kCallLatencyUs = 60000;

snd_pcm_t* OpenCallPcm(const std::string& name, snd_pcm_stream_t stream) {
    QuietAlsaErrors();
    snd_pcm_t* pcm = nullptr;
    const std::string device = name.empty() ? "default" : name;
    if (snd_pcm_open(&pcm, device.c_str(), stream, 0) < 0) return nullptr;
    // The 1 before the latency lets ALSA resample when the hardware lacks this rate.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kCallRate,
                           1, kCallLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Drop stops the stream at once, discarding pending samples instead of playing them out. Clearing
// the caller's pointer makes a second call harmless and ends the transfer loops.
void CloseCallPcm(snd_pcm_t** pcm) {
    if (!*pcm) return;
    snd_pcm_drop(*pcm);
    snd_pcm_close(*pcm);
    *pcm = nullptr;
}

}  // namespace

AlsaCapture::AlsaCapture(const std::string& name)
    : m_pcm(OpenCallPcm(name, SND_PCM_STREAM_CAPTURE)) {}

AlsaCapture::~AlsaCapture() { CloseCallPcm(&m_pcm); }

void AlsaCapture::Read(int16_t* samples, size_t count) {
    size_t at = 0;
    while (m_pcm && at < count) {
        snd_pcm_sframes_t got = snd_pcm_readi(m_pcm, samples + at, count - at);
        if (got < 0) {
            if (snd_pcm_recover(m_pcm, static_cast<int>(got), 1) < 0) CloseCallPcm(&m_pcm);
            continue;
        }
        if (m_first == 0) m_first = MonotonicNs();
        at += static_cast<size_t>(got);
    }
    // If the PCM fails after 400 of 960 samples, the remaining 560 come from here.
    if (at < count) m_silence.Read(samples + at, count - at);
}

int64_t AlsaCapture::FirstSampleTime() const { return m_first ? m_first : m_silence.FirstSampleTime(); }

AlsaPlayback::AlsaPlayback(const std::string& name)
    : m_pcm(OpenCallPcm(name, SND_PCM_STREAM_PLAYBACK)) {}

AlsaPlayback::~AlsaPlayback() { CloseCallPcm(&m_pcm); }

void AlsaPlayback::Write(const int16_t* samples, size_t count) {
    size_t at = 0;
    while (m_pcm && at < count) {
        snd_pcm_sframes_t put = snd_pcm_writei(m_pcm, samples + at, count - at);
        if (put < 0) {
            if (snd_pcm_recover(m_pcm, static_cast<int>(put), 1) < 0) CloseCallPcm(&m_pcm);
            continue;
        }
        // Set once, after the first successful write; 0 means ALSA has taken nothing yet.
        if (m_first == 0) m_first = MonotonicNs();
        at += static_cast<size_t>(put);
    }
    if (at < count) m_silence.Write(samples + at, count - at);
}

int64_t AlsaPlayback::FirstSampleTime() const {
    return m_first ? m_first : m_silence.FirstSampleTime();
}

}  // namespace sound
