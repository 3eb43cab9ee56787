#pragma once
// Virtual time against the wall clock, steered by a sound device's consumption: the clock
// runs a little faster or slower so that the queued sound stays at its lead, and the pictures,
// which follow the same clock, stay with their sound. It only reads the times it is given, so
// that it can be driven by any device, or by a test, without one.
#include <chrono>

#include "pc/time.h"

namespace host {

// The clock may run this much faster or slower than the wall clock.
inline constexpr double kMaxSpeedChange = 0.1;

// What a sound device says at one look.
struct SoundDevice {
    // Sound flows to it; the rest means something only then.
    bool flowing = false;
    // The instant of the next sample it takes from its queue.
    pc::Time at = 0;
    // Nothing is queued, as after a stall of the program.
    bool dry = false;
    // How often it ran dry and its lead was laid down afresh.
    int restarts = 0;
};

class SoundClock {
public:
    using Clock = std::chrono::steady_clock;

    // What a look at the device did to the clock.
    enum class Followed {
        Wall,         // no sound flows: the clock runs at the wall clock's rate
        Waiting,      // the device is dry: the clock runs on until the device restarts
        Caught,       // the clock starts following the device, from where the device is
        CaughtAgain,  // the same after the device ran dry while followed and restarted
        Steered,      // the clock's rate moved toward the device
    };

    // Virtual time `at` is presented at wall time `wall`, at the wall clock's rate.
    void start(Clock::time_point wall, pc::Time at);
    bool started() const { return started_; }

    Clock::time_point wallFor(pc::Time t) const;
    pc::Time virtualAt(Clock::time_point wall) const;
    // Virtual seconds in each wall second, now.
    double speed() const { return speed_; }
    // The clock follows a device (the last look found sound flowing).
    bool following() const { return following_; }

    Followed follow(Clock::time_point wall, const SoundDevice& device);

private:
    void anchor(Clock::time_point wall, pc::Time at, double speed);

    // Virtual time `anchorAt_` is presented at wall time `anchorWall_`, and `speed_` virtual
    // seconds pass in each wall second from there.
    bool started_ = false;
    Clock::time_point anchorWall_{};
    pc::Time anchorAt_ = 0;
    double speed_ = 1.0;
    bool following_ = false;  // the anchor has been set from the device
    int restartsSeen_ = 0;
    Clock::time_point lastControl_{};
    double errorAverage_ = 0.0, drift_ = 0.0;
};

}  // namespace host
