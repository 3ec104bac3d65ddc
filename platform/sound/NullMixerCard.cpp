/*
 * Keeps mixer values in memory behind a mutex, and chooses between that card and ALSA's list.
 * Count makes the choice and Open follows it, so callers count first: before any Count, Open asks
 * an ALSA list that is still empty and gets null.
 */
#include "platform/sound/NullMixerCard.h"

#include "platform/sound/MixerBackend.h"

namespace sound {

struct NullMixerCard::Volumes {
    std::mutex lock;
    // Indexed by the enum's numeric value, so a new MixerElement needs another entry here.
    int values[3] = {0xFFFF, 0xFFFF, 0xFFFF};  // by MixerElement
    bool captureOn = true;
};

class NullMixerCard::Mixer final : public IMixerBackend {
public:
    explicit Mixer(std::shared_ptr<Volumes> volumes) : m_card(std::move(volumes)) {}

    int GetVolume(MixerElement element, int* value) override {
        std::lock_guard<std::mutex> guard(m_card->lock);
        *value = m_card->values[static_cast<int>(element)];
        return 0;
    }
    int SetVolume(MixerElement element, int value) override {
        std::lock_guard<std::mutex> guard(m_card->lock);
        m_card->values[static_cast<int>(element)] = value;
        return 0;
    }
    int GetCaptureSwitch(bool* on) override {
        std::lock_guard<std::mutex> guard(m_card->lock);
        *on = m_card->captureOn;
        return 0;
    }
    int SetCaptureSwitch(bool on) override {
        std::lock_guard<std::mutex> guard(m_card->lock);
        m_card->captureOn = on;
        return 0;
    }

private:
    std::shared_ptr<Volumes> m_card;
};

NullMixerCard::NullMixerCard() : m_volumes(std::make_shared<Volumes>()) {}

std::unique_ptr<IMixerBackend> NullMixerCard::Open(int index) {
    if (index != 0) return nullptr;
    return std::make_unique<Mixer>(m_volumes);
}

int AlsaOrNullMixerCards::Count() {
    // The lock also guards the ALSA list, which Count rewrites and Open reads without a lock of
    // its own.
    std::lock_guard<std::mutex> guard(m_lock);
    const int count = m_alsa.Count();
    // Decided anew on each Count; mixers already opened keep the card they came from.
    m_useNull = count == 0;
    return m_useNull ? m_null.Count() : count;
}

std::unique_ptr<IMixerBackend> AlsaOrNullMixerCards::Open(int index) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_useNull ? m_null.Open(index) : m_alsa.Open(index);
}

}  // namespace sound
