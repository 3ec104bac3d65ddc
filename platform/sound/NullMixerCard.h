// The volume controls' cards on a machine without a sound card: `NullMixerCard` is one card whose
// volumes (0..0xFFFF, every MixerElement) and capture switch live in memory, shared by every mixer
// opened on it, so a value set through one mixer reads back through another; it starts at full
// scale with the microphone selected, as a card's controls usually stand. A mixer may outlive its
// card (OpenMixer hands out the mixer of a card of its own).
// `AlsaOrNullMixerCards` is ALSA's cards, or the null card while ALSA lists none. Both may be used
// from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sound/MixerCards.h"

namespace sound {

class NullMixerCard final : public IMixerCards {
public:
    NullMixerCard();
    int Count() override { return 1; }
    std::unique_ptr<IMixerBackend> Open(int index) override;

private:
    struct Volumes;
    class Mixer;
    std::shared_ptr<Volumes> m_volumes;
};

class AlsaOrNullMixerCards final : public IMixerCards {
public:
    int Count() override;
    std::unique_ptr<IMixerBackend> Open(int index) override;

private:
    std::mutex m_lock;
    AlsaMixerCards m_alsa;
    NullMixerCard m_null;
    bool m_useNull = false;
};

}  // namespace sound
