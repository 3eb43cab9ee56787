#include "capture_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace host {

namespace {

std::atomic<int> caught{0};
std::mutex lock;
std::condition_variable taken;
bool takenFlag = false;  // under `lock`

void watch(sigset_t set, std::chrono::milliseconds grace, void (*stalled)(int))
{
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        int none = 0;
        if (!caught.compare_exchange_strong(none, signal)) stalled(caught.load());
        std::unique_lock<std::mutex> guard(lock);
        if (!taken.wait_for(guard, grace, [] { return takenFlag; })) stalled(signal);
    }
}

}  // namespace

void startStopSignals(std::chrono::milliseconds grace, void (*stalled)(int signal))
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&set, s);
    // A write to a closed pipe then fails with EPIPE in the thread that made it, which reports it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch, set, grace, stalled).detach();
}

int caughtStopSignal() { return caught.load(); }

void takeStopSignal()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        takenFlag = true;
    }
    taken.notify_all();
}

}  // namespace host
