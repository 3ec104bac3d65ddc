// The volume controls' cards on a machine without a sound card: `NullMixerCard` is one card whose
// Master and Capture volumes (0..0xFFFF) live in memory, shared by every mixer opened on it, so a
// volume set through one mixer reads back through another; it starts at full scale.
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
