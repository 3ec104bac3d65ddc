#include <gtest/gtest.h>

#include "platform/ui/PopupPlacement.h"

namespace {

using lumavo::ui::PlacePopup;

// An 840 x 600 screen (the place of the menu the issue saw cut) and a 130 x 200 menu.
TEST(PlacePopup, AtThePointWhereItFitsElseFlippedElseShiftedInside) {
    const QRect screen(0, 0, 840, 600);
    const QSize menu(130, 200);
    struct Case {
        const char* what;
        QPoint at;
        QPoint expected;
    };
    const Case cases[] = {
        {"fits", {100, 100}, {100, 100}},
        {"fits to the last pixel", {710, 400}, {710, 400}},
        {"right edge: flipped left", {800, 100}, {670, 100}},
        {"bottom edge: flipped up", {100, 590}, {100, 390}},
        {"corner: flipped both ways", {839, 599}, {709, 399}},
        {"left of the screen: shifted in", {-40, 100}, {0, 100}},
        {"above the screen: shifted in", {100, -5}, {100, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacePopup(c.at, menu, screen), c.expected) << c.what;
    }

    // No room on either side: shifted to the far edge; larger than the screen: its left/top kept.
    EXPECT_EQ(PlacePopup({100, 100}, QSize(800, 100), QRect(0, 0, 840, 600)), QPoint(40, 100));
    EXPECT_EQ(PlacePopup({100, 100}, QSize(900, 700), QRect(0, 0, 840, 600)), QPoint(0, 0));
    // A screen that does not start at 0 (a second monitor, a panel on top).
    EXPECT_EQ(PlacePopup({1900, 30}, menu, QRect(1024, 24, 1000, 700)), QPoint(1770, 30));
    EXPECT_EQ(PlacePopup({1900, 10}, menu, QRect(1024, 24, 1000, 700)), QPoint(1770, 24));
}

}  // namespace
