/*
 * Drives KineticScroll by hand against a container with 900 pixels of scroll range and checks
 * speed, step count and position. Wheel or Flick sets a delta, whose sign gives the direction
 * (positive towards the top), and Step then moves the container by an eased share of it until it
 * returns false. No timer runs here, so a test decides when each step happens.
 */
#include <gtest/gtest.h>

#include "client/lists/KineticScroll.h"
#include "platform/ui/CContainerUI.h"

using namespace lumavo;
using lumavo::client::KineticScroll;

namespace {

// A 100-pixel high container over 1000 pixels of content: scroll range 900.
class KineticScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 10; ++i) {
            auto* item = new ui::CControlUI();
            item->SetFixedHeight(100);
            box.Add(item);
        }
        box.resize(200, 100);
    }
    void Notch(bool up) { kinetic.Wheel(box, up ? ui::SB_LINEUP : ui::SB_LINEDOWN); }

    ui::CVerticalLayoutUI box;
    KineticScroll kinetic;
};

TEST_F(KineticScrollTest, OneNotchDownFromRestEasesOutOverTenSteps) {
    ASSERT_EQ(box.GetScrollRange(), 900);
    Notch(false);
    EXPECT_EQ(kinetic.Delta(), -8);
    EXPECT_EQ(kinetic.Total(), 10u);
    ASSERT_TRUE(kinetic.Step(box));
    EXPECT_EQ(box.GetScrollPos(), 6);  // truncate(0.81 * 8)
    int steps = 1;
    while (kinetic.Step(box)) ++steps;
    EXPECT_TRUE(kinetic.Idle());
    EXPECT_LT(steps, 10);  // ends once the eased step truncates to 0
    EXPECT_EQ(box.GetScrollPos(), 6 + 5 + 3 + 2 + 2 + 1);
}

TEST_F(KineticScrollTest, NotchesAccelerateUpToTheLimitAndBrakeHarderAgainstTheMotion) {
    // No step runs between the notches, so nothing eases: 12 notches give 96, and the next, 104 by
    // sum, is held at 100.
    for (int i = 1; i <= 12; ++i) {
        Notch(true);
        EXPECT_EQ(kinetic.Delta(), 8 * i);
    }
    Notch(true);
    EXPECT_EQ(kinetic.Delta(), 100);
    EXPECT_EQ(kinetic.Total(), 50u);

    // Against the motion: delta 60 (35 steps) with 17 steps left eases to 14, then 14 - 12.
    KineticScroll reverse;
    reverse.Flick(60);
    ASSERT_EQ(reverse.Total(), 35u);
    // Flick(60) moves up, so it starts from the far end; 18 steps cover less than 600 pixels and
    // can't reach the top early.
    box.SetScrollPos(0, 900);
    while (reverse.Remaining() > 17) ASSERT_TRUE(reverse.Step(box));
    reverse.Wheel(box, ui::SB_LINEDOWN);
    EXPECT_EQ(reverse.Delta(), 2);
}

TEST_F(KineticScrollTest, StopsAtOnceAtTheEndItMovesTowards) {
    Notch(true);  // up at the top
    EXPECT_FALSE(kinetic.Step(box));
    EXPECT_TRUE(kinetic.Idle());

    box.SetScrollPos(0, box.GetScrollRange());
    Notch(false);  // down at the end
    EXPECT_FALSE(kinetic.Step(box));
    EXPECT_EQ(box.GetScrollPos(), 900);
}

TEST_F(KineticScrollTest, OtherWheelCodesKeepTheSpeed) {
    Notch(false);
    kinetic.Wheel(box, 5);
    EXPECT_EQ(kinetic.Delta(), -8);
}

}  // namespace
