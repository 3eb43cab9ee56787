#pragma once
// What the modelled PC needs of the program that runs it: somewhere to show each finished
// display frame, somewhere for console text to go, and the pacing of virtual time against
// the outside world. The machine calls these only from the main flow, never at interrupt time.
#include <cstdint>
#include <string_view>

#include "time.h"

namespace pc {

class Machine;

enum class Stream { Out, Err };

class Host {
public:
    virtual ~Host() = default;
    // Display frame `frame` (from 1) was scanned out at virtual time `at`; picture() on the
    // machine gives what it showed until the next machine call.
    virtual void scanOut(Machine& machine, int64_t frame, Time at) = 0;
    // Virtual time has reached `now`. A host that plays in real time waits here for the wall
    // clock and hands over input; returns false when the user has ended the program.
    virtual bool pace(Machine&, Time /*now*/) { return true; }
    // The program is in a long stretch of work that takes no virtual time (reading a scene's
    // files, building tables). A host that shares its thread with the outside world may let
    // that run here; nothing of the machine may change.
    virtual void working(Machine&) {}
    // Whether a picture that display frame `frame` is the first to show can still be on the
    // screen when someone looks. A host that runs ahead to a point far beyond it (a seek) says no,
    // and the program may then leave the picture undrawn.
    virtual bool willBeSeen(Machine&, int64_t /*frame*/) { return true; }
    // The program waits for a key that can never come (nothing to type on).
    virtual bool canSupplyKeys() const { return true; }
    virtual void console(Stream stream, std::string_view text) = 0;
};

}  // namespace pc
