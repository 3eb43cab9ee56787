#pragma once
// The part of the requests to stop that is the same on every system: the first request is kept
// for the main flow, which takes it between display frames; a second one, or a main flow that
// does not come to take the first in time, is the caller's to end the process.
#include <chrono>

namespace platform::stop_requests {

// A request `event` came, on the thread that watches for them. Returns once the main flow has
// taken the request, after running `stalled` (which must end the process) if it did not within
// `grace` or if a request had come before.
void arrived(int event, std::chrono::milliseconds grace, void (*stalled)(int event));

}  // namespace platform::stop_requests
