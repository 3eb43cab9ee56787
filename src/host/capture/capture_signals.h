#pragma once
// The signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE), taken
// by a thread of their own so that the main flow can finish its outputs at a moment of its
// choosing: it looks at caught() between display frames. A main flow that does not come to
// look (it is blocked in a read, or opening a FIFO nobody reads) is not waited for long.
#include <chrono>

namespace host {

// Blocks the signals in this thread and in every thread started after it; call it first in
// main. `stalled` runs on the signal thread when the main flow has not taken the first signal
// within `grace`, or when a second signal comes; it must end the process. False, with errno
// set, when the thread cannot be started: the signals then keep their usual effect, and no
// stop signal is ever caught.
bool startStopSignals(std::chrono::milliseconds grace, void (*stalled)(int signal));

// The first stop signal that came, or 0.
int caughtStopSignal();

// The main flow has seen the signal (or is finishing anyway) and ends the run itself.
void takeStopSignal();

}  // namespace host
