#pragma once
// The system timer (IRQ 0) as the sound kit programs it: either locked to the display, firing
// a fixed lead before every vertical retrace, or free-running at a fixed period. The handler
// runs at interrupt time.
#include <cstdint>
#include <functional>

#include "time.h"

namespace pc {

class SystemTimer {
public:
    enum class Mode { Off, RetraceLocked, Periodic };

    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    void startRetraceLocked(Time now);
    void startPeriodic(Time now, int64_t periodPitTicks);
    void stop() { mode_ = Mode::Off; }

    Mode mode() const { return mode_; }
    bool running() const { return mode_ != Mode::Off; }
    // The next firing instant; only meaningful while running.
    Time nextFire() const { return next_; }
    // Runs the handler for the firing at nextFire() and schedules the following one.
    void fire();

private:
    Mode mode_ = Mode::Off;
    Time next_ = 0;
    Time period_ = 0;
    std::function<void()> handler_;
};

}  // namespace pc
