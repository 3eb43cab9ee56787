#include "timer.h"

namespace pc {

namespace {
// The first firing at or after `t` of a timer that leads every retrace.
Time firstLockedFiring(Time t)
{
    Time r = nextRetraceStart(t);
    if (r - kTimerLead < t) r += kFramePeriod;
    return r - kTimerLead;
}
}  // namespace

void SystemTimer::startRetraceLocked(Time now)
{
    mode_ = Mode::RetraceLocked;
    next_ = firstLockedFiring(now);
}

void SystemTimer::startPeriodic(Time now, int64_t periodPitTicks)
{
    mode_ = Mode::Periodic;
    period_ = fromPitTicks(periodPitTicks > 0 ? periodPitTicks : 1);
    next_ = now + period_;
}

void SystemTimer::fire()
{
    const Time at = next_;
    next_ = mode_ == Mode::RetraceLocked ? at + kFramePeriod : at + period_;
    if (handler_) handler_();
}

}  // namespace pc
