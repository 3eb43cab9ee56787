/*
 * Keeps the first stop request for the main flow to poll, while the thread that brought it waits
 * to see it taken.
 */
#include "host/platform/stop_requests.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "host/platform/platform.h"

namespace platform {

namespace {

std::atomic<int> caught{0};
std::mutex lock;
std::condition_variable taken;
bool takenFlag = false;  // under `lock`

}  // namespace

void stop_requests::arrived(int event, std::chrono::milliseconds grace, void (*stalled)(int event))
{
    int none = 0;
    // Succeeds only from 0: SIGTERM after SIGINT leaves SIGINT kept, and stalled gets SIGINT.
    if (!caught.compare_exchange_strong(none, event)) stalled(caught.load());
    std::unique_lock<std::mutex> guard(lock);
    // The flag makes a take from before this wait count; its notification alone would be lost.
    if (!taken.wait_for(guard, grace, [] { return takenFlag; })) stalled(event);
}

int caughtStopEvent() { return caught.load(); }

void takeStopEvent()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        takenFlag = true;
    }
    taken.notify_all();
}

}  // namespace platform
