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
// Exit status when the memory the program may take ran out: a limit of the real machine, not a
// fault of the modelled one.
inline constexpr int kStatusOutOfMemory = 71;
// The line a program says when its memory ran out outside the show.
inline constexpr const char* kOutOfMemory = "out of memory";

int runShow(pc::Machine& machine, const char* programName);

// A descriptor 0, 1 or 2 left closed by whoever started us would be taken by the first file
// we open, and the show's text would land in a trace, a video or a saved picture.
void ensureStandardStreams();

// The folder beside the program that may hold the console font it comes with, and the names
// it may have there.
inline constexpr const char* kConsoleFontFolder = "font";
inline constexpr const char* kConsoleFontNames[] = {"default8x16.psf.gz", "default8x16.psfu.gz"};

// The text-mode glyphs from the console font that comes with the program or that the system
// ships, or none.
std::vector<uint8_t> loadConsoleFont();

}  // namespace host
