#pragma once
// Runs the show on a machine as DOS would run a program: the machine is bound for the run,
// every way of ending (a return, an exit, the host ending it) runs the exit handlers, and
// the result is the program's exit status.
#include "pc/machine.h"

namespace host {

// Exit status when the show waits for a key that nobody can type.
inline constexpr int kStatusWaitsForKey = 3;
// Exit status when the machine itself fails (a fault outside the show's own messages).
inline constexpr int kStatusMachineFault = 70;

int runShow(pc::Machine& machine, const char* programName);

// The text-mode glyphs from the console font that the system ships, or none.
std::vector<uint8_t> loadConsoleFont();

}  // namespace host
