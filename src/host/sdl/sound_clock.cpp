#include "sound_clock.h"

#include <algorithm>

namespace host {

namespace {

// A proportional and an integral term on the smoothed distance between where the device is and
// where the clock says it should be. Critically damped at about a second; the limits hold a
// device that takes no sound, or all of it at once, to a tenth off real time.
constexpr double kSmoothingSeconds = 0.3;
constexpr double kProportional = 2.0;  // per second
constexpr double kIntegral = 1.0;      // per second squared
constexpr double kMaxDrift = 0.08;

double secondsOf(pc::Time t) { return double(t) / double(pc::kDotClockHz); }

}  // namespace

void SoundClock::start(Clock::time_point wall, pc::Time at)
{
    started_ = true;
    anchor(wall, at, 1.0);
}

SoundClock::Clock::time_point SoundClock::wallFor(pc::Time t) const
{
    return anchorWall_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(secondsOf(t - anchorAt_) / speed_));
}

pc::Time SoundClock::virtualAt(Clock::time_point wall) const
{
    const double seconds = std::chrono::duration<double>(wall - anchorWall_).count();
    return anchorAt_ + pc::Time(seconds * speed_ * double(pc::kDotClockHz));
}

void SoundClock::anchor(Clock::time_point wall, pc::Time at, double speed)
{
    anchorWall_ = wall;
    anchorAt_ = at;
    speed_ = speed;
}

SoundClock::Followed SoundClock::follow(Clock::time_point wall, const SoundDevice& device)
{
    if (!device.flowing) {
        // Between sounds the wall clock paces the show at its own rate.
        if (following_) anchor(wall, virtualAt(wall), 1.0);
        following_ = false;
        return Followed::Wall;
    }
    if (device.dry) return Followed::Waiting;  // catching up after a stall: run until it restarts
    if (!following_ || device.restarts != restartsSeen_) {
        const Followed how = following_ ? Followed::CaughtAgain : Followed::Caught;
        restartsSeen_ = device.restarts;
        following_ = true;
        errorAverage_ = 0.0;
        lastControl_ = wall;
        anchor(wall, device.at, 1.0 + drift_);
        return how;
    }
    const double dt = std::chrono::duration<double>(wall - lastControl_).count();
    lastControl_ = wall;
    // Positive: the device is ahead of the clock, so the clock must run faster.
    const double error = secondsOf(device.at - virtualAt(wall));
    errorAverage_ += (error - errorAverage_) * std::min(1.0, dt / kSmoothingSeconds);
    drift_ = std::clamp(drift_ + kIntegral * errorAverage_ * dt, -kMaxDrift, kMaxDrift);
    const double speed =
        std::clamp(1.0 + kProportional * errorAverage_ + drift_, 1.0 - kMaxSpeedChange, 1.0 + kMaxSpeedChange);
    anchor(wall, virtualAt(wall), speed);
    return Followed::Steered;
}

}  // namespace host
