/*
 * Reads and sets volumes through card mixers that m_mixers owns; m_microphone and m_speaker merely
 * point into that array. Open has to succeed first. The microphone then needs a successful
 * FindMicrophone, because its getter and setter fail while the pointer is null, whereas the
 * speaker calls do their own lookup. A mixer once found is kept, and a lookup that found nothing
 * is repeated on the next call.
 */
#include "biz/Tools/MixerVolume.h"

#include <algorithm>
#include <atomic>

#include "platform/sound/NullMixerCard.h"

using sound::IMixerBackend;
using sound::MixerElement;

namespace {

bool HasElement(IMixerBackend* mixer, MixerElement element) {
    int value = 0;
    // Any result but "no line" counts as present, so a card whose element exists but cannot be
    // read just now is still chosen.
    return mixer && mixer->GetVolume(element, &value) != sound::kMixerErrorNoLine;
}

}  // namespace

bool MixerVolume::Open() {
    if (m_opened) return true;
    const int count = std::min(m_cards.Count(), sound::kMaxMixerCards);
    // A card that fails to open leaves a null slot, which HasElement passes over. If none opens,
    // the next Open tries them all again.
    for (int i = 0; i < count; ++i) {
        m_mixers[i] = m_cards.Open(i);
        if (m_mixers[i]) m_opened = true;
    }
    return m_opened;
}

bool MixerVolume::FindMicrophone() {
    if (!m_opened) return false;
    if (m_microphone) return true;
    for (auto& mixer : m_mixers) {
        // There is no break, so a later card replaces an earlier one: with capture on cards 0 and
        // 2, card 2 wins.
        if (HasElement(mixer.get(), MixerElement::Capture)) m_microphone = mixer.get();
    }
    return m_microphone != nullptr;
}

IMixerBackend* MixerVolume::SpeakerMixer() {
    if (!m_opened) return nullptr;
    for (auto& mixer : m_mixers) {
        // Standing before the test, this both stops at the first match and skips the search when
        // the speaker is already known.
        if (m_speaker) break;
        if (HasElement(mixer.get(), MixerElement::Master)) m_speaker = mixer.get();
    }
    return m_speaker;
}

bool MixerVolume::Read(IMixerBackend* mixer, MixerElement element, unsigned& maximum,
                       unsigned& value) {
    int raw = 0;
    if (!mixer || mixer->GetVolume(element, &raw) != 0) return false;
    // Clamped while still signed: a raw -1 becomes 0 instead of a huge unsigned value.
    value = static_cast<unsigned>(std::clamp(raw, 0, static_cast<int>(kMaximum)));
    maximum = kMaximum;
    return true;
}

bool MixerVolume::Write(IMixerBackend* mixer, MixerElement element, unsigned value) {
    if (!mixer) return false;
    // Limited before the cast, so 70000 is written as 65535.
    const int scaled = static_cast<int>(std::min(value, kMaximum));
    return mixer->SetVolume(element, scaled) == 0;
}

bool MixerVolume::GetMicrophoneVolume(unsigned& maximum, unsigned& value) {
    return m_opened && Read(m_microphone, MixerElement::Capture, maximum, value);
}

bool MixerVolume::SetMicrophoneVolume(unsigned value) {
    return m_opened && Write(m_microphone, MixerElement::Capture, value);
}

bool MixerVolume::GetSpeakerVolume(unsigned& maximum, unsigned& value) {
    return Read(SpeakerMixer(), MixerElement::Master, maximum, value);
}

bool MixerVolume::SetSpeakerVolume(unsigned value) {
    return Write(SpeakerMixer(), MixerElement::Master, value);
}

namespace {

std::atomic<sound::IMixerCards*> g_installedCards{nullptr};

}  // namespace

sound::IMixerCards& SystemMixerCards() {
    // The acquire load pairs with the release store in SetSystemMixerCards, so another thread sees
    // the installed object fully set up. The pointer is not owned and must outlive its users.
    if (sound::IMixerCards* installed = g_installedCards.load(std::memory_order_acquire)) {
        return *installed;
    }
    // Without a sound card the volumes are kept in memory, so they still read back as set.
    static sound::AlsaOrNullMixerCards cards;
    return cards;
}

void SetSystemMixerCards(sound::IMixerCards* cards) {
    g_installedCards.store(cards, std::memory_order_release);
}
