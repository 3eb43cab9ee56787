// Palette writes and the one-step fades, read back from the DAC.
#include <gtest/gtest.h>

#include "display/vga.h"
#include "support/bound_machine.h"

namespace {

using testing_support::BoundMachine;

display::Palette filled(uint8_t value)
{
    display::Palette p;
    p.fill(value);
    return p;
}

TEST(Palette, WriteAndBlankCoverAllEntriesAndTheDacKeepsSixBits)
{
    BoundMachine b;
    display::Palette p;
    // The values wrap at 256 and often have bits 6 and 7 set, which the DAC drops: p[10] is 70,
    // read back as 6 in entry 3's green.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7);
    display::writePalette(p);
    for (int i = 0; i < 256; ++i) {
        const pc::Rgb6 e = b.machine.dac().entry(i);
        // The extra parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(e, (pc::Rgb6{uint8_t(p[3 * i] & 63), uint8_t(p[3 * i + 1] & 63), uint8_t(p[3 * i + 2] & 63)}));
    }
    display::blankPalette();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(b.machine.dac().entry(i), pc::Rgb6{}) << i;
}

TEST(Palette, FadeInStepMovesEachComponentOneStepUpTowardItsTarget)
{
    struct Case {
        uint8_t current, target, after;
    };
    const Case cases[] = {
        {0, 63, 1}, {10, 20, 11}, {20, 20, 20}, {30, 20, 30} /* above target: never lowered */, {62, 63, 63},
    };
    BoundMachine b;
    for (const Case& c : cases) {
        // Entry 7 starts at palette index 21. It is set anew for each case because the step works
        // from what the DAC holds; green is 0 in both, so it must stay 0.
        display::setDacEntry(7, c.current, 0, c.current);
        display::Palette target = filled(0);
        target[21] = c.target;
        target[23] = c.target;
        display::fadeInStep(target);
        uint8_t r, g, bl;
        display::readDacEntry(7, r, g, bl);
        EXPECT_EQ(r, c.after) << int(c.current) << " toward " << int(c.target);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(bl, c.after);
    }
}

TEST(Palette, SixtyThreeStepsReachAnyTargetFromBlackAndBlackFromAnyPalette)
{
    BoundMachine b;
    display::Palette target;
    for (size_t i = 0; i < target.size(); ++i) target[i] = uint8_t((i * 37) % 64);
    display::blankPalette();
    for (int step = 0; step < 62; ++step) display::fadeInStep(target);
    // After 62 steps a component has reached the smaller of its target and 62, so a target of 63
    // is still one short.
    EXPECT_EQ(b.machine.dac().entry(255).r, std::min<uint8_t>(target[765], 62));
    display::fadeInStep(target);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b.machine.dac().entry(i), (pc::Rgb6{target[3 * i], target[3 * i + 1], target[3 * i + 2]}));

    display::fadeOutStep();
    // Entry 0 held 0, 37, 10 before this step.
    EXPECT_EQ(b.machine.dac().entry(0), (pc::Rgb6{0, 36, 9})) << "zeros stay zero";
    // Counting from 1 includes the step above, 63 in total, enough for the largest value.
    for (int step = 1; step < 63; ++step) display::fadeOutStep();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(b.machine.dac().entry(i), pc::Rgb6{}) << i;
}

}  // namespace
