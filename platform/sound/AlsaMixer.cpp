// The simple mixer of an ALSA card, and the in-memory card's mixer used without one.
#include <alsa/asoundlib.h>

#include <mutex>

#include "platform/sound/AlsaErrors.h"
#include "platform/sound/MixerBackend.h"
#include "platform/sound/NullMixerCard.h"

namespace sound {
namespace {

// These names must match the card's simple elements exactly, as Find looks them up by text. Any
// value besides Master and Pcm selects "Capture".
const char* ElementName(MixerElement element) {
    switch (element) {
    case MixerElement::Master: return "Master";
    case MixerElement::Pcm: return "PCM";
    default: return "Capture";
    }
}

// Volumes cross the interface as 0 to 65535, whatever raw range the card has.
constexpr long kMixerFullScale = 0xFFFF;

// Owns the mixer handle and closes it on destruction. Elements are looked up again on each call,
// so no element pointer is kept.
class AlsaMixer : public IMixerBackend {
public:
    explicit AlsaMixer(snd_mixer_t* mixer) : m_mixer(mixer) {}
    ~AlsaMixer() override { snd_mixer_close(m_mixer); }

    // Scales the raw level to the common range: raw 32 in a range of 0 to 64 gives 32 * 65535 / 64
    // = 32767, rounded down. On failure *value is left untouched.
    int GetVolume(MixerElement element, int* value) override {
        snd_mixer_elem_t* elem = Find(element);
        if (!elem) return kMixerErrorNoLine;
        long min = 0, max = 0, raw = 0;
        bool capture = element == MixerElement::Capture;
        int rc = capture ? snd_mixer_selem_get_capture_volume_range(elem, &min, &max)
                         : snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
        // An empty range is refused because max - min is the divisor below.
        if (rc < 0 || max <= min) return kMixerErrorFailed;
        // One channel stands for the element; SetVolume writes the same level to all channels.
        rc = capture ? snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &raw)
                     : snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &raw);
        if (rc < 0) return kMixerErrorFailed;
        *value = static_cast<int>((raw - min) * kMixerFullScale / (max - min));
        return 0;
    }

    int SetVolume(MixerElement element, int value) override {
        snd_mixer_elem_t* elem = Find(element);
        if (!elem) return kMixerErrorNoLine;
        long min = 0, max = 0;
        bool capture = element == MixerElement::Capture;
        int rc = capture ? snd_mixer_selem_get_capture_volume_range(elem, &min, &max)
                         : snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
        // Unlike in GetVolume, max equal to min is accepted: the divisor is a constant and the
        // result is simply min.
        if (rc < 0 || max < min) return kMixerErrorFailed;
        // Maps 0 to min and 65535 to max. With a range of 0 to 64, 32768 becomes 32768 * 64 /
        // 65535 = 32.
        long raw = min + static_cast<long>(value) * (max - min) / kMixerFullScale;
        rc = capture ? snd_mixer_selem_set_capture_volume_all(elem, raw)
                     : snd_mixer_selem_set_playback_volume_all(elem, raw);
        return rc < 0 ? kMixerErrorFailed : 0;
    }

    int GetCaptureSwitch(bool* on) override {
        snd_mixer_elem_t* elem = Find(MixerElement::Capture);
        // A capture element without a switch is reported just like a missing element.
        if (!elem || !snd_mixer_selem_has_capture_switch(elem)) return kMixerErrorNoLine;
        int state = 0;
        if (snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &state) < 0)
            return kMixerErrorFailed;
        *on = state != 0;
        return 0;
    }

    int SetCaptureSwitch(bool on) override {
        snd_mixer_elem_t* elem = Find(MixerElement::Capture);
        if (!elem || !snd_mixer_selem_has_capture_switch(elem)) return kMixerErrorNoLine;
        return snd_mixer_selem_set_capture_switch_all(elem, on ? 1 : 0) < 0 ? kMixerErrorFailed
                                                                             : 0;
    }

private:
    snd_mixer_elem_t* Find(MixerElement element) {
        snd_mixer_selem_id_t* id = nullptr;
        // The id lives on this function's stack frame, so it must not be kept after the return.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, ElementName(element));
        // Null when the card has no such element. The element belongs to the mixer and is not
        // freed by callers.
        return snd_mixer_find_selem(m_mixer, id);
    }

    snd_mixer_t* m_mixer;
};

}  // namespace

std::unique_ptr<IMixerBackend> OpenAlsaMixer(const std::string& device) {
    QuietAlsaErrors();
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
    // The order matters: elements can be found only after the card is attached, the simple element
    // class registered and the elements loaded. A failure at any step closes the handle opened
    // above.
    if (snd_mixer_attach(mixer, device.c_str()) < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return std::make_unique<AlsaMixer>(mixer);
}

// Falls back to the in-memory card when any step of opening the ALSA mixer fails.
std::unique_ptr<IMixerBackend> OpenMixer(const std::string& device) {
    std::unique_ptr<IMixerBackend> mixer = OpenAlsaMixer(device);
    if (!mixer) return NullMixerCard().Open(0);
    return mixer;
}

}  // namespace sound
