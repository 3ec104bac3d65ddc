// The sound cards whose mixers the volume controls use, by index: at most kMaxMixerCards, found
// by ALSA's card list ("hw:N"), no hot-plug. Tests put a fake in its place.
#pragma once

#include <memory>

#include "platform/sound/MixerBackend.h"

namespace sound {

constexpr int kMaxMixerCards = 10;

class IMixerCards {
public:
    virtual ~IMixerCards() = default;
    // The number of cards, at most kMaxMixerCards.
    virtual int Count() = 0;
    // The mixer of card `index`; null when it does not open.
    virtual std::unique_ptr<IMixerBackend> Open(int index) = 0;
};

// ALSA's cards, listed anew on each Count.
class AlsaMixerCards final : public IMixerCards {
public:
    int Count() override;
    std::unique_ptr<IMixerBackend> Open(int index) override;

private:
    int m_cards[kMaxMixerCards] = {};
    int m_count = 0;
};

}  // namespace sound
