/*
 * Checks the ALSA card list, the in-memory card and the choice between them on whatever machine
 * runs the tests. No number of real cards is assumed: the ALSA test checks bounds, and the last
 * test goes on to the in-memory card only where ALSA lists nothing.
 */
#include <gtest/gtest.h>

#include "platform/sound/MixerBackend.h"
#include "platform/sound/MixerCards.h"
#include "platform/sound/NullMixerCard.h"

namespace {

TEST(AlsaMixerCards, AtMostTenCardsAndOnlyTheirIndexes) {
    sound::AlsaMixerCards cards;
    const int count = cards.Count();
    EXPECT_GE(count, 0);
    EXPECT_LE(count, sound::kMaxMixerCards);
    EXPECT_EQ(cards.Open(-1), nullptr);
    // One past the last card; on a machine with no cards this is index 0.
    EXPECT_EQ(cards.Open(count), nullptr);
    EXPECT_EQ(cards.Open(sound::kMaxMixerCards), nullptr);
}

// One card in memory: full scale and the microphone selected at first, every value kept as set, and
// a card of its own behind a mixer that OpenMixer opens without a sound card.
TEST(NullMixerCard, StartsFullAndKeepsTheValues) {
    sound::NullMixerCard card;
    EXPECT_EQ(card.Count(), 1);
    EXPECT_EQ(card.Open(1), nullptr);
    auto mixer = card.Open(0);
    ASSERT_TRUE(mixer);
    for (auto element : {sound::MixerElement::Master, sound::MixerElement::Pcm, sound::MixerElement::Capture}) {
        // -1 lies outside the volume range, so the value checked must have come from the mixer.
        int value = -1;
        ASSERT_EQ(mixer->GetVolume(element, &value), 0);
        EXPECT_EQ(value, 0xFFFF);
    }
    // Starts as the opposite of the expected answer for the same reason.
    bool on = false;
    ASSERT_EQ(mixer->GetCaptureSwitch(&on), 0);
    EXPECT_TRUE(on);

    EXPECT_EQ(mixer->SetVolume(sound::MixerElement::Pcm, 1234), 0);
    EXPECT_EQ(mixer->SetCaptureSwitch(false), 0);
    int value = -1;
    // Read through a mixer opened just for this line, which proves that the value is kept by the
    // card and not by the mixer that set it.
    ASSERT_EQ(card.Open(0)->GetVolume(sound::MixerElement::Pcm, &value), 0);
    EXPECT_EQ(value, 1234);
    ASSERT_EQ(card.Open(0)->GetCaptureSwitch(&on), 0);
    EXPECT_FALSE(on);
    ASSERT_EQ(mixer->GetVolume(sound::MixerElement::Master, &value), 0);
    EXPECT_EQ(value, 0xFFFF);  // by element

    // No card has this name, so OpenMixer falls back to memory. Full scale here, after the 1234
    // set above, shows that its card is separate from the one in this test.
    auto own = sound::OpenMixer("no_such_device_lumavo");
    ASSERT_TRUE(own);
    ASSERT_EQ(own->GetVolume(sound::MixerElement::Pcm, &value), 0);
    EXPECT_EQ(value, 0xFFFF);
    EXPECT_EQ(own->SetVolume(sound::MixerElement::Pcm, 5), 0);
    ASSERT_EQ(own->GetVolume(sound::MixerElement::Pcm, &value), 0);
    EXPECT_EQ(value, 5);
}

TEST(AlsaOrNullMixerCards, ANullCardWhereAlsaListsNone) {
    sound::AlsaOrNullMixerCards cards;
    // Counted through a separate list to learn what the combined one should report: 1 in place of
    // 0, or else the same number.
    const int alsa = sound::AlsaMixerCards().Count();
    ASSERT_EQ(cards.Count(), alsa == 0 ? 1 : alsa);
    if (alsa != 0) GTEST_SKIP() << "this machine has sound cards";
    auto first = cards.Open(0);
    auto second = cards.Open(0);
    ASSERT_TRUE(first && second);
    // 0 differs from the expected full scale, so an untouched value would fail.
    int value = 0;
    ASSERT_EQ(second->GetVolume(sound::MixerElement::Master, &value), 0);
    EXPECT_EQ(value, 0xFFFF);
    ASSERT_EQ(first->SetVolume(sound::MixerElement::Capture, 77), 0);
    ASSERT_EQ(second->GetVolume(sound::MixerElement::Capture, &value), 0);
    EXPECT_EQ(value, 77);  // one card behind every mixer
    // The in-memory card is the single one, so index 1 is already out of range.
    EXPECT_EQ(cards.Open(1), nullptr);
}

}  // namespace
