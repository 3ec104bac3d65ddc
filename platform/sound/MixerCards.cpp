/*
 * Keeps ALSA's card numbers from the last Count and opens a card by its place in that list, so
 * Open gives null until Count has run.
 */
#include "platform/sound/MixerCards.h"

#include <alsa/asoundlib.h>

#include <string>

#include "platform/sound/AlsaErrors.h"

namespace sound {

int AlsaMixerCards::Count() {
    QuietAlsaErrors();
    m_count = 0;
    int card = -1;
    // Card numbers may have gaps: cards 0 and 2 become indexes 0 and 1.
    while (m_count < kMaxMixerCards && snd_card_next(&card) == 0 && card >= 0) {
        m_cards[m_count++] = card;
    }
    return m_count;
}

std::unique_ptr<IMixerBackend> AlsaMixerCards::Open(int index) {
    if (index < 0 || index >= m_count) return nullptr;
    return OpenAlsaMixer("hw:" + std::to_string(m_cards[index]));
}

}  // namespace sound
