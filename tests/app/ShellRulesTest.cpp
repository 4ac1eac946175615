/*
 * Checks the shell's pure rules without opening any window: the status icon colour, the dot drawn
 * for it, where the popover is placed, and whether the popover shows itself at launch.
 */
#include "app/PopoverPlacement.h"
#include "app/StatusIcon.h"

#include <gtest/gtest.h>

using namespace mimora;

// Each row's name gives the rule under test. A default input, all false, falls to stalled, and
// connecting wins over stalled whenever both apply.
TEST(StatusIcon, ColourRuleFirstMatchWins) {
    struct Case {
        const char* name;
        StatusIconInputs in;
        StatusIconColor color;
    };
    const std::vector<Case> cases = {
        {"paused while the back-end captures", {true, false, false, false, true}, StatusIconColor::stalled},
        {"sleeping", {false, true, true, false, true}, StatusIconColor::stalled},
        {"connecting beats stalled", {false, false, true, true, true}, StatusIconColor::connecting},
        {"stalled", {false, false, false, true, true}, StatusIconColor::stalled},
        {"capturing", {false, false, false, false, true}, StatusIconColor::capturing},
        {"off", {}, StatusIconColor::stalled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iconColor(c.in), c.color) << c.name;
}

// At scale 2.0 the dot is 24×24 pixels but 12×12 device-independent. The centre pixel has the
// exact colour, and the corners stay transparent.
TEST(StatusIcon, DotIsAnInscribedOvalOfTheExactColour) {
    const QImage dot = statusDotImage(StatusIconColor::capturing, 2.0);
    EXPECT_EQ(dot.size(), QSize(24, 24));
    EXPECT_EQ(dot.deviceIndependentSize(), QSizeF(12, 12));
    EXPECT_EQ(dot.pixelColor(12, 12), QColor(95, 200, 205));
    EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0); // corners stay clear
    EXPECT_EQ(statusDotImage(StatusIconColor::connecting).pixelColor(6, 6), QColor(230, 180, 80));
    EXPECT_EQ(statusDotImage(StatusIconColor::stalled).pixelColor(6, 6), QColor(140, 140, 140));
}

// Worked example: an icon at x 1000, width 24, has its centre at 1012, and 1012 − 180 = 832. The
// top is 24 + 4 = 28. At the pointer (700, 10), x is 700 − 180 = 520 and y is 5 below the pointer.
TEST(PopoverPlacement, UnderTheIconOrAtThePointerInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(360, 540);
    // A top bar icon: centred under it.
    EXPECT_EQ(popoverPosition(QRect(1000, 0, 24, 24), {}, screen, size), QPoint(1012 - 180, 28));
    // Near the right edge: pushed back inside.
    EXPECT_EQ(popoverPosition(QRect(1890, 0, 24, 24), {}, screen, size), QPoint(1920 - 360, 28));
    // A bottom panel: above the icon.
    EXPECT_EQ(popoverPosition(QRect(100, 1050, 30, 30), {}, screen, size), QPoint(0, 1050 - 4 - 540));
    // No geometry (StatusNotifierItem): at the pointer.
    EXPECT_EQ(popoverPosition(QRect(), QPoint(700, 10), screen, size), QPoint(520, 15));
    // A screen smaller than the popover: pinned to its corner.
    EXPECT_EQ(popoverPosition(QRect(), QPoint(50, 50), QRect(0, 0, 300, 400), size), QPoint(0, 0));
}

// Of these four combinations, only (true, true, false) keeps the popover hidden; changing any
// single argument from that makes it show.
TEST(PopoverPlacement, AutoShowAtLaunch) {
    EXPECT_FALSE(shouldAutoShowPopover(true, true, false));
    EXPECT_TRUE(shouldAutoShowPopover(false, true, false));
    EXPECT_TRUE(shouldAutoShowPopover(true, false, false));
    EXPECT_TRUE(shouldAutoShowPopover(true, true, true));
}
