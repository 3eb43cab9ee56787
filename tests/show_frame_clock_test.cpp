// The frame clock over runs of display frames: counting, fade windows, the key skip, and the
// border flips of the music's sync marks.
#include <gtest/gtest.h>

#include "display/frame.h"
#include "display/vga.h"
#include "show/show.h"
#include "support/bound_machine.h"

namespace {

using testing_support::BoundMachine;

// Holds one bound machine whose timer runs the show's retrace tick, while the host records the
// palette after each displayed frame. The counter, freeze flag and border state are globals that
// outlive a test, so SetUp resets them before ticks begin.
struct FrameClock : ::testing::Test {
    BoundMachine b;
    std::vector<uint8_t> red;  // entry 0's red after each display frame

    void SetUp() override
    {
        display::frameCounter = 0;
        display::counterFrozen = 0;
        show::borderState = 0;
        display::fadeTargetPalette.fill(40);
        display::setVideoMode(0x13);
        display::blankPalette();
        b.host.onFrame = [this](pc::Machine& m, int64_t, pc::Time) { red.push_back(m.dac().entry(0).r); };
        // The handler goes in before the retrace starts, so the first tick is counted and frame 1
        // shows counter 1.
        b.machine.systemTimer().setHandler(show::retraceTick);
        b.machine.systemTimer().startRetraceLocked(b.machine.now());
    }
    void runFrames(int n) { b.machine.advanceBy(n * pc::kFramePeriod); }
};

TEST_F(FrameClock, FadesRunInTheirWindowsOneStepPerFrame)
{
    runFrames(520);
    ASSERT_EQ(red.size(), 520u);
    EXPECT_EQ(display::frameCounter, 520);
    struct Case {
        int frame;
        uint8_t red;
    };
    // Frame n is scanned out just after the tick that made the counter n.
    const Case cases[] = {{1, 0},    {3, 0},    {4, 1},   {43, 40}, {69, 40},
                          {430, 40}, {431, 39}, {470, 0}, {499, 0}, {500, 0}};
    // Red climbs one level a frame from counter 4, so frame 43 has 43 - 3 = 40; it falls from 431,
    // and 40 steps later, at 470, it is 0.
    for (const Case& c : cases) EXPECT_EQ(red[size_t(c.frame - 1)], c.red) << "frame " << c.frame;
}

TEST_F(FrameClock, FrozenCounterStandsStill)
{
    display::counterFrozen = 1;
    // 4 is the first counter value that fades in, so ten frames on it add ten steps to a red of 0.
    display::frameCounter = 4;
    runFrames(10);
    EXPECT_EQ(display::frameCounter, 4);
    EXPECT_EQ(red.back(), 10) << "the fade-in window still runs on the frozen value";
}

TEST_F(FrameClock, AKeyDuringTheFadeInStopsItWhereItStandsAndHoldsTheSkipValue)
{
    b.host.pressAt(20, pc::keys::kSpace);
    runFrames(600);
    EXPECT_EQ(display::frameCounter, 1000000);
    // Frame 20 still got its step: 20 - 3 = 17.
    EXPECT_EQ(red[19], 17);
    EXPECT_EQ(red.back(), 17) << "no fade runs once a key is waiting";
    EXPECT_FALSE(b.machine.keyboard().empty()) << "the key is never read";
}

TEST(MusicSync, OnlyParameter66FlipsTheBorderAndTwoFlipsRestoreIt)
{
    BoundMachine b;
    show::borderState = 0;
    struct Step {
        uint32_t value;
        uint8_t border;
    };
    // 0x420 is 66 shifted left four bits and leaves the border at 0, so the whole value has to
    // match.
    const Step steps[] = {{66, 1}, {65, 1}, {0, 1}, {66, 0}, {0x420, 0}, {66, 1}};
    for (const Step& s : steps) {
        show::musicSyncHandler(s.value, 0, 0);
        EXPECT_EQ(b.machine.attributes().overscan(), s.border) << "after " << s.value;
        EXPECT_TRUE(b.machine.attributes().screenEnabled());
    }
}

}  // namespace
