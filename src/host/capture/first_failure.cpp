/*
 * Reports from several threads meet at one lock, and the first stores its text and number.
 */
#include "first_failure.h"

#include <utility>

namespace host {

bool FirstFailure::fail(std::string why, int number)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Relaxed suffices, since the flag changes only under this lock.
    if (!failed_.load(std::memory_order_relaxed)) {
        reason_ = std::move(why);
        errno_ = number;
        failed_.store(true, std::memory_order_release);
    }
    return false;
}

std::string FirstFailure::reason() const
{
    // The copy is made before the lock is released.
    std::lock_guard<std::mutex> guard(lock_);
    return reason_;
}

int FirstFailure::failedErrno() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return errno_;
}

}  // namespace host
