// Loops one PCM WAV file on an ALSA playback device, on a thread of its own.
//
// PlayLoop stops what plays, then opens the device and starts the thread; Stop returns once the
// sound has stopped (device dropped and closed, thread joined). One player plays one file at a
// time; its methods may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

class TonePlayer {
public:
    // `device`: an ALSA PCM name ("default", "null", "file:FILE=/tmp/x.raw,FORMAT=raw").
    explicit TonePlayer(std::string device = "default");
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // False when the file cannot be read, is no PCM WAV or the device refuses it.
    bool PlayLoop(const std::string& file);
    void Stop();
    bool Playing() const;

    // Files above this size are refused.
    static constexpr size_t kMaxFileBytes = 16u << 20;

private:
    void Loop(void* pcm, std::vector<uint8_t> samples, int frameBytes);

    std::string m_device;
    std::mutex m_mutex;  // PlayLoop and Stop
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_playing{false};
};

}  // namespace sound
