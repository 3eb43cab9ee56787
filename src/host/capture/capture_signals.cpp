#include "capture_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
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

bool startStopSignals(std::chrono::milliseconds grace, void (*stalled)(int signal))
{
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    // A write to a closed pipe then fails with EPIPE in the thread that made it, which reports it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (int s : kSignals) {
        // An ignored signal never arrives, blocked or not. A shell starts background jobs with
        // SIGINT and SIGQUIT ignored, yet a user who sends them means them; an ignored SIGHUP
        // is nohup's promise to keep running, and is kept.
        struct sigaction was {};
        if (s != SIGHUP && sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) std::signal(s, SIG_DFL);
    }
    try {
        std::thread(watch, set, grace, stalled).detach();
    } catch (const std::system_error& e) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        errno = e.code().value();
        return false;
    }
    return true;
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
