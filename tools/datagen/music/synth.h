#pragma once
// The instruments of veriviva.xm, synthesised from nothing but arithmetic and a fixed noise
// seed, so that every build writes the same samples.
#include <vector>

#include "xm_writer.h"

namespace datagen::music {

// Instrument numbers as the patterns use them (XM counts instruments from 1).
enum InstrumentNumber : uint8_t {
    Kick = 1,
    Snare,
    ClosedHat,
    OpenHat,
    Crash,
    Bass,
    Pad,
    Lead,
    Pluck,
};
inline constexpr int kInstrumentCount = Pluck;

// Every instrument, in the order of the numbers above.
std::vector<xm::Instrument> makeInstruments();

}  // namespace datagen::music
