#pragma once
// Virtual time. The whole machine runs on one integer clock counted in VGA dot clocks, so
// that every display period, retrace edge and timer instant is an exact whole number.
#include <cstdint>

namespace pc {

using Time = int64_t;  // dot clocks since power-on: 1 unit = 1/25175000 s

inline constexpr int64_t kDotClockHz = 25'175'000;
inline constexpr int64_t kDotsPerLine = 800;
inline constexpr int64_t kLinesPerFrame = 449;
inline constexpr Time kFramePeriod = kDotsPerLine * kLinesPerFrame;  // 359200 dots, 70.086 Hz
inline constexpr Time kRetraceLength = 2 * kDotsPerLine;             // vertical sync: two lines, ~64 us
inline constexpr Time kTimerLead = 8 * kDotsPerLine;                 // ~254 us before the retrace
inline constexpr int64_t kPitHz = 1'193'182;                         // the system timer's input clock

inline constexpr Time fromMicroseconds(int64_t us) { return us * kDotClockHz / 1'000'000; }
inline constexpr int64_t toMicroseconds(Time t) { return t * 1'000'000 / kDotClockHz; }
inline constexpr int64_t toPitTicks(Time t) { return t * kPitHz / kDotClockHz; }
inline constexpr Time fromPitTicks(int64_t ticks) { return ticks * kDotClockHz / kPitHz; }
// Sample n of a stream that started at `start` plays at this instant (rounded down).
inline constexpr Time sampleTime(Time start, int64_t sample, int64_t rate)
{
    return start + sample * kDotClockHz / rate;
}

// Retrace k (k >= 1) starts at k * kFramePeriod; display frame k is scanned out there.
inline constexpr bool inRetrace(Time t) { return t >= kFramePeriod && t % kFramePeriod < kRetraceLength; }
inline constexpr Time nextRetraceStart(Time t) { return (t / kFramePeriod + 1) * kFramePeriod; }
// The next instant at which bit 3 of Input Status 1 changes.
inline constexpr Time nextRetraceEdge(Time t)
{
    return inRetrace(t) ? t - t % kFramePeriod + kRetraceLength : nextRetraceStart(t);
}

}  // namespace pc
