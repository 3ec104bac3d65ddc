#include <gtest/gtest.h>

#include "platform/sound/MixerCards.h"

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

}  // namespace
