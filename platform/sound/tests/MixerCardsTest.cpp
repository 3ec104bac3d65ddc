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
    EXPECT_EQ(cards.Open(count), nullptr);
    EXPECT_EQ(cards.Open(sound::kMaxMixerCards), nullptr);
}

TEST(AlsaOrNullMixerCards, ANullCardWhereAlsaListsNone) {
    sound::AlsaOrNullMixerCards cards;
    const int alsa = sound::AlsaMixerCards().Count();
    ASSERT_EQ(cards.Count(), alsa == 0 ? 1 : alsa);
    if (alsa != 0) GTEST_SKIP() << "this machine has sound cards";
    auto first = cards.Open(0);
    auto second = cards.Open(0);
    ASSERT_TRUE(first && second);
    int value = 0;
    ASSERT_EQ(second->GetVolume(sound::MixerElement::Master, &value), 0);
    EXPECT_EQ(value, 0xFFFF);
    ASSERT_EQ(first->SetVolume(sound::MixerElement::Capture, 77), 0);
    ASSERT_EQ(second->GetVolume(sound::MixerElement::Capture, &value), 0);
    EXPECT_EQ(value, 77);  // one card behind every mixer
    EXPECT_EQ(cards.Open(1), nullptr);
}

}  // namespace
