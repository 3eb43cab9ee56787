#pragma once
// The first failure of an output that several threads write, with the errno behind it (0 when
// there is none); later ones are ignored, so that the line the user reads names the cause.
#include <atomic>
#include <mutex>
#include <string>

namespace host {

class FirstFailure {
public:
    // Always false, for `return fail(...)`.
    bool fail(std::string why, int number = 0);
    std::string reason() const;
    int failedErrno() const;
    // Without a lock: a writer asks before every line.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    mutable std::mutex lock_;
    std::string reason_;  // under lock_
    int errno_ = 0;       // under lock_
    std::atomic<bool> failed_{false};
};

}  // namespace host
