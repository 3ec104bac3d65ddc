// MixerVolume: the microphone and speaker volumes of the sound cards' mixers, on the mixer scale
// 0 to 65535. The cards are opened once, on the first Open; the microphone is the Capture element
// of the last card that has one, the speakers the Master element of the first card that has one.
// Out values are left untouched on failure. One thread uses an object.
#pragma once

#include <memory>

#include "platform/sound/MixerCards.h"

class MixerVolume {
public:
    static constexpr unsigned kMaximum = 0xFFFF;

    explicit MixerVolume(sound::IMixerCards& cards) : m_cards(cards) {}

    // True when at least one card's mixer is open.
    bool Open();
    // True when a card has a microphone (capture) element.
    bool FindMicrophone();
    bool GetMicrophoneVolume(unsigned& maximum, unsigned& value);
    bool SetMicrophoneVolume(unsigned value);
    bool GetSpeakerVolume(unsigned& maximum, unsigned& value);
    bool SetSpeakerVolume(unsigned value);

private:
    sound::IMixerBackend* SpeakerMixer();
    static bool Read(sound::IMixerBackend* mixer, sound::MixerElement element, unsigned& maximum,
                     unsigned& value);
    static bool Write(sound::IMixerBackend* mixer, sound::MixerElement element, unsigned value);

    sound::IMixerCards& m_cards;
    std::unique_ptr<sound::IMixerBackend> m_mixers[sound::kMaxMixerCards];
    sound::IMixerBackend* m_microphone = nullptr;
    sound::IMixerBackend* m_speaker = nullptr;
    bool m_opened = false;
};

// The cards the device-info service's controllers use: ALSA's (a null card kept in memory when ALSA
// lists none), or those a test installs (null: back to ALSA's). Controllers keep the cards they were
// made with.
sound::IMixerCards& SystemMixerCards();
void SetSystemMixerCards(sound::IMixerCards* cards);
