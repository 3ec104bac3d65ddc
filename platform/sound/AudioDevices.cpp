// Opening call audio devices by name and listing ALSA's.
#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

#include "platform/sound/AlsaErrors.h"
#include "platform/sound/AlsaPcmDevice.h"
#include "platform/sound/AudioDevice.h"
#include "platform/sound/WavFileDevice.h"

namespace sound {
namespace {

constexpr char kWavFilePrefix[] = "wavfile:";
// Caps the returned names; hints that are filtered out do not count towards it.
constexpr size_t kMaxListedDevices = 64;

// Searching backwards from position 0 matches only at the start of the name. "wavfile:/tmp/a.wav"
// yields "/tmp/a.wav"; the array size includes the terminator, hence the minus one. Without the
// prefix, *path stays unchanged.
bool IsWavFile(const std::string& name, std::string* path) {
    if (name.rfind(kWavFilePrefix, 0) != 0) return false;
    *path = name.substr(sizeof(kWavFilePrefix) - 1);
    return true;
}

}  // namespace

std::unique_ptr<AudioCapture> OpenCapture(const std::string& name) {
    std::string path;
    if (IsWavFile(name, &path)) return std::make_unique<WavFileCapture>(path);
    return std::make_unique<AlsaCapture>(name);
}

std::unique_ptr<AudioPlayback> OpenPlayback(const std::string& name) {
    std::string path;
    if (IsWavFile(name, &path)) return std::make_unique<WavFilePlayback>(path);
    return std::make_unique<AlsaPlayback>(name);
}

std::vector<std::string> AudioDeviceNames(bool capture) {
    QuietAlsaErrors();
    std::vector<std::string> names;
    void** hints = nullptr;
    // A failed query gives an empty list, not an error.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return names;
    // ALSA gives no IOID for a device that works in both directions, so the filter drops only
    // names marked for the opposite one.
    const char* unwanted = capture ? "Output" : "Input";
    for (void** hint = hints; *hint && names.size() < kMaxListedDevices; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        if (name && std::strcmp(name, "null") != 0 && (!io || std::strcmp(io, unwanted) != 0))
            names.emplace_back(name);
        // The hint strings are allocated for the caller. The list holds its own copies, and
        // freeing null is allowed.
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

}  // namespace sound
