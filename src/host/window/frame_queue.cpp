/*
 * Pictures wait in a ring of reused slots; taking one discards those queued before it.
 */
#include "frame_queue.h"

#include <utility>

namespace host {

FrameQueue::FrameQueue(size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

pc::Picture& FrameQueue::push(pc::Time at)
{
    // When full, the oldest waiting frame is lost to make room.
    if (count_ == slots_.size()) {
        head_ = (head_ + 1) % slots_.size();
        --count_;
    }
    Slot& slot = slots_[(head_ + count_) % slots_.size()];
    slot.at = at;
    ++count_;
    return slot.picture;
}

bool FrameQueue::takeNewestDue(const std::function<bool(pc::Time at)>& due, pc::Picture& shown)
{
    size_t taken = 0;
    while (taken < count_ && due(slots_[(head_ + taken) % slots_.size()].at)) ++taken;
    if (taken == 0) return false;
    // The slot keeps the caller's old picture, so whoever pushes into it next must overwrite it.
    std::swap(shown, slots_[(head_ + taken - 1) % slots_.size()].picture);
    head_ = (head_ + taken) % slots_.size();
    count_ -= taken;
    return true;
}

}  // namespace host
