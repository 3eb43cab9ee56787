#pragma once
// Display frames waiting for the wall clock to reach them, oldest first. The show runs a
// little ahead of the wall clock (its sound is queued that far ahead), so a window holds the
// frames it has scanned out until their moment comes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/picture.h"
#include "pc/time.h"

namespace host {

class FrameQueue {
public:
    explicit FrameQueue(size_t capacity);

    // The picture to fill for display frame `frame`, scanned out at `at`. A full queue is far
    // behind: its oldest frame goes, never the new one.
    pc::Picture& push(pc::Time at, int64_t frame = 0);

    // Of the frames that are due, the newest is swapped into `shown` (its number into
    // `shownFrame`, if given) and all are taken; the older ones were never on screen long enough
    // to matter. False when none is due.
    bool takeNewestDue(const std::function<bool(pc::Time at)>& due, pc::Picture& shown, int64_t* shownFrame = nullptr);

    // Every waiting frame goes: a seek made them the past.
    void clear() { head_ = count_ = 0; }

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // When the oldest waiting frame was scanned out; only meaningful when not empty.
    pc::Time nextAt() const { return slots_[head_].at; }

private:
    struct Slot {
        pc::Picture picture;
        pc::Time at = 0;
        int64_t frame = 0;
    };
    std::vector<Slot> slots_;  // a ring; pictures keep their buffers from frame to frame
    size_t head_ = 0, count_ = 0;
};

}  // namespace host
