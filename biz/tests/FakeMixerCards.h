// Sound cards for the volume tests: each card has the elements it is given, keeps the volumes
// set on them, and the cards count how often a mixer was opened.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/sound/MixerCards.h"

namespace biztest {

// Volumes live in the shared Card, not in the Mixer, so a value set through one opened mixer is
// seen by the next one and by Volume. Opens counts over all cards together.
class FakeMixerCards final : public sound::IMixerCards {
public:
    void AddCard(std::set<sound::MixerElement> elements) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Shared ownership keeps a card in place for its open mixers, even when the vector grows.
        m_cards.push_back(std::make_shared<Card>(Card{std::move(elements), {}}));
    }
    int Count() override {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(m_cards.size());
    }
    // Valid indexes run from 0 to Count() - 1. With two cards, Open(2) gives null and is not
    // counted as an open.
    std::unique_ptr<sound::IMixerBackend> Open(int index) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index < 0 || index >= static_cast<int>(m_cards.size())) return nullptr;
        ++m_opens;
        return std::make_unique<Mixer>(m_cards[static_cast<size_t>(index)]);
    }
    int Opens() const { return m_opens.load(); }
    // The card index is not checked and must exist. An element without a volume reads as 0, and
    // the lookup adds that entry.
    int Volume(int card, sound::MixerElement element) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_cards[static_cast<size_t>(card)]->volumes[element];
    }

private:
    struct Card {
        std::set<sound::MixerElement> elements;
        std::map<sound::MixerElement, int> volumes;
    };
    class Mixer final : public sound::IMixerBackend {
    public:
        explicit Mixer(std::shared_ptr<Card> card) : m_card(std::move(card)) {}
        // On an element the card lacks, *value is left untouched.
        int GetVolume(sound::MixerElement element, int* value) override {
            if (!m_card->elements.count(element)) return sound::kMixerErrorNoLine;
            *value = m_card->volumes[element];
            return 0;
        }
        int SetVolume(sound::MixerElement element, int value) override {
            if (!m_card->elements.count(element)) return sound::kMixerErrorNoLine;
            m_card->volumes[element] = value;
            return 0;
        }
        int GetCaptureSwitch(bool* on) override {
            *on = true;
            return 0;
        }
        // Accepted and dropped: GetCaptureSwitch goes on reporting true.
        int SetCaptureSwitch(bool) override { return 0; }

    private:
        std::shared_ptr<Card> m_card;
    };

    std::mutex m_lock;
    std::vector<std::shared_ptr<Card>> m_cards;
    std::atomic<int> m_opens{0};
};

}  // namespace biztest
