// The clock that follows a sound device, driven by a device that is only numbers: one that keeps
// time, runs fast or slow, takes nothing, or runs dry and restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "host/sdl/sound_clock.h"

namespace {

using host::SoundClock;
using Clock = SoundClock::Clock;

// How often the window looks at the device: pace wakes at least this often.
constexpr auto kLook = std::chrono::milliseconds(10);

pc::Time virtualSeconds(double s) { return pc::Time(std::llround(s * double(pc::kDotClockHz))); }
double millisecondsOf(pc::Time t) { return double(t) * 1000.0 / double(pc::kDotClockHz); }

// A device that takes `rate` virtual seconds of sound in each wall second, from virtual time 0,
// and has nothing queued from `dryFrom` to `dryUntil` (wall seconds): it plays nothing then, and
// starts again where it stopped, with its lead laid down afresh.
struct Device {
    bool flowing = true;
    double rate = 1.0;
    double dryFrom = 0, dryUntil = 0;

    host::SoundDevice at(double wall) const
    {
        if (!flowing) return {};
        const bool dry = wall >= dryFrom && wall < dryUntil;
        const double played = wall < dryFrom ? wall : wall < dryUntil ? dryFrom : wall - (dryUntil - dryFrom);
        return {true, virtualSeconds(rate * played), dry, wall >= dryUntil && dryUntil > dryFrom ? 1 : 0};
    }
};

TEST(SoundClock, FollowsTheDeviceWithinItsLimits)
{
    struct Case {
        const char* what;
        Device device;
        double speed;  // the clock's rate after half a minute
        double speedTolerance;
        double aheadMs;   // how far the device is ahead of the clock then; NAN: no bound
        int caughtAgain;  // how often the clock was anchored afresh after the device ran dry
    };
    const Case cases[] = {
        {"no sound: the wall clock", {false}, 1.0, 0, 0, 0},
        {"a device that keeps time", {true, 1.0}, 1.0, 1e-4, 0, 0},
        {"a device 3 % fast", {true, 1.03}, 1.03, 1e-3, 0, 0},
        {"a device 3 % slow", {true, 0.97}, 0.97, 1e-3, 0, 0},
        {"a device far too fast: the clock at its fastest", {true, 1.5}, 1.0 + host::kMaxSpeedChange, 0, NAN, 0},
        {"a stalled device: the clock at its slowest, never stopped",
         {true, 0.0},
         1.0 - host::kMaxSpeedChange,
         0,
         NAN,
         0},
        {"a device dry for a second, then again", {true, 1.0, 10.0, 11.0}, 1.0, 1e-4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1);
        SoundClock clock;
        clock.start(start, 0);
        int caughtAgain = 0;
        pc::Time last = 0;
        Clock::time_point wall = start;
        for (int look = 1; look <= 3000; ++look) {
            wall = start + look * kLook;
            const double seconds = std::chrono::duration<double>(wall - start).count();
            const host::SoundDevice device = c.device.at(seconds);
            const double speedBefore = clock.speed();
            const SoundClock::Followed followed = clock.follow(wall, device);
            if (followed == SoundClock::Followed::CaughtAgain) ++caughtAgain;
            if (followed == SoundClock::Followed::Caught || followed == SoundClock::Followed::CaughtAgain) {
                EXPECT_EQ(clock.virtualAt(wall), device.at) << "anchored where the device is, at " << seconds << " s";
            }
            if (device.dry) {
                // The clock runs on as it ran: the program catches up until the device restarts.
                EXPECT_EQ(followed, SoundClock::Followed::Waiting);
                EXPECT_EQ(clock.speed(), speedBefore);
            }
            const pc::Time now = clock.virtualAt(wall);
            // Between anchorings virtual time only goes on.
            if (followed != SoundClock::Followed::Caught && followed != SoundClock::Followed::CaughtAgain) {
                EXPECT_GT(now, last) << "at " << seconds << " s";
            }
            last = now;
        }
        if (c.speedTolerance == 0)
            EXPECT_DOUBLE_EQ(clock.speed(), c.speed);
        else
            EXPECT_NEAR(clock.speed(), c.speed, c.speedTolerance);
        const double seconds = std::chrono::duration<double>(wall - start).count();
        if (!std::isnan(c.aheadMs)) {
            const pc::Time ahead = c.device.flowing ? c.device.at(seconds).at - clock.virtualAt(wall)
                                                    : virtualSeconds(seconds) - clock.virtualAt(wall);
            EXPECT_NEAR(millisecondsOf(ahead), c.aheadMs, 1.0);
        }
        EXPECT_EQ(caughtAgain, c.caughtAgain);
        // Wall and virtual time map back and forth.
        EXPECT_LE(std::chrono::abs(clock.wallFor(clock.virtualAt(wall)) - wall), std::chrono::microseconds(1));
    }
}

TEST(SoundClock, WhenTheSoundStopsTheWallClockGoesOnFromWhereTheClockWas)
{
    const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1);
    SoundClock clock;
    clock.start(start, 0);
    const Device fast{true, 1.05};
    Clock::time_point wall = start;
    for (int look = 1; look <= 1000; ++look) {
        wall = start + look * kLook;
        clock.follow(wall, fast.at(std::chrono::duration<double>(wall - start).count()));
    }
    ASSERT_TRUE(clock.following());
    ASSERT_GT(clock.speed(), 1.02);
    const pc::Time before = clock.virtualAt(wall);
    EXPECT_EQ(clock.follow(wall, host::SoundDevice{}), SoundClock::Followed::Wall);
    EXPECT_FALSE(clock.following());
    EXPECT_EQ(clock.speed(), 1.0);
    EXPECT_EQ(clock.virtualAt(wall), before);
    EXPECT_EQ(clock.virtualAt(wall + std::chrono::seconds(2)), before + virtualSeconds(2.0));
    // Sound that flows again is caught where it is, as the first was.
    const host::SoundDevice again{true, before + virtualSeconds(0.5), false, 0};
    EXPECT_EQ(clock.follow(wall + kLook, again), SoundClock::Followed::Caught);
    EXPECT_EQ(clock.virtualAt(wall + kLook), again.at);
}

}  // namespace
