/*
 * A fixed ring of slots in which head_ is the oldest frame and count_ the number waiting.
 */
#include "frame_queue.h"

#include <utility>

namespace host {

FrameQueue::FrameQueue(size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

pc::Picture& FrameQueue::push(pc::Time at, int64_t frame)
{
    if (count_ == slots_.size()) {
        // Dropping the oldest makes its slot the one filled below.
        head_ = (head_ + 1) % slots_.size();
        --count_;
    }
    Slot& slot = slots_[(head_ + count_) % slots_.size()];
    slot.at = at;
    slot.frame = frame;
    ++count_;
    return slot.picture;
}

bool FrameQueue::takeNewestDue(const std::function<bool(pc::Time at)>& due, pc::Picture& shown, int64_t* shownFrame)
{
    size_t taken = 0;
    while (taken < count_ && due(slots_[(head_ + taken) % slots_.size()].at)) ++taken;
    if (taken == 0) return false;
    Slot& newest = slots_[(head_ + taken - 1) % slots_.size()];
    // The swap leaves the caller's old picture in the slot, so its buffers are reused by a later
    // push.
    std::swap(shown, newest.picture);
    if (shownFrame) *shownFrame = newest.frame;
    head_ = (head_ + taken) % slots_.size();
    count_ -= taken;
    return true;
}

}  // namespace host
