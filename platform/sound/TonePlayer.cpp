/*
 * Plays a tone by loading the whole WAV file, opening the ALSA device on the caller's thread and
 * handing both samples and device to a worker that writes them round and round. The worker owns
 * the device from then on and closes it when it ends. An atomic flag tells it to stop, and the
 * mutex keeps starts and stops from overlapping; the worker never takes that mutex, so joining it
 * under the lock cannot deadlock.
 */
#include "platform/sound/TonePlayer.h"

#include <alsa/asoundlib.h>

#include <fstream>
#include <iterator>

#include "platform/sound/AlsaErrors.h"
#include "platform/sound/WavReader.h"

namespace sound {
namespace {

constexpr unsigned kToneLatencyUs = 100000;
constexpr snd_pcm_uframes_t kToneWriteFrames = 1024;

// WAV keeps 8-bit samples unsigned and packs 24-bit ones into three bytes; the default stands for
// 32, the one other size ReadWav lets through.
snd_pcm_format_t PcmFormat(int bits) {
    switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

bool ReadToneFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<size_t>(size) > TonePlayer::kMaxFileBytes) return false;
    in.seekg(0);
    bytes->resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

}  // namespace

TonePlayer::TonePlayer(std::string device) : m_device(std::move(device)) {}

TonePlayer::~TonePlayer() { Stop(); }

bool TonePlayer::PlayLoop(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old loop ends before the new file is looked at, so a call that returns false still
    // leaves the player silent.
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    std::vector<uint8_t> bytes;
    WavPcm wav;
    if (!ReadToneFile(file, &bytes) || !ReadWav(bytes.data(), bytes.size(), &wav, nullptr))
        return false;
    QuietAlsaErrors();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    // The 1 lets ALSA resample when the device lacks the file's rate; the latency is in
    // microseconds, here 0.1 s.
    if (snd_pcm_set_params(pcm, PcmFormat(wav.bitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(wav.channels),
                           static_cast<unsigned>(wav.sampleRate), 1, kToneLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    std::vector<uint8_t> samples(bytes.begin() + static_cast<std::ptrdiff_t>(wav.dataOffset),
                                 bytes.begin() +
                                     static_cast<std::ptrdiff_t>(wav.dataOffset + wav.dataSize));
    // Cleared only after the join above, or the old loop could miss its stop. m_playing is set
    // before the thread starts, so a loop that fails at once is not marked as playing afterwards.
    m_stop.store(false);
    m_playing.store(true);
    m_thread = std::thread(&TonePlayer::Loop, this, pcm, std::move(samples), wav.FrameBytes());
    return true;
}

void TonePlayer::Loop(void* handle, std::vector<uint8_t> samples, int frameBytes) {
    snd_pcm_t* pcm = static_cast<snd_pcm_t*>(handle);
    const snd_pcm_uframes_t frames = samples.size() / static_cast<size_t>(frameBytes);
    snd_pcm_uframes_t at = 0;
    while (!m_stop.load()) {
        // A tone of 2500 frames goes out as 1024, 1024 and 452, then starts over; a short write
        // just moves the position by what was taken.
        snd_pcm_uframes_t count = std::min(kToneWriteFrames, frames - at);
        snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, samples.data() + at * static_cast<size_t>(frameBytes), count);
        if (written < 0) {
            // Recovery covers underruns, interrupts and suspends, and the same frames are then
            // written again; another error ends the loop, and Playing turns false without a Stop.
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) break;
            continue;
        }
        at += static_cast<snd_pcm_uframes_t>(written);
        if (at >= frames) at = 0;
    }
    // Drop discards what is still buffered, so Stop does not wait for it to play out.
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    m_playing.store(false);
}

void TonePlayer::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

bool TonePlayer::Playing() const { return m_playing.load(); }

}  // namespace sound
