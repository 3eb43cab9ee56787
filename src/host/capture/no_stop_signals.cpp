// Under node there are no threads to take signals on: Ctrl+C ends the capture at once, as
// node ends any program, and the main flow never sees a stop signal.
#include "host/capture/capture_signals.h"

namespace host {

bool startStopSignals(std::chrono::milliseconds, void (*)(int)) { return true; }

int caughtStopSignal() { return 0; }

void takeStopSignal() {}

}  // namespace host
